// Private working copies of data and layout folders under the system's
// temporary folder, each with a lock file that keeps it while a program uses it.

#include "report/PublicModule.h"

#include "platform/os/FileSystem.h"
#include "platform/os/TempFolders.h"
#include "platform/vb/MsgBox.h"
#include "platform/vb/VbError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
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

QString withoutSlash(QString path) {
    path = os::NormalizePath(path);
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

QString lockFileOf(const QString& copy) {
    return withoutSlash(copy) + QStringLiteral(".lock");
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

// One file of a working copy, with the source's permissions and owner read and
// write: a clone where the file system makes one, else a plain copy, a large
// file by two threads at once. Unlike QFile::copy it does not sync the copy to
// disk, which can cost as long as the copy itself: a working copy goes with the
// program's use of it. False, and no file left, when the copy cannot be made so.
bool copyWorkingFile(const QString& from, const QString& to) {
    const int in = ::open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    struct stat st {};
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(in);
        return false;
    }
    const QByteArray target = QFile::encodeName(to);
    const int out = ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0) {
        ::close(in);
        return false;
    }
    const auto size = static_cast<std::uint64_t>(st.st_size);
    bool ok = ::fchmod(out, (st.st_mode & 0777) | S_IRUSR | S_IWUSR) == 0;
    if (ok && ::ioctl(out, FICLONE, in) != 0) {
        constexpr std::uint64_t kThreaded = 16u << 20;
        // Two threads: the file system takes the writes to one file one at a
        // time, and one thread's reads fill the other's waits.
        const unsigned threads = size < kThreaded || std::thread::hardware_concurrency() < 2 ? 1u : 2u;
        ok = ::ftruncate(out, static_cast<off_t>(size)) == 0;
        std::atomic<bool> failed = !ok;
        const auto copySlice = [&](std::uint64_t begin, std::uint64_t end) {
            std::vector<char> buffer(1u << 20);
            while (begin < end && !failed) {
                const size_t want = static_cast<size_t>(std::min<std::uint64_t>(buffer.size(), end - begin));
                const ssize_t got = ::pread(in, buffer.data(), want, static_cast<off_t>(begin));
                if (got < 0 && errno == EINTR) continue;
                if (got <= 0) { // an error, or the file got shorter
                    failed = true;
                    return;
                }
                for (ssize_t done = 0; done < got;) {
                    const ssize_t put = ::pwrite(out, buffer.data() + done, static_cast<size_t>(got - done),
                                                 static_cast<off_t>(begin) + done);
                    if (put < 0 && errno == EINTR) continue;
                    if (put <= 0) {
                        failed = true;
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
        copySlice(0, std::min(size, slice));
        for (std::thread& t : others)
            t.join();
        ok = !failed;
    }
    ok = ::close(out) == 0 && ok;
    ::close(in);
    if (!ok) ::unlink(target.constData());
    return ok;
}

// As os::CopyFolder: the tree without the links in it, files by copyWorkingFile
// (os::CopyFile where that cannot copy one, which reports what went wrong).
void copyWorkingFolder(const QString& source, const QString& target) {
    const QDir dir(source);
    if (!dir.exists()) vb::Raise(vb::err::PathNotFound, QStringLiteral("Path not found: %1").arg(source));
    for (const QFileInfo& entry :
         dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        const QString to = target + QLatin1Char('/') + entry.fileName();
        if (entry.isSymLink()) continue; // never follow links out of the folder being copied
        if (entry.isDir()) {
            os::CreateFolder(to);
            copyWorkingFolder(entry.filePath(), to);
        } else if (!copyWorkingFile(entry.filePath(), to)) {
            os::CopyFile(entry.filePath(), to, true);
        }
    }
}

} // namespace

QString CopyFolderToTemp(const QString& folder) {
    const QString source = withoutSlash(folder);
    QString lastDenied;
    for (int n = 0; n < kWorkingCopyRoots; ++n) {
        const QString root = GetTempFolder() + QStringLiteral("TallyonTempFolder") + QString::number(n);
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
        try {
            os::CreateFolder(target);
            copyWorkingFolder(source, target);
            held().push_back({target + QLatin1Char('/'), std::move(lock)});
            return target + QLatin1Char('/');
        } catch (const vb::VbError& e) {
            QDir(target).removeRecursively();
            lock.reset();
            QFile::remove(lockFileOf(target));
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
