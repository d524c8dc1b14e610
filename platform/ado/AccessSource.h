#pragma once
// Where the tables of an "Access" connection come from: an .mdb/.accdb file read
// with libmdb, or (for tests and tools) the tables of an SQLite file. Either is
// only read; the connection copies a table into its SQLite working copy the
// first time a statement names it.

#include <QString>
#include <QStringList>
#include <QVariant>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace ado {

class AccessSource {
public:
    struct Column {
        QString name;
        int type = 0;  // ado::DataTypeEnum
        long size = 0; // characters of text, bytes of binary
        int precision = 0;
        int scale = 0;
    };

    virtual ~AccessSource() = default;
    virtual QStringList tableNames() = 0;
    virtual std::vector<Column> columns(const QString& table) = 0;
    // Calls `row` once per record, with one value per column (a null QVariant
    // for none): QString, qlonglong, double, bool, QDateTime or QByteArray.
    virtual void readRows(const QString& table,
                          const std::function<void(const std::vector<QVariant>&)>& row) = 0;
};

// Opens an Access database read-only. Raises VbError when it cannot be read.
// Every read of the file runs in a child process of its own, whose output goes
// nowhere: a read that sends nothing for `idleLimit` (the library loops on
// some damaged files), ends early or finds more records than the file could
// hold is stopped, and the database reported as damaged.
std::unique_ptr<AccessSource> OpenMdbSource(const QString& path,
                                            std::chrono::milliseconds idleLimit = std::chrono::seconds(20));
// The tables of an SQLite database file, read-only, with their declared types
// (TEXT/VARCHAR(n) text, INTEGER, REAL/DOUBLE, DATETIME, BOOLEAN, BLOB).
std::unique_ptr<AccessSource> OpenSqliteSource(const QString& path);

} // namespace ado
