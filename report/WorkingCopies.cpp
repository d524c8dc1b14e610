// Private working copies of data and layout folders under the temporary
// folder, each with a lock file that keeps it while a program uses it. Every
// user has roots of their own, in a folder of theirs ("tallyon-" + user id);
// only regular files and folders are copied, never the roots themselves, and an
// entry that cannot be read is left out and remembered, so that it blocks only
// a report that needs it. Messages name the user's folder, not the copy.

#include "report/PublicModule.h"

#include "platform/os/FileSystem.h"
#include "platform/os/TempFolders.h"
#include "platform/vb/MsgBox.h"
#include "platform/vb/Strings.h"
#include "platform/vb/VbError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <set>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

struct HeldCopy {
    QString folder; // ends in '/'
    std::unique_ptr<os::FolderLock> lock;
};

std::vector<HeldCopy>& held() {
    static std::vector<HeldCopy> copies;
    return copies;
}

struct Missed {
    QString name;   // relative to the copied folder
    QString reason; // the message that says why it was left out
};

struct CopyRecord {
    QString source; // the user's folder, without trailing '/'
    std::vector<Missed> missed;
};

// Every copy made in this run, by its folder without trailing '/'.
QHash<QString, CopyRecord>& records() {
    static QHash<QString, CopyRecord> copies;
    return copies;
}

