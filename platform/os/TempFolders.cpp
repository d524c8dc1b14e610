#include "platform/os/TempFolders.h"

#include "platform/os/FileSystem.h"
#include "platform/vb/VbError.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace os {

QString GetTempFolder() {
    // QDir::tempPath() is the canonical $TMPDIR, or "" when that names no folder.
    const QString named = QDir::tempPath();
    if (!named.isEmpty() && QFileInfo(named).isDir()) return WithTrailingSlash(named);
    return SystemTempFolder();
}

QString SystemTempFolder() {
    const QString system = QStringLiteral("/tmp");
    return QFileInfo(system).isDir() ? WithTrailingSlash(system) : QString();
}

bool EnsurePrivateFolder(const QString& path) {
    QByteArray native = QFile::encodeName(NormalizePath(path));
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0) {
        if (::mkdir(native.constData(), 0700) != 0) return false;
        if (::lstat(native.constData(), &st) != 0) return false;
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false; // a link, a file, or another user's folder
    if ((st.st_mode & 077) != 0 && ::chmod(native.constData(), 0700) != 0) return false;
    return true;
}

FolderLock::FolderLock(const QString& lockFile) {
    QByteArray native = QFile::encodeName(NormalizePath(lockFile));
    m_fd = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_fd >= 0 && ::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

FolderLock::~FolderLock() {
    if (m_fd >= 0) ::close(m_fd); // closing releases the lock
}

WriterLock::WriterLock(const QString& lockFile, int waitMs) : m_path(NormalizePath(lockFile)) {
    const QByteArray native = QFile::encodeName(m_path);
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) RaiseSystemError(errno, GetParentFolderName(m_path));
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            // The holder before us may have removed the file after we opened it:
            // the lock counts only on the file that is there under the name.
            struct stat held {
            }, named{};
            if (::fstat(fd, &held) == 0 && ::stat(native.constData(), &named) == 0 &&
                held.st_ino == named.st_ino && held.st_dev == named.st_dev) {
                m_fd = fd;
                return;
            }
        }
        ::close(fd);
        if (waited.elapsed() > waitMs)
            vb::Raise(vb::err::PathFileAccessError,
                      QStringLiteral("Path/File access error: ") + GetParentFolderName(m_path) +
                          QStringLiteral(" is being written by another program; try again."));
        ::usleep(10000);
    }
}

WriterLock::~WriterLock() {
    if (m_fd < 0) return;
    ::unlink(QFile::encodeName(m_path).constData()); // while still held: no one else has it now
    ::close(m_fd);
}

bool IsLockedByOther(const QString& lockFile) {
    QByteArray native = QFile::encodeName(NormalizePath(lockFile));
    int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return locked;
}

} // namespace os
