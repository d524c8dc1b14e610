#pragma once
// What the benchmarks measure with: the heap in use and this thread's CPU time
// (a build on one thread, without the load of other programs).

#include <ctime>
#include <malloc.h>

namespace bench {

inline double AllocatedBytes() {
    return double(mallinfo2().uordblks);
}

inline double CpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

} // namespace bench
