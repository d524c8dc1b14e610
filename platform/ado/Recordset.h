#pragma once
// Record sets, their fields collection and fields.
//
// A record set holds the rows of one statement or table, read whole when it is
// opened (so RecordCount is always exact, and MoveFirst works on every cursor
// type). The current record moves with MoveFirst/MoveNext/...; Eof() and Bof()
// tell when it is past either end (they are not called EOF/BOF, which are C macros).
//
//   ado::Recordset rs;
//   rs.Open("SELECT DISTINCT BRAND FROM ads.dbf ORDER BY 1", &conn, ado::adOpenStatic, ado::adLockReadOnly);
//   for (; !rs.Eof(); rs.MoveNext()) use(rs.Fields()["BRAND"].Value());
//
// Three kinds of record set:
// - on SQL text: read-only rows (a statement without rows, such as UPDATE, runs
//   and leaves the record set closed);
// - on a table name (adCmdTable, or any source that is not a statement), with
//   adLockOptimistic: assigning Field values and calling Update() writes the
//   current row back to the table (for a dBase table, to the .dbf file), and
//   AddNew() appends a row; moving to another record saves pending changes first;
// - disconnected: Fields().Append(...) on a closed record set without a
//   connection, then Open() with no source; AddNew(), field assignment and
//   Update() add records in memory; Sort orders them.
//
// Field types are the ado::DataTypeEnum codes: a dBase C field is adChar (129)
// with its width as DefinedSize and its value padded to that width; N is
// adNumeric (131) with its width and decimals as DefinedSize/Precision and
// NumericScale, F and B adDouble (5), Y adCurrency (6), D adDBDate (133),
// T adDate (7), L adBoolean (11), M adLongVarChar (201), I adInteger (3).
// A blank number reads 0, a blank date Null, a blank logical False, an empty
// memo "". Access text is adVarChar (200), memo adLongVarChar, Date/Time adDate.
// A computed column takes its type from its values (text: adChar for the FoxPro
// dialect, adVarChar for Access, sized to its longest value; numbers adNumeric
// for FoxPro, adInteger/adDouble for Access).

#include "platform/ado/AdoTypes.h"

#include <QByteArrayView>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <memory>
#include <vector>

namespace ado {

class Connection;
class ConnectionImpl;
class Command;
class Recordset;
class ResultStore;
class Statement;

class Field {
public:
    QString Name() const;
    int Type() const;         // DataTypeEnum
    long DefinedSize() const; // characters for text, the field width for dBase fields
    // The size of the current value: its length in characters for text, its
    // byte length for binary, DefinedSize for other types, 0 for Null.
    // Raises 3021 without a current record.
    long ActualSize() const;
    int Precision() const;
    int NumericScale() const;

    // The value of the current record: QString, double, int/qlonglong, bool,
    // QDate, QDateTime or QByteArray by Type(); a null QVariant where the data
    // holds none. Raises 3021 without a current record.
    QVariant Value() const;
    // The current value as it is stored, without a QVariant, for readers of many
    // records: a number (integer or real), or text as a view of its UTF-8 bytes
    // that stays valid while the record set is open and unchanged. Other (bytes)
    // and Null give no value; the field's Type() says how Value() would read it.
    enum class Stored { Null, Number, Text, Other };
    Stored Peek(double& number, QByteArrayView& utf8) const;
    // The same, and Value(), for the record at a position (0-based, in the record
    // set's order) without moving to it. Calls on several threads at once are
    // safe while nothing moves, edits or closes the record set.
    Stored PeekAt(long position, double& number, QByteArrayView& utf8) const;
    QVariant ValueAt(long position) const;
    // Assigns the value of the current record (converted to the field's type;
    // 3421 when it does not fit). Needs an updatable record set (3251 otherwise).
    void SetValue(const QVariant& value);
    Field& operator=(const QVariant& value) {
        SetValue(value);
        return *this;
    }

private:
    friend class Recordset;
    friend class Fields;
    Field(Recordset* owner, int column) : m_owner(owner), m_column(column) {}
    Stored peekRow(int storeRow, double& number, QByteArrayView& utf8) const;
    Recordset* m_owner;
    int m_column;
};

class Fields {
public:
    int Count() const;
    // By position from 0, or by name without regard to case (the first field of
    // that name). An unknown name or position raises 3265.
    Field& Item(int index);
    Field& Item(const QString& name);
    const Field& Item(int index) const;
    const Field& Item(const QString& name) const;
    Field& operator[](int index) { return Item(index); }
    Field& operator[](const QString& name) { return Item(name); }
    Field& operator[](const char* name) { return Item(QString::fromUtf8(name)); }
    // -1 when there is no field of that name.
    int IndexOf(const QString& name) const;

