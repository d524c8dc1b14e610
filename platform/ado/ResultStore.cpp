/*
 * Holds the rows of a result in memory as small typed cells and turns them into QVariants on
 * demand. Columns come first, since they fix the layout: dense columns share one flat array, and
 * columns of mostly zeros follow them in a sorted list per row. Rows then arrive from a SQLite
 * statement, from several writers filling rows made in advance, or one at a time. Text and binary
 * bytes lie outside the cells, which keep only an offset and a length. An edit goes through
 * normalize, which converts or raises, and then set, which stores; value does the reverse, reading
 * a cell's stored kind through its column's declared or inferred type.
 */
#include "platform/ado/ResultStore.h"

#include "platform/ado/ConnectionImpl.h"
#include "platform/ado/FieldTypes.h"
#include "platform/vb/Format.h"
#include "platform/vb/VbError.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <sqlite3.h>

namespace ado {

namespace {

// Stands for no limit: a definedSize of this value, like 0, switches off the length checks and the
// padding in normalize.
constexpr long kLongSize = 2147483647;

// Counts each byte that is not a UTF-8 continuation byte (binary 10xxxxxx), which gives one per
// character: "é" is the two bytes C3 A9 and counts as 1.
long characterCount(QByteArrayView utf8) {
    long n = 0;
    for (const char c : utf8)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

// Used for reading, writing and measuring alike, so a number in a text field has the same form and
// length everywhere.
QString numberText(double d) {
    return vb::CStr(d);
}

// The "yyyy-mm-dd" a date column holds, read without the general date
// parser (a report reads dates of a million records); invalid for any other text.
QDate isoDate(QByteArrayView b) {
    // The size is tested first because the fixed positions are read without further checks. Text
    // after the tenth character is ignored, so "2024-03-05 10:00" gives 5 March 2024.
    if (b.size() < 10 || b[4] != '-' || b[7] != '-') return {};
    int parts[3] = {0, 0, 0};
    const int starts[3] = {0, 5, 8}, lengths[3] = {4, 2, 2};
    for (int p = 0; p < 3; ++p)
        for (int i = starts[p]; i < starts[p] + lengths[p]; ++i) {
            if (b[i] < '0' || b[i] > '9') return {};
            parts[p] = parts[p] * 10 + (b[i] - '0');
        }
    // QDate checks the calendar itself: digits that form no real day, such as 2024-02-30, give an
    // invalid date here too.
    return QDate(parts[0], parts[1], parts[2]);
}

// Does not return, so the checks in normalize need no else branch after calling it.
[[noreturn]] void doesNotFit(const ResultStore::Column& column, const QVariant& value, const QString& why) {
    throw vb::VbError(err::WrongValueType, QStringLiteral("The value '%1' does not fit the field '%2': %3.")
                                               .arg(value.toString(), column.name, why));
}

// Converts a value to a number for normalize. On false the content of out means nothing and must
// not be used; dates and binary values are refused rather than converted.
bool numberOf(const QVariant& v, double& out) {
    switch (v.typeId()) {
    case QMetaType::Bool:
        out = v.toBool() ? -1 : 0; // as the runtime converts True
        return true;
    case QMetaType::QString: {
        const QString text = v.toString().trimmed();
        return vb::TryParseNumber(text, out);
    }
    case QMetaType::QDate:
    case QMetaType::QDateTime:
    case QMetaType::QByteArray:
        return false;
    default: {
        bool ok = false;
        out = v.toDouble(&ok);
        return ok;
    }
    }
}

// Gives the text a value takes when it is assigned to a text field. A date with a time is written
// day first and always with its time, even at midnight.
QString textOf(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return numberText(v.toDouble());
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::QDate:
        return vb::CStr(v.toDate());
    case QMetaType::QDateTime:
        return v.toDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    default:
        return v.toString();
    }
}

} // namespace

// Reads a declared column type such as NUMERIC(10,2) into type 131, size 10 and scale 2. Case does
// not matter and a missing size or scale counts as 0. On false the column is left untouched, and
// read then leaves its type to inferTypes.
bool TypeFromDeclaration(const QString& declaration, ResultStore::Column& c) {
    static const QRegularExpression form(
        QStringLiteral("^\\s*([A-Za-z_]+)\\s*(?:\\(\\s*(\\d+)\\s*(?:,\\s*(\\d+)\\s*)?\\))?\\s*$"));
    const auto m = form.match(declaration);
    if (!m.hasMatch()) return false;
    const QString name = m.captured(1).toUpper();
    const long size = m.captured(2).isEmpty() ? 0 : m.captured(2).toLong();
    const int scale = m.captured(3).isEmpty() ? 0 : m.captured(3).toInt();
    struct Fixed {
        const char* name;
        int type;
        long size;
    };
    // Types whose size follows from the type itself. The size is in bytes for the numeric ones,
    // and kLongSize for those without a limit.
    static const Fixed fixed[] = {
        {"TEXT", adLongVarChar, kLongSize},
        {"MEMO", adLongVarChar, kLongSize},
        {"INTEGER", adInteger, 4},
        {"SMALLINT", adSmallInt, 2},
        {"TINYINT", adUnsignedTinyInt, 1},
        {"BIGINT", adBigInt, 8},
        {"DOUBLE", adDouble, 8},
        {"REAL", adSingle, 4},
        {"CURRENCY", adCurrency, 8},
        {"DATE", adDBDate, 8},
        {"DATETIME", adDate, 8},
        {"BOOLEAN", adBoolean, 1},
        {"BLOB", adLongVarBinary, kLongSize},
        {"GUID", adGUID, 16},
    };
    // Here the number in parentheses is the length; without one definedSize is 0, which normalize
    // takes as unlimited.
    if (name == QLatin1String("CHAR") || name == QLatin1String("VARCHAR") ||
        name == QLatin1String("BINARY") || name == QLatin1String("VARBINARY")) {
        c.type = name == QLatin1String("CHAR")      ? adChar
                 : name == QLatin1String("VARCHAR") ? adVarChar
                 : name == QLatin1String("BINARY")  ? adBinary
                                                    : adVarBinary;
        c.definedSize = size;
        return true;
    }
    // The declared width serves as both size and precision, so FLOAT(8,2) gets size 8, precision 8
    // and scale 2.
    if (name == QLatin1String("NUMERIC") || name == QLatin1String("FLOAT")) {
        c.type = name == QLatin1String("NUMERIC") ? adNumeric : adDouble;
        c.definedSize = size;
        c.precision = static_cast<int>(size);
        c.scale = scale;
        return true;
    }
    for (const Fixed& f : fixed) {
        if (name == QLatin1String(f.name)) {
            c.type = f.type;
            // Only DATE and BOOLEAN let a declared width replace the table's size: DATE(10) gets
            // 10 and plain DATE gets 8, while INTEGER(11) still gets 4.
            c.definedSize = f.type == adDBDate || f.type == adBoolean ? (size ? size : f.size) : f.size;
            if (f.type == adDouble) c.precision = 15;
            if (f.type == adInteger) c.precision = 10;
            return true;
        }
    }
    return false;
}

// Reads the whole statement: columns first, then every row, then the types of undeclared columns,
// which can only be judged once all values are there. The rows are copied, so the store does not
// depend on the statement afterwards.
std::unique_ptr<ResultStore> ResultStore::read(ConnectionImpl& conn, sqlite3_stmt* stmt, const QString& sql) {
    auto store = std::make_unique<ResultStore>();
    const int n = sqlite3_column_count(stmt);
    std::vector<bool> declared(static_cast<size_t>(n), false);
    for (int i = 0; i < n; ++i) {
        Column c;
        c.name = QString::fromUtf8(sqlite3_column_name(stmt, i));
        // SQLite gives no declared type for an expression, so a computed column arrives here as
        // null and is marked undeclared.
        const char* decl = sqlite3_column_decltype(stmt, i);
        declared[static_cast<size_t>(i)] = decl && TypeFromDeclaration(QString::fromUtf8(decl), c);
        store->addColumn(c);
    }
    // Room for as many rows as the statement's table has, made once: growing by
    // doubling would copy the cells of a large result several times over (room
    // not filled costs address space, not memory). The text takes about what
    // the first row's did, per row.
    // Both reservations are capped: a wide table or a long first text (a memo)
    // must not ask for more address space than the system grants.
    constexpr size_t kMostReserved = size_t(1) << 30;
    // Only an estimate for reserving room: with 0 or less nothing is reserved, and rows beyond it
    // still fit because appendRow grows the array.
    const long long expected = conn.statementRecords();
    if (expected > 0)
        store->m_cells.reserve(
            std::min(static_cast<size_t>(expected) * static_cast<size_t>(n), kMostReserved / sizeof(Cell)));
    while (conn.step(stmt, sql)) {
        const int row = store->appendRow();
        // Writes straight into the flat array, which holds dense columns only; this works because
        // no column is marked mostlyZero here.
        for (int i = 0; i < n; ++i)
            store->fillFrom(store->m_cells[store->index(row, i)], stmt, i);
        // Done after the first row, when its text size is known, with an eighth to spare: 80 bytes
        // of text and 1000 expected rows reserve 90000 bytes.
        if (row == 0 && expected > 1)
            store->m_arena.reserve(
                std::min(store->m_arena.size() * static_cast<size_t>(expected) * 9 / 8, kMostReserved));
    }
    // A filter may leave far fewer rows than the table has. Room is given back only when less than
    // half is used: 400 rows in room for 1000 shrink it, 600 do not.
    if (store->m_cells.size() * 2 < store->m_cells.capacity()) store->m_cells.shrink_to_fit();
    if (store->m_arena.size() * 2 < store->m_arena.capacity()) store->m_arena.shrink_to_fit();
    store->inferTypes(declared, conn.kind() != DbKind::Access);
    return store;
}

// Chooses a type for each undeclared column from its values. The first value that is not Null sets
// the kind, and the only later change is from whole to real numbers: 1, 2, 2.5 makes a real
// column, while text after a number changes nothing. Cells are not converted; value adapts them
// when they are read.
void ResultStore::inferTypes(const std::vector<bool>& declared, bool foxPro) {
    for (size_t col = 0; col < m_columns.size(); ++col) {
        if (declared[col]) continue;
        Column& c = m_columns[col];
        Kind kind = Kind::Null;
        long longest = 0;
        bool wide = false;
        for (int row = 0; row < m_rows; ++row) {
            const Cell& cell = this->cell(row, static_cast<int>(col));
            if (cell.kind == Kind::Null) continue;
            if (kind == Kind::Null) kind = cell.kind;
            if (cell.kind == Kind::Text || cell.kind == Kind::Blob)
                longest = std::max(longest,
                                   cell.kind == Kind::Text ? characterCount(bytes(cell)) : long(cell.length));
            // Marks a whole number outside 32 bits, such as 2147483648, so that the Access dialect
            // gets adBigInt instead of adInteger. FoxPro uses adNumeric with width 20 either way.
            if (cell.kind == Kind::Int && (cell.v.i > 2147483647 || cell.v.i < -2147483647 - 1)) wide = true;
            if (cell.kind == Kind::Real && kind == Kind::Int) kind = Kind::Real;
        }
        switch (kind) {
        case Kind::Text:
            c.type = foxPro ? adChar : adVarChar;
            c.definedSize = longest;
            break;
        case Kind::Int:
            c.type = foxPro ? adNumeric : (wide ? adBigInt : adInteger);
            c.definedSize = foxPro ? 20 : (wide ? 8 : 4);
            c.precision = foxPro ? 20 : (wide ? 19 : 10);
            break;
        case Kind::Real:
            c.type = foxPro ? adNumeric : adDouble;
            c.definedSize = foxPro ? 20 : 8;
            c.precision = foxPro ? 20 : 15;
            break;
        case Kind::Blob:
            c.type = adLongVarBinary;
            c.definedSize = longest;
            break;
        // No row held a value, or there were no rows: the column becomes text with size 0, so no
        // length limit applies to it.
        case Kind::Null:
            c.type = adVarChar;
            c.definedSize = 0;
            break;
        }
    }
}

// Keeps all dense columns in front, because a column number below m_denseColumns is what tells the
// two layouts apart. With three dense columns and one sparse, m_denseColumns is 3 and the column
// count 4, so adding another dense column raises an error.
void ResultStore::addColumn(const Column& column) {
    // Only before any row exists: the cells are laid out by the column count.
    if (!column.mostlyZero && m_denseColumns < columnCount())
        throw vb::VbError(
            err::NotAllowedInContext,
            QStringLiteral("Operation is not allowed in this context: the field %1 comes after a "
                           "field of mostly zeros.")
                .arg(column.name));
    m_columns.push_back(column);
    if (!column.mostlyZero) m_denseColumns = columnCount();
}

// Reads a cell of a mostly-zero column. Columns without an entry share one constant real 0, so a
// field never assigned reads 0 and not Null. The binary search relies on the row's entries being
// sorted by column, which writable maintains.
const ResultStore::Cell& ResultStore::sparseCell(int row, int col) const {
    static const Cell zero = [] {
        Cell c;
        c.kind = Kind::Real;
        return c;
    }();
    const std::vector<SparseCell>& cells = m_sparse[static_cast<size_t>(row)];
    const auto it = std::lower_bound(cells.begin(), cells.end(), col,
                                     [](const SparseCell& c, int wanted) { return c.col < wanted; });
    return it != cells.end() && it->col == col ? it->cell : zero;
}

// Gives the cell to write to, creating a sparse entry where there is none. In a row with entries
// for columns 5 and 9, column 12 is appended, 7 is inserted between them and 9 is found. A new
// entry starts as Null, so the caller must fill it. The reference holds only until another entry
// is added to the same row or rows are added or removed.
ResultStore::Cell& ResultStore::writable(int row, int col) {
    if (col < m_denseColumns) return m_cells[index(row, col)];
    std::vector<SparseCell>& cells = m_sparse[static_cast<size_t>(row)];
    // Cells are mostly written left to right: appended.
    if (cells.empty() || cells.back().col < col) return cells.emplace_back(SparseCell{col, Cell{}}).cell;
    const auto it = std::lower_bound(cells.begin(), cells.end(), col,
                                     [](const SparseCell& c, int wanted) { return c.col < wanted; });
    if (it != cells.end() && it->col == col) return it->cell;
    return cells.insert(it, SparseCell{col, Cell{}})->cell;
}

// Searches from the left, so of several columns with the same name the first one wins.
int ResultStore::columnIndex(const QString& name) const {
    for (size_t i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].name.compare(name, Qt::CaseInsensitive) == 0) return static_cast<int>(i);
    return -1;
}

