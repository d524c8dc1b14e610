#include "platform/dbase/MappedFile.h"

#include "platform/dbase/FileCalls.h"
#include "platform/vb/VbError.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dbase::detail {
namespace {

constexpr std::uint64_t kPage = 4096;
constexpr std::uint64_t kMinReserve = 1 << 20;

std::uint64_t roundUp(std::uint64_t n) {
    return (n + kPage - 1) / kPage * kPage;
}

} // namespace

MappedFile::~MappedFile() {
    close();
}

void MappedFile::raiseSystemError(const char* action, int error) const {
    RaiseFileError(m_path, action, error);
}

void MappedFile::open(const QString& path, bool writable) {
    close();
    m_path = path;
    m_writable = writable;
    m_fd = OpenRegularFile(path, writable);
    struct stat st {};
    if (::fstat(m_fd, &st) != 0) {
        const int error = errno;
        close();
        raiseSystemError("open", error);
    }
    m_size = std::uint64_t(st.st_size);
#ifdef TALLYON_DBASE_HEAP_FILES
    // The fuzz build reads files into buffers of their exact size, so that the
    // address sanitizer sees a read past the end (a mapping ends on a page).
    if (!writable && m_size > 0) {
        m_heap = new char[std::size_t(m_size)];
        if (::pread(m_fd, m_heap, std::size_t(m_size), 0) != ssize_t(m_size)) {
            int error = errno ? errno : EIO;
            close();
            raiseSystemError("read", error);
        }
        m_map = m_heap;
        return;
    }
#endif
    mapAtLeast(m_size);
}

void MappedFile::create(const QString& path) {
    close();
    m_path = path;
    m_writable = true;
    m_fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (m_fd < 0) raiseSystemError("create", errno);
    m_size = 0;
}

void MappedFile::openCopy(const QString& path, const QByteArray& bytes) {
    close();
    m_path = path;
    m_writable = false;
    m_size = std::uint64_t(bytes.size());
    m_heap = new char[std::size_t(std::max<qsizetype>(bytes.size(), 1))];
    std::memcpy(m_heap, bytes.constData(), std::size_t(bytes.size()));
    m_map = m_heap;
}

bool MappedFile::refreshSize() {
    struct stat st {};
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0 || std::uint64_t(st.st_size) <= m_size) return false;
    const std::uint64_t size = std::uint64_t(st.st_size);
    if (m_heap) {
        char* bigger = new char[std::size_t(size)];
        if (::pread(m_fd, bigger, std::size_t(size), 0) != ssize_t(size)) {
            delete[] bigger;
            return false;
        }
        delete[] m_heap;
        m_heap = m_map = bigger;
        m_size = size;
        return true;
    }
    m_size = size;
    mapAtLeast(m_size);
    return true;
}

void MappedFile::mapAtLeast(std::uint64_t length) {
    if (length == 0) return;
    if (m_map && length <= m_mapLength) return;
    std::uint64_t want = m_writable ? roundUp(std::max(length + length / 2, length + kMinReserve)) : length;
    if (want > std::uint64_t(SIZE_MAX)) raiseSystemError("map", EFBIG);
    void* p = MAP_FAILED;
    if (m_map)
        p = ::mremap(m_map, m_mapLength, std::size_t(want), MREMAP_MAYMOVE);
    else
        p = ::mmap(nullptr, std::size_t(want), PROT_READ, MAP_SHARED, m_fd, 0);
    if (p == MAP_FAILED) raiseSystemError("map", errno);
    m_map = static_cast<char*>(p);
    m_mapLength = std::size_t(want);
}

void MappedFile::write(std::uint64_t offset, const void* bytes, std::size_t length) {
    if (!m_writable) raiseSystemError("write", EBADF);
    WriteFully(m_fd, m_path, offset, bytes, length);
    if (offset + length > m_size) {
        m_size = offset + length;
        mapAtLeast(m_size);
    }
}

void MappedFile::sync() {
    if (m_fd >= 0 && m_writable && ::fdatasync(m_fd) != 0) raiseSystemError("write", errno);
}

void MappedFile::close() {
    if (m_heap) {
        delete[] m_heap;
        m_heap = nullptr;
        m_map = nullptr;
    }
    if (m_map) ::munmap(m_map, m_mapLength);
    m_map = nullptr;
    m_mapLength = 0;
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    m_size = 0;
}

} // namespace dbase::detail
