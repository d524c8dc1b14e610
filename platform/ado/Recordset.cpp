/*
 * Holds a record set's rows in a ResultStore in memory and moves a cursor over them. A row is
 * found in two steps: m_position counts in the visible order, and m_order, when not empty, turns
 * that into a store row. Assigned values wait in m_pendingColumns and m_pendingValues until Update
 * writes them to the table or, for a record set without a connection, to the store. Field objects
 * hold only a column number and ask their owner for everything else. Opening goes through openRows
 * or openTable, which set the store before finishOpen resets the cursor and rebuilds the fields.
 */
#include "platform/ado/Recordset.h"

#include "platform/ado/Command.h"
#include "platform/ado/Connection.h"
#include "platform/ado/ConnectionImpl.h"
#include "platform/ado/FieldTypes.h"
#include "platform/ado/ResultStore.h"
#include "platform/ado/SqlText.h"
#include "platform/vb/Format.h"
#include "platform/vb/VbError.h"

#include <QStringList>
#include <algorithm>
#include <numeric>
#include <sqlite3.h>

namespace ado {

namespace {

// These helpers are marked noreturn so that a function with a result may end in one of them, as
// Parameters::Item does for an unknown name.
[[noreturn]] void raiseClosed() {
    throw vb::VbError(vb::err::OperationNotAllowedClosed,
                      QStringLiteral("Operation is not allowed when the object is closed."));
}

[[noreturn]] void raiseOpen() {
    throw vb::VbError(vb::err::OperationNotAllowedOpen,
                      QStringLiteral("Operation is not allowed when the object is open."));
}

[[noreturn]] void raiseUnusable() {
    throw vb::VbError(
        err::ConnectionUnusable,
        QStringLiteral("The connection cannot be used to perform this operation. It is either closed or "
                       "invalid in this context."));
}

[[noreturn]] void raiseNoCurrent() {
    throw vb::VbError(vb::err::NoCurrentRecord, {});
}

[[noreturn]] void raiseNotFound(const QString& what) {
    throw vb::VbError(
        vb::err::ItemNotFound,
        QStringLiteral("Item cannot be found in the collection corresponding to the requested name or "
                       "ordinal: %1.")
            .arg(what));
}

} // namespace

// ---- Field -----------------------------------------------------------------------------

QString Field::Name() const {
    // m_column counts the visible fields; storeColumn turns it into the store's column number,
    // which differs when a table was opened with its rowid as a hidden first column.
    return m_owner->m_store->column(m_owner->storeColumn(m_column)).name;
}
int Field::Type() const {
    return m_owner->m_store->column(m_owner->storeColumn(m_column)).type;
}
long Field::DefinedSize() const {
    return m_owner->m_store->column(m_owner->storeColumn(m_column)).definedSize;
}
int Field::Precision() const {
    return m_owner->m_store->column(m_owner->storeColumn(m_column)).precision;
}
int Field::NumericScale() const {
    return m_owner->m_store->column(m_owner->storeColumn(m_column)).scale;
}

// A pending value is measured before the stored one, so the size agrees with what Value() returns.
// Text counts in QString's UTF-16 units, binary data in bytes, null gives 0, and other pending
// types report the defined size.
long Field::ActualSize() const {
    m_owner->requireCurrent();
    for (size_t i = 0; i < m_owner->m_pendingColumns.size(); ++i) {
        if (m_owner->m_pendingColumns[i] != m_column) continue;
        const QVariant& v = m_owner->m_pendingValues[i];
        if (v.isNull()) return 0;
        if (v.typeId() == QMetaType::QString) return static_cast<long>(v.toString().size());
        if (v.typeId() == QMetaType::QByteArray) return static_cast<long>(v.toByteArray().size());
        return DefinedSize();
    }
    return m_owner->m_store->actualSize(m_owner->storeRow(), m_owner->storeColumn(m_column));
}

// Reads a cell without building a QVariant. The result tells which output was set: number for
// Number, utf8 for Text, neither for Null and Other. The view does not own its bytes, so use it
// before the store changes or the record set closes.
Field::Stored Field::Peek(double& number, QByteArrayView& utf8) const {
    m_owner->requireCurrent();
    // a value assigned and not yet saved is no stored value: Value() reads it
    for (int pending : m_owner->m_pendingColumns)
        if (pending == m_column) return Stored::Other;
    return peekRow(m_owner->storeRow(), number, utf8);
}

// Reads the stored cell at a position counted from 0 in the visible order. The cursor stays where
// it is and pending values are not looked at, so an edit in progress does not show here.
Field::Stored Field::PeekAt(long position, double& number, QByteArrayView& utf8) const {
    return peekRow(m_owner->storeRowAt(position), number, utf8);
}

// Like PeekAt this takes the stored value and passes over pending ones; only Value() sees an
// unsaved assignment.
QVariant Field::ValueAt(long position) const {
    return m_owner->m_store->value(m_owner->storeRowAt(position), m_owner->storeColumn(m_column));
}

Field::Stored Field::peekRow(int row, double& number, QByteArrayView& utf8) const {
    const ResultStore& store = *m_owner->m_store;
    const ResultStore::Cell& cell = store.cell(row, m_owner->storeColumn(m_column));
    switch (cell.kind) {
    case ResultStore::Kind::Null:
        return Stored::Null;
    case ResultStore::Kind::Int:
        // A double holds whole numbers exactly up to 2^53; beyond that neighbours can fall
        // together, as 9007199254740993 becomes 9007199254740992.
        number = static_cast<double>(cell.v.i);
        return Stored::Number;
    case ResultStore::Kind::Real:
        number = cell.v.d;
        return Stored::Number;
    case ResultStore::Kind::Text:
        utf8 = store.bytes(cell);
        return Stored::Text;
    case ResultStore::Kind::Blob:
        break;
    }
    return Stored::Other;
}

QVariant Field::Value() const {
    return m_owner->fieldValue(m_column);
}

void Field::SetValue(const QVariant& value) {
    m_owner->setFieldValue(m_column, value);
}

// ---- Fields ----------------------------------------------------------------------------

int Fields::Count() const {
    return static_cast<int>(m_fields.size());
}

// Compares without regard to case and returns the first match, so of two columns with the same
// name only the first can be reached by name. SetSort finds its fields through this too.
int Fields::IndexOf(const QString& name) const {
    for (size_t i = 0; i < m_fields.size(); ++i)
        if (m_fields[i]->Name().compare(name, Qt::CaseInsensitive) == 0) return static_cast<int>(i);
    return -1;
}

Field& Fields::Item(int index) {
    if (index < 0 || index >= Count()) raiseNotFound(vb::CStr(double(index)));
    return *m_fields[static_cast<size_t>(index)];
}

Field& Fields::Item(const QString& name) {
    const int index = IndexOf(name);
    if (index < 0) raiseNotFound(name);
    return *m_fields[static_cast<size_t>(index)];
}

const Field& Fields::Item(int index) const {
    return const_cast<Fields*>(this)->Item(index);
}
const Field& Fields::Item(const QString& name) const {
    return const_cast<Fields*>(this)->Item(name);
}

// Builds the columns of a record set that has no connection. The first call creates the store and
// sets m_disconnected, which lets Open() work without a source and makes Update write to the
// store.
void Fields::Append(const QString& name, int type, long definedSize, int attributes) {
    if (m_owner->m_open)
        throw vb::VbError(
            err::NotAllowedInContext,
            QStringLiteral("Operation is not allowed in this context: fields can only be appended to a "
                           "closed record set."));
    if (m_owner->m_connection != nullptr || (m_owner->m_store && !m_owner->m_disconnected))
        throw vb::VbError(
            err::NotAllowedInContext,
            QStringLiteral("Operation is not allowed in this context: fields can only be appended to a "
                           "record set without a connection."));
    if (name.isEmpty()) throw vb::VbError(err::ArgumentsWrongType, QStringLiteral("A field needs a name."));
    if (!m_owner->m_store) m_owner->m_store = std::make_unique<ResultStore>();
    m_owner->m_disconnected = true;
    ResultStore::Column c;
    c.name = name;
    c.type = type;
    c.definedSize = definedSize;
    if (type == adNumeric) c.precision = 18;
    c.mostlyZero = (attributes & adFldMostlyZero) != 0;
    if (c.mostlyZero && !IsNumericType(type))
        throw vb::VbError(err::ArgumentsWrongType,
                          QStringLiteral("The field %1 of mostly zeros needs a number type.").arg(name));
    m_owner->m_store->addColumn(c);
    // One field more: the fields already handed out stay as they are.
    m_fields.push_back(std::unique_ptr<Field>(new Field(m_owner, Count())));
}

// Destroys the Field objects and makes new ones, so a Field reference kept from before an Open
// must be fetched again. Hidden columns are left out: a store of 5 columns with 1 hidden gives 4
// fields.
void Fields::rebuild() {
    m_fields.clear();
    if (!m_owner->m_store) return;
    const int n = m_owner->m_store->columnCount() - m_owner->m_hiddenColumns;
    for (int i = 0; i < n; ++i)
        m_fields.push_back(std::unique_ptr<Field>(new Field(m_owner, i)));
}

// ---- Recordset ----------------------------------------------------------------------------

Recordset::Recordset() : m_fields(this) {}
Recordset::~Recordset() = default;

void Recordset::requireOpen() const {
    if (!m_open) raiseClosed();
}

// Position -1 stands before the first record and RecordCount() after the last; neither has values
// to read. A row being added passes at once, because AddNew has already placed the cursor on it.
void Recordset::requireCurrent() const {
    requireOpen();
    if (m_editMode == adEditAdd) return;
    if (m_position < 0 || m_position >= RecordCount()) raiseNoCurrent();
}

// An empty m_order means the store's own order. With m_order {2,0,1}, position 0 reads store row
// 2. There is no range check here, so callers make sure of a current record first, through
// requireCurrent or an edit already begun on it.
int Recordset::storeRow() const {
    return m_order.empty() ? static_cast<int>(m_position) : m_order[static_cast<size_t>(m_position)];
}

int Recordset::storeRowAt(long position) const {
    requireOpen();
    if (position < 0 || position >= RecordCount()) raiseNoCurrent();
    return m_order.empty() ? static_cast<int>(position) : m_order[static_cast<size_t>(position)];
}

void Recordset::SetActiveConnection(Connection* connection) {
    if (m_open) raiseOpen();
    m_connection = connection;
}

// The connection passed in wins over the one set before. When the options leave the kind open, the
// text of the source decides between table and statement. The choice matters for editing: only the
// table way keeps the table name that updatable() asks for.
void Recordset::Open(const QString& source, Connection* activeConnection, int cursorType, int lockType,
                     int options) {
    if (m_open) raiseOpen();
    Connection* connection = activeConnection ? activeConnection : m_connection;
    if (connection == nullptr)
        throw vb::VbError(
            err::ConnectionUnusable,
            QStringLiteral("The connection cannot be used to perform this operation. It is either "
                           "closed or invalid in this context."));
    const bool table = options == adCmdTable || options == adCmdTableDirect ||
                       ((options == adCmdUnknown || options == adCmdUnspecified) && !IsStatementText(source));
    if (table) {
        openTable(source, connection, cursorType, lockType);
    } else {
        openStatement(source, {}, connection, cursorType, lockType);
    }
}

void Recordset::Open(Command& command, int cursorType, int lockType) {
    if (m_open) raiseOpen();
    Connection* connection = command.ActiveConnection() ? command.ActiveConnection() : m_connection;
    if (connection == nullptr)
        throw vb::VbError(
            err::ConnectionUnusable,
            QStringLiteral("The connection cannot be used to perform this operation. It is either "
                           "closed or invalid in this context."));
    openStatement(command.CommandText(), command.Parameters().values(), connection, cursorType, lockType);
}

// Without arguments there are two cases: a record set with fields of its own opens on its store,
// any other runs its remembered source again on its remembered connection.
void Recordset::Open() {
    if (m_open) raiseOpen();
    if (!m_disconnected) {
        if (m_connection && !m_source.isEmpty()) {
            Open(m_source, m_connection, m_cursorType, m_lockType);
            return;
        }
        throw vb::VbError(
            err::ArgumentsWrongType,
            QStringLiteral("The record set has neither a source nor fields of its own to open."));
    }
    m_open = true;
    m_position = 0;
    m_order.clear();
    m_sort.clear();
    m_fields.rebuild();
}

// Tries runDirect first, which may answer with finished rows; a null result means that the
// statement goes through SQLite instead. Both ways end in openRows, so the record set looks the
// same to the caller.
void Recordset::openStatement(const QString& sql, const QVariantList& parameters, Connection* connection,
                              int cursorType, int lockType) {
    const std::shared_ptr<ConnectionImpl>& conn = connection->impl();
    if (!conn) raiseUnusable();
    conn->requireOpen();
    if (std::unique_ptr<ResultStore> rows = conn->runDirect(sql, parameters)) {
        openRows(std::move(rows), sql, connection, cursorType, lockType);
        return;
    }
    Statement statement = conn->prepare(sql, parameters);
    if (sqlite3_column_count(statement.get()) == 0) {
        // A statement without rows runs, and the record set stays closed.
        conn->run(statement, sql);
        return;
    }
    openPrepared(statement, sql, connection, cursorType, lockType);
}

void Recordset::openPrepared(Statement& statement, const QString& sql, Connection* connection, int cursorType,
                             int lockType) {
    openRows(ResultStore::read(*connection->impl(), statement.get(), sql), sql, connection, cursorType,
             lockType);
}

// Takes over finished rows as the result of a statement. Clearing m_tableSql makes the record set
// read-only whatever the lock type, since there is no single table to write to, and no column is
// hidden. An unspecified cursor or lock type leaves the present setting.
void Recordset::openRows(std::unique_ptr<ResultStore> rows, const QString& sql, Connection* connection,
                         int cursorType, int lockType) {
    m_store = std::move(rows);
    m_conn.reset();
    m_tableSql.clear();
    m_hiddenColumns = 0;
    m_connection = connection;
    m_source = sql;
    m_disconnected = false;
    if (cursorType != adOpenUnspecified) m_cursorType = cursorType;
    if (lockType != adLockUnspecified) m_lockType = lockType;
    finishOpen();
}

void Recordset::openTable(const QString& table, Connection* connection, int cursorType, int lockType) {
    const std::shared_ptr<ConnectionImpl>& conn = connection->impl();
    if (!conn) raiseUnusable();
    conn->requireOpen();
    QString name = table.trimmed();
    // The name is resolved without its brackets: [Order Items] becomes Order Items.
    if (name.startsWith(QLatin1Char('[')) && name.endsWith(QLatin1Char(']')))
        name = name.mid(1, name.size() - 2);
    const ResolvedTable resolved = conn->resolve(name);
    // The rowid comes first so that it is store column 0, the one m_hiddenColumns hides.
    // writeTableRow reads it there to find the record again; changing the select list means
    // changing both.
    const QString sql = QStringLiteral("SELECT rowid, * FROM ") + resolved.sqlName;
    Statement statement = conn->prepareInternal(sql);
    m_store = ResultStore::read(*conn, statement.get(), table);
    // Sharing ownership keeps the connection's implementation alive for later updates, and
    // writeTableRow still checks that it is open.
    m_conn = conn;
    m_tableSql = resolved.sqlName;
    m_hiddenColumns = 1;
    m_connection = connection;
    m_source = table;
    m_disconnected = false;
    if (cursorType != adOpenUnspecified) m_cursorType = cursorType;
    if (lockType != adLockUnspecified) m_lockType = lockType;
    finishOpen();
}

// Runs last in every opening by source, because rebuild() counts the fields from m_store and
// m_hiddenColumns. Position 0 is right for an empty result too: Eof and Bof are then both true.
void Recordset::finishOpen() {
    m_open = true;
    m_position = 0;
    m_order.clear();
    m_sort.clear();
    m_editMode = adEditNone;
    m_pendingColumns.clear();
    m_pendingValues.clear();
    m_fields.rebuild();
}

// Refuses while an edit is open, so changes are not dropped silently. The connection and source
// are kept, which lets Open() without arguments run them again.
void Recordset::Close() {
    requireOpen();
    if (m_editMode != adEditNone)
        throw vb::VbError(
            err::NotAllowedInContext,
            QStringLiteral("Operation is not allowed in this context: the current record has changes "
                           "that were neither saved (Update) nor cancelled (CancelUpdate)."));
    m_open = false;
    m_order.clear();
    m_sort.clear();
    m_position = 0;
    if (m_disconnected) {
        // The field definitions stay for the next Open; the records go.
        auto store = std::make_unique<ResultStore>();
        for (int i = 0; i < m_store->columnCount(); ++i)
            store->addColumn(m_store->column(i));
        m_store = std::move(store);
    } else {
        m_store.reset();
        m_conn.reset();
        m_fields.rebuild();
    }
}

int Recordset::State() const {
    return m_open ? adStateOpen : adStateClosed;
}

// Counts the store's rows, so a row begun with AddNew is included before it is saved.
long Recordset::RecordCount() const {
    requireOpen();
    return m_store->rowCount();
}

bool Recordset::Eof() const {
    requireOpen();
    return m_position >= RecordCount();
}

bool Recordset::Bof() const {
    requireOpen();
    return m_position < 0 || RecordCount() == 0;
}

// Positions shown to the caller start at 1, m_position at 0; -1 stands for any place without a
// record.
long Recordset::AbsolutePosition() const {
    requireOpen();
    if (m_position < 0 || m_position >= RecordCount()) return -1;
    return m_position + 1;
}

// Like the Move methods this saves an open edit first: the pending values belong to the row under
// the cursor, and after a move they would be written to another one.
void Recordset::SetAbsolutePosition(long position) {
    requireOpen();
    savePending();
    if (position < 1 || position > RecordCount())
        throw vb::VbError(err::ArgumentsWrongType,
                          QStringLiteral("The position %1 is outside the record set's %2 records.")
                              .arg(position)
                              .arg(RecordCount()));
    m_position = position - 1;
}

void Recordset::MoveFirst() {
    requireOpen();
    savePending();
    if (RecordCount() == 0) raiseNoCurrent();
    m_position = 0;
}

void Recordset::MoveLast() {
    requireOpen();
    savePending();
    if (RecordCount() == 0) raiseNoCurrent();
    m_position = RecordCount() - 1;
}

// One step past the last record is allowed and gives Eof; a further step raises. With 3 records,
// m_position goes from 2 to 3, and the next call fails.
void Recordset::MoveNext() {
    requireOpen();
    savePending();
    if (m_position >= RecordCount()) raiseNoCurrent();
    ++m_position;
}

// The mirror of MoveNext: from position 0 it goes to -1, where Bof is true, and raises when called
// again there or on an empty record set.
void Recordset::MovePrevious() {
    requireOpen();
    savePending();
    if (m_position < 0 || RecordCount() == 0) raiseNoCurrent();
    --m_position;
}

ado::Fields& Recordset::Fields() {
    return m_fields;
}
const ado::Fields& Recordset::Fields() const {
    return m_fields;
}

bool Recordset::updatable() const {
    if (m_disconnected) return true;
    return !m_tableSql.isEmpty() && m_lockType != adLockReadOnly && m_lockType != adLockUnspecified;
}

QVariant Recordset::fieldValue(int field) const {
    requireCurrent();
    for (size_t i = 0; i < m_pendingColumns.size(); ++i)
        if (m_pendingColumns[i] == field) return m_pendingValues[i];
    return m_store->value(storeRow(), storeColumn(field));
}

// The store stays untouched until Update, so cancelling an edit only needs to drop the pending
// values. The value is normalized before the edit mode changes, so that a conversion that raises
// does not start an edit.
void Recordset::setFieldValue(int field, const QVariant& value) {
    requireCurrent();
    if (!updatable())
        throw vb::VbError(
            err::NoUpdates,
            QStringLiteral("Current Recordset does not support updating. This may be a limitation of "
                           "the provider, or of the selected locktype."));
    const QVariant normalized = m_store->normalize(storeColumn(field), value);
    if (m_editMode == adEditNone) m_editMode = adEditInProgress;
    // A second assignment to a field replaces the first. Each column is thus pending at most once
    // and appears once in the INSERT or UPDATE built from the list.
    for (size_t i = 0; i < m_pendingColumns.size(); ++i) {
        if (m_pendingColumns[i] == field) {
            m_pendingValues[i] = normalized;
            return;
        }
    }
    m_pendingColumns.push_back(field);
    m_pendingValues.push_back(normalized);
}

// Saves an earlier edit, then appends an empty row and moves to it. In a sorted record set the row
// goes to the end, not to its sorted place: m_order {2,0,1} becomes {2,0,1,3} with the cursor at
// 3.
void Recordset::AddNew() {
    requireOpen();
    if (!updatable())
        throw vb::VbError(
            err::NoUpdates,
            QStringLiteral("Current Recordset does not support updating. This may be a limitation of "
                           "the provider, or of the selected locktype."));
    savePending();
    const int row = m_store->appendRow();
    if (!m_order.empty()) m_order.push_back(row);
    m_position = RecordCount() - 1;
    m_editMode = adEditAdd;
}

void Recordset::savePending() {
    if (m_editMode != adEditNone) Update();
}

// The pending values are cleared only after the write. If that raises, the edit is still open and
// can be saved again or cancelled. The sort is not applied again, so a changed row keeps its
// place.
void Recordset::Update() {
    requireOpen();
    if (m_editMode == adEditNone) return;
    if (!m_disconnected) {
        writeTableRow();
    } else {
        for (size_t i = 0; i < m_pendingColumns.size(); ++i)
            m_store->set(storeRow(), storeColumn(m_pendingColumns[i]), m_pendingValues[i]);
    }
    m_pendingColumns.clear();
    m_pendingValues.clear();
    m_editMode = adEditNone;
}

// Sends only the assigned columns, with the values as parameters rather than in the SQL text. An
// INSERT thus leaves the other columns to the table's defaults.
void Recordset::writeTableRow() {
    if (!m_conn || !m_conn->isOpen())
        throw vb::VbError(
            err::ConnectionUnusable,
            QStringLiteral("The connection cannot be used to perform this operation. It is either "
                           "closed or invalid in this context."));
    const int row = storeRow();
    QVariantList parameters;
    QString sql;
    if (m_editMode == adEditAdd) {
        QString names, marks;
        for (size_t i = 0; i < m_pendingColumns.size(); ++i) {
            if (i) {
                names += QLatin1Char(',');
                marks += QLatin1Char(',');
            }
            names += SqliteName(m_store->column(storeColumn(m_pendingColumns[i])).name);
            marks += QLatin1Char('?');
            parameters << m_pendingValues[i];
        }
        // SQLite takes no empty column list, so a new row without any assigned value needs the
        // DEFAULT VALUES form.
        sql = m_pendingColumns.empty()
                  ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(m_tableSql)
                  : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(m_tableSql, names, marks);
    } else {
        if (m_pendingColumns.empty()) return;
        QString sets;
        for (size_t i = 0; i < m_pendingColumns.size(); ++i) {
            if (i) sets += QLatin1Char(',');
            sets += SqliteName(m_store->column(storeColumn(m_pendingColumns[i])).name) + QStringLiteral("=?");
            parameters << m_pendingValues[i];
        }
        // The rowid is added last because its mark stands last in the statement: with two changed
        // columns it is the third parameter.
        parameters << QVariant(static_cast<qlonglong>(m_store->cell(row, 0).v.i));
        sql = QStringLiteral("UPDATE %1 SET %2 WHERE rowid=?").arg(m_tableSql, sets);
    }
    Statement statement = m_conn->prepareInternal(sql, parameters);
    m_conn->run(statement, m_source);
    // The new rowid has to be fetched right after the INSERT, since a later insert on the same
    // connection would replace it. An UPDATE keeps the rowid it already has in column 0.
    const qlonglong rowid = m_editMode == adEditAdd ? sqlite3_last_insert_rowid(m_conn->db())
                                                    : static_cast<qlonglong>(m_store->cell(row, 0).v.i);
    // Read the row back: the table has the last word on padding and conversion.
    Statement reread = m_conn->prepareInternal(
        QStringLiteral("SELECT rowid, * FROM %1 WHERE rowid=?").arg(m_tableSql), {QVariant(rowid)});
    if (m_conn->step(reread.get(), m_source)) m_store->readRow(row, reread.get());
}

// Taking off the last row is enough because AddNew appends at the end of both the store and
// m_order, and each move saves first. After adding to 3 records the cursor is at 3; with the row
// gone, the count is 3 again and the cursor is at Eof.
void Recordset::CancelUpdate() {
    requireOpen();
    if (m_editMode == adEditAdd) {
        m_store->removeLastRow();
        if (!m_order.empty()) m_order.pop_back();
        m_position = std::min<long>(m_position, RecordCount());
    }
    m_pendingColumns.clear();
    m_pendingValues.clear();
    m_editMode = adEditNone;
}

void Recordset::SetSort(const QString& sort) {
    requireOpen();
    savePending();
    m_sort = sort.trimmed();
    applySort();
}

// Sorts row numbers in m_order and leaves the store's rows where they are. The cursor goes back to
// the first record, and an empty sort text restores the store's order.
void Recordset::applySort() {
    m_order.clear();
    m_position = 0;
    if (m_sort.isEmpty()) return;
    struct Key {
        int column;
        bool desc;
    };
    std::vector<Key> keys;
    for (const QString& part : m_sort.split(QLatin1Char(','))) {
        QStringList words = part.simplified().split(QLatin1Char(' '));
        if (words.isEmpty() || words.front().isEmpty())
            throw vb::VbError(err::ArgumentsWrongType,
                              QStringLiteral("The sort order '%1' names no field.").arg(m_sort));
        bool desc = false;
        // A direction is looked for only after at least one other word, so a field that is itself
        // called Desc can be sorted by. Without a direction the order is ascending.
        if (words.size() > 1) {
            const QString dir = words.back().toUpper();
            if (dir == QLatin1String("DESC") || dir == QLatin1String("ASC")) {
                desc = dir == QLatin1String("DESC");
                words.removeLast();
            }
        }
        QString name = words.join(QLatin1Char(' '));
        if (name.startsWith(QLatin1Char('[')) && name.endsWith(QLatin1Char(']')))
            name = name.mid(1, name.size() - 2);
        const int field = m_fields.IndexOf(name);
        if (field < 0) {
            // m_order is already empty here, so forgetting the sort text too leaves the record set
            // consistently unsorted.
            m_sort.clear();
            raiseNotFound(name);
        }
        keys.push_back({storeColumn(field), desc});
    }
    m_order.resize(static_cast<size_t>(m_store->rowCount()));
    std::iota(m_order.begin(), m_order.end(), 0);
    // The first key that differs decides. The stable sort keeps rows that are equal in all keys in
    // store order: values 5, 9, 5 sorted descending give m_order {1,0,2}. Equal rows must compare
    // false, as the standard library requires.
    std::stable_sort(m_order.begin(), m_order.end(), [&](int a, int b) {
        for (const Key& k : keys) {
            const int r = m_store->compare(a, b, k.column);
            if (r != 0) return k.desc ? r > 0 : r < 0;
        }
        return false;
    });
}

// ---- Command ----------------------------------------------------------------------------

Parameter& Parameters::Item(int index) {
    if (index < 0 || index >= Count()) raiseNotFound(vb::CStr(double(index)));
    return m_items[static_cast<size_t>(index)];
}

Parameter& Parameters::Item(const QString& name) {
    for (Parameter& p : m_items)
        if (p.Name.compare(name, Qt::CaseInsensitive) == 0) return p;
    raiseNotFound(name);
}

// Passes on the values alone, in the order of the collection. The parameter names do not reach the
// statement.
QVariantList Parameters::values() const {
    QVariantList out;
    for (const Parameter& p : m_items)
        out << p.Value;
    return out;
}

// The caller always gets a Recordset and owns it. For a statement without rows it stays closed and
// recordsAffected receives the number of changes; with rows it is open and recordsAffected is -1.
// recordsAffected may be null when the count is not wanted.
std::unique_ptr<Recordset> Command::Execute(long long* recordsAffected) {
    if (m_connection == nullptr || m_connection->State() != adStateOpen)
        throw vb::VbError(
            err::ConnectionUnusable,
            QStringLiteral("The connection cannot be used to perform this operation. It is either "
                           "closed or invalid in this context."));
    auto rs = std::make_unique<Recordset>();
    const auto& conn = m_connection->impl();
    if (std::unique_ptr<ResultStore> rows = conn->runDirect(m_text, m_parameters.values())) {
        rs->openRows(std::move(rows), m_text, m_connection, adOpenStatic, adLockReadOnly);
        if (recordsAffected) *recordsAffected = -1;
        return rs;
    }
    Statement statement = conn->prepare(m_text, m_parameters.values());
    if (sqlite3_column_count(statement.get()) == 0) {
        const long long changes = conn->run(statement, m_text);
        if (recordsAffected) *recordsAffected = changes;
        return rs;
    }
    rs->openPrepared(statement, m_text, m_connection, adOpenStatic, adLockReadOnly);
    if (recordsAffected) *recordsAffected = -1;
    return rs;
}

} // namespace ado