// Makes a batch of empty rows in one step and returns the index of the first. The arrays reach
// their full size here, so writers can fill cells without moving them.
int ResultStore::appendRows(int rows, int writers) {
    const int first = m_rows;
    m_cells.resize(m_cells.size() + static_cast<size_t>(rows) * static_cast<size_t>(m_denseColumns));
    if (m_denseColumns < columnCount()) m_sparse.resize(m_sparse.size() + static_cast<size_t>(rows));
    m_rows += rows;
    // Buffers are added, not reused, because cells of earlier batches still point into theirs.
    // Writer numbers count from the latest batch: after batches of 4 and 2 writers the first
    // buffer is 4, and writer 1 uses buffer 5. A batch must therefore be filled before the next
    // one is made.
    m_buffers.resize(m_buffers.size() + static_cast<size_t>(writers));
    m_firstWriterBuffer = static_cast<int>(m_buffers.size()) - writers;
    return first;
}

// Appends the text to the writer's own buffer and points the cell at it. The returned position can
// be passed to writeTextAgain to give other cells the same text without copying it.
std::uint64_t ResultStore::writeText(int writer, int row, int col, QByteArrayView utf8) {
    std::string& buffer = m_buffers[static_cast<size_t>(m_firstWriterBuffer + writer)];
    const std::uint64_t at = buffer.size();
    buffer.append(utf8.data(), static_cast<size_t>(utf8.size()));
    writeTextAgain(writer, row, col, at, static_cast<std::uint32_t>(utf8.size()));
    return at;
}

