#pragma once
// Private working folders under the system's temporary folder. A root is used
// only when it is a real folder (not a symbolic link) owned by this user with
// mode 0700; a copy held by a running instance carries a lock that clearing
// respects, so that one instance never deletes another's working copy.

#include <QString>
#include <memory>

namespace os {

// The temporary folder with a trailing '/': $TMPDIR when it names a folder, else
// the system's (SystemTempFolder); "" when neither exists.
QString GetTempFolder();
// The system's own temporary folder, "/tmp/"; "" when it does not exist.
QString SystemTempFolder();

// Creates `path` (one level) for this user only, or checks that an existing one is
// a folder of ours with no access for others. False when it cannot be used.
bool EnsurePrivateFolder(const QString& path);

// An exclusive advisory lock on a lock file; released when the object goes.
class FolderLock {
public:
    // Takes the lock on `lockFile` (created when missing); check held().
    explicit FolderLock(const QString& lockFile);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    bool held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// The lock that the writers of one file take in turn: a hidden lock file beside
// it, waited for up to `waitMs`, and removed again when the lock is released
// (the next writer then makes it afresh), so that nothing stays behind.
class WriterLock {
public:
    // Raises VbError when the lock cannot be had: 70 for a folder we may not
    // write in (naming the folder), 75 when another writer keeps it too long.
    WriterLock(const QString& lockFile, int waitMs = 10000);
    ~WriterLock();
    WriterLock(const WriterLock&) = delete;
    WriterLock& operator=(const WriterLock&) = delete;

private:
    QString m_path;
    int m_fd = -1;
};

// True when another process holds the lock on `lockFile`.
bool IsLockedByOther(const QString& lockFile);

} // namespace os
