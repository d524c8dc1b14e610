#pragma once
// The dBase tables of a "FoxPro" connection: finds the file a statement names,
// opens it with the dBase layer and offers it to SQLite as a virtual table
// (module "tallyon_dbf") that reads the mapped records in place.
//
// The virtual table
// - declares its columns with types that give the field type codes back
//   (CHAR(n), NUMERIC(n,d), DATE, BOOLEAN, TEXT for memos, ...) and, for text,
//   the collation FOX_<code page> (trailing blanks ignored, code page byte order);
// - hands character values over with their trailing blanks, blank numbers as 0,
//   blank dates as NULL, logicals as 0/1; deleted records are skipped;
// - when a statement orders or groups by plain columns, sorts the record numbers
//   itself (one pass hashing the raw keys, then the distinct keys sorted), so that
//   SQLite needs no sorter; a plain SELECT DISTINCT gets one record per key;
// - writes UPDATE, INSERT and DELETE through the dBase writer.

#include "platform/ado/SqlDialect.h"
#include "platform/dbase/DbfTable.h"

#include <QHash>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct sqlite3;

namespace ado {

class ResultStore;

struct DbfColumn {
    int field = 0; // index in the table
    dbase::FieldType type = dbase::FieldType::Character;
    int offset = 0;
    int length = 0;
    int decimals = 0;
    bool viaValue = false; // decoded by DbfTable::value (nullable, memo, date-time, binary, ...)
    bool orderable = false;
};

// What a file looked like when we last read or wrote it.
struct FileStamp {
    qint64 size = -1;
    qint64 mtimeNs = 0;
    quint64 inode = 0;
    bool operator==(const FileStamp&) const = default;
};

struct DbfEntry {
    int id = 0;
    QString path;      // as found on disk
    QString name;      // the file name, for messages
    QString sqlName;   // quoted SQLite name
    QString alias;     // base name of the file
    QString collation; // FOX_<code page>
    std::unique_ptr<dbase::DbfTable> table;
    bool writable = false;
    bool written = false;  // changed since its stamp was last taken
    bool unsynced = false; // changed since the last flush
    std::vector<DbfColumn> columns;
    std::uint64_t generation = 0; // bumped by every write: cached record pointers are stale
    FileStamp stamp;
    ResolvedTable resolved;
    // Results of direct scans (GroupedScan.h) kept for the same statement shape
    // while the table is unchanged: value lists ask for a column's distinct values twice.
    struct Kept {
        QString signature;
        std::uint64_t generation = 0;
        std::shared_ptr<const ResultStore> rows;
    };
    std::vector<Kept> kept;
};

class DbfCatalog {
public:
    // `execInternal` runs the catalog's own statements (creating and dropping the
    // virtual tables), which the statement guard lets through.
    DbfCatalog(sqlite3* db, QString folder, std::function<void(const QString&)> execInternal);
    ~DbfCatalog();

    const QString& folder() const { return m_folder; }

    // The table a statement names; opens it (again, when the file changed on disk).
    ResolvedTable resolve(const QString& reference);
    DbfEntry& resolveEntry(const QString& reference);
    // True when the file still has the stamp of the entry, taken long enough ago
    // that any change from now on gives it another (file times move in ticks of
    // the clock, or of whole seconds on some file systems).
    bool settled(const DbfEntry& e) const;
    // The full path a reference names, found without regard to case (exact match first).
    QString findTable(const QString& reference) const;

    // Set while a plain SELECT DISTINCT is prepared (see RewrittenSql::plainDistinct).
    bool distinctHint = false;
    // Set while a statement that cannot write steps: no record moves or changes
    // until the step returns, so the virtual table hands text that lies in a
    // record to SQLite without a copy.
    bool recordsStable = false;
    // An error raised inside a virtual table callback, for the connection to rethrow.
    std::optional<vb::VbError> callbackError;

    // After a statement that wrote: notes the new size and time of the tables it
    // changed, so that they are not taken for changed on disk by someone else.
    // (The dBase writer puts every change into the file at once.)
    void afterWrite();
    // Makes the changes durable (when the connection closes).
    void flush();

    DbfEntry* entry(int id) const;
    std::shared_ptr<DbfEntry> sharedEntry(int id) const { return m_byId.value(id); }

private:
    std::shared_ptr<DbfEntry> open(const QString& path, int id, const QString& sqlName);
    void drop(const DbfEntry& entry);

    sqlite3* m_db;
    std::function<void(const QString&)> m_execInternal;
    QString m_folder;
    int m_nextId = 1;
    QHash<QString, std::shared_ptr<DbfEntry>> m_byPath; // by path as found
    QHash<int, std::shared_ptr<DbfEntry>> m_byId;
};

} // namespace ado