// Points a cell at text already in this writer's buffer; the position must come from a writeText
// of the same writer and batch. It addresses the flat array directly, so the column must be a
// dense one.
void ResultStore::writeTextAgain(int writer, int row, int col, std::uint64_t at, std::uint32_t length) {
    Cell& cell = m_cells[index(row, col)];
    cell.kind = Kind::Text;
    cell.length = length;
    // The high bits hold the buffer number plus one and the low bits the position. Text in m_arena
    // is stored with its plain offset, so zero in the high bits means the arena; without the plus
    // one, buffer 0 could not be told from it.
    cell.v.offset = (std::uint64_t(m_firstWriterBuffer + writer + 1) << kBufferShift) | at;
}

// Adds one row of Null cells and returns its index. The sparse list grows only if there are
// mostly-zero columns, so these must be added before the first row.
int ResultStore::appendRow() {
    m_cells.resize(m_cells.size() + static_cast<size_t>(m_denseColumns));
    if (m_denseColumns < columnCount()) m_sparse.emplace_back();
    return m_rows++;
}

// Drops the cells of the last row but not its text, whose bytes stay unused in the arena. Does
// nothing on an empty store.
void ResultStore::removeLastRow() {
    if (m_rows == 0) return;
    --m_rows;
    m_cells.resize(static_cast<size_t>(m_rows) * static_cast<size_t>(m_denseColumns));
    if (m_sparse.size() > static_cast<size_t>(m_rows)) m_sparse.pop_back();
}

