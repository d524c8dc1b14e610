#include "platform/os/FileSystem.h"

#include "platform/vb/Strings.h"
#include "platform/vb/VbError.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace os {
namespace {

[[noreturn]] void raiseFor(const QString& path, const QString& what) {
    QFileInfo info(path);
    QFileInfo parent(info.absolutePath());
    if (!parent.exists()) vb::Raise(vb::err::PathNotFound, QStringLiteral("Path not found: %1").arg(path));
    if (!info.exists()) vb::Raise(vb::err::FileNotFound, QStringLiteral("File not found: %1").arg(path));
    vb::Raise(vb::err::PermissionDenied, QStringLiteral("Permission denied: %1 (%2)").arg(path, what));
}

bool lessNoCase(const QString& a, const QString& b) {
    int c = QString::compare(a, b, Qt::CaseInsensitive);
    return c != 0 ? c < 0 : a < b;
}

} // namespace

QString NormalizePath(const QString& path) {
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    static const QRegularExpression runs(QStringLiteral("/{2,}"));
    p.replace(runs, QStringLiteral("/"));
    return p;
}

QString WithTrailingSlash(const QString& folder) {
    QString f = NormalizePath(folder);
    while (f.size() > 1 && f.endsWith(QLatin1Char('/')))
        f.chop(1);
    return f.endsWith(QLatin1Char('/')) ? f : f + QLatin1Char('/');
}

QString GetFileName(const QString& path) {
    QString p = NormalizePath(path);
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    return p.mid(p.lastIndexOf(QLatin1Char('/')) + 1);
}

QString GetParentFolderName(const QString& path) {
    QString p = NormalizePath(path);
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    qsizetype slash = p.lastIndexOf(QLatin1Char('/'));
    if (slash < 0) return {};
    return slash == 0 ? QStringLiteral("/") : p.left(slash);
}

QString GetBaseName(const QString& path) {
    QString name = GetFileName(path);
    qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.left(dot);
}

QString GetExtensionName(const QString& path) {
    QString name = GetFileName(path);
    qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1);
}

bool FileExists(const QString& path) {
    QFileInfo info(NormalizePath(path));
    return info.exists() && info.isFile();
}

bool FolderExists(const QString& path) {
    return QFileInfo(NormalizePath(path)).isDir();
}

QString FindFileNoCase(const QString& folder, const QString& name) {
    QDir dir(NormalizePath(folder));
    if (name.isEmpty() || !dir.exists()) return {};
    if (QFileInfo::exists(dir.filePath(name))) return dir.filePath(name);
    QStringList entries =
        dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    std::sort(entries.begin(), entries.end(), lessNoCase);
    for (const QString& entry : entries)
        if (vb::EqualsText(entry, name)) return dir.filePath(entry);
    return {};
}

QString ResolvePathNoCase(const QString& path) {
    QString p = NormalizePath(path);
    if (QFileInfo::exists(p)) return p;
    bool absolute = p.startsWith(QLatin1Char('/'));
    QStringList parts = p.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString current = absolute ? QStringLiteral("/") : QStringLiteral(".");
    for (const QString& part : parts) {
        QString next = FindFileNoCase(current, part);
        if (next.isEmpty()) return {};
        current = next;
    }
    return absolute || !current.startsWith(QLatin1String("./")) ? current : current.mid(2);
}

QStringList ListFiles(const QString& folder, const QString& pattern) {
    QDir dir(NormalizePath(folder));
    QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    std::sort(names.begin(), names.end(), lessNoCase);
    QStringList out;
    for (const QString& name : names)
        if (vb::LikeFilePattern(name, pattern)) out << dir.filePath(name);
    return out;
}

void RaiseSystemError(int error, const QString& path) {
    switch (error) {
    case EACCES:
    case EPERM:
    case EROFS:
        vb::Raise(vb::err::PermissionDenied, QStringLiteral("Permission denied: ") + path);
    case ENOSPC:
    case EDQUOT:
        vb::Raise(vb::err::DiskFull, QStringLiteral("Disk full: ") + path);
    case ENOENT:
    case ENOTDIR:
        vb::Raise(vb::err::PathNotFound, QStringLiteral("Path not found: ") + path);
    case EEXIST:
        vb::Raise(vb::err::FileAlreadyExists, QStringLiteral("File already exists: ") + path);
    default:
        vb::Raise(vb::err::PathFileAccessError,
                  QStringLiteral("Path/File access error: ") + path + QStringLiteral(" (") +
                      QString::fromLocal8Bit(std::strerror(error)) + QLatin1Char(')'));
    }
}

QString HiddenTemporaryName(const QString& target, const QString& ending) {
    const QString dst = NormalizePath(target);
    const QString folder = WithTrailingSlash(GetParentFolderName(dst));
    for (int i = 0; i < 64; ++i) {
        QString name = GetTempName();
        name.chop(4); // ".tmp"
        const QString path =
            folder + QLatin1Char('.') + GetFileName(dst) + QStringLiteral(".~") + name.right(5) + ending;
        if (!QFileInfo::exists(path)) return path;
    }
    vb::Raise(vb::err::FileAlreadyExists, QStringLiteral("File already exists: ") + folder);
}

bool IsReadOnly(const QString& path) {
    const QByteArray native = QFile::encodeName(NormalizePath(path));
    struct stat st {};
    if (::stat(native.constData(), &st) != 0) return false;
    return (st.st_mode & S_IWUSR) == 0 || ::access(native.constData(), W_OK) != 0;
}

