/*
 * Turns QVariant values into the bytes of a dBase record and puts them in the table file.
 * appendRecord and setValue build a whole record in a private buffer, where encodeField blanks the
 * field and then fills it by its decode kind, handing memos to encodeMemo. The finished buffer
 * goes to the file in one write, and writeHeader follows with the date and the count. A refusal
 * throws while only the buffer has been touched, so the table's records stay as they were.
 * DbfTable::create checks and completes the field list, writes the memo file and an empty table,
 * then loads the result as a DbfFile.
 */
#include "platform/dbase/DbfFile.h"
#include "platform/vb/Dates.h"
#include "platform/vb/Format.h"
#include "platform/vb/Strings.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTime>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

// Writing: encoding values into records, appends and changes in place, and
// the creation of new tables.

namespace dbase {
namespace detail {

// ----- writing -----

void DbfFile::refuse(std::int32_t number, const FieldDef& f, const QString& what) const {
    // Callers count on this not returning: encodeMemo, for one, uses m_memo right after refusing a
    // table that has none.
    vb::Raise(number,
              QStringLiteral("%1 the field %2 (%3) of the table %4").arg(what, f.name, typeText(f), m_path),
              kSource);
}

// Fills one field with the blank of its storage form: zero bytes for binary values, spaces for
// text and digits. It leaves the null and length bits alone; those belong to encodeField and
// blankRecord.
void DbfFile::blankField(std::size_t index, char* record) const {
    const FieldDef& f = m_fields[index];
    char* p = record + f.offset;
    char fill = ' ';
    switch (m_info[index].decode) {
    case Decode::Integer:
    case Decode::Double:
    case Decode::Currency:
    case Decode::DateTime:
    case Decode::VarBinary:
        fill = '\0';
        break;
    case Decode::Memo:
        // A 4-byte memo pointer is a binary number, so its blank is zero; a wider one is written
        // as digits and is blank when it holds spaces.
        fill = f.length == 4 ? '\0' : ' ';
        break;
    default:
        break;
    }
    std::memset(p, fill, std::size_t(f.length));
}
namespace {

// Bool is not in the list, so a bool given to a numeric or text field is refused with error 13;
// only the logical case of encodeField takes one.
bool isNumberType(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

bool isText(const QVariant& v) {
    return v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QByteArray;
}

// Bytes are read as Latin-1, one character each, whatever the table's code page. That is enough
// here because the result is only parsed as a number, a date or a logical; text fields store the
// bytes themselves.
QString textOf(const QVariant& v) {
    return v.typeId() == QMetaType::QByteArray ? QString::fromLatin1(v.toByteArray()) : v.toString();
}

// A number from a value, or false when it holds none; blank text sets `blank`.
bool numberOf(const QVariant& v, double& out, bool& blank) {
    blank = false;
    if (isNumberType(v)) {
        out = v.toDouble();
        return true;
    }
    if (isText(v)) {
        QString t = textOf(v).trimmed();
        // Blank text counts as success but leaves `out` untouched, so the caller has to look at
        // `blank` before using the number.
        if (t.isEmpty()) {
            blank = true;
            return true;
        }
        return vb::TryParseNumber(t, out);
    }
    return false;
}

} // namespace

// Stores the memo's content as a new block and puts the block number into the field at p. Byte
// arrays go in unchanged, while strings are first encoded in the table's code page.
void DbfFile::encodeMemo(const FieldDef& f, char* p, const QVariant& value) {
    QByteArray bytes;
    if (value.typeId() == QMetaType::QByteArray)
        bytes = value.toByteArray();
    else if (value.typeId() == QMetaType::QString)
        bytes = m_codec->encode(value.toString());
    else
        refuse(vb::err::TypeMismatch, f,
               QStringLiteral("A value of type %1 does not suit").arg(QString::fromLatin1(value.typeName())));
    // An empty memo takes no block, only a blank pointer. This comes before the test for a memo
    // file, so an empty value is accepted even when the table has none.
    if (bytes.isEmpty()) {
        std::memset(p, f.length == 4 ? '\0' : ' ', std::size_t(f.length));
        return;
    }
    if (!m_memo) refuse(err::InvalidFormat, f, QStringLiteral("There is no memo file for"));
    // A dBase III memo ends at its first end mark, so content holding that byte would read back
    // cut short.
    if (m_memo->format() == MemoFile::Format::Dbt3 && bytes.contains(kEndMark))
        refuse(vb::err::InvalidProcedureCall, f,
               QStringLiteral("A dBase III memo cannot hold the character 26 (its end mark), given for"));
    std::uint32_t type = MemoFile::kText;
    if (f.type == FieldType::General) type = MemoFile::kObject;
    if (f.type == FieldType::Picture) type = MemoFile::kPicture;
    std::uint32_t block = m_memo->append(bytes.constData(), std::size_t(bytes.size()), type);
    // The width of the field decides the form of the pointer: four bytes hold a little-endian
    // number, any other width holds decimal digits.
    if (f.length == 4) {
        putLe32(p, block);
        return;
    }
    QByteArray digits = vb::Format(double(block), QStringLiteral("0")).toLatin1();
    if (digits.size() > f.length)
        refuse(vb::err::Overflow, f, QStringLiteral("The memo block number is too large for"));
    // The digits are right-aligned: block 37 in a field of 10 bytes becomes eight spaces followed
    // by "37".
    std::memset(p, ' ', std::size_t(f.length));
    std::memcpy(p + f.length - digits.size(), digits.constData(), std::size_t(digits.size()));
}

// Writes one value into a record buffer that may already hold an older value. The field is blanked
// first, so the cases below can simply return to leave it blank, and need to write only the bytes
// that differ from the blank.
void DbfFile::encodeField(std::size_t index, char* record, const QVariant& value) {
    const FieldDef& f = m_fields[index];
    const FieldInfo& info = m_info[index];
    char* p = record + f.offset;
    const bool isNull = !value.isValid() || value.isNull();
    // Both bits are set afresh on each call. Otherwise a null or a short length left by the
    // previous value would still apply to the new one when setValue edits an existing record.
    setBit(record, m_nullFlagsOffset, info.nullBit, isNull);
    setBit(record, m_nullFlagsOffset, info.varBit, false);
    blankField(index, record);
    if (isNull) return;

    auto wrongType = [&]() {
        refuse(vb::err::TypeMismatch, f,
               QStringLiteral("A value of type %1 does not suit").arg(QString::fromLatin1(value.typeName())));
    };
    // Gives false for blank text, and the numeric cases then return with the field as blankField
    // left it. Such a field is blank but not null, since its null bit is already cleared.
    // Infinities and NaN are refused here, so the range checks below deal with finite input.
    auto number = [&](double& out) -> bool {
        bool blank = false;
        if (!numberOf(value, out, blank)) wrongType();
        if (!blank && !std::isfinite(out))
            refuse(vb::err::Overflow, f, QStringLiteral("The value %1 does not fit").arg(vb::CStr(out)));
        return !blank;
    };

    switch (info.decode) {
    case Decode::Text:
    case Decode::VarText:
    case Decode::VarBinary: {
        // Each branch limits the bytes to the width of the field, which the copy below relies on.
        // A shorter value in a Text field keeps the trailing spaces from blankField.
        QByteArray bytes;
        if (value.typeId() == QMetaType::QByteArray)
            bytes = value.toByteArray().left(f.length);
        else if (value.typeId() == QMetaType::QString)
            bytes = m_codec->encode(value.toString(), f.length);
        else if (isNumberType(value) && info.decode != Decode::VarBinary)
            bytes = m_codec->encode(vb::CStr(value.toDouble()), f.length);
        else
            wrongType();
        std::memcpy(p, bytes.constData(), std::size_t(bytes.size()));
        // "abc" in a varchar of width 10 becomes the three letters, six zero bytes and a last byte
        // of 3, with the length bit set. A value that fills all 10 bytes leaves no room for a
        // length, so the bit stays clear and every byte is data.
        if (info.decode != Decode::Text && bytes.size() < f.length) {
            // Varying length: the rest is zero and the last byte holds the length.
            std::memset(p + bytes.size(), '\0', std::size_t(f.length - bytes.size()));
            p[f.length - 1] = char(bytes.size());
            setBit(record, m_nullFlagsOffset, info.varBit, true);
        }
        return;
    }
    case Decode::Number: {
        double v = 0;
        if (!number(v)) return;
        // With 2 decimals the mask is "0.00", so the field shows its full number of decimals even
        // for a whole number.
        QString mask = f.decimals > 0 ? QStringLiteral("0.") + QString(f.decimals, QLatin1Char('0'))
                                      : QStringLiteral("0");
        QString text = vb::Format(v, mask);
        // A field with no room for the units digit keeps just the fraction (".50").
        if (text.size() > f.length && text.startsWith(QLatin1String("0.")))
            text.remove(0, 1);
        else if (text.size() > f.length && text.startsWith(QLatin1String("-0.")))
            text.remove(1, 1);
        // In a field of width 5 with 2 decimals, 99.5 gives "99.50" and fits, while 123.45 needs
        // six characters and is refused rather than cut. At width 3, 0.5 has already been
        // shortened from "0.50" to ".50".
        if (text.size() > f.length)
            refuse(vb::err::Overflow, f, QStringLiteral("The value %1 does not fit").arg(vb::CStr(v)));
        QByteArray digits = text.toLatin1();
        // Numbers stand at the right edge of the field; the spaces to their left come from
        // blankField.
        std::memcpy(p + f.length - digits.size(), digits.constData(), std::size_t(digits.size()));
        return;
    }
    case Decode::Date: {
        QDate d;
        if (value.typeId() == QMetaType::QDate)
            d = value.toDate();
        else if (value.typeId() == QMetaType::QDateTime)
            d = value.toDateTime().date();
        else if (isText(value)) {
            QString t = textOf(value).trimmed();
            if (t.isEmpty()) return;
            // Eight digits are split by position, so "20240115" is 15 January 2024. Other text
            // goes to the date parser.
            if (t.size() == 8 && std::all_of(t.begin(), t.end(), [](QChar c) { return c.isDigit(); }))
                d = QDate(t.left(4).toInt(), t.mid(4, 2).toInt(), t.mid(6, 2).toInt());
            else
                d = vb::ParseDate(t);
            if (!d.isValid()) wrongType();
        } else {
            wrongType();
        }
        // Text that is no date was refused above, so only an invalid QDate or QDateTime gets here,
        // and it leaves the field blank.
        if (!d.isValid()) return;
        // The year has to fit the four digits of yyyymmdd, as the copy below takes exactly 8
        // bytes.
        if (d.year() < 1 || d.year() > 9999)
            refuse(vb::err::Overflow, f,
                   QStringLiteral("The year %1 is outside 1 to 9999, the range of")
                       .arg(QString::number(d.year())));
        QByteArray text = vb::Format(d, QStringLiteral("yyyymmdd")).toLatin1();
        std::memcpy(p, text.constData(), 8);
        return;
    }
    case Decode::Logical: {
        if (value.typeId() == QMetaType::Bool) {
            p[0] = value.toBool() ? 'T' : 'F';
        } else if (isNumberType(value)) {
            p[0] = value.toDouble() != 0 ? 'T' : 'F';
        } else if (isText(value)) {
            QString t = textOf(value).trimmed().toUpper();
            // The dotted form is reduced to its letter: ".t." has become ".T." by now and turns
            // into "T".
            if (t.startsWith(QLatin1Char('.')) && t.endsWith(QLatin1Char('.')) && t.size() == 3)
                t = t.mid(1, 1);
            // Empty text and "?" match neither branch and raise nothing, so the field keeps its
            // blank; other words are refused.
            if (t == QLatin1String("T") || t == QLatin1String("Y") || t == QLatin1String("TRUE"))
                p[0] = 'T';
            else if (t == QLatin1String("F") || t == QLatin1String("N") || t == QLatin1String("FALSE"))
                p[0] = 'F';
            else if (!t.isEmpty() && t != QLatin1String("?"))
                wrongType();
        } else {
            wrongType();
        }
        return;
    }
    case Decode::Memo:
        encodeMemo(f, p, value);
        return;
    case Decode::Integer: {
        double v = 0;
        if (!number(v)) return;
        // Halves round away from zero, so 2.5 is stored as 3 and -2.5 as -3. The range is tested
        // after rounding: 2147483647.4 is accepted, 2147483647.5 is not. The test must precede the
        // cast, which is undefined for a value outside the range.
        double r = std::round(v);
        if (r < -2147483648.0 || r > 2147483647.0)
            refuse(vb::err::Overflow, f, QStringLiteral("The value %1 does not fit").arg(vb::CStr(v)));
        putLe32(p, std::uint32_t(std::int32_t(r)));
        return;
    }
    case Decode::Double: {
        double v = 0;
        if (!number(v)) return;
        std::uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        putLe64(p, bits);
        return;
    }
    case Decode::Currency: {
        double v = 0;
        if (!number(v)) return;
        // Currency is a 64-bit integer counting ten-thousandths: 1.5 is stored as 15000. The
        // limits are 2 to the 63rd as a double and are themselves excluded, which keeps the cast
        // defined. A product that overflows to infinity fails the same test.
        double r = std::round(v * 10000.0);
        if (!(r > -9.2233720368547758e18 && r < 9.2233720368547758e18))
            refuse(vb::err::Overflow, f, QStringLiteral("The value %1 does not fit").arg(vb::CStr(v)));
        putLe64(p, std::uint64_t(std::int64_t(r)));
        return;
    }
    case Decode::DateTime: {
        QDateTime dt;
        if (value.typeId() == QMetaType::QDateTime)
            dt = value.toDateTime();
        else if (value.typeId() == QMetaType::QDate)
            dt = QDateTime(value.toDate(), QTime(0, 0), Qt::UTC);
        else if (isText(value)) {
            QString t = textOf(value).trimmed();
            if (t.isEmpty()) return;
            // ISO text is tried first because it can carry a time of day; text that only parses as
            // a date is stored as midnight.
            dt = QDateTime::fromString(t, Qt::ISODateWithMs);
            if (!dt.isValid()) {
                QDate d = vb::ParseDate(t);
                if (d.isValid()) dt = QDateTime(d, QTime(0, 0), Qt::UTC);
            }
            if (!dt.isValid()) wrongType();
        } else {
            wrongType();
        }
        if (!dt.isValid()) return;
        QDate d = dt.date();
        if (d.year() < 1 || d.year() > 9999)
            refuse(vb::err::Overflow, f,
                   QStringLiteral("The year %1 is outside 1 to 9999, the range of")
                       .arg(QString::number(d.year())));
        // The first four bytes hold the Julian day number, the last four the milliseconds since
        // midnight. 1 January 2000 at 06:00 is stored as 2451545 and 21600000.
        putLe32(p, std::uint32_t(d.toJulianDay()));
        putLe32(p + 4, std::uint32_t(dt.time().msecsSinceStartOfDay()));
        return;
    }
    case Decode::Raw:
        if (value.typeId() != QMetaType::QByteArray) wrongType();
        {
            QByteArray bytes = value.toByteArray().left(f.length);
            // blankField fills a field of this kind with spaces, so the zero fill is needed to pad
            // a short value with zeros. A value that is too long is cut to the width.
            std::memset(p, '\0', std::size_t(f.length));
            std::memcpy(p, bytes.constData(), std::size_t(bytes.size()));
        }
        return;
    }
}

// Rewrites header bytes 1 to 7 in one write: three for the date, then four for the record count.
// m_count must therefore be up to date before the call. The date is then read back from the file's
// data, so m_lastUpdate matches what the header holds.
void DbfFile::writeHeader() {
    QDate today = m_fixedDate.isValid() ? m_fixedDate : QDate::currentDate();
    char h[7];
    putHeaderDate(h, today, m_foxFamily);
    putLe32(h + 3, m_count);
    m_file.write(1, h, sizeof h);
    m_lastUpdate = headerDate(m_file.data());
}

void DbfFile::blankRecord(char* record) const {
    std::memset(record, ' ', m_recordLength);
    // The null flags must start as zeros, because a space is 0x20 and would count as a set bit.
    // encodeField later sets the bits that a value needs.
    if (m_nullFlagsOffset >= 0) std::memset(record + m_nullFlagsOffset, '\0', std::size_t(m_nullFlagsLength));
    for (std::size_t i = 0; i < m_fields.size(); ++i)
        blankField(i, record);
}

std::uint32_t DbfFile::appendRecord(const std::vector<QVariant>& values) {
    checkWritable();
    // The first test keeps ++m_count from wrapping to zero. The second works in 64 bits and limits
    // header and records, the new one included, to 2 to the 40th bytes.
    if (m_count == std::numeric_limits<std::uint32_t>::max() ||
        std::uint64_t(m_headerLength) + (std::uint64_t(m_count) + 1) * m_recordLength >
            (std::uint64_t(1) << 40))
        vb::Raise(vb::err::DiskFull, QStringLiteral("The table %1 is full").arg(m_path), kSource);
    // The extra byte is for the end mark, so that record and mark go out in a single write.
    std::vector<char> record(m_recordLength + 1, ' ');
    blankRecord(record.data());
    // Fields beyond the end of `values` stay blank, and surplus values are ignored.
    for (std::size_t i = 0; i < m_fields.size() && i < values.size(); ++i)
        encodeField(i, record.data(), values[i]);
    record[m_recordLength] = kEndMark;
    // The record and a new end mark first, then the count that admits it.
    m_file.write(m_headerLength + std::uint64_t(m_count) * m_recordLength, record.data(), record.size());
    // The write above starts where the old end mark stood. With a header of 97 bytes, records of
    // 20 bytes and a count of 3, the record fills bytes 157 to 176 and the new mark is byte 177.
    // Until the header is rewritten, a reader still sees 3 records.
    ++m_count;
    writeHeader();
    return m_count - 1;
}

void DbfFile::setValue(std::uint32_t record, int field, const QVariant& value) {
    checkWritable();
    checkField(field);
    const char* rec = recordData(record);
    // The edit is made on a copy because recordData points straight at the table's own bytes. The
    // whole record is written back, since changing one field can also change its bits in the null
    // flags elsewhere in the record.
    std::vector<char> copy(rec, rec + m_recordLength);
    encodeField(std::size_t(field), copy.data(), value);
    m_file.write(m_headerLength + std::uint64_t(record) * m_recordLength, copy.data(), copy.size());
    writeHeader();
}

void DbfFile::setDeleted(std::uint32_t record, bool deleted) {
    checkWritable();
    recordData(record);
    char mark = deleted ? '*' : ' ';
    // The deletion mark is the first byte of the record, so one byte is enough and the field data
    // stays in place for a later undelete.
    m_file.write(m_headerLength + std::uint64_t(record) * m_recordLength, &mark, 1);
    writeHeader();
}

} // namespace detail

namespace {

using namespace detail;

// Accepts ASCII only, so each character becomes one byte in the header. Ten characters at most
// leave a zero byte before the type letter at offset 11 of the descriptor.
bool validName(const QString& name) {
    if (name.isEmpty() || name.size() > 10) return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        char16_t c = name[i].unicode();
        bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
        bool digit = c >= '0' && c <= '9';
        if (!(letter || (digit && i > 0))) return false;
    }
    return true;
}

bool validKind(TableKind kind) {
    return isKnownVersion(std::uint8_t(kind));
}

} // namespace

std::unique_ptr<DbfTable> DbfTable::create(const QString& path, TableKind kind,
                                           const std::vector<FieldDef>& fields, int codePage) {
    CreateOptions options;
    options.codePage = codePage;
    return create(path, kind, fields, options);
}

// All checks on the fields, the sizes and the file name come before the first write, so a refused
// definition leaves existing files alone. As in encodeField, the code after a call to `bad` relies
// on it throwing.
std::unique_ptr<DbfTable> DbfTable::create(const QString& path, TableKind kind,
                                           const std::vector<FieldDef>& fields,
                                           const CreateOptions& options) {
    auto bad = [&](const QString& what) {
        vb::Raise(vb::err::InvalidProcedureCall,
                  QStringLiteral("Cannot create the table %1: %2").arg(path, what), kSource);
    };
    if (!validKind(kind)) bad(QStringLiteral("unknown table kind"));
    if (fields.empty()) bad(QStringLiteral("no fields"));
    if (!TextCodec::isSupported(options.codePage))
        bad(QStringLiteral("code page %1 is not supported").arg(options.codePage));
    const std::uint8_t requested = std::uint8_t(kind);
    const bool vfp = isVfp(requested);
    const bool fox = isFoxProKind(kind);

    // Works on a copy, because lengths, decimals and offsets are filled in and a hidden field may
    // be added.
    std::vector<FieldDef> defs = fields;
    bool hasMemo = false;
    int nullBits = 0;
    for (std::size_t i = 0; i < defs.size(); ++i) {
        FieldDef& f = defs[i];
        if (!validName(f.name))
            bad(QStringLiteral("the field name \"%1\" is not 1 to 10 letters, digits or _").arg(f.name));
        for (std::size_t j = 0; j < i; ++j)
            if (defs[j].name.compare(f.name, Qt::CaseInsensitive) == 0)
                bad(QStringLiteral("the field name %1 is used twice").arg(f.name));
        // The field name fills %1 here and leaves %2 as the lowest marker, which the later
        // what.arg(...) calls replace with the reason.
        const QString what = QStringLiteral("the field %1 cannot be %2").arg(f.name);
        switch (f.type) {
        case FieldType::Character:
        case FieldType::Varchar:
        case FieldType::Varbinary:
            if (f.type != FieldType::Character && !vfp)
                bad(what.arg(QStringLiteral("a varying-length field here")));
            if (f.length < 1 || f.length > 254)
                bad(what.arg(QStringLiteral("%1 characters wide").arg(f.length)));
            f.decimals = 0;
            break;
        case FieldType::Numeric:
        case FieldType::Float:
            if (f.length < 1 || f.length > 20) bad(what.arg(QStringLiteral("%1 digits wide").arg(f.length)));
            // Decimals need room for the point: width 3 with 2 decimals is allowed and holds
            // ".50", width 2 with 2 decimals is not.
            if (f.decimals < 0 || f.decimals > 15 || (f.decimals > 0 && f.decimals >= f.length))
                bad(what.arg(QStringLiteral("%1 wide with %2 decimals").arg(f.length).arg(f.decimals)));
            break;
        case FieldType::Date:
            f.length = 8;
            f.decimals = 0;
            break;
        case FieldType::Logical:
            f.length = 1;
            f.decimals = 0;
            break;
        case FieldType::Memo:
            // The width chosen here also decides how encodeMemo writes the pointer: binary at 4
            // bytes, digits at 10.
            f.length = vfp ? 4 : 10;
            f.decimals = 0;
            hasMemo = true;
            break;
        case FieldType::General:
        case FieldType::Picture:
            if (!fox) bad(what.arg(QStringLiteral("a general or picture field in a dBase table")));
            f.length = vfp ? 4 : 10;
            f.decimals = 0;
            hasMemo = true;
            break;
        case FieldType::Integer:
        case FieldType::Double:
        case FieldType::Currency:
        case FieldType::DateTime:
            if (!vfp)
                bad(what.arg(
                    QStringLiteral("of type %1 outside Visual FoxPro").arg(QChar::fromLatin1(char(f.type)))));
            f.length = f.type == FieldType::Integer ? 4 : 8;
            if (f.type != FieldType::Double) f.decimals = 0;
            if (f.decimals < 0 || f.decimals > 18)
                bad(what.arg(QStringLiteral("with %1 decimals").arg(f.decimals)));
            break;
        default:
            bad(what.arg(QStringLiteral("of type %1").arg(QChar::fromLatin1(char(f.type)))));
        }
        if ((f.nullable || f.binary) && !vfp)
            bad(what.arg(QStringLiteral("nullable or binary outside Visual FoxPro")));
        if (f.binary && f.type != FieldType::Character && f.type != FieldType::Memo &&
            f.type != FieldType::Varchar)
            bad(what.arg(QStringLiteral("binary")));
        // A varying-length field needs a bit to tell short values from full ones, and a nullable
        // field needs a bit for null; a nullable varchar therefore takes two.
        if (f.type == FieldType::Varchar || f.type == FieldType::Varbinary) ++nullBits;
        if (f.nullable) ++nullBits;
        f.system = false;
    }
    if (nullBits > 0) {
        FieldDef nf;
        nf.name = QStringLiteral("_NullFlags");
        nf.type = FieldType::NullFlags;
        // Rounds up to whole bytes: 8 bits take one byte, 9 bits take two.
        nf.length = (nullBits + 7) / 8;
        nf.system = true;
        defs.push_back(nf);
    }

    std::uint8_t version = requested;
    // Outside Visual FoxPro the version byte has to agree with the presence of a memo: a request
    // for 0x03 with a memo field becomes 0x83, and a request for 0xF5 without one becomes 0x03.
    if (!vfp) version = hasMemo ? (requested == 0x03 ? std::uint8_t(0x83) : requested) : std::uint8_t(0x03);

    const std::uint32_t headerLength =
        std::uint32_t(kPrefix + kDescriptor * defs.size() + 1 + (vfp ? kBacklink : 0));
    // Starts at 1 for the deletion mark. Fields of 10 and 5 bytes get the offsets 1 and 11, and
    // the record length is 16.
    std::uint32_t recordLength = 1;
    for (FieldDef& f : defs) {
        f.offset = int(recordLength);
        recordLength += std::uint32_t(f.length);
    }
    // Both lengths are stored in 16-bit header fields, at offsets 8 and 10.
    if (headerLength > 0xFFFF || recordLength > 0xFFFF) bad(QStringLiteral("too many or too wide fields"));

    // The memo file first, so that the table never points at a missing one.
    QFileInfo info(path);
    if (info.fileName().size() < 4) bad(QStringLiteral("the file name is too short"));
    if (hasMemo) {
        QString name = info.fileName();
        QString ext = fox ? QStringLiteral("fpt") : QStringLiteral("dbt");
        // The last letter of the table's name sets the case: "ORDERS.DBF" in a FoxPro kind gives
        // "ORDERS.FPT", "orders.dbf" gives "orders.fpt".
        if (name.back().isUpper()) ext = ext.toUpper();
        QString memoPath = info.dir().filePath(name.left(name.size() - 3) + ext);
        MemoFile memo;
        MemoFile::Format format =
            fox ? MemoFile::Format::Fpt : (version == 0x83 ? MemoFile::Format::Dbt3 : MemoFile::Format::Dbt4);
        int blockSize = options.memoBlockSize > 0 ? options.memoBlockSize : (fox ? 64 : 512);
        memo.create(memoPath, format, blockSize);
    }

    QDate date = options.lastUpdate.isValid() ? options.lastUpdate : QDate::currentDate();
    // The byte past the header takes the end mark of the empty table; the first appended record
    // starts there and overwrites it.
    std::vector<char> header(headerLength + 1, '\0');
    header[0] = char(version);
    putHeaderDate(header.data() + 1, date, fox);
    putLe32(header.data() + 4, 0);
    putLe16(header.data() + 8, headerLength);
    putLe16(header.data() + 10, recordLength);
    header[28] = char(vfp && hasMemo ? 0x02 : 0x00);
    header[29] = char(MarkFromCodePage(options.codePage));
    TextCodec codec(options.codePage);
    for (std::size_t i = 0; i < defs.size(); ++i) {
        const FieldDef& f = defs[i];
        char* d = header.data() + kPrefix + kDescriptor * i;
        QByteArray name = f.name.toLatin1();
        std::memcpy(d, name.constData(), std::size_t(std::min<qsizetype>(name.size(), 10)));
        d[11] = char(f.type);
        putLe32(d + 12, std::uint32_t(f.offset));
        d[16] = char(f.length);
        d[17] = char(f.decimals);
        if (vfp) {
            std::uint8_t fl = 0;
            if (f.system) fl |= kFlagSystem | kFlagBinary;
            if (f.nullable) fl |= kFlagNullable;
            // general and picture fields hold bytes, never text in the code page
            if (f.binary || f.type == FieldType::Varbinary || f.type == FieldType::General ||
                f.type == FieldType::Picture)
                fl |= kFlagBinary;
            d[18] = char(fl);
        }
    }
    // A carriage return closes the list of field descriptors.
    header[kPrefix + kDescriptor * defs.size()] = '\r';
    header[headerLength] = kEndMark;
    {
        MappedFile file;
        file.create(path);
        file.write(0, header.data(), header.size());
    }
    auto table = std::make_unique<detail::DbfFile>(path, Mode::ReadWrite);
    table->load();
    // The option is passed on as given, not the date worked out above. An invalid one thus stays
    // invalid, and writeHeader takes the current day at each change.
    table->setFixedDate(options.lastUpdate);
    // Set after loading because the version byte may be 0x03 for a FoxPro 2 table without memo,
    // which does not tell it from dBase III. writeHeader needs the family to encode the date as it
    // was done above.
    table->setFoxProFamily(fox);
    return table;
}

} // namespace dbase