// Overwrites an existing row from the statement's current row. Columns are matched by position, so
// the statement must deliver them in the store's order.
void ResultStore::readRow(int row, sqlite3_stmt* stmt) {
    for (int i = 0; i < columnCount(); ++i)
        fillFrom(writable(row, i), stmt, i);
}

void ResultStore::setInt(int row, int col, std::int64_t value) {
    Cell& cell = writable(row, col);
    cell.kind = Kind::Int;
    cell.length = 0;
    cell.v.i = value;
}

void ResultStore::setReal(int row, int col, double value) {
    Cell& cell = writable(row, col);
    cell.kind = Kind::Real;
    cell.length = 0;
    cell.v.d = value;
}

void ResultStore::setText(int row, int col, QByteArrayView utf8) {
    setText(writable(row, col), utf8.data(), static_cast<size_t>(utf8.size()), Kind::Text);
}

// Always appends, even when the cell already held text: the old bytes stay in the arena unused,
// and other cells keep their offsets. The offset is taken before appending, as that is where the
// new bytes begin.
void ResultStore::setText(Cell& cell, const char* data, size_t size, Kind kind) {
    cell.kind = kind;
    cell.length = static_cast<std::uint32_t>(size);
    cell.v.offset = m_arena.size();
    m_arena.append(data, size);
}