    // Disconnected record sets: adds a field before Open(). `definedSize` is
    // the width of text and binary fields (0: unlimited); `attributes` may be
    // adFldMostlyZero (a number field, after all others). Names may repeat;
    // lookup by name then finds the first. Raises 3219 on an open record set.
    void Append(const QString& name, int type, long definedSize = 0, int attributes = 0);

private:
    friend class Recordset;
    explicit Fields(Recordset* owner) : m_owner(owner) {}
    void rebuild();
    Recordset* m_owner;
    std::vector<std::unique_ptr<Field>> m_fields;
};

class Recordset {
public:
    Recordset();
    ~Recordset();
    Recordset(const Recordset&) = delete;
    Recordset& operator=(const Recordset&) = delete;

    // Opens on SQL text or a table name. options: adCmdText, adCmdTable,
    // adCmdTableDirect or adCmdUnknown (a source that does not begin with a
    // statement keyword is taken for a table name). With no connection given,
    // the ActiveConnection set before is used. Raises 3705 when open, 3709 when
    // the connection is closed, and the data source's errors.
    void Open(const QString& source, Connection* activeConnection = nullptr,
              int cursorType = adOpenUnspecified, int lockType = adLockUnspecified,
              int options = adCmdUnknown);
    // Opens on a command with its parameters.
    void Open(Command& command, int cursorType = adOpenUnspecified, int lockType = adLockUnspecified);
    // Opens a disconnected record set on the fields appended before.
    void Open();
    // Closes the record set; its fields (of a disconnected one: their
    // definitions) stay. Pending changes raise 3219 unless cancelled first.
    void Close();
    int State() const;

    void SetActiveConnection(Connection* connection);
    Connection* ActiveConnection() const { return m_connection; }
    int CursorType() const { return m_cursorType; }
    void SetCursorType(int cursorType) { m_cursorType = cursorType; }
    int LockType() const { return m_lockType; }
    void SetLockType(int lockType) { m_lockType = lockType; }
    int CursorLocation() const { return m_cursorLocation; }
    void SetCursorLocation(int location) { m_cursorLocation = location; }
    QString Source() const { return m_source; }

    long RecordCount() const;
    bool Eof() const;
    bool Bof() const;
    // 1-based position of the current record; -1 without one.
    long AbsolutePosition() const;
    void SetAbsolutePosition(long position);

    // MoveFirst/MoveLast on an empty record set raise 3021, as does MoveNext at
    // Eof() and MovePrevious at Bof().
    void MoveFirst();
    void MoveLast();
    void MoveNext();
    void MovePrevious();

    ado::Fields& Fields();
    const ado::Fields& Fields() const;

    // Adds a record at the end and makes it current; its fields are Null until assigned.
    void AddNew();
    // Saves the changes of the current record (a table's row is written to the table).
    void Update();
    void CancelUpdate();
    int EditMode() const { return m_editMode; }

    // "<field> [ASC|DESC][, ...]": orders the records by those fields (Null
    // first, ascending unless DESC; equal records keep their order) and moves
    // to the first. "" restores the order in which they were read.
    QString Sort() const { return m_sort; }
    void SetSort(const QString& sort);

private:
    friend class Field;
    friend class Fields;
    friend class Command;

    void requireOpen() const;
    void requireCurrent() const;
    int storeRow() const; // the store row of the current record
    int storeRowAt(long position) const;
    int storeColumn(int field) const { return field + m_hiddenColumns; }
    void openStatement(const QString& sql, const QVariantList& parameters, Connection* connection,
                       int cursorType, int lockType);
    void openPrepared(Statement& statement, const QString& sql, Connection* connection, int cursorType,
                      int lockType);
    void openRows(std::unique_ptr<ResultStore> rows, const QString& sql, Connection* connection,
                  int cursorType, int lockType);
    void openTable(const QString& table, Connection* connection, int cursorType, int lockType);
    void finishOpen();
    bool updatable() const;
    void savePending();
    QVariant fieldValue(int field) const;
    void setFieldValue(int field, const QVariant& value);
    void writeTableRow();
    void applySort();

    Connection* m_connection = nullptr;
    std::shared_ptr<ConnectionImpl> m_conn; // the connection a table record set writes through
    std::unique_ptr<ResultStore> m_store;
    ado::Fields m_fields;
    std::vector<int> m_order; // sorted order of store rows; empty = as read
    long m_position = 0;      // index into the order; -1 = BOF, count = EOF
    bool m_open = false;
    bool m_disconnected = false;
    QString m_source;
    QString m_tableSql;      // the SQL name of the table a table record set updates
    int m_hiddenColumns = 0; // leading store columns not shown as fields (the rowid)
    int m_cursorType = adOpenForwardOnly;
    int m_lockType = adLockReadOnly;
    int m_cursorLocation = adUseServer;
    int m_editMode = adEditNone;
    std::vector<int> m_pendingColumns; // fields assigned since the last Update
    std::vector<QVariant> m_pendingValues;
    QString m_sort;
};

} // namespace ado
