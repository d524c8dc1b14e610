#include "platform/dbase/PositionedFile.h"

#include "platform/dbase/FileCalls.h"
#include "platform/vb/VbError.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace dbase {

namespace detail {

void RaiseFileError(const QString& path, const char* action, int error) {
    std::int32_t number = vb::err::PathFileAccessError;
    if (error == ENOENT) number = vb::err::FileNotFound;
    if (error == EACCES || error == EPERM || error == EROFS) number = vb::err::PermissionDenied;
    if (error == ENOSPC || error == EDQUOT) number = vb::err::DiskFull;
    vb::Raise(number,
              QStringLiteral("Cannot %1 the file %2: %3")
                  .arg(QLatin1String(action), path, QString::fromLocal8Bit(std::strerror(error))),
              QStringLiteral("dbase"));
}

int OpenRegularFile(const QString& path, bool writable) {
    const int fd = ::open(QFile::encodeName(path).constData(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    if (fd < 0) RaiseFileError(path, "open", errno);
    struct stat st {};
    int error = 0;
    if (::fstat(fd, &st) != 0)
        error = errno;
    else if (S_ISDIR(st.st_mode))
        error = EISDIR;
    else if (!S_ISREG(st.st_mode))
        error = EINVAL;
    if (error) {
        ::close(fd);
        RaiseFileError(path, "open", error);
    }
    return fd;
}

void WriteFully(int fd, const QString& path, std::uint64_t offset, const void* bytes, std::size_t length) {
    const char* p = static_cast<const char*>(bytes);
    std::size_t done = 0;
    while (done < length) {
        ssize_t n = ::pwrite(fd, p + done, length - done, off_t(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            RaiseFileError(path, "write", errno);
        }
        if (n == 0) RaiseFileError(path, "write", EIO);
        done += std::size_t(n);
    }
}

} // namespace detail

PositionedFile::~PositionedFile() {
    close();
}

void PositionedFile::raiseSystemError(const char* action, int error) const {
    detail::RaiseFileError(m_path, action, error);
}

void PositionedFile::open(const QString& path, bool writable) {
    close();
    m_path = path;
    m_writable = writable;
    m_fd = detail::OpenRegularFile(path, writable);
}

void PositionedFile::create(const QString& path) {
    close();
    m_path = path;
    m_writable = true;
    m_fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (m_fd < 0) raiseSystemError("create", errno);
}

void PositionedFile::openOrCreate(const QString& path) {
    close();
    m_path = path;
    m_writable = true;
    m_fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (m_fd < 0) raiseSystemError("create", errno);
}

void PositionedFile::close() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

bool PositionedFile::isFileAt(const QString& path) const {
    struct stat mine {
    }, named{};
    if (m_fd < 0 || ::fstat(m_fd, &mine) != 0) return false;
    if (::stat(QFile::encodeName(path).constData(), &named) != 0) return false;
    return mine.st_dev == named.st_dev && mine.st_ino == named.st_ino;
}

std::uint64_t PositionedFile::size() const {
    struct stat st {};
    if (::fstat(m_fd, &st) != 0) raiseSystemError("read", errno);
    return std::uint64_t(st.st_size);
}

std::size_t PositionedFile::readAt(std::uint64_t offset, void* bytes, std::size_t length) const {
    char* p = static_cast<char*>(bytes);
    std::size_t done = 0;
    while (done < length) {
        ssize_t n = ::pread(m_fd, p + done, length - done, off_t(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            raiseSystemError("read", errno);
        }
        if (n == 0) break;
        done += std::size_t(n);
    }
    return done;
}

bool PositionedFile::readExactly(std::uint64_t offset, void* bytes, std::size_t length) const {
    return readAt(offset, bytes, length) == length;
}

QByteArray PositionedFile::readAll() const {
    const std::uint64_t n = size();
    if (n > std::uint64_t(std::numeric_limits<qsizetype>::max() / 2)) raiseSystemError("read", EFBIG);
    QByteArray bytes(qsizetype(n), Qt::Uninitialized);
    bytes.resize(qsizetype(readAt(0, bytes.data(), std::size_t(n))));
    return bytes;
}

void PositionedFile::writeAt(std::uint64_t offset, const void* bytes, std::size_t length) {
    if (!m_writable) raiseSystemError("write", EBADF);
    detail::WriteFully(m_fd, m_path, offset, bytes, length);
}

void PositionedFile::truncate(std::uint64_t size) {
    while (::ftruncate(m_fd, off_t(size)) != 0) {
        if (errno != EINTR) raiseSystemError("write", errno);
    }
}

void PositionedFile::sync() {
    if (m_fd >= 0 && m_writable && ::fdatasync(m_fd) != 0) raiseSystemError("write", errno);
}

bool PositionedFile::tryLock(std::uint64_t offset, bool exclusive) {
    struct flock lock {};
    lock.l_type = short(exclusive ? F_WRLCK : F_RDLCK);
    lock.l_whence = SEEK_SET;
    lock.l_start = off_t(offset);
    lock.l_len = 1;
    while (::fcntl(m_fd, F_OFD_SETLK, &lock) != 0) {
        if (errno == EINTR) continue;
        if (errno == EACCES || errno == EAGAIN) return false;
        raiseSystemError("lock", errno);
    }
    return true;
}

bool PositionedFile::lockedElsewhere(std::uint64_t offset) const {
    if (m_fd < 0) return false;
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = off_t(offset);
    lock.l_len = 1;
    while (::fcntl(m_fd, F_OFD_GETLK, &lock) != 0) {
        if (errno != EINTR) raiseSystemError("lock", errno);
    }
    return lock.l_type != F_UNLCK;
}

void PositionedFile::unlock(std::uint64_t offset) {
    struct flock lock {};
    lock.l_type = F_UNLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = off_t(offset);
    lock.l_len = 1;
    while (::fcntl(m_fd, F_OFD_SETLK, &lock) != 0) {
        if (errno != EINTR) raiseSystemError("unlock", errno);
    }
}

} // namespace dbase
