#pragma once
// The inside of a connection, shared by Connection, Recordset and Command: the
// SQLite handle, the tables of the source, and statement preparation.

#include "platform/ado/AdoTypes.h"
#include "platform/ado/SqlDialect.h"
#include "platform/vb/VbError.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QVariantList>
#include <memory>
#include <optional>

struct sqlite3;
struct sqlite3_stmt;

namespace ado {

class AccessSource;
class DbfCatalog;
class ResultStore;

// A prepared statement, finalized when it goes.
class Statement {
public:
    Statement() = default;
    explicit Statement(sqlite3_stmt* stmt) : m_stmt(stmt) {}
    ~Statement();
    Statement(Statement&& other) noexcept : m_stmt(other.m_stmt) { other.m_stmt = nullptr; }
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    sqlite3_stmt* get() const { return m_stmt; }

private:
    sqlite3_stmt* m_stmt = nullptr;
};

class ConnectionImpl : public TableResolver {
public:
    ConnectionImpl() = default;
    ~ConnectionImpl() override;

    void openFoxPro(const QString& folder);
    void openAccess(std::unique_ptr<AccessSource> source, const QString& name);
    void close();
    bool isOpen() const { return m_db != nullptr; }
    // Raises 3709 when the connection is not open.
    void requireOpen() const;

    DbKind kind() const { return m_kind; }
    const QString& source() const { return m_source; }
    sqlite3* db() const { return m_db; }

    // A grouped statement over one dBase table answered by one pass over its
    // records (GroupedScan.h); nullptr when SQLite is to run it.
    std::unique_ptr<ResultStore> runDirect(const QString& sql, const QVariantList& parameters);
    // For tests: whether statements may be answered so, how many were, and how
    // many of those from a kept answer.
    bool directScans = true;
    std::uint64_t directCount = 0;
    std::uint64_t keptCount = 0;
    std::uint32_t scanPartRecords = 65536; // the least records a thread of a pass reads

    // Translates a statement of the source's dialect, prepares it and binds the parameters.
    Statement prepare(const QString& sql, const QVariantList& parameters);
    // Prepares a statement of our own (already SQLite), past the statement guard;
    // binds the parameters when there are any.
    Statement prepareInternal(const QString& sql, const QVariantList& parameters = {});
    // Runs a prepared statement that returns no rows; returns the records affected.
    long long run(Statement& statement, const QString& sqlForMessages);
    // Steps a statement: true for a row, false when done; failures raise.
    bool step(sqlite3_stmt* stmt, const QString& sqlForMessages);
    // After a statement that may have written.
    void afterWrite();

    // The most records of one dBase table the statement last prepared reads:
    // the rows a result reads from one whole table, for room made in advance; 0
    // when not known.
    long long statementRecords() const { return m_statementRecords; }

    // A table named by a record set's source (a table name, not a statement).
    ResolvedTable resolve(const QString& reference) override;
    QString collationFor(const ResolvedTable* firstTable) const override;

    // The VbError for a failed SQLite call, in the data source's words.
    [[noreturn]] void raise(int rc, const QString& sql);

private:
    void openDatabase();
    void execInternal(const QString& sql);
    void bind(sqlite3_stmt* stmt, const QVariantList& parameters, const QString& sql);
    ResolvedTable resolveAccess(const QString& reference);
    void importAccessTable(const QString& name);
    static int authorize(void* self, int action, const char*, const char*, const char*, const char*);

    sqlite3* m_db = nullptr;
    DbKind m_kind = DbKind::None;
    QString m_source;
    std::unique_ptr<DbfCatalog> m_dbf;
    std::unique_ptr<AccessSource> m_access;
    QHash<QString, QString> m_accessNames;          // upper-cased name -> name in the database
    QHash<QString, ResolvedTable> m_accessImported; // upper-cased name -> working copy table
    std::vector<QString> m_statementTables;         // tables of the statement being prepared
    long long m_statementRecords = 0;
    bool m_internal = false;
};

} // namespace ado
