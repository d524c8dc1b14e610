#pragma once
// Where the programs of the FoxPro family lock their files, and how often we
// try. Source of the positions: Christof Wollenhaupt, "Looking at Locking"
// (foxpert.de, knowlbits 2007-07): the table header counts as record 0 and
// is locked at byte 2,147,483,646; record n at 2,147,483,646 - n, one byte
// each; every header update (an append included) takes the header byte. The
// index (.cdx) is locked at byte 0x7FFFFFFE of its own file, as the Harbour
// project's lock scheme for these tables does (include/hbrdddbf.h, the VFP
// index lock position). Memo growth is serialised the same way on byte
// 0x7FFFFFFE of the memo file.

#include <cstdint>

namespace dbase {

constexpr std::uint64_t kHeaderLockByte = 0x7FFFFFFEull;
constexpr std::uint64_t kIndexLockByte = 0x7FFFFFFEull;
constexpr std::uint64_t kMemoLockByte = 0x7FFFFFFEull;

// Beyond the bytes the FoxPro family locks: a writer of ours that is kept
// waiting for a lock holds a shared lock on this byte of the file it waits for,
// so that a holder that keeps its locks for a while can see it and give way.
constexpr std::uint64_t kWaitingByte = 0x7FFFFFFFull;

// The lock byte of a record (0-based record number).
inline std::uint64_t RecordLockByte(std::uint32_t record) {
    return kHeaderLockByte - (std::uint64_t(record) + 1);
}

// A lock that cannot be had is tried `moreTries` more times, `waitMs` apart;
// then the attempt fails.
struct LockRetry {
    int moreTries = 3;
    int waitMs = 100;
};

} // namespace dbase
