#pragma once
// What the benchmarks measure with: the heap in use, this thread's CPU time
// (a build on one thread, without the load of other programs) and the
// process's resident memory.

#include <cstring>
#include <ctime>
#include <fstream>
#include <malloc.h>
#include <string>

namespace bench {

inline double AllocatedBytes() {
    return double(mallinfo2().uordblks);
}

inline double CpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// A line of /proc/self/status in kB: "VmRSS:" resident now, "VmHWM:" at the most.
inline long StatusKb(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0) return std::stol(line.substr(std::strlen(key)));
    return 0;
}

} // namespace bench