QString withoutSlash(QString path) {
    path = os::NormalizePath(path);
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

QString lockFileOf(const QString& copy) {
    return withoutSlash(copy) + QStringLiteral(".lock");
}

QByteArray native(const QString& path) {
    return QFile::encodeName(path);
}

// The working copies' paths go into connection texts and statements as they
// are: a temporary folder holding one of these is not used for them.
bool statementsCarry(const QString& path) {
    static const QRegularExpression unfit(QStringLiteral("[;\\[\\]{}\\x00-\\x1f]"));
    return !unfit.match(path).hasMatch();
}

// Deletes the copies of earlier runs. A copy that some program holds (its lock
// is taken, by this process or another) stays, and so does the open report's.
void clearRoot(const QString& root, const QString& openCopy) {
    QDir dir(root);
    const QString keep = withoutSlash(openCopy);
    for (const QFileInfo& entry :
         dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        const QString path = entry.filePath();
        if (entry.isSymLink()) { // nothing of ours; never follow it
            QFile::remove(path);
            continue;
        }
        if (!entry.isDir()) continue;
        if (!keep.isEmpty() && path == keep) continue;
        const QString lock = lockFileOf(path);
        if (os::IsLockedByOther(lock)) continue;
        QDir(path).removeRecursively();
        QFile::remove(lock);
    }
    // Lock files whose copy is gone.
    for (const QFileInfo& entry : dir.entryInfoList({QStringLiteral("*.lock")}, QDir::Files | QDir::Hidden)) {
        QString folder = entry.filePath();
        folder.chop(5);
        if (!QFileInfo::exists(folder) && !os::IsLockedByOther(entry.filePath()))
            QFile::remove(entry.filePath());
    }
}

QString rootName(int n) {
    return QStringLiteral("TallyonTempFolder") + QString::number(n);
}

QString userFolderName() {
    return QStringLiteral("tallyon-") + QString::number(::geteuid());
}

// Folders of ours made when the usual one was taken: their copies are cleared
// like the others, and an emptied one goes.
void clearFallbackFolders(const QString& temp, const QString& except) {
    const QString prefix = userFolderName() + QLatin1Char('-');
    for (const QString& name : QDir(temp).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
        const QString path = temp + name;
        if (!name.startsWith(prefix) || path == except) continue;
        struct stat st {};
        if (::lstat(native(path).constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
            continue;
        for (int n = 0; n < kWorkingCopyRoots; ++n) {
            const QString root = path + QLatin1Char('/') + rootName(n);
            if (!QFileInfo(root).isDir()) continue;
            clearRoot(root, gDataFolder);
            ::rmdir(native(root).constData());
        }
        ::rmdir(native(path).constData());
    }
}

// The folder of this user's roots in the temporary folder, or "" with `problem` set.
QString userFolder(QString& problem) {
    static QString fallback; // made once per run when the usual name is taken
    QString temp = os::GetTempFolder();
    if (!temp.isEmpty() && !statementsCarry(temp)) temp = os::SystemTempFolder();
    if (temp.isEmpty() || !statementsCarry(temp)) {
        const QString named = qEnvironmentVariable("TMPDIR");
        problem = QStringLiteral("There is no temporary folder for the working copies: ") +
                  (named.isEmpty() ? QString()
                                   : QStringLiteral("TMPDIR names '") + named +
                                         QStringLiteral("', which cannot be used, and "));
        problem += QStringLiteral("/tmp does not exist.");
        return {};
    }
    const QString usual = temp + userFolderName();
    if (os::EnsurePrivateFolder(usual)) return usual;
    // Someone else holds the name: a folder of ours that nobody can take beforehand.
    if (fallback.isEmpty() || !fallback.startsWith(temp) || !os::EnsurePrivateFolder(fallback)) {
        QByteArray pattern = native(usual + QStringLiteral("-XXXXXX"));
        if (::mkdtemp(pattern.data()) == nullptr) {
            problem = QStringLiteral("Permission denied: ") + usual;
            return {};
        }
        fallback = QFile::decodeName(pattern);
        clearFallbackFolders(temp, fallback);
    }
    return fallback;
}

// Why copying failed: on the side of the copy (its folder cannot take it) or
// of the source (an entry that cannot be read, which is left out).
struct CopyFailure {
    bool sourceSide = false;
    int error = 0;
};

// One file of a working copy, with the source's permissions and owner read and
// write: a clone where the file system makes one, else a plain copy, a large
// file by two threads at once. Unlike QFile::copy it does not sync the copy to
// disk, which can cost as long as the copy itself: a working copy goes with the
// program's use of it. `listed` is the entry as the folder listing saw it: the
// file opened must still be that regular file (never a pipe or device, which
// could block the open or the reads). False, and no file left, when the copy
// failed; true with `copied` false when the entry is no longer a regular file.
bool copyWorkingFile(const QString& from, const QString& to, const struct stat& listed, bool& copied,
                     CopyFailure& failure) {
    copied = false;
    const int in = ::open(native(from).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (in < 0) {
        if (errno == ELOOP) return true; // became a link
        failure = {true, errno};
        return false;
    }
    struct stat st {};
    if (::fstat(in, &st) != 0) {
        failure = {true, errno};
        ::close(in);
        return false;
    }
    if (!S_ISREG(st.st_mode) || st.st_ino != listed.st_ino || st.st_dev != listed.st_dev) {
        ::close(in);
        return true;
    }
    const QByteArray target = native(to);
    const int out = ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0) {
        failure = {false, errno};
        ::close(in);
        return false;
    }
    const auto size = static_cast<std::uint64_t>(st.st_size);
    std::atomic<int> readError = 0, writeError = 0;
    if (::fchmod(out, (st.st_mode & 0777) | S_IRUSR | S_IWUSR) != 0) writeError = errno;
    if (writeError == 0 && ::ioctl(out, FICLONE, in) != 0) {
        constexpr std::uint64_t kThreaded = 16u << 20;
        // Two threads: the file system takes the writes to one file one at a
        // time, and one thread's reads fill the other's waits.
        const unsigned threads = size < kThreaded || std::thread::hardware_concurrency() < 2 ? 1u : 2u;
        if (::ftruncate(out, static_cast<off_t>(size)) != 0) writeError = errno;
        const auto copySlice = [&](std::uint64_t begin, std::uint64_t end) {
            std::vector<char> buffer(1u << 20);
            while (begin < end && readError == 0 && writeError == 0) {
                const size_t want = static_cast<size_t>(std::min<std::uint64_t>(buffer.size(), end - begin));
                const ssize_t got = ::pread(in, buffer.data(), want, static_cast<off_t>(begin));
                if (got < 0 && errno == EINTR) continue;
                if (got <= 0) { // an error, or the file got shorter
                    readError = got < 0 ? errno : EIO;
                    return;
                }
                for (ssize_t done = 0; done < got;) {
                    const ssize_t put = ::pwrite(out, buffer.data() + done, static_cast<size_t>(got - done),
                                                 static_cast<off_t>(begin) + done);
                    if (put < 0 && errno == EINTR) continue;
                    if (put <= 0) {
                        writeError = put < 0 ? errno : ENOSPC;
                        return;
                    }
                    done += put;
                }
                begin += static_cast<std::uint64_t>(got);
            }
        };
        std::vector<std::thread> others;
        const std::uint64_t slice = (size / threads + 0xFFFFF) & ~std::uint64_t(0xFFFFF);
        for (unsigned t = 1; t < threads && std::uint64_t(t) * slice < size; ++t)
            others.emplace_back(copySlice, t * slice, std::min(size, (t + 1) * slice));
        if (writeError == 0) copySlice(0, std::min(size, slice));
        for (std::thread& t : others)
            t.join();
    }
    if (::close(out) != 0 && writeError == 0) writeError = errno;
    ::close(in);
    if (writeError != 0 || readError != 0) {
        ::unlink(target.constData());
        failure = writeError != 0 ? CopyFailure{false, writeError} : CopyFailure{true, readError};
        return false;
    }
    copied = true;
    return true;
}

// A failure on the copy's side: thrown out of the copy of one root.
struct TargetFailure {
    int error;
    QString path;
};

struct FolderCopy {
    std::set<std::pair<dev_t, ino_t>> excluded; // the roots' folders: never copied into themselves
    std::vector<Missed> missed;
};

void copyWorkingFolder(const QString& source, const QString& target, const QString& relative,
                       FolderCopy& work) {
    DIR* dir = ::opendir(native(source).constData());
    if (dir == nullptr) {
        if (relative.isEmpty()) {
            if (errno == ENOENT || errno == ENOTDIR)
                vb::Raise(vb::err::PathNotFound, QStringLiteral("Path not found: ") + source);
            vb::Raise(vb::err::PathFileAccessError,
                      QStringLiteral("Path/File access error: ") + source + QStringLiteral(" (") +
                          QString::fromLocal8Bit(std::strerror(errno)) + QLatin1Char(')'));
        }
        work.missed.push_back({relative, QStringLiteral("Permission denied: ") + source});
        return;
    }
    std::vector<QString> names;
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        names.push_back(QFile::decodeName(entry->d_name));
    }
    ::closedir(dir);
    for (const QString& name : names) {
        const QString from = source + QLatin1Char('/') + name;
        const QString to = target + QLatin1Char('/') + name;
        const QString inner = relative.isEmpty() ? name : relative + QLatin1Char('/') + name;
        struct stat st {};
        if (::lstat(native(from).constData(), &st) != 0) continue; // gone meanwhile
        if (S_ISDIR(st.st_mode)) {
            if (work.excluded.count({st.st_dev, st.st_ino})) continue;
            if (::mkdir(native(to).constData(), 0700) != 0) throw TargetFailure{errno, to};
            copyWorkingFolder(from, to, inner, work);
        } else if (S_ISREG(st.st_mode)) {
            bool copied = false;
            CopyFailure failure;
            if (copyWorkingFile(from, to, st, copied, failure)) continue;
            if (!failure.sourceSide) throw TargetFailure{failure.error, to};
            const bool denied = failure.error == EACCES || failure.error == EPERM;
            work.missed.push_back({inner, (denied ? QStringLiteral("Permission denied: ")
                                                  : QStringLiteral("Path/File access error: ")) +
                                              from});
        }
        // Links, pipes, sockets and devices are no part of a working copy.
    }
}

std::pair<dev_t, ino_t> idOf(const QString& path) {
    struct stat st {};
    if (::lstat(native(path).constData(), &st) != 0) return {0, 0};
    return {st.st_dev, st.st_ino};
}

void installUserPathsInMessages() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    vb::SetPromptFilter([](const QString& prompt) { return UserPathsIn(prompt); });
}

} // namespace

