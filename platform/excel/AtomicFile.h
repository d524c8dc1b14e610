#pragma once
// A file written under a temporary name in its target's folder and renamed over
// the target only once it is complete and on disk, so that a failure on the way
// leaves the old file as it was.

#include <QString>

namespace excel {

class AtomicFile {
public:
    // Creates the temporary file (empty). A link as target is followed: the
    // file it names is replaced. Raises VbError when the folder cannot take it.
    explicit AtomicFile(const QString& target);
    // Removes the temporary file unless committed.
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    const QString& tempPath() const { return m_temp; }
    // Flushes the temporary file to disk, gives it the old file's permissions
    // and renames it over the target.
    void commit();

private:
    QString m_target;
    QString m_temp;
    bool m_committed = false;
};

// Raises the VbError that fits errno for a file that could not be written.
[[noreturn]] void FailWriting(const QString& path, int error);

} // namespace excel