// Copies one column of the statement's current row. The type is asked first, since SQLite leaves
// it undefined after a conversion, and the bytes are copied because SQLite's pointer lasts only
// until the next step.
void ResultStore::fillFrom(Cell& cell, sqlite3_stmt* stmt, int col) {
    switch (sqlite3_column_type(stmt, col)) {
    case SQLITE_INTEGER:
        cell.kind = Kind::Int;
        cell.v.i = sqlite3_column_int64(stmt, col);
        break;
    case SQLITE_FLOAT:
        cell.kind = Kind::Real;
        cell.v.d = sqlite3_column_double(stmt, col);
        break;
    case SQLITE_TEXT: {
        // The bytes as they are (a connection's text is UTF-8): sqlite3_column_text
        // would copy a text that has no terminating NUL, as the virtual table's hand-over
        // of record bytes has not, to add one.
        const auto* p = static_cast<const char*>(sqlite3_column_blob(stmt, col));
        setText(cell, p, static_cast<size_t>(sqlite3_column_bytes(stmt, col)), Kind::Text);
        break;
    }
    case SQLITE_BLOB: {
        const auto* p = static_cast<const char*>(sqlite3_column_blob(stmt, col));
        setText(cell, p, static_cast<size_t>(sqlite3_column_bytes(stmt, col)), Kind::Blob);
        break;
    }
    default:
        cell.kind = Kind::Null;
        cell.length = 0;
        cell.v.i = 0;
    }
}

