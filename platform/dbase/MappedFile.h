#pragma once
// A file mapped into memory for reading, written through pwrite. A writable
// mapping reserves room past the end of the file, so that appends rarely move it.

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

namespace dbase::detail {

class MappedFile {
public:
    MappedFile() = default;
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    // Throw VbError: 53 when the file is missing, 70 when access is denied, 75 otherwise.
    void open(const QString& path, bool writable);
    void create(const QString& path); // creates or empties the file, writable
    // Holds a copy of bytes read elsewhere in place of a file (read-only, no descriptor).
    void openCopy(const QString& path, const QByteArray& bytes);

    bool isOpen() const { return m_fd >= 0; }
    const QString& path() const { return m_path; }
    const char* data() const { return m_map; }
    std::uint64_t size() const { return m_size; }
    bool contains(const char* p) const { return m_map && p >= m_map && p < m_map + m_size; }

    // Takes in what another process has appended since the file was opened (the
    // mapping may move); false when the file did not grow.
    bool refreshSize();
    // Writes at an offset (extending the file as needed); the mapping may move.
    void write(std::uint64_t offset, const void* bytes, std::size_t length);
    void sync();
    void close();

private:
    void mapAtLeast(std::uint64_t length);
    [[noreturn]] void raiseSystemError(const char* action, int error) const;

    QString m_path;
    int m_fd = -1;
    bool m_writable = false;
    char* m_map = nullptr;
    char* m_heap = nullptr; // the fuzz build's copy of a read-only file
    std::size_t m_mapLength = 0;
    std::uint64_t m_size = 0;
};

} // namespace dbase::detail
