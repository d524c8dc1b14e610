#pragma once
// The system calls on files shared by the mapped and the positioned file, and
// the error of a failed one, with the runtime's numbers: 53 file not found, 70
// permission denied, 61 disk full, 75 otherwise.

#include <QString>
#include <cstddef>
#include <cstdint>

namespace dbase::detail {

[[noreturn]] void RaiseFileError(const QString& path, const char* action, int error);

// Opens an ordinary file (not a folder or device) and returns its descriptor;
// raises the error otherwise.
int OpenRegularFile(const QString& path, bool writable);

// Writes all the bytes at `offset` (pwrite, again after a short write or a signal).
void WriteFully(int fd, const QString& path, std::uint64_t offset, const void* bytes, std::size_t length);

} // namespace dbase::detail