// The cell's kind says how the data is stored, the column's type what the caller should get; each
// kind is converted to that type as far as it can be. A stored whole number 5 reads as 5.0 in a
// numeric field, "5" in a text field and true in a logical one.
QVariant ResultStore::value(int row, int col) const {
    const Cell& cell = this->cell(row, col);
    const int type = m_columns[static_cast<size_t>(col)].type;
    switch (cell.kind) {
    case Kind::Null:
        return {};
    case Kind::Int:
        if (type == adBoolean) return cell.v.i != 0;
        if (IsTextType(type)) return numberText(static_cast<double>(cell.v.i));
        if (type == adBigInt) return static_cast<qlonglong>(cell.v.i);
        if (IsIntegerType(type)) {
            // A whole number too large for an int is widened rather than cut: 3000000000 in an
            // adInteger column comes back as qlonglong.
            if (cell.v.i >= -2147483647 - 1 && cell.v.i <= 2147483647) return static_cast<int>(cell.v.i);
            return static_cast<qlonglong>(cell.v.i);
        }
        return static_cast<double>(cell.v.i);
    case Kind::Real:
        if (type == adBoolean) return cell.v.d != 0;
        if (IsTextType(type)) return numberText(cell.v.d);
        if (IsIntegerType(type)) return static_cast<qlonglong>(std::llround(cell.v.d));
        return cell.v.d;
    case Kind::Text: {
        const QByteArrayView b = bytes(cell);
        if (IsBinaryType(type)) return b.toByteArray();
        if (type == adDBDate) {
            const QDate d = isoDate(b);
            // Text that is no date is handed out as it stands, so a caller may get a QString from
            // a date field.
            return d.isValid() ? QVariant(d) : QVariant(QString::fromUtf8(b));
        }
        const QString text = QString::fromUtf8(b);
        if (IsDateType(type)) {
            QDateTime dt = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            // A text of ten characters can hold a date without a time, which then reads as
            // midnight.
            if (!dt.isValid() && text.size() == 10)
                dt = QDateTime(QDate::fromString(text, QStringLiteral("yyyy-MM-dd")), QTime(0, 0));
            if (dt.isValid()) return dt;
        } else if (IsRealType(type) || IsIntegerType(type)) {
            double d = 0;
            if (vb::TryParseNumber(text, d))
                return IsIntegerType(type) ? QVariant(static_cast<qlonglong>(d)) : QVariant(d);
        } else if (type == adBoolean) {
            return text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0 ||
                   text == QLatin1String("1");
        }
        // Reached by text fields, and by date and number fields whose text could not be parsed.
        return text;
    }
    case Kind::Blob:
        if (IsTextType(type)) return QString::fromUtf8(bytes(cell));
        return bytes(cell).toByteArray();
    }
    return {};
}

