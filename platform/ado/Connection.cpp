/*
 * Runs SQL against a folder of dBase tables or an Access database through an SQLite working
 * database. Connection checks the connection text and builds a ConnectionImpl, which owns the
 * SQLite handle and either a DbfCatalog or an AccessSource. Execute() passes a statement to
 * prepare(), which rewrites, compiles and binds it, then to run(), which steps it to its end.
 * resolve() finds the tables and notes their names for error messages. The m_internal flag
 * separates this layer's own SQL, which may change the schema, from the caller's, which
 * authorize() holds back. SQLite failures become VbError in raise() or execInternal().
 */
#include "platform/ado/Connection.h"

#include "platform/ado/AccessSource.h"
#include "platform/ado/ConnectionImpl.h"
#include "platform/ado/DbfCatalog.h"
#include "platform/ado/FieldTypes.h"
#include "platform/ado/GroupedScan.h"
#include "platform/ado/ResultStore.h"
#include "platform/ado/SqlFunctions.h"
#include "platform/ado/SqlText.h"
#include "platform/os/FileSystem.h"
#include "platform/vb/Format.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <sqlite3.h>

namespace ado {

// ---- Statement -------------------------------------------------------------------------

Statement::~Statement() {
    if (m_stmt) sqlite3_finalize(m_stmt);
}

// Takes over the handle and empties `other`, so that one Statement finalizes it. Without the self
// check, assigning a Statement to itself would finalize the handle and then lose it.
Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        if (m_stmt) sqlite3_finalize(m_stmt);
        m_stmt = other.m_stmt;
        other.m_stmt = nullptr;
    }
    return *this;
}

// ---- ConnectionImpl ------------------------------------------------------------------------

ConnectionImpl::~ConnectionImpl() {
    close();
}

