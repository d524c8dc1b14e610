#pragma once
// The rollback journal of one change to a table and its memo and index files.
// Before a change touches the files, the journal beside the table receives
// their sizes and the bytes the change will overwrite, with a checksum; after
// the change it is emptied. A writer killed halfway leaves a whole journal,
// and the next writer (or reader that can write) puts the old bytes back and
// cuts the files to their old sizes, so that the table, its memo and its index
// are again as they were before that change. A journal cut short means that
// nothing had been written yet, and it is dropped.

#include "platform/dbase/PositionedFile.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <map>
#include <utility>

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

    // Removes the journal file when it is empty.
    void close();

private:
    QString m_path;
    PositionedFile m_file;
    bool m_active = false;
    std::array<PositionedFile*, kFiles> m_files{};
    std::array<std::uint64_t, kFiles> m_sizes{};
    std::map<std::pair<int, std::uint64_t>, QByteArray> m_kept;
};

} // namespace dbase
