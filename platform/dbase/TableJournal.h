#pragma once
// The rollback journal of one change to a table and its memo and index files.
// Before a change touches the files, the journal beside the table receives
// their sizes and the bytes the change will overwrite, with a checksum; after
// the change its mark is cleared. A writer killed halfway leaves a whole journal,
// and the next writer (or reader that can write) puts the old bytes back and
// cuts the files to their old sizes, so that the table, its memo and its index
// are again as they were before that change. A journal cut short means that
// nothing had been written yet, and it is dropped.

#include "platform/dbase/PositionedFile.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

namespace dbase {

class TableJournal {
public:
    // The files of a table, by their place in the journal.
    enum File : std::uint8_t { Table = 0, Memo = 1, Index = 2 };
    static constexpr int kFiles = 3;

    // `path`: the journal's file (created on the first change, removed by close()).
    explicit TableJournal(QString path);
    ~TableJournal();

    const QString& path() const { return m_path; }

    // Starts a change: the files as they are now (null for a file the table lacks).
    void begin(const std::array<PositionedFile*, kFiles>& files);
    // The same with the sizes known to the caller (kept accurate under its locks);
    // a file given as ~0 is not cut back on recovery.
    void begin(const std::array<PositionedFile*, kFiles>& files,
               const std::array<std::uint64_t, kFiles>& sizes);
    // The old size of a file that the change touches after all (it was begun as ~0).
    void setOldSize(File file, std::uint64_t size) { m_sizes[file] = size; }
    // The bytes at `offset` of `file` that the change will overwrite; only the
    // first call for a range counts. Ranges past the file's old end need none.
    void keep(File file, std::uint64_t offset, std::size_t length);
    // The same with the bytes given (the caller read them and has not changed the file since).
    void keepBytes(File file, std::uint64_t offset, const char* bytes, std::size_t length);
    // Writes the journal; the change may touch the files from now on.
    void seal();
    // The change is complete: empties the journal.
    void finish();
    // Drops a change that was begun but not sealed.
    void abandon();

    // Puts back what a sealed journal holds and empties it. Returns true when it
    // restored something. Call with the table's locks held.
    static bool recover(const QString& journalPath, const std::array<PositionedFile*, kFiles>& files);

    // The journal file is checked again before the next change: call when the
    // table's header lock was taken anew (another writer may have removed it).
    void revalidate() { m_verified = false; }
    // Removes the journal file when it holds no sealed change.
    void close();

private:
    QString m_path;
    PositionedFile m_file;
    bool m_active = false;
    std::array<PositionedFile*, kFiles> m_files{};
    std::array<std::uint64_t, kFiles> m_sizes{};
    // what is kept, by file and offset: the place and length of its bytes in m_bytes
    std::unordered_map<std::uint64_t, std::pair<std::size_t, std::size_t>> m_kept; // by file << 60 | offset
    std::vector<char> m_bytes;
    std::vector<char> m_buffer;
    bool m_verified = false;
};

} // namespace dbase