void ConnectionImpl::openDatabase() {
    // An empty name gives a private database of our own, removed when it is closed.
    // One thread at a time uses a connection: SQLite need not lock it on every call.
    if (sqlite3_open_v2("", &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        const QString message =
            m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("out of memory");
        // SQLite can hand back a handle even when opening fails, and it must still be closed. The
        // message is copied first because it belongs to that handle.
        sqlite3_close(m_db);
        m_db = nullptr;
        throw vb::VbError(err::ProviderError,
                          QStringLiteral("The working database cannot be created: %1").arg(message));
    }
    // Keeps result codes to the primary ones, so that the comparison with SQLITE_ERROR at the end
    // of raise() covers its extended variants too.
    sqlite3_extended_result_codes(m_db, 0);
    RegisterSqlFunctions(m_db);
    // SQLite keeps this pointer for its callbacks: the object must stay at the same address while
    // the database is open.
    sqlite3_set_authorizer(m_db, &ConnectionImpl::authorize, this);
}

// The database must be open before the catalog is made, since the catalog receives its handle. The
// catalog's SQL comes back through execInternal(), so authorize() lets it create what it needs.
void ConnectionImpl::openFoxPro(const QString& folder) {
    openDatabase();
    m_kind = DbKind::FoxPro;
    m_source = folder;
    m_dbf = std::make_unique<DbfCatalog>(m_db, folder, [this](const QString& sql) { execInternal(sql); });
}

// Reads just the table names; the records of a table are copied when resolveAccess() first meets
// it. The collation is registered before that can happen, because declaredType() names it in the
// text columns.
void ConnectionImpl::openAccess(std::unique_ptr<AccessSource> source, const QString& name) {
    openDatabase();
    m_kind = DbKind::Access;
    m_source = name;
    RegisterAccessCollation(m_db);
    m_access = std::move(source);
    // The key is the upper-case name, the value the spelling in the source: a statement may write
    // "orders" for a table stored as "Orders", and the import still asks the source for "Orders".
    for (const QString& table : m_access->tableNames())
        m_accessNames.insert(table.toUpper(), table);
}

// May be called again on a closed connection: the handle is null by then and the rest is cleared a
// second time without effect. The kind and source name are left as they were, which is why
// Connection checks State() before giving them out.
void ConnectionImpl::close() {
    if (m_db) {
        if (m_dbf) {
            try {
                // Flushed while the database is still open, since the catalog works with its
                // handle.
                m_dbf->flush();
            } catch (const vb::VbError&) {
                // Closing goes on; the writes that reached the file stay.
            }
        }
        // The _v2 form accepts statements that are not finalized yet; SQLite then frees the
        // database with the last of them. Plain sqlite3_close would refuse and leave it open.
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
    m_dbf.reset();
    m_access.reset();
    m_accessNames.clear();
    m_accessImported.clear();
}

void ConnectionImpl::requireOpen() const {
    if (!m_db)
        throw vb::VbError(
            err::ConnectionUnusable,
            QStringLiteral("The connection cannot be used to perform this operation. It is either "
                           "closed or invalid in this context."));
}

// SQLite calls this while it compiles a statement, once for each action the statement would take.
// SQLITE_DENY makes the compilation fail with "not authorized", which raise() turns into a message
// about the permitted statements. Work done under m_internal passes unchecked, as an import has to
// create and drop tables.
int ConnectionImpl::authorize(void* self, int action, const char* a, const char*, const char*, const char*) {
    if (static_cast<ConnectionImpl*>(self)->m_internal) return SQLITE_OK;
    switch (action) {
    case SQLITE_ATTACH:
    case SQLITE_DETACH:
    case SQLITE_PRAGMA:
    case SQLITE_CREATE_INDEX:
    case SQLITE_CREATE_TABLE:
    case SQLITE_CREATE_TEMP_INDEX:
    case SQLITE_CREATE_TEMP_TABLE:
    case SQLITE_CREATE_TEMP_TRIGGER:
    case SQLITE_CREATE_TEMP_VIEW:
    case SQLITE_CREATE_TRIGGER:
    case SQLITE_CREATE_VIEW:
    case SQLITE_CREATE_VTABLE:
    case SQLITE_DROP_INDEX:
    case SQLITE_DROP_TABLE:
    case SQLITE_DROP_TEMP_INDEX:
    case SQLITE_DROP_TEMP_TABLE:
    case SQLITE_DROP_TEMP_TRIGGER:
    case SQLITE_DROP_TEMP_VIEW:
    case SQLITE_DROP_TRIGGER:
    case SQLITE_DROP_VIEW:
    case SQLITE_DROP_VTABLE:
    case SQLITE_ALTER_TABLE:
    case SQLITE_REINDEX:
    case SQLITE_ANALYZE:
        return SQLITE_DENY;
    case SQLITE_FUNCTION:
        return a && QByteArray(a).compare("load_extension", Qt::CaseInsensitive) == 0 ? SQLITE_DENY
                                                                                      : SQLITE_OK;
    default:
        return SQLITE_OK;
    }
}

void ConnectionImpl::execInternal(const QString& sql) {
    const QByteArray utf8 = sql.toUtf8();
    // The former value is put back rather than false, so that a call nested in other internal work
    // does not end the exemption of the outer one.
    const bool was = m_internal;
    m_internal = true;
    char* message = nullptr;
    const int rc = sqlite3_exec(m_db, utf8.constData(), nullptr, nullptr, &message);
    m_internal = was;
    if (rc != SQLITE_OK) {
        const QString text = message ? QString::fromUtf8(message) : QString::fromUtf8(sqlite3_errmsg(m_db));
        // SQLite allocated the message and no destructor frees it, so it is copied and released
        // before either throw.
        sqlite3_free(message);
        // An error the catalog left in callbackError says more than SQLite's own text, so it is
        // thrown instead. It is cleared first, or the next unrelated failure would be reported
        // with it.
        if (m_dbf && m_dbf->callbackError) {
            const vb::VbError error = *m_dbf->callbackError;
            m_dbf->callbackError.reset();
            throw error;
        }
        throw vb::VbError(err::ProviderError, text);
    }
}

// Compiles SQL of this layer as it stands, without RewriteSql(). The exemption from authorize()
// covers the compilation alone, not the later steps.
Statement ConnectionImpl::prepareInternal(const QString& sql, const QVariantList& parameters) {
    requireOpen();
    const QByteArray utf8 = sql.toUtf8();
    sqlite3_stmt* stmt = nullptr;
    const bool was = m_internal;
    m_internal = true;
    const int rc = sqlite3_prepare_v2(m_db, utf8.constData(), static_cast<int>(utf8.size()), &stmt, nullptr);
    m_internal = was;
    // Wrapped at once, so that the statement is finalized if bind() throws.
    Statement statement(stmt);
    if (rc != SQLITE_OK) raise(rc, sql);
    // Without values the caller binds them itself, row by row.
    if (!parameters.isEmpty()) bind(stmt, parameters, sql);
    return statement;
}

// Answers a simple grouped or distinct SELECT by scanning the dBase table without SQLite. A null
// result is no error: it means the statement has parameters, is of another shape or kind, or was
// declined by the scan, and has to be run through prepare().
std::unique_ptr<ResultStore> ConnectionImpl::runDirect(const QString& sql, const QVariantList& parameters) {
    requireOpen();
    if (!directScans || m_kind != DbKind::FoxPro || !parameters.isEmpty()) return nullptr;
    const std::optional<GroupedSelect> plan = RecognizeGroupedSelect(sql);
    if (!plan) return nullptr;
    m_statementTables.clear();
    DbfEntry& e = m_dbf->resolveEntry(plan->table);
    m_statementTables.push_back(e.resolved.displayName);
    // A column's distinct values are asked for twice when a report opens (its
    // value list, then the check of its values): the second answer is kept.
    QString signature;
    if (plan->distinct && plan->filters.empty()) {
        // Only a DISTINCT without filters gets a signature, because filters are not part of it and
        // two different filters would look the same. A column "rate" with the alias "Rate" adds
        // "RATE Rate,": the column is compared without regard to case, the alias exactly, as it
        // names the result's column.
        for (const GroupedSelect::Item& item : plan->items)
            signature += item.column.toUpper() + QLatin1Char(' ') + item.alias + QLatin1Char(',');
        // A kept result counts only for the generation it was read in; once the entry's generation
        // has moved on, the table is scanned again.
        for (const DbfEntry::Kept& k : e.kept)
            if (k.signature == signature && k.generation == e.generation) {
                ++directCount;
                ++keptCount;
                // The caller gets a ResultStore of its own, constructed from the kept one, which
                // stays const for later requests.
                return std::make_unique<ResultStore>(*k.rows);
            }
    }
    // Both are read before the scan. If the generation moved during it, the rows would be filed
    // under the old number and never match again, rather than pass for current ones.
    const std::uint64_t generation = e.generation;
    const bool keep = !signature.isEmpty() && m_dbf->settled(e);
    std::unique_ptr<ResultStore> rows = RunGroupedScan(e, *plan, scanPartRecords);
    if (!rows) return nullptr;
    ++directCount;
    constexpr int kKeptRows = 100000;
    constexpr size_t kKeptResults = 16;
    if (keep && rows->rowCount() <= kKeptRows) {
        // Drops an earlier answer to the same question and those of other generations, so that
        // stale rows do not use up the places.
        std::erase_if(e.kept, [&](const DbfEntry::Kept& k) {
            return k.signature == signature || k.generation != generation;
        });
        // New results go to the end, so the first is the oldest. With 16 kept, a 17th pushes out
        // that one; being used again does not move a result back.
        if (e.kept.size() >= kKeptResults) e.kept.erase(e.kept.begin());
        e.kept.push_back({signature, generation, std::make_shared<const ResultStore>(*rows)});
    }
    return rows;
}

// Compiles a caller's statement and binds its values. The table list and record count are cleared
// first: resolve() fills them anew, and raise() would otherwise name tables of an earlier
// statement. Messages quote the text as the caller wrote it, not the rewritten one.
Statement ConnectionImpl::prepare(const QString& sql, const QVariantList& parameters) {
    requireOpen();
    m_statementTables.clear();
    m_statementRecords = 0;
    const RewrittenSql rewritten = RewriteSql(sql, m_kind, *this);
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    // The hint holds for this one compilation. It is taken back before the result is looked at, so
    // that a failure cannot leave it set for the next statement.
    if (m_dbf) m_dbf->distinctHint = rewritten.plainDistinct;
    const int rc = sqlite3_prepare_v2(m_db, rewritten.sql.constData(), static_cast<int>(rewritten.sql.size()),
                                      &stmt, &tail);
    if (m_dbf) m_dbf->distinctHint = false;
    Statement statement(stmt);
    if (rc != SQLITE_OK) raise(rc, sql);
    // SQLite reports success with a null statement when the text holds nothing to run, such as
    // blanks or a comment. Binding and stepping need a real statement.
    if (stmt == nullptr)
        throw vb::VbError(err::ErrorsInCommand,
                          QStringLiteral("The statement is empty: there is nothing to run."));
    // SQLite compiles the first statement and leaves `tail` pointing at what follows, inside
    // rewritten.sql. Semicolons and blanks there are accepted: "SELECT 1; ;" passes, while "SELECT
    // 1; DELETE FROM t" is refused before any of it runs.
    if (tail) {
        const QString rest = QString::fromUtf8(tail).trimmed().remove(QLatin1Char(';')).trimmed();
        if (!rest.isEmpty())
            throw vb::VbError(
                err::ErrorsInCommand,
                QStringLiteral("Only one statement can be run at a time: %1").arg(sql.simplified()));
    }
    bind(stmt, parameters, sql);
    return statement;
}

// The number of values must match the placeholders exactly. SQLite itself would read a missing
// value as NULL, which gives wrong rows instead of an error: two placeholders with one value raise
// MissingParameters, with three values ArgumentsWrongType.
void ConnectionImpl::bind(sqlite3_stmt* stmt, const QVariantList& parameters, const QString& sql) {
    const int expected = sqlite3_bind_parameter_count(stmt);
    if (parameters.size() < expected)
        throw vb::VbError(
            err::MissingParameters,
            QStringLiteral("No value given for one or more required parameters: the statement has %1 "
                           "placeholders and %2 values were given. %3")
                .arg(expected)
                .arg(parameters.size())
                .arg(sql.simplified()));
    if (parameters.size() > expected)
        throw vb::VbError(err::ArgumentsWrongType,
                          QStringLiteral("The statement has %1 placeholders but %2 values were given: %3")
                              .arg(expected)
                              .arg(parameters.size())
                              .arg(sql.simplified()));
    for (int i = 0; i < expected; ++i) {
        const QVariant& v = parameters[i];
        // SQLite counts parameters from 1, the list from 0.
        const int k = i + 1;
        // A variant without a value becomes SQL NULL. Zero and the empty string are values and go
        // on to the switch.
        if (v.isNull()) {
            sqlite3_bind_null(stmt, k);
            continue;
        }
        switch (v.typeId()) {
        case QMetaType::Bool:
            sqlite3_bind_int(stmt, k, v.toBool() ? 1 : 0);
            break;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::ULongLong:
            sqlite3_bind_int64(stmt, k, v.toLongLong());
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            sqlite3_bind_double(stmt, k, v.toDouble());
            break;
        case QMetaType::QByteArray: {
            const QByteArray bytes = v.toByteArray();
            // SQLITE_TRANSIENT makes SQLite copy the bytes during the call. The local array is
            // gone when the case ends, long before the statement is stepped; the same holds for
            // the texts below.
            sqlite3_bind_blob(stmt, k, bytes.constData(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
            break;
        }
        case QMetaType::QDate: {
            // Dates travel as text with the year first and fixed widths, so that comparing the
            // text also compares the dates. A QDate has no time part: as plain text "2024-03-05"
            // sorts before "2024-03-05 00:00:00" and is not equal to it.
            const QByteArray text = v.toDate().toString(QStringLiteral("yyyy-MM-dd")).toUtf8();
            sqlite3_bind_text(stmt, k, text.constData(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
            break;
        }
        case QMetaType::QDateTime: {
            // Fractions of a second are dropped: 14:07:09.500 is bound as "14:07:09".
            const QByteArray text = v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8();
            sqlite3_bind_text(stmt, k, text.constData(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
            break;
        }
        default: {
            const QByteArray text = v.toString().toUtf8();
            sqlite3_bind_text(stmt, k, text.constData(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        }
        }
    }
}

// Gives true for a row and false at the end; a failure leaves through raise(), which does not
// return.
bool ConnectionImpl::step(sqlite3_stmt* stmt, const QString& sqlForMessages) {
    // A read-only statement cannot change records under its own scan, and the catalog is told so
    // for the length of this one step. The flag is cleared before the result is examined, so an
    // error cannot leave it set.
    if (m_dbf) m_dbf->recordsStable = sqlite3_stmt_readonly(stmt) != 0;
    const int rc = sqlite3_step(stmt);
    if (m_dbf) m_dbf->recordsStable = false;
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    raise(rc, sqlForMessages);
}

// Steps the statement to its end and passes over the rows it gives. The result is -1 for a query
// with columns, 0 for a reading statement without any, and otherwise the number of records
// changed: an UPDATE that meets three records gives 3.
long long ConnectionImpl::run(Statement& statement, const QString& sqlForMessages) {
    sqlite3_stmt* stmt = statement.get();
    const bool reads = sqlite3_stmt_readonly(stmt) != 0;
    const bool rows = sqlite3_column_count(stmt) > 0;
    try {
        while (step(stmt, sqlForMessages)) {
        }
    } catch (...) {
        // A write that fails halfway may already have changed records, so the catalog gets its
        // afterWrite() before the error goes on.
        if (!reads) afterWrite();
        throw;
    }
    if (reads) return rows ? -1 : 0;
    // Read before afterWrite(), because SQL run there through the catalog could replace SQLite's
    // count.
    const long long changes = sqlite3_changes64(m_db);
    afterWrite();
    return changes;
}

void ConnectionImpl::afterWrite() {
    // An Access connection has no catalog and needs no such step: its source is only read, and
    // changes stay in the SQLite copy.
    if (m_dbf) m_dbf->afterWrite();
}

// Finds the table a statement refers to, importing an Access table if needed, and notes its name
// for raise(). A reference that cannot be resolved throws before it is noted.
ResolvedTable ConnectionImpl::resolve(const QString& reference) {
    requireOpen();
    if (m_kind != DbKind::FoxPro) {
        ResolvedTable table = resolveAccess(reference);
        m_statementTables.push_back(table.displayName);
        return table;
    }
    const DbfEntry& e = m_dbf->resolveEntry(reference);
    m_statementTables.push_back(e.resolved.displayName);
    // Keeps the size of the largest dBase table named: with tables of 200 and 50,000 records it
    // ends at 50,000. For Access it stays 0.
    m_statementRecords = std::max<long long>(m_statementRecords, e.table->recordCount());
    return e.resolved;
}

// The first table's collation decides; without a table, or when it names none, the default of the
// connection's kind applies.
QString ConnectionImpl::collationFor(const ResolvedTable* firstTable) const {
    if (firstTable && !firstTable->collation.isEmpty()) return firstTable->collation;
    return m_kind == DbKind::Access ? AccessCollationName() : QStringLiteral("FOX_1252");
}

// Looks among the tables already copied first, so that each is imported once and later statements
// see the changes earlier ones made to the copy. The key is trimmed and in upper case, the same
// form importAccessTable() files its result under.
ResolvedTable ConnectionImpl::resolveAccess(const QString& reference) {
    const QString key = reference.trimmed().toUpper();
    const auto imported = m_accessImported.constFind(key);
    if (imported != m_accessImported.constEnd()) return *imported;
    const auto name = m_accessNames.constFind(key);
    if (name == m_accessNames.constEnd())
        throw vb::VbError(
            err::ProviderError,
            QStringLiteral("The database engine cannot find the input table or query '%1'. Make sure it "
                           "exists and that its name is spelled correctly.")
                .arg(reference.trimmed()));
    importAccessTable(*name);
    return m_accessImported.value(key);
}

namespace {

// The text does two jobs in CREATE TABLE: it records the field's type and size, and SQLite derives
// from it how values are stored. A text field of size 50 becomes VARCHAR(50) with the Access
// collation, so that comparisons follow it without the statement saying so; a numeric field of
// precision 10 and scale 2 becomes NUMERIC(10,2). Types not listed become BLOB, which SQLite
// stores without conversion.
QString declaredType(const AccessSource::Column& c) {
    const QString text = QStringLiteral(" COLLATE ") + AccessCollationName();
    switch (c.type) {
    case adVarChar:
    case adVarWChar:
    case adChar:
    case adWChar:
        return QStringLiteral("VARCHAR(%1)").arg(c.size) + text;
    case adLongVarChar:
    case adLongVarWChar:
        return QStringLiteral("TEXT") + text;
    case adBoolean:
        return QStringLiteral("BOOLEAN");
    case adUnsignedTinyInt:
    case adTinyInt:
        return QStringLiteral("TINYINT");
    case adSmallInt:
        return QStringLiteral("SMALLINT");
    case adInteger:
        return QStringLiteral("INTEGER");
    case adBigInt:
        return QStringLiteral("BIGINT");
    case adCurrency:
        return QStringLiteral("CURRENCY");
    case adSingle:
        return QStringLiteral("REAL");
    case adDouble:
        return QStringLiteral("DOUBLE");
    case adDate:
    case adDBTimeStamp:
        return QStringLiteral("DATETIME");
    case adDBDate:
        return QStringLiteral("DATE");
    case adBinary:
        return QStringLiteral("BINARY(%1)").arg(c.size);
    case adNumeric:
        return QStringLiteral("NUMERIC(%1,%2)").arg(c.precision).arg(c.scale);
    case adGUID:
        return QStringLiteral("GUID");
    default:
        return QStringLiteral("BLOB");
    }
}

} // namespace

// Copies one table into the working database. It is entered in m_accessImported only when the copy
// is complete, so a failed import leaves no trace and the next statement naming the table starts
// afresh.
void ConnectionImpl::importAccessTable(const QString& name) {
    const std::vector<AccessSource::Column> columns = m_access->columns(name);
    ResolvedTable table;
    table.sqlName = QStringLiteral("main.") + SqliteName(name);
    table.displayName = name;
    table.collation = AccessCollationName();
    QString create = QStringLiteral("CREATE TABLE ") + table.sqlName + QLatin1Char('(');
    QString insert = QStringLiteral("INSERT INTO ") + table.sqlName + QStringLiteral(" VALUES(");
    for (size_t i = 0; i < columns.size(); ++i) {
        if (i) {
            create += QLatin1Char(',');
            insert += QLatin1Char(',');
        }
        create += SqliteName(columns[i].name) + QLatin1Char(' ') + declaredType(columns[i]);
        insert += QLatin1Char('?');
        // The flag tells whether the column holds text.
        table.columns.push_back({columns[i].name, IsTextType(columns[i].type)});
    }
    create += QLatin1Char(')');
    insert += QLatin1Char(')');
    execInternal(create);
    // One transaction for the whole table spares SQLite a commit for each record. The table itself
    // was created before it, so a rollback removes the records but not the table.
    execInternal(QStringLiteral("BEGIN"));
    try {
        // Compiled once without values; the callback below binds each record to it.
        Statement st = prepareInternal(insert);
        QVariantList values;
        m_access->readRows(name, [&](const std::vector<QVariant>& row) {
            values.clear();
            for (const QVariant& v : row)
                values.append(v);
            // A statement that has been stepped must be reset before SQLite accepts new values for
            // it.
            sqlite3_reset(st.get());
            // bind() also checks the count, so a record with more or fewer values than the table
            // has columns ends the import.
            bind(st.get(), values, insert);
            if (sqlite3_step(st.get()) != SQLITE_DONE) raise(sqlite3_errcode(m_db), insert);
        });
        execInternal(QStringLiteral("COMMIT"));
    } catch (...) {
        // The insert statement belongs to the try block and is finalized by now; an unfinished one
        // could keep the table locked against the drop. The table goes too, or the next attempt
        // would fail at CREATE TABLE.
        execInternal(QStringLiteral("ROLLBACK"));
        execInternal(QStringLiteral("DROP TABLE IF EXISTS ") + table.sqlName);
        throw;
    }
    m_accessImported.insert(name.toUpper(), table);
}

// Turns the last SQLite failure into a VbError and never returns. The cases are tried from the
// precise to the vague, and recognize SQLite's English wording; a message that fits none is passed
// on by the last throw. Call it before anything else uses the database, which would replace the
// message.
void ConnectionImpl::raise(int rc, const QString& sql) {
    if (m_dbf && m_dbf->callbackError) {
        const vb::VbError error = *m_dbf->callbackError;
        m_dbf->callbackError.reset();
        throw error;
    }
    const QString message = QString::fromUtf8(sqlite3_errmsg(m_db));
    const bool fox = m_kind == DbKind::FoxPro;
    QString tables;
    for (const QString& t : m_statementTables) {
        if (!tables.isEmpty()) tables += QStringLiteral(", ");
        tables += t;
    }
    // Holds its own leading blank, so it can be put straight after a name: for tables A and B it
    // is " in A, B", and without tables nothing.
    const QString where = tables.isEmpty() ? QString() : QStringLiteral(" in ") + tables;
    static const QRegularExpression noColumn(QStringLiteral("^no such column: (.+)$"));
    // The prefixes main., temp. and fox_ come from the rewriting, not from the caller, so the
    // patterns leave them out of the name they capture: "fox_foo" is reported as FOO.
    static const QRegularExpression noTable(QStringLiteral("^no such table: (?:main\\.|temp\\.)?(.+)$"));
    static const QRegularExpression near(QStringLiteral("^near \"(.*)\": syntax error$"));
    static const QRegularExpression noFunction(QStringLiteral("^no such function: (?:fox_)?(.+)$"));
    static const QRegularExpression argCount(
        QStringLiteral("^wrong number of arguments to function (?:fox_)?(\\w+)"));
    static const QRegularExpression ambiguous(QStringLiteral("^ambiguous column name: (.+)$"));
    QRegularExpressionMatch m;
    if ((m = noColumn.match(message)).hasMatch()) {
        throw vb::VbError(
            err::ErrorsInCommand,
            fox ? QStringLiteral("SQL: Column '%1' is not found%2.").arg(m.captured(1), where)
                : QStringLiteral("The database engine does not recognize '%1' as a valid field name or "
                                 "expression%2.")
                      .arg(m.captured(1), where));
    }
    if ((m = noTable.match(message)).hasMatch()) {
        throw vb::VbError(err::ProviderError,
                          QStringLiteral("The database engine cannot find the input table or query '%1'.")
                              .arg(m.captured(1)));
    }
    if ((m = near.match(message)).hasMatch()) {
        throw vb::VbError(err::ErrorsInCommand, QStringLiteral("Syntax error near '%1' in the statement: %2")
                                                    .arg(m.captured(1), sql.simplified()));
    }
    if (message == QLatin1String("incomplete input")) {
        throw vb::VbError(
            err::ErrorsInCommand,
            QStringLiteral("Syntax error: the statement ends too early: %1").arg(sql.simplified()));
    }
    if ((m = noFunction.match(message)).hasMatch()) {
        throw vb::VbError(err::ErrorsInCommand, QStringLiteral("The function %1 is not supported: %2")
                                                    .arg(m.captured(1).toUpper(), sql.simplified()));
    }
    if ((m = argCount.match(message)).hasMatch()) {
        throw vb::VbError(err::ErrorsInCommand,
                          QStringLiteral("The function %1 has the wrong number of arguments: %2")
                              .arg(m.captured(1).toUpper(), sql.simplified()));
    }
    if ((m = ambiguous.match(message)).hasMatch()) {
        throw vb::VbError(err::ErrorsInCommand,
                          QStringLiteral("SQL: Ambiguous column name '%1'.").arg(m.captured(1)));
    }
    // The answer to a refusal by authorize().
    if (message == QLatin1String("not authorized")) {
        throw vb::VbError(err::ErrorsInCommand,
                          QStringLiteral("This statement is not allowed: only SELECT, INSERT, "
                                         "UPDATE and DELETE statements can be run: %1")
                              .arg(sql.simplified()));
    }
    // These tests look for words anywhere in the message and so come after the exact patterns: "no
    // such column: aggregate_id" must be reported as a missing column, not as a grouping error.
    if (message.contains(QLatin1String("GROUP BY")) || message.contains(QLatin1String("aggregate"))) {
        throw vb::VbError(err::ErrorsInCommand,
                          QStringLiteral("SQL: GROUP BY clause is missing or invalid (%1): %2")
                              .arg(message, sql.simplified()));
    }
    if (message.contains(QLatin1String("ORDER BY"))) {
        throw vb::VbError(
            err::ErrorsInCommand,
            QStringLiteral("SQL: ORDER BY clause is invalid (%1): %2").arg(message, sql.simplified()));
    }
    // SQLITE_ERROR blames the statement; other codes, such as a full disk or a failed read, count
    // as a failure of the data source.
    throw vb::VbError(rc == SQLITE_ERROR ? err::ErrorsInCommand : err::ProviderError,
                      QStringLiteral("%1: %2").arg(message, sql.simplified()));
}

// ---- Connection ------------------------------------------------------------------------

namespace {

// The parts of a connection text: key=value pairs separated by ';', a value in
// braces may hold ';'.
QList<QPair<QString, QString>> parseConnectionText(const QString& text) {
    QList<QPair<QString, QString>> parts;
    QString current;
    // The depth of open braces; a ';' separates parts only at depth 0. "Driver={A;B};Dbq=x" gives
    // two parts, the first with the value "{A;B}".
    int braces = 0;
    const auto flush = [&] {
        const QString part = current.trimmed();
        current.clear();
        // Empty parts are passed over, so a ';' at the end of the text or two in a row do no harm.
        if (part.isEmpty()) return;
        const int eq = part.indexOf(QLatin1Char('='));
        // Catches both a part without '=' (-1) and one that begins with it (0). Only the first '='
        // divides: "Dbq=a=b" has the value "a=b".
        if (eq <= 0)
            throw vb::VbError(
                err::ProviderError,
                QStringLiteral("The connection text has a part without a key and '=': '%1'.").arg(part));
        parts.append({part.left(eq).trimmed(), part.mid(eq + 1).trimmed()});
    };
    for (const QChar c : text) {
        if (c == QLatin1Char('{')) ++braces;
        // A '}' without a '{' before it is an ordinary character and does not take the depth below
        // 0.
        if (c == QLatin1Char('}') && braces > 0) --braces;
        if (c == QLatin1Char(';') && braces == 0) {
            flush();
            continue;
        }
        current += c;
    }
    if (braces != 0)
        throw vb::VbError(err::ProviderError,
                          QStringLiteral("The connection text has a '{' that is not closed."));
    // The last part has no ';' after it to end it.
    flush();
    return parts;
}

QString unbraced(const QString& value) {
    if (value.startsWith(QLatin1Char('{')) && value.endsWith(QLatin1Char('}')))
        return value.mid(1, value.size() - 2).trimmed();
    return value;
}

bool isYesNo(const QString& value) {
    return value.compare(QLatin1String("Yes"), Qt::CaseInsensitive) == 0 ||
           value.compare(QLatin1String("No"), Qt::CaseInsensitive) == 0;
}

[[noreturn]] void refuse(const QString& why) {
    throw vb::VbError(err::ProviderError, why);
}

} // namespace

Connection::Connection() = default;

Connection::~Connection() {
    // The impl is shared, so dropping this pointer alone need not close the database. Closing it
    // here ends it for other holders as well.
    if (m_impl) m_impl->close();
}

// Builds the new impl on the side and takes it over at the very end. When a check or the opening
// throws, this object keeps its former state, and the unfinished impl closes its working database
// as it is destroyed.
void Connection::Open(const QString& connectionText) {
    if (State() == adStateOpen)
        throw vb::VbError(vb::err::OperationNotAllowedOpen,
                          QStringLiteral("Operation is not allowed when the object is open."));
    const auto parts = parseConnectionText(connectionText);
    QHash<QString, QString> values;
    for (const auto& [key, value] : parts) {
        const QString upper = key.toUpper();
        // The keys of both drivers together; each branch below then refuses those that belong to
        // the other. UID and PWD are accepted but not used here.
        static const QStringList known = {
            QStringLiteral("DRIVER"),          QStringLiteral("UID"),        QStringLiteral("PWD"),
            QStringLiteral("SOURCEDB"),        QStringLiteral("SOURCETYPE"), QStringLiteral("EXCLUSIVE"),
            QStringLiteral("BACKGROUNDFETCH"), QStringLiteral("COLLATE"),    QStringLiteral("DBQ")};
        if (!known.contains(upper))
            refuse(QStringLiteral(
                       "The connection text names the key '%1', which no driver of this program knows.")
                       .arg(key));
        // Keys are compared in upper case, so "Dbq" and "DBQ" count as the same key given twice.
        if (values.contains(upper))
            refuse(QStringLiteral("The connection text names the key '%1' twice.").arg(key));
        values.insert(upper, value);
    }
    const QString driver = unbraced(values.value(QStringLiteral("DRIVER")));
    auto impl = std::make_shared<ConnectionImpl>();
    if (driver.compare(QLatin1String("Microsoft Visual FoxPro Driver"), Qt::CaseInsensitive) == 0) {
        if (values.contains(QStringLiteral("DBQ")))
            refuse(QStringLiteral("The FoxPro driver takes its folder from SourceDB, not from Dbq."));
        const QString type = values.value(QStringLiteral("SOURCETYPE"));
        if (type.compare(QLatin1String("DBF"), Qt::CaseInsensitive) != 0)
            refuse(type.isEmpty()
                       ? QStringLiteral("The connection text gives no SourceType: only SourceType=DBF (a "
                                        "folder of dBase tables) can be opened.")
                       : QStringLiteral("SourceType=%1 cannot be opened: only SourceType=DBF (a folder of "
                                        "dBase tables) can.")
                             .arg(type));
        const QString collate = values.value(QStringLiteral("COLLATE"), QStringLiteral("Machine"));
        if (collate.compare(QLatin1String("Machine"), Qt::CaseInsensitive) != 0)
            refuse(QStringLiteral("Collate=%1 is not supported: only Collate=Machine is.").arg(collate));
        // The values are checked, but either answer opens the folder in the same way.
        for (const char* key : {"EXCLUSIVE", "BACKGROUNDFETCH"}) {
            const QString v = values.value(QLatin1String(key));
            if (!v.isEmpty() && !isYesNo(v))
                refuse(QStringLiteral("%1=%2 is not Yes or No.").arg(QString::fromLatin1(key), v));
        }
        QString folder = values.value(QStringLiteral("SOURCEDB"));
        folder.replace(QLatin1Char('\\'), QLatin1Char('/'));
        if (folder.isEmpty()) refuse(QStringLiteral("The connection text gives no folder in SourceDB."));
        // Repeated because one pass only halves a run of slashes: "////" becomes "//" and then
        // "/". Together with the next step, C:\data\\tables ends as C:/data/tables/.
        while (folder.contains(QLatin1String("//")))
            folder.replace(QLatin1String("//"), QLatin1String("/"));
        if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
        if (!QFileInfo(folder).isDir())
            refuse(
                QStringLiteral("Invalid path or file name: the folder '%1' given as SourceDB does not exist.")
                    .arg(values.value(QStringLiteral("SOURCEDB"))));
        impl->openFoxPro(folder);
    } else if (driver.compare(QLatin1String("Microsoft Access Driver (*.mdb)"), Qt::CaseInsensitive) == 0 ||
               driver.compare(QLatin1String("Microsoft Access Driver (*.mdb, *.accdb)"),
                              Qt::CaseInsensitive) == 0) {
        for (const char* key : {"SOURCEDB", "SOURCETYPE", "COLLATE", "EXCLUSIVE", "BACKGROUNDFETCH"})
            if (values.contains(QLatin1String(key)))
                refuse(QStringLiteral("The Access driver does not take the key '%1'.")
                           .arg(QString::fromLatin1(key)));
        const QString file = values.value(QStringLiteral("DBQ"));
        if (file.isEmpty()) refuse(QStringLiteral("The connection text gives no database file in Dbq."));
        const QString found = os::ResolvePathNoCase(file);
        if (found.isEmpty() || !QFileInfo(found).isFile())
            refuse(QStringLiteral("Could not find file '%1'.").arg(values.value(QStringLiteral("DBQ"))));
        // Opening also reads the table names, so a file whose names cannot be read fails here and
        // not at the first statement.
        impl->openAccess(OpenMdbSource(found), found);
    } else if (driver.isEmpty()) {
        refuse(
            QStringLiteral("The connection text names no driver: data source name not found and no default "
                           "driver specified."));
    } else {
        refuse(QStringLiteral("The driver '%1' is not known: only the Microsoft Visual FoxPro Driver and the "
                              "Microsoft Access Driver (*.mdb) can be used.")
                   .arg(driver));
    }
    m_impl = std::move(impl);
    m_connectionString = connectionText;
}

// Opens over a source the caller supplies and takes ownership of it. There is no connection text
// in this case, so one from an earlier Open() is cleared.
void Connection::OpenAccessSource(std::unique_ptr<AccessSource> source, const QString& displayName) {
    if (State() == adStateOpen)
        throw vb::VbError(vb::err::OperationNotAllowedOpen,
                          QStringLiteral("Operation is not allowed when the object is open."));
    auto impl = std::make_shared<ConnectionImpl>();
    impl->openAccess(std::move(source), displayName);
    m_impl = std::move(impl);
    m_connectionString.clear();
}

void Connection::Close() {
    // The closed impl is kept, not released: State() then reports closed, and ConnectionString()
    // still gives the last text.
    if (m_impl) m_impl->close();
}

int Connection::State() const {
    return m_impl && m_impl->isOpen() ? adStateOpen : adStateClosed;
}

QString Connection::ConnectionString() const {
    return m_connectionString;
}

DbKind Connection::Kind() const {
    // The impl remembers its kind after closing, so the state is asked first.
    return State() == adStateOpen ? m_impl->kind() : DbKind::None;
}

QString Connection::KindName() const {
    switch (Kind()) {
    case DbKind::FoxPro:
        return QStringLiteral("FoxPro");
    case DbKind::Access:
        return QStringLiteral("Access");
    default:
        return {};
    }
}

QString Connection::Source() const {
    return State() == adStateOpen ? m_impl->source() : QString();
}

long long Connection::Execute(const QString& sql, const QVariantList& parameters) {
    // A connection never opened raises 3704; one that was opened and then closed still has its
    // impl and raises 3709 from requireOpen().
    if (!m_impl) throw vb::VbError(vb::err::OperationNotAllowedClosed, {});
    m_impl->requireOpen();
    // The statement is local, so it is finalized on return and also when run() throws.
    Statement statement = m_impl->prepare(sql, parameters);
    return m_impl->run(statement, sql);
}

} // namespace ado
