#include "platform/os/Shell.h"

#include "platform/os/FileSystem.h"
#include "platform/vb/Strings.h"
#include "platform/vb/VbError.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QUrl>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace os {

bool IsProgramFile(const QString& path) {
    QFileInfo info(NormalizePath(path));
    if (info.isExecutable() && info.isFile()) return true;
    static const QStringList programSuffixes = {
        QStringLiteral("exe"), QStringLiteral("com"),      QStringLiteral("bat"), QStringLiteral("cmd"),
        QStringLiteral("sh"),  QStringLiteral("desktop"),  QStringLiteral("py"),  QStringLiteral("pl"),
        QStringLiteral("jar"), QStringLiteral("appimage"), QStringLiteral("run"), QStringLiteral("bin"),
        QStringLiteral("msi"), QStringLiteral("vbs"),      QStringLiteral("js"),  QStringLiteral("ps1")};
    if (programSuffixes.contains(info.suffix().toLower())) return true;
    QMimeDatabase mimes;
    QMimeType type = mimes.mimeTypeForFile(info);
    for (const char* programType :
         {"application/x-executable", "application/x-sharedlib", "application/x-shellscript",
          "application/x-desktop", "application/x-ms-dos-executable"})
        if (type.inherits(QLatin1String(programType))) return true;
    // A text file that starts with "#!" runs as a script when opened by some handlers.
    QFile file(info.filePath());
    if (file.open(QIODevice::ReadOnly) && file.read(2) == "#!") return true;
    return false;
}

int OpenDocument(const QString& path) {
    QString p = NormalizePath(path);
    QFileInfo info(p);
    if (!QFileInfo(info.absolutePath()).isDir()) return 3;
    if (!info.exists()) return 2;
    if (IsProgramFile(p)) return 5;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(info.absoluteFilePath())) ? 42 : 31;
}

namespace {

QByteArray native(const QString& path) {
    return QFile::encodeName(path);
}

// A folder of ours for the trash: made (mode 0700) when missing; an existing one
// must be a real folder, not a link.
bool trashFolder(const QString& path) {
    struct stat st {};
    if (::lstat(native(path).constData(), &st) != 0 && ::mkdir(native(path).constData(), 0700) != 0)
        return false;
    return ::lstat(native(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The folders down to `path`, each made when missing (the last ones for the trash only).
bool foldersTo(const QString& path) {
    QString done;
    for (const QString& part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        done += QLatin1Char('/') + part;
        struct stat st {};
        if (::stat(native(done).constData(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) return false;
            continue;
        }
        if (::mkdir(native(done).constData(), 0700) != 0) return false;
    }
    return true;
}

dev_t deviceOf(const QString& path) {
    // The nearest folder that exists: the one the trash will be made in.
    QString p = path;
    struct stat st {};
    while (::stat(native(p).constData(), &st) != 0) {
        const QString parent = GetParentFolderName(p);
        if (parent.isEmpty() || parent == p) return 0;
        p = parent;
    }
    return st.st_dev;
}

// The top folder of the disk that holds `path`.
QString topFolderOf(const QString& path, dev_t device) {
    QString top = GetParentFolderName(path);
    for (;;) {
        const QString parent = GetParentFolderName(top);
        struct stat st {};
        if (parent.isEmpty() || parent == top || ::stat(native(parent).constData(), &st) != 0 ||
            st.st_dev != device)
            return top;
        top = parent;
    }
}

struct Trash {
    QString folder;  // holds files/ and info/
    QString topPath; // the disk's top folder, for the relative paths of its trash; "" for the home trash
};

Trash trashFor(const QString& file, dev_t device) {
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    if (!dataHome.startsWith(QLatin1Char('/'))) {
        const QString home = qEnvironmentVariable("HOME");
        dataHome = home.startsWith(QLatin1Char('/')) ? home + QStringLiteral("/.local/share") : QString();
    }
    dataHome = NormalizePath(dataHome);
    if (!dataHome.isEmpty() && deviceOf(dataHome) == device) {
        const QString trash = dataHome + QStringLiteral("/Trash");
        if (!foldersTo(dataHome) || !trashFolder(trash))
            vb::Raise(vb::err::PathFileAccessError,
                      QStringLiteral("The trash folder ") + trash + QStringLiteral(" cannot be made"));
        return {trash, QString()};
    }
    // Another disk: its shared trash (sticky, not a link) with a folder per user, else one of ours.
    const QString top = topFolderOf(file, device);
    const QString uid = QString::number(::geteuid());
    const QString shared = top + QStringLiteral("/.Trash");
    struct stat st {};
    if (::lstat(native(shared).constData(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) &&
        trashFolder(shared + QLatin1Char('/') + uid))
        return {shared + QLatin1Char('/') + uid, top};
    const QString own = top + QStringLiteral("/.Trash-") + uid;
    if (trashFolder(own)) {
        if (::lstat(native(own).constData(), &st) == 0 && st.st_uid == ::geteuid()) return {own, top};
    }
    vb::Raise(vb::err::PathFileAccessError, QStringLiteral("No trash folder can be made for ") + file +
                                                QStringLiteral(" on its disk (") + top + QLatin1Char(')'));
}

} // namespace

bool MoveToTrash(const QString& path) {
    const QString p = NormalizePath(QFileInfo(NormalizePath(path)).absoluteFilePath());
    struct stat st {};
    if (::lstat(native(p).constData(), &st) != 0) return false;
    const Trash trash = trashFor(p, st.st_dev);
    const QString files = trash.folder + QStringLiteral("/files"),
                  info = trash.folder + QStringLiteral("/info");
    if (!trashFolder(files) || !trashFolder(info))
        vb::Raise(vb::err::PathFileAccessError,
                  QStringLiteral("The trash folder ") + trash.folder + QStringLiteral(" cannot be used"));

    // The trash's record of the file: its own name there, where it came from, and when.
    const QString original = trash.topPath.isEmpty()               ? p
                             : trash.topPath == QLatin1String("/") ? p.mid(1)
                                                                   : p.mid(trash.topPath.size() + 1);
    const QByteArray record =
        QByteArray("[Trash Info]\nPath=") + QUrl::toPercentEncoding(original, "/") + "\nDeletionDate=" +
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddThh:mm:ss")).toUtf8() + "\n";
    const QString name = GetFileName(p);
    for (int n = 1; n < 10000; ++n) {
        const QString inTrash = n == 1 ? name : name + QLatin1Char('.') + QString::number(n);
        const QString infoFile = info + QLatin1Char('/') + inTrash + QStringLiteral(".trashinfo");
        const int fd = ::open(native(infoFile).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            RaiseSystemError(errno, info);
        }
        const bool written = ::write(fd, record.constData(), size_t(record.size())) == record.size();
        ::close(fd);
        const QString target = files + QLatin1Char('/') + inTrash;
        if (written && !QFileInfo::exists(target) &&
            ::rename(native(p).constData(), native(target).constData()) == 0)
            return true;
        const int error = written ? errno : ENOSPC;
        ::unlink(native(infoFile).constData());
        if (written && QFileInfo::exists(target)) continue;
        RaiseSystemError(error, p);
    }
    vb::Raise(vb::err::FileAlreadyExists,
              QStringLiteral("File already exists: ") + files + QLatin1Char('/') + name);
}

} // namespace os