void CopyToNewFile(const QString& source, const QString& target) {
    const QString src = NormalizePath(source), dst = NormalizePath(target);
    const QByteArray to = QFile::encodeName(dst);
    const int in = ::open(QFile::encodeName(src).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (in < 0) RaiseSystemError(errno, src);
    struct stat st {};
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(in);
        raiseFor(src, QStringLiteral("copy"));
    }
    const int out = ::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0) {
        const int error = errno;
        ::close(in);
        // A file that cannot be made is the folder's matter: name the folder.
        RaiseSystemError(error, error == EEXIST ? dst : GetParentFolderName(dst));
    }
    int readError = 0, writeError = 0;
    std::vector<char> buffer(1u << 20);
    for (;;) {
        const ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) readError = errno;
        if (got <= 0) break;
        for (ssize_t done = 0; done < got && writeError == 0;) {
            const ssize_t put = ::write(out, buffer.data() + done, static_cast<size_t>(got - done));
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0)
                writeError = put < 0 ? errno : ENOSPC;
            else
                done += put;
        }
        if (writeError != 0) break;
    }
    // The source's permissions, and always ours to read and write.
    if (writeError == 0 && ::fchmod(out, (st.st_mode & 0777) | S_IRUSR | S_IWUSR) != 0) writeError = errno;
    if (writeError == 0 && readError == 0 && ::fsync(out) != 0) writeError = errno;
    if (::close(out) != 0 && writeError == 0) writeError = errno;
    ::close(in);
    if (readError != 0 || writeError != 0) {
        ::unlink(to.constData());
        if (readError != 0) RaiseSystemError(readError, src);
        RaiseSystemError(writeError, dst);
    }
}

void RenameOver(const QString& source, const QString& target) {
    const QString src = NormalizePath(source), dst = NormalizePath(target);
    if (::rename(QFile::encodeName(src).constData(), QFile::encodeName(dst).constData()) != 0)
        RaiseSystemError(errno, dst);
}

void CopyFile(const QString& source, const QString& target, bool overwrite) {
    QString src = NormalizePath(source), dst = NormalizePath(target);
    if (!FileExists(src)) raiseFor(src, QStringLiteral("copy"));
    if (QFileInfo::exists(dst)) {
        if (!overwrite)
            vb::Raise(vb::err::FileAlreadyExists, QStringLiteral("File already exists: %1").arg(dst));
        if (QFileInfo(src).canonicalFilePath() == QFileInfo(dst).canonicalFilePath()) return;
        if (IsReadOnly(dst))
            vb::Raise(vb::err::PermissionDenied, QStringLiteral("Permission denied: ") + dst);
    }
    const QString temporary = HiddenTemporaryName(dst, QStringLiteral(".tmp"));
    try {
        CopyToNewFile(src, temporary);
    } catch (vb::VbError& e) {
        e.Description.replace(temporary, dst); // the temporary file is ours: name the target
        throw;
    }
    const QByteArray from = QFile::encodeName(temporary), to = QFile::encodeName(dst);
    int placed = overwrite
                     ? ::rename(from.constData(), to.constData())
                     : ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE);
    if (placed != 0 && !overwrite && errno == EINVAL) {
        // A file system without the no-replace rename: a new link refuses an existing name too.
        placed = ::link(from.constData(), to.constData());
        if (placed == 0) ::unlink(from.constData());
    }
    if (placed != 0) {
        const int error = errno;
        ::unlink(from.constData());
        RaiseSystemError(error, dst);
    }
}

void CopyFolder(const QString& source, const QString& target) {
    QString src = NormalizePath(source), dst = NormalizePath(target);
    QDir srcDir(src);
    if (!srcDir.exists()) vb::Raise(vb::err::PathNotFound, QStringLiteral("Path not found: %1").arg(src));
    if (!QDir().mkpath(dst)) raiseFor(dst, QStringLiteral("create folder"));
    for (const QString& name :
         srcDir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        const QString from = srcDir.filePath(name), to = QDir(dst).filePath(name);
        // Never follow links out of the folder, nor open what is no regular file.
        struct stat st {};
        if (::lstat(QFile::encodeName(from).constData(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode))
            CopyFolder(from, to);
        else if (S_ISREG(st.st_mode))
            CopyFile(from, to, true);
    }
}

void DeleteFile(const QString& path) {
    QString p = NormalizePath(path);
    if (!FileExists(p)) raiseFor(p, QStringLiteral("delete"));
    if (!QFile::remove(p)) raiseFor(p, QStringLiteral("delete"));
}

void MoveFile(const QString& source, const QString& target) {
    QString src = NormalizePath(source), dst = NormalizePath(target);
    if (!QFileInfo::exists(src)) raiseFor(src, QStringLiteral("rename"));
    if (QFileInfo::exists(dst))
        vb::Raise(vb::err::FileAlreadyExists, QStringLiteral("File already exists: %1").arg(dst));
    if (!QFile::rename(src, dst)) raiseFor(dst, QStringLiteral("rename"));
}

void CreateFolder(const QString& path) {
    QString p = NormalizePath(path);
    if (QFileInfo::exists(p))
        vb::Raise(vb::err::FileAlreadyExists, QStringLiteral("File already exists: %1").arg(p));
    if (!QDir().mkdir(p)) raiseFor(p, QStringLiteral("create folder"));
}

QString GetTempName() {
    quint32 n = QRandomGenerator::global()->bounded(0x100000u);
    return QStringLiteral("rad") + QString::number(n, 16).toUpper().rightJustified(5, QLatin1Char('0')) +
           QStringLiteral(".tmp");
}

} // namespace os