long ResultStore::actualSize(int row, int col) const {
    const Cell& cell = this->cell(row, col);
    const Column& c = m_columns[static_cast<size_t>(col)];
    switch (cell.kind) {
    case Kind::Null:
        return 0;
    case Kind::Text:
        return IsBinaryType(c.type) ? long(cell.length) : characterCount(bytes(cell));
    case Kind::Blob:
        return long(cell.length);
    default:
        // A number stored in a text field is measured by the text that value would return, not by
        // the field's width.
        if (IsTextType(c.type))
            return numberText(cell.kind == Kind::Int ? double(cell.v.i) : cell.v.d).size();
        return c.definedSize;
    }
}

// Converts a value to the form in which set stores it: a whole number, a double, bytes, text or
// Null. It changes nothing in the store and raises when the value does not fit, so a refused value
// leaves the old one in place.
QVariant ResultStore::normalize(int col, const QVariant& value) const {
    const Column& c = m_columns[static_cast<size_t>(col)];
    if (value.isNull() || !value.isValid()) return {};
    if (IsTextType(c.type)) {
        QString text = textOf(value);
        if (c.definedSize > 0 && c.definedSize < kLongSize && text.size() > c.definedSize)
            doesNotFit(c, value, QStringLiteral("it is longer than %1 characters").arg(c.definedSize));
        // Fixed-length fields are filled with blanks, so "AB" becomes "AB" and three blanks in a
        // field of 5.
        if (IsFixedLengthTextType(c.type) && c.definedSize > 0 && c.definedSize < kLongSize)
            text = text.leftJustified(static_cast<int>(c.definedSize), QLatin1Char(' '));
        return text;
    }
    if (IsIntegerType(c.type) || IsRealType(c.type)) {
        double d = 0;
        if (!numberOf(value, d)) doesNotFit(c, value, QStringLiteral("it is not a number"));
        if (!IsIntegerType(c.type)) return d;
        // Rounded before the range test, so 32767.4 still fits an adSmallInt field as 32767.
        const double whole = vb::Round(d, 0);
        double low = -9223372036854775808.0, high = 9223372036854775807.0;
        if (c.type == adInteger) low = -2147483648.0, high = 2147483647.0;
        if (c.type == adSmallInt) low = -32768, high = 32767;
        if (c.type == adUnsignedTinyInt) low = 0, high = 255;
        if (c.type == adTinyInt) low = -128, high = 127;
        if (whole < low || whole > high)
            doesNotFit(c, value, QStringLiteral("it is out of the field's range"));
        return static_cast<qlonglong>(whole);
    }
    if (c.type == adBoolean) {
        // The words are tried first because they are not numbers; any other text must parse as
        // one.
        if (value.typeId() == QMetaType::QString) {
            const QString t = value.toString().trimmed();
            if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) return qlonglong(1);
            if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) return qlonglong(0);
        }
        double d = 0;
        if (!numberOf(value, d)) doesNotFit(c, value, QStringLiteral("it is neither True nor False"));
        // Every number except 0 is stored as 1, including the -1 that numberOf gives for True.
        return qlonglong(d != 0 ? 1 : 0);
    }
    if (IsDateType(c.type)) {
        QDateTime dt;
        if (value.typeId() == QMetaType::QDate) {
            dt = QDateTime(value.toDate(), QTime(0, 0));
        } else if (value.typeId() == QMetaType::QDateTime) {
            dt = value.toDateTime();
        } else if (value.typeId() == QMetaType::QString) {
            const QString t = value.toString().trimmed();
            dt = QDateTime::fromString(t, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            if (!dt.isValid()) {
                const QDate d = QDate::fromString(t.left(10), QStringLiteral("yyyy-MM-dd"));
                if (d.isValid()) dt = QDateTime(d, QTime(0, 0));
            }
        }
        if (!dt.isValid()) doesNotFit(c, value, QStringLiteral("it is not a date"));
        // Both forms put the year first with fixed widths, so the byte order used by compare is
        // also date order. The date 2024-03-05 is stored with 00:00:00 added unless the field is
        // adDBDate.
        return c.type == adDBDate ? dt.date().toString(QStringLiteral("yyyy-MM-dd"))
                                  : dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    if (IsBinaryType(c.type)) {
        const QByteArray bytes =
            value.typeId() == QMetaType::QByteArray ? value.toByteArray() : value.toString().toUtf8();
        if (c.definedSize > 0 && c.definedSize < kLongSize && bytes.size() > c.definedSize)
            doesNotFit(c, value, QStringLiteral("it is longer than %1 bytes").arg(c.definedSize));
        return bytes;
    }
    // A field of no particular type keeps the value as it comes.
    switch (value.typeId()) {
    case QMetaType::Bool:
        return qlonglong(value.toBool() ? 1 : 0);
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return value.toLongLong();
    case QMetaType::Double:
    case QMetaType::Float:
        return value.toDouble();
    case QMetaType::QByteArray:
        return value;
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QDateTime:
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    default:
        return value.toString();
    }
}

// Expects what normalize returns. Only qlonglong, double and QByteArray have a case of their own;
// another type, such as a plain int or bool, would be stored as its text.
void ResultStore::set(int row, int col, const QVariant& normalized) {
    Cell& cell = writable(row, col);
    if (normalized.isNull()) {
        // In a mostly-zero column the entry stays in the row's list, so the field reads Null and
        // not the 0 of a missing entry.
        cell = Cell{};
        return;
    }
    switch (normalized.typeId()) {
    case QMetaType::LongLong:
        cell.kind = Kind::Int;
        cell.length = 0;
        cell.v.i = normalized.toLongLong();
        return;
    case QMetaType::Double:
        cell.kind = Kind::Real;
        cell.length = 0;
        cell.v.d = normalized.toDouble();
        return;
    case QMetaType::QByteArray: {
        const QByteArray b = normalized.toByteArray();
        setText(cell, b.constData(), static_cast<size_t>(b.size()), Kind::Blob);
        return;
    }
    default: {
        const QByteArray utf8 = normalized.toString().toUtf8();
        setText(cell, utf8.constData(), static_cast<size_t>(utf8.size()), Kind::Text);
    }
    }
}

// Orders two rows by one column and returns -1, 0 or 1. Null comes before everything and equals
// another Null.
int ResultStore::compare(int rowA, int rowB, int col) const {
    const Cell& a = cell(rowA, col);
    const Cell& b = cell(rowB, col);
    const bool na = a.kind == Kind::Null, nb = b.kind == Kind::Null;
    if (na || nb) return na == nb ? 0 : na ? -1 : 1;
    const bool numA = a.kind == Kind::Int || a.kind == Kind::Real;
    const bool numB = b.kind == Kind::Int || b.kind == Kind::Real;
    if (numA && numB) {
        // Two whole numbers are compared as such, because a double cannot tell 9007199254740993
        // from 9007199254740992.
        if (a.kind == Kind::Int && b.kind == Kind::Int) return a.v.i < b.v.i ? -1 : a.v.i > b.v.i ? 1 : 0;
        const double da = a.kind == Kind::Int ? double(a.v.i) : a.v.d;
        const double db = b.kind == Kind::Int ? double(b.v.i) : b.v.d;
        return da < db ? -1 : da > db ? 1 : 0;
    }
    if (numA != numB) return numA ? -1 : 1; // numbers before text, as SQLite orders them
    // Text and binary values are compared by their bytes, without regard to language or case: "B"
    // comes before "a". If one is the beginning of the other, the shorter comes first, as "AB"
    // before "ABC".
    const QByteArrayView ba = bytes(a), bb = bytes(b);
    const int r = std::memcmp(ba.data(), bb.data(), static_cast<size_t>(std::min(ba.size(), bb.size())));
    if (r != 0) return r < 0 ? -1 : 1;
    return ba.size() < bb.size() ? -1 : ba.size() > bb.size() ? 1 : 0;
}

} // namespace ado
