#pragma once
// A file read and written only at given positions (pread/pwrite), never mapped:
// another process may grow, change or cut it while we have it open, and a read
// past its end is a short read, never a crash. Byte-range locks are open file
// description locks (F_OFD_SETLK): they belong to this opening, so closing
// another descriptor of the same file keeps them, and a second opening in the
// same process contends with them as another process would.

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

namespace dbase {

class PositionedFile {
public:
    PositionedFile() = default;
    ~PositionedFile();
    PositionedFile(const PositionedFile&) = delete;
    PositionedFile& operator=(const PositionedFile&) = delete;

    // Throw VbError: 53 when the file is missing, 70 when access is denied, 75 otherwise.
    void open(const QString& path, bool writable);
    // Creates the file (or empties it), read-write.
    void create(const QString& path);
    // Opens the file read-write, creating it empty when missing.
    void openOrCreate(const QString& path);
    void close();

    bool isOpen() const { return m_fd >= 0; }
    // True when `path` names the file this object has open (not a newer file of that name).
    bool isFileAt(const QString& path) const;
    bool writable() const { return m_writable; }
    const QString& path() const { return m_path; }

    std::uint64_t size() const; // the file's size now
    // Reads up to `length` bytes at `offset`; returns how many there were.
    std::size_t readAt(std::uint64_t offset, void* bytes, std::size_t length) const;
    // Reads exactly `length` bytes or returns false (the file is shorter).
    bool readExactly(std::uint64_t offset, void* bytes, std::size_t length) const;
    QByteArray readAll() const;
    void writeAt(std::uint64_t offset, const void* bytes, std::size_t length);
    void truncate(std::uint64_t size);
    void sync();

    // One byte at `offset`, shared or exclusive; false when another opening holds a
    // lock that conflicts. Never waits.
    bool tryLock(std::uint64_t offset, bool exclusive);
    void unlock(std::uint64_t offset);
    // True when another open file (of any program) holds a lock on the byte.
    bool lockedElsewhere(std::uint64_t offset) const;

private:
    [[noreturn]] void raiseSystemError(const char* action, int error) const;

    QString m_path;
    int m_fd = -1;
    bool m_writable = false;
};

} // namespace dbase
