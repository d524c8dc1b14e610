#pragma once
// A file written under a temporary name in its target's folder and renamed over
// the target only once it is complete and on disk, so that a failure on the way
// leaves the old file as it was.

#include <QFileDevice>
#include <QString>

namespace excel {

class AtomicFile {
public:
    // Creates the temporary file (empty). A link as target is followed: the
    // file it names is replaced. Raises VbError when the folder cannot take it
    // or the target is read-only.
    explicit AtomicFile(const QString& target);
    // Removes the temporary file unless committed.
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    const QString& tempPath() const { return m_temp; }
    // The file replaced, as messages name it.
    const QString& target() const { return m_named; }
    // Flushes the temporary file to disk, gives it the old file's permissions
    // and renames it over the target.
    void commit();

private:
    QString m_named;
    QString m_target; // the named file, or the file a link names
    QString m_temp;
    bool m_committed = false;
};

// Raises the VbError that fits errno for the workbook `path` that could not be written.
[[noreturn]] void FailWriting(const QString& path, int error);
// The same for a failure of `file` on the way to it.
[[noreturn]] void FailWriting(const QString& path, const QFileDevice& file);

} // namespace excel
