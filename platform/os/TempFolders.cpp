#include "platform/os/TempFolders.h"

#include "platform/os/FileSystem.h"

#include <QDir>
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

bool IsLockedByOther(const QString& lockFile) {
    QByteArray native = QFile::encodeName(NormalizePath(lockFile));
    int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return locked;
}

} // namespace os