QString WorkingCopyRoot(int n) {
    QString problem;
    const QString folder = userFolder(problem);
    return folder.isEmpty() ? QString() : folder + QLatin1Char('/') + rootName(n);
}

QString CopyFolderToTemp(const QString& folder) {
    installUserPathsInMessages();
    const QString source = withoutSlash(folder);
    QString problem;
    const QString base = userFolder(problem);
    if (base.isEmpty()) {
        vb::MsgBox(problem, vb::vbCritical);
        return {};
    }
    QString lastDenied;
    for (int n = 0; n < kWorkingCopyRoots; ++n) {
        const QString root = base + QLatin1Char('/') + rootName(n);
        // A root that is a link, belongs to another user or cannot be made private is not used.
        if (!os::EnsurePrivateFolder(root)) {
            lastDenied = QStringLiteral("Permission denied: ") + root;
            continue;
        }
        try {
            clearRoot(root, gDataFolder);
        } catch (...) {
            // clearing is a courtesy; the copy does not depend on it
        }
        QString target;
        for (int draw = 0; draw < 16 && target.isEmpty(); ++draw) {
            QString name = os::GetTempName();
            name.chop(4); // ".tmp"
            QString candidate = root + QLatin1Char('/') + name;
            if (!QFileInfo::exists(candidate) && !QFileInfo::exists(lockFileOf(candidate)))
                target = candidate;
        }
        if (target.isEmpty()) continue;
        auto lock = std::make_unique<os::FolderLock>(lockFileOf(target));
        if (!lock->held()) {
            lastDenied = QStringLiteral("Permission denied: ") + target;
            continue;
        }
        const auto discard = [&] {
            QDir(target).removeRecursively();
            lock.reset();
            QFile::remove(lockFileOf(target));
        };
        try {
            os::CreateFolder(target);
            FolderCopy work;
            // Data kept in the temporary folder itself must not take the copies along.
            for (const QString& own : {base, root, target})
                work.excluded.insert(idOf(own));
            copyWorkingFolder(source, target, QString(), work);
            records().insert(target, {source, work.missed});
            held().push_back({target + QLatin1Char('/'), std::move(lock)});
            return target + QLatin1Char('/');
        } catch (const TargetFailure& f) {
            discard();
            if (f.error == EACCES || f.error == EPERM || f.error == EROFS) {
                lastDenied = QStringLiteral("Permission denied: ") + root;
                continue;
            }
            const QString cause = f.error == ENOSPC || f.error == EDQUOT
                                      ? vb::StandardDescription(vb::err::DiskFull)
                                      : QString::fromLocal8Bit(std::strerror(f.error));
            vb::MsgBox(cause + QStringLiteral(": the working copy of ") + source +
                           QStringLiteral(" does not fit in ") + base,
                       vb::vbCritical);
            return {};
        } catch (const vb::VbError& e) {
            discard();
            if (e.Number == vb::err::PermissionDenied) {
                lastDenied = e.Description;
                continue;
            }
            vb::MsgBox(e.Description, vb::vbCritical);
            return {};
        }
    }
    vb::MsgBox(lastDenied.isEmpty() ? vb::StandardDescription(vb::err::PermissionDenied) : lastDenied,
               vb::vbCritical);
    return {};
}

