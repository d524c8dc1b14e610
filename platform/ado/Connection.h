#pragma once
// The database connection: one open data source and the SQL dialect its
// statements are written in. Statements run on SQLite:
//
// - A dBase folder ("FoxPro" kind): every .dbf file of the folder, and any dBase
//   table a statement names by path, is an SQLite virtual table over the mapped
//   file. Nothing is copied: statements read the records in place, and UPDATE,
//   INSERT and DELETE write through to the file (the program works on a copy of
//   the user's folder). Character fields come back padded to their width and
//   compare without regard to trailing blanks, in the byte order of the table's
//   code page ("Collate=Machine"); deleted records are invisible. The grouped
//   statements of the report pages and the value lists' SELECT DISTINCT are
//   answered by one pass over the records with the same result
//   (GroupedScan.h), and a column's distinct values are kept while its table
//   is unchanged.
// - An Access database ("Access" kind): its tables are read with libmdb into a
//   private SQLite working copy as statements first name them. Statements that
//   change a table change the copy only; the database file is only ever read.
//   Text compares without regard to case.
//
// Statements are written in the source's dialect (FoxPro or Access SQL) and are
// translated by one tokenizer-level rewriter (SqlDialect.h). Failures raise
// vb::VbError with the data source's words and the name of the table, column or
// key concerned.

#include "platform/ado/AdoTypes.h"

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <memory>

namespace ado {

class ConnectionImpl;
class AccessSource;

class Connection {
public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Opens the connection on one of the two connection texts:
    //   Driver=Microsoft Visual FoxPro Driver;UID=;PWD=;SourceDB=<folder>;SourceType=DBF;
    //       Exclusive=No;BackgroundFetch=No;Collate=Machine;
    //   Driver={Microsoft Access Driver (*.mdb)};Dbq=<folder and file>;Uid=Admin;Pwd=;
    // Keys are matched without regard to case; the folder and file may be written
    // with '\' or '/'. Any other driver, key, source type or collation is refused.
    // Raises 3705 when the connection is already open.
    void Open(const QString& connectionText);
    // Closes the connection; record sets opened on it keep their rows but can no
    // longer write. Closing a closed connection does nothing.
    void Close();
    int State() const; // adStateClosed (0) or adStateOpen (1)

    QString ConnectionString() const;
    DbKind Kind() const;
    QString KindName() const; // "FoxPro", "Access" or ""
    // FoxPro: the folder of SourceDB, ending in '/'. Access: the database file.
    QString Source() const;

    // Client or server cursors: kept for the callers' sake; every record set is
    // read whole into memory whatever it says.
    int CursorLocation() const { return m_cursorLocation; }
    void SetCursorLocation(int location) { m_cursorLocation = location; }

    // Runs a statement that returns no rows (UPDATE, INSERT, DELETE); `?`
    // placeholders take the parameters in order. Returns the number of records
    // affected (-1 for a statement that returns rows, whose rows are discarded).
    long long Execute(const QString& sql, const QVariantList& parameters = {});

    // For tests and tools: opens an "Access" kind connection whose tables come
    // from `source` instead of a database file, on exactly the path the .mdb
    // import takes (working copy, dialect, text comparison).
    void OpenAccessSource(std::unique_ptr<AccessSource> source, const QString& displayName);

    // The connection's inner state, for the record sets and commands of this layer.
    const std::shared_ptr<ConnectionImpl>& impl() const { return m_impl; }

private:
    std::shared_ptr<ConnectionImpl> m_impl;
    QString m_connectionString;
    int m_cursorLocation = adUseServer;
};

} // namespace ado
