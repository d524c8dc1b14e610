#include "platform/excel/AtomicFile.h"

#include "platform/excel/ExcelError.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace excel {

void FailWriting(const QString& path, int error) {
    std::int32_t number = vb::err::PathFileAccessError;
    switch (error) {
    case EACCES:
    case EPERM:
    case EROFS:
        number = vb::err::PermissionDenied;
        break;
    case ENOENT:
    case ENOTDIR:
        number = vb::err::PathNotFound;
        break;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        number = vb::err::DiskFull;
        break;
    default:
        break;
    }
    vb::Raise(number,
              QStringLiteral("The workbook \"%1\" cannot be written: %2.")
                  .arg(path, QString::fromLocal8Bit(std::strerror(error))),
              QStringLiteral("Workbook"));
}

void FailWriting(const QString& path, const QFileDevice& file) {
    vb::Raise(file.error() == QFileDevice::ResourceError ? vb::err::DiskFull : vb::err::PathFileAccessError,
              QStringLiteral("The workbook \"%1\" cannot be written: %2.").arg(path, file.errorString()),
              QStringLiteral("Workbook"));
}

AtomicFile::AtomicFile(const QString& target) : m_named(target), m_target(target) {
    const QFileInfo info(target);
    if (info.isSymLink() && info.exists()) m_target = info.canonicalFilePath();
    // A workbook its owner made read-only is not replaced behind their back.
    struct stat old {};
    if (::stat(QFile::encodeName(m_target).constData(), &old) == 0 && (old.st_mode & 0222) == 0)
        vb::Raise(vb::err::PermissionDenied, QStringLiteral("The workbook \"%1\" is read-only.").arg(target),
                  QStringLiteral("Workbook"));
    const QFileInfo real(m_target);
    QByteArray pattern = QFile::encodeName(real.absolutePath() + QStringLiteral("/.") + real.fileName() +
                                           QStringLiteral(".XXXXXX"));
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) FailWriting(target, errno);
    ::close(fd);
    m_temp = QFile::decodeName(pattern);
}

AtomicFile::~AtomicFile() {
    if (!m_committed) ::unlink(QFile::encodeName(m_temp).constData());
}

void AtomicFile::commit() {
    const QByteArray temp = QFile::encodeName(m_temp);
    const QByteArray target = QFile::encodeName(m_target);
    const int fd = ::open(temp.constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0) FailWriting(m_named, errno);
    struct stat old {};
    mode_t mode;
    if (::stat(target.constData(), &old) == 0) {
        mode = old.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    if (::fchmod(fd, mode) != 0 || ::fsync(fd) != 0) {
        const int error = errno;
        ::close(fd);
        FailWriting(m_named, error);
    }
    ::close(fd);
    if (::rename(temp.constData(), target.constData()) != 0) FailWriting(m_named, errno);
    m_committed = true;
    const QByteArray folder = QFile::encodeName(QFileInfo(m_target).absolutePath());
    const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

} // namespace excel