QString WorkingCopyMissing(const QString& copy, const QString& pattern) {
    const auto it = records().constFind(withoutSlash(copy));
    if (it == records().constEnd()) return {};
    for (const Missed& m : it->missed)
        if (vb::LikeFilePattern(m.name, pattern)) return m.reason;
    return {};
}

QString UserPathsIn(const QString& text) {
    QString out = text;
    for (auto it = records().constBegin(); it != records().constEnd(); ++it) {
        if (!out.contains(it.key())) continue;
        // The copy's folder as a whole path component, with or without what follows.
        const QRegularExpression copy(QRegularExpression::escape(it.key()) +
                                      QStringLiteral("(?![A-Za-z0-9_.~-])"));
        out.replace(copy, it->source);
    }
    return out;
}

void KeepOnlyWorkingCopy(const QString& keep) {
    const QString k = withoutSlash(keep);
    auto& copies = held();
    for (auto it = copies.begin(); it != copies.end();) {
        if (withoutSlash(it->folder) != k)
            it = copies.erase(it);
        else
            ++it;
    }
}

void ReleaseWorkingCopy(const QString& copy) {
    const QString c = withoutSlash(copy);
    auto& copies = held();
    for (auto it = copies.begin(); it != copies.end();) {
        if (withoutSlash(it->folder) == c)
            it = copies.erase(it);
        else
            ++it;
    }
}

void ReleaseWorkingCopies() {
    held().clear();
}
