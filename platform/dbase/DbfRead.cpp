#include "platform/dbase/DbfFile.h"
#include "platform/vb/Dates.h"
#include "platform/vb/Format.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTime>
#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>

// Reading: the header and descriptors checked against the file, and the
// decoding of field bytes to values.

namespace dbase {
namespace detail {
namespace {

// The numeric text of an N or F field: blanks around it, an optional sign, digits
// with a point (or a comma), an optional exponent. Reads the longest number at
// the start, as the runtime does with damaged values; false when there is none.
bool parseNumber(const char* p, int length, double& out) {
    int i = 0;
    while (i < length && (p[i] == ' ' || p[i] == '\0'))
        ++i;
    char buf[400];
    int n = 0;
    if (i < length && (p[i] == '-' || p[i] == '+')) {
        if (p[i] == '-') buf[n++] = '-';
        ++i;
    }
    bool digits = false;
    while (i < length && p[i] >= '0' && p[i] <= '9' && n < 350) {
        buf[n++] = p[i++];
        digits = true;
    }
    if (i < length && (p[i] == '.' || p[i] == ',')) {
        buf[n++] = '.';
        ++i;
        while (i < length && p[i] >= '0' && p[i] <= '9' && n < 380) {
            buf[n++] = p[i++];
            digits = true;
        }
    }
    if (!digits) return false;
    if (i + 1 < length && (p[i] == 'e' || p[i] == 'E')) {
        int j = i + 1;
        int mark = n;
        buf[n++] = 'e';
        if (p[j] == '-' || p[j] == '+') buf[n++] = p[j++];
        bool exp = false;
        while (j < length && p[j] >= '0' && p[j] <= '9' && n < 398) {
            buf[n++] = p[j++];
            exp = true;
        }
        if (!exp) n = mark;
    }
    double v = 0;
    auto r = std::from_chars(buf, buf + n, v);
    if (r.ec == std::errc::result_out_of_range)
        v = buf[0] == '-' ? -std::numeric_limits<double>::infinity()
                          : std::numeric_limits<double>::infinity();
    else if (r.ec != std::errc())
        return false;
    out = v;
    return true;
}

int digitsValue(const char* p, int n) {
    int v = 0;
    for (int i = 0; i < n; ++i) {
        if (p[i] < '0' || p[i] > '9') return -1;
        v = v * 10 + (p[i] - '0');
    }
    return v;
}

QDate parseDate(const char* p) {
    int y = digitsValue(p, 4), m = digitsValue(p + 4, 2), d = digitsValue(p + 6, 2);
    if (y <= 0 || m < 0 || d < 0) return {};
    return QDate(y, m, d);
}

bool allBytes(const char* p, int n, char a, char b) {
    for (int i = 0; i < n; ++i)
        if (p[i] != a && p[i] != b) return false;
    return true;
}

// The memo file beside a table: its name with the last three characters
// replaced, whatever the case of either name; the exact case first.
QString findMemoFile(const QString& tablePath, bool foxPro) {
    QFileInfo info(tablePath);
    QString name = info.fileName();
    if (name.size() < 3) return {};
    QString base = name.left(name.size() - 3);
    bool upper = name.back().isUpper();
    const QStringList exts = foxPro ? QStringList{QStringLiteral("fpt"), QStringLiteral("dbt")}
                                    : QStringList{QStringLiteral("dbt"), QStringLiteral("fpt")};
    QDir dir = info.dir();
    QStringList entries;
    bool listed = false;
    for (const QString& ext : exts) {
        QString wanted = base + (upper ? ext.toUpper() : ext);
        if (QFileInfo(dir.filePath(wanted)).isFile()) return dir.filePath(wanted);
        if (!listed) {
            entries = dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name | QDir::IgnoreCase);
            listed = true;
        }
        for (const QString& e : entries)
            if (e.compare(wanted, Qt::CaseInsensitive) == 0) return dir.filePath(e);
    }
    return {};
}

} // namespace

void DbfFile::load() {
    m_file.open(m_path, m_mode == Mode::ReadWrite);
    parseHeader();
}

void DbfFile::loadHeader(const QByteArray& header) {
    QByteArray bytes = header;
    if (bytes.size() >= 8) std::memset(bytes.data() + 4, 0, 4); // no records in the copy
    m_file.openCopy(m_path, bytes);
    parseHeader();
}

void DbfFile::parseHeader() {
    const std::uint64_t size = m_file.size();
    const char* h = m_file.data();
    if (size < kPrefix) fail(QStringLiteral("the file is shorter than a table header (%1 bytes)").arg(size));
    m_version = std::uint8_t(h[0]);
    if (!isKnownVersion(m_version))
        fail(QStringLiteral("its first byte 0x%1 is not the mark of a dBase or FoxPro table")
                 .arg(m_version, 2, 16, QLatin1Char('0')));
    m_foxFamily = m_version == 0xF5 || isVfp(m_version);
    const bool vfp = isVfp(m_version);
    m_count = le32(h + 4);
    m_headerLength = le16(h + 8);
    m_recordLength = le16(h + 10);
    m_lastUpdate = headerDate(h);
    m_codec = std::make_unique<TextCodec>(CodePageFromMark(std::uint8_t(h[29])));

    if (m_headerLength < kPrefix + kDescriptor + 1)
        fail(QStringLiteral("its header length %1 leaves no room for a field").arg(m_headerLength));
    if (m_headerLength > size)
        fail(QStringLiteral("its header length %1 is beyond the end of the file (%2 bytes)")
                 .arg(m_headerLength)
                 .arg(size));
    if (m_recordLength < 2)
        fail(QStringLiteral("its record length %1 leaves no room for a field").arg(m_recordLength));

    // Field descriptors, up to the 0x0D terminator (or the end of the header).
    std::uint64_t pos = kPrefix;
    int offset = 1;
    int nullFlagsLength = 0;
    std::vector<std::uint8_t> flags;
    while (pos < m_headerLength && h[pos] != '\r') {
        if (pos + kDescriptor > m_headerLength)
            fail(QStringLiteral("field descriptor %1 runs past the header").arg(m_fields.size() + 1));
        const char* d = h + pos;
        FieldDef f;
        int nameLength = 0;
        while (nameLength < 11 && d[nameLength] != '\0')
            ++nameLength;
        f.name = m_codec->decode(d, nameLength);
        f.type = FieldType(d[11]);
        f.length = static_cast<unsigned char>(d[16]);
        f.decimals = static_cast<unsigned char>(d[17]);
        if (f.type == FieldType::Character) {
            // Wide character fields keep the high byte of their length in the decimals.
            f.length |= f.decimals << 8;
            f.decimals = 0;
        }
        std::uint8_t fl = vfp ? std::uint8_t(d[18]) : 0;
        f.offset = offset;
        if (f.length == 0) fail(QStringLiteral("field %1 has the length 0").arg(f.name));
        auto fixed = [&](FieldType t, int len) {
            if (f.type == t && f.length != len)
                fail(QStringLiteral("field %1 of type %2 has the length %3 instead of %4")
                         .arg(f.name, QString(QChar::fromLatin1(char(t))))
                         .arg(f.length)
                         .arg(len));
        };
        fixed(FieldType::Date, 8);
        fixed(FieldType::Logical, 1);
        fixed(FieldType::Integer, 4);
        fixed(FieldType::Currency, 8);
        fixed(FieldType::DateTime, 8);
        if (vfp) fixed(FieldType::Double, 8);
        if (f.type == FieldType::NullFlags || (fl & kFlagSystem)) {
            f.system = true;
            if (f.type == FieldType::NullFlags && m_nullFlagsOffset < 0) {
                m_nullFlagsOffset = offset;
                nullFlagsLength = f.length;
            }
        }
        f.nullable = (fl & kFlagNullable) != 0;
        f.binary = (fl & kFlagBinary) != 0;
        offset += f.length;
        if (std::uint64_t(offset) > m_recordLength)
            fail(QStringLiteral("its fields need more than the record length of %1 bytes")
                     .arg(m_recordLength));
        if (!f.system) {
            m_fields.push_back(f);
            flags.push_back(fl);
        }
        pos += kDescriptor;
    }
    if (m_fields.empty()) fail(QStringLiteral("it has no fields"));
    // The header holds the descriptors, their terminator and, in Visual FoxPro,
    // the backlink after it: a shorter header length would start the records
    // inside the header.
    if (vfp && pos + 1 + kBacklink > m_headerLength)
        fail(QStringLiteral("its header length %1 leaves no room for the %2 descriptors, their end mark and "
                            "the %3-byte backlink")
                 .arg(m_headerLength)
                 .arg((pos - kPrefix) / kDescriptor)
                 .arg(kBacklink));
    m_nullFlagsLength = nullFlagsLength;

    std::uint64_t available = (size - m_headerLength) / m_recordLength;
    if (m_count > available && m_file.refreshSize()) {
        // Another process appended between our look at the size and at the header.
        h = m_file.data();
        available = (m_file.size() - m_headerLength) / m_recordLength;
    }
    if (m_count > available)
        fail(QStringLiteral("its header counts %1 records but the file holds only %2")
                 .arg(m_count)
                 .arg(available));

    // Bits of _NullFlags: per field in order, the varchar length bit, then the null bit.
    int bits = 0;
    bool hasMemo = false;
    m_info.resize(m_fields.size());
    m_textCache.resize(m_fields.size());
    for (std::size_t i = 0; i < m_fields.size(); ++i) {
        const FieldDef& f = m_fields[i];
        FieldInfo& info = m_info[i];
        if (vfp && (f.type == FieldType::Varchar || f.type == FieldType::Varbinary)) info.varBit = bits++;
        if (vfp && f.nullable) info.nullBit = bits++;
        switch (f.type) {
        case FieldType::Character:
            info.decode = Decode::Text;
            info.blank = QString(f.length, QLatin1Char(' '));
            break;
        case FieldType::Varchar:
            info.decode = vfp ? Decode::VarText : Decode::Raw;
            break;
        case FieldType::Varbinary:
            info.decode = vfp ? Decode::VarBinary : Decode::Raw;
            break;
        case FieldType::Numeric:
        case FieldType::Float:
            info.decode = Decode::Number;
            break;
        case FieldType::Date:
            info.decode = Decode::Date;
            break;
        case FieldType::Logical:
            info.decode = Decode::Logical;
            break;
        case FieldType::Integer:
            info.decode = vfp ? Decode::Integer : Decode::Raw;
            break;
        case FieldType::Currency:
            info.decode = vfp ? Decode::Currency : Decode::Raw;
            break;
        case FieldType::DateTime:
            info.decode = vfp ? Decode::DateTime : Decode::Raw;
            break;
        case FieldType::Double:
            info.decode = vfp ? Decode::Double : Decode::Memo;
            break;
        case FieldType::Memo:
        case FieldType::General:
        case FieldType::Picture:
            info.decode = Decode::Memo;
            break;
        default:
            info.decode = Decode::Raw;
            break;
        }
        if (info.decode == Decode::Memo) hasMemo = true;
    }
    if (bits > 0 && (m_nullFlagsOffset < 0 || bits > m_nullFlagsLength * 8))
        fail(QStringLiteral(
                 "it has nullable or varying-length fields but no _NullFlags field to hold their %1 bits")
                 .arg(bits));

    if (hasMemo && m_file.isOpen()) {
        QString memoPath = findMemoFile(m_path, m_foxFamily);
        if (memoPath.isEmpty())
            vb::Raise(vb::err::FileNotFound,
                      QStringLiteral("The memo file of the table %1 is missing").arg(m_path), kSource);
        MemoFile::Format format =
            memoPath.endsWith(QLatin1String("fpt"), Qt::CaseInsensitive)
                ? MemoFile::Format::Fpt
                : (m_version == 0x83 || m_version == 0x03 ? MemoFile::Format::Dbt3 : MemoFile::Format::Dbt4);
        m_memo = std::make_unique<MemoFile>();
        m_memo->open(memoPath, format, m_mode == Mode::ReadWrite);
    }
}

QVariant DbfFile::decodeMemo(const FieldDef& f, const char* p) const {
    std::uint32_t block = 0;
    if (f.length == 4) {
        block = le32(p);
    } else {
        int i = 0;
        while (i < f.length && (p[i] == ' ' || p[i] == '\0'))
            ++i;
        std::uint64_t v = 0;
        bool any = false;
        for (; i < f.length && p[i] >= '0' && p[i] <= '9'; ++i) {
            v = v * 10 + std::uint64_t(p[i] - '0');
            any = true;
            if (v > 0xFFFFFFFFull) break;
        }
        while (i < f.length && (p[i] == ' ' || p[i] == '\0'))
            ++i;
        if (i < f.length || v > 0xFFFFFFFFull)
            vb::Raise(
                err::InvalidFormat,
                QStringLiteral("The field %1 of the table %2 holds no memo block number").arg(f.name, m_path),
                kSource);
        block = any ? std::uint32_t(v) : 0;
    }
    if (block == 0) return {};
    if (!m_memo)
        vb::Raise(err::InvalidFormat,
                  QStringLiteral("The memo field %1 of the table %2 is read without its memo file")
                      .arg(f.name, m_path),
                  kSource);
    MemoFile::Block b = m_memo->read(block);
    if (b.length == 0) return {};
    const bool text = f.type == FieldType::Memo && !f.binary && b.type == MemoFile::kText;
    if (text) return m_codec->decode(b.data, qsizetype(b.length));
    return QByteArray(b.data, qsizetype(b.length));
}

QVariant DbfFile::decodeField(std::size_t index, const char* p, const char* record) const {
    const FieldDef& f = m_fields[index];
    const FieldInfo& info = m_info[index];
    if (bitSet(record, info.nullBit)) return {};
    switch (info.decode) {
    case Decode::Text: {
        if (allBytes(p, f.length, ' ', ' ')) return info.blank;
        TextCache& cache = m_textCache[index];
        std::uint32_t slot = 0;
        if (const QString* known = cache.find(p, f.length, slot)) return *known;
        QString text = m_codec->decode(p, f.length);
        cache.store(slot, p, f.length, text);
        return text;
    }
    case Decode::VarText:
    case Decode::VarBinary: {
        int n = f.length;
        if (bitSet(record, info.varBit))
            n = std::min(int(static_cast<unsigned char>(p[f.length - 1])), f.length - 1);
        if (info.decode == Decode::VarText) return m_codec->decode(p, n);
        return QByteArray(p, n);
    }
    case Decode::Number: {
        double v = 0;
        if (!parseNumber(p, f.length, v)) return {};
        return v;
    }
    case Decode::Date: {
        QDate d = parseDate(p);
        if (!d.isValid()) return {};
        return d;
    }
    case Decode::Logical:
        switch (p[0]) {
        case 'T':
        case 't':
        case 'Y':
        case 'y':
            return true;
        case 'F':
        case 'f':
        case 'N':
        case 'n':
            return false;
        default:
            return {};
        }
    case Decode::Memo:
        return decodeMemo(f, p);
    case Decode::Integer:
        return int(std::int32_t(le32(p)));
    case Decode::Double: {
        std::uint64_t bits = std::uint64_t(le64(p));
        double v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }
    case Decode::Currency:
        return double(le64(p)) / 10000.0;
    case Decode::DateTime: {
        std::uint32_t day = le32(p);
        std::uint32_t ms = le32(p + 4);
        if (day == 0 || allBytes(p, 8, ' ', '\0')) return {};
        QDate date = QDate::fromJulianDay(day);
        if (!date.isValid()) return {};
        return QDateTime(date, QTime(0, 0), Qt::UTC).addMSecs(ms);
    }
    case Decode::Raw:
        break;
    }
    return QByteArray(p, f.length);
}

} // namespace detail

std::unique_ptr<DbfTable> DbfTable::open(const QString& path, Mode mode) {
    auto table = std::make_unique<detail::DbfFile>(path, mode);
    table->load();
    return table;
}

std::unique_ptr<DbfTable> DbfTable::fromHeader(const QString& path, const QByteArray& header) {
    auto table = std::make_unique<detail::DbfFile>(path, Mode::ReadOnly);
    table->loadHeader(header);
    return table;
}

} // namespace dbase
