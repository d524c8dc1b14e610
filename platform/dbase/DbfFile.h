#pragma once
// The dBase table implementation shared by its reading and writing halves:
// header constants, little-endian helpers and the DbfFile class behind
// DbfTable. Internal to platform/dbase.

#include "platform/dbase/Bytes.h"
#include "platform/dbase/CodePage.h"
#include "platform/dbase/DbfTable.h"
#include "platform/dbase/MappedFile.h"
#include "platform/dbase/MemoFile.h"

#include <QDate>
#include <QString>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace dbase::detail {

inline const QString kSource = QStringLiteral("dbase");
constexpr std::uint64_t kPrefix = 32;     // the fixed part of the header
constexpr std::uint64_t kDescriptor = 32; // one field descriptor
constexpr int kBacklink = 263;            // VFP: the database container's path after the descriptors
constexpr char kEndMark = 0x1A;
constexpr std::int64_t kMsPerDay = 86400000;

// VFP field flags.
constexpr std::uint8_t kFlagSystem = 0x01;
constexpr std::uint8_t kFlagNullable = 0x02;
constexpr std::uint8_t kFlagBinary = 0x04;

inline bool isVfp(std::uint8_t version) {
    return version == 0x30 || version == 0x31 || version == 0x32;
}

inline bool isKnownVersion(std::uint8_t version) {
    switch (version) {
    case 0x03:
    case 0x83:
    case 0x8B:
    case 0x8C:
    case 0xF5:
    case 0x30:
    case 0x31:
    case 0x32:
        return true;
    default:
        return false;
    }
}

inline bool isFoxProKind(TableKind kind) {
    auto v = std::uint8_t(kind);
    return v == 0xF5 || isVfp(v);
}

inline QString typeText(const FieldDef& f) {
    QString t = QString(QChar::fromLatin1(char(f.type))) + QLatin1Char(' ') + QString::number(f.length);
    if (f.decimals) t += QLatin1Char(',') + QString::number(f.decimals);
    return t;
}

// The date of the last update at h[0..2]: FoxPro keeps the year within its
// century, dBase counts from 1900.
inline void putHeaderDate(char* h, const QDate& date, bool foxFamily) {
    const int year = foxFamily ? date.year() % 100 : date.year() - 1900;
    h[0] = char(std::clamp(year, 0, 255));
    h[1] = char(date.month());
    h[2] = char(date.day());
}

inline QDate headerDate(const char* h) {
    int y = static_cast<unsigned char>(h[1]);
    int m = static_cast<unsigned char>(h[2]);
    int d = static_cast<unsigned char>(h[3]);
    return QDate(y < 80 ? 2000 + y : 1900 + y, m, d);
}

// How a field's bytes become a value.
enum class Decode : std::uint8_t {
    Text,
    VarText,
    VarBinary,
    Number,
    Date,
    Logical,
    Memo,
    Integer,
    Double,
    Currency,
    DateTime,
    Raw
};

struct FieldInfo {
    Decode decode = Decode::Raw;
    int nullBit = -1; // bit in _NullFlags set when the value is null
    int varBit = -1;  // V and Q: bit set when the length is in the field's last byte
    QString blank;    // C: the all-blank value, shared by every record that holds it
};

// The texts of a character field decoded lately, by the hash of their bytes: the
// fields that reports group by repeat a few values over a million records, and
// a repeated value then costs no allocation. A field whose values seldom repeat
// turns the cache off.
class TextCache {
public:
    static constexpr std::uint32_t kSlots = 256;

    const QString* find(const char* p, int length, std::uint32_t& slot) {
        if (!m_enabled) return nullptr;
        if (m_keys.empty()) {
            m_keys.assign(std::size_t(kSlots) * std::size_t(length), '\0');
            m_values.resize(kSlots);
        }
        // eight bytes at a time, then the tail
        std::uint64_t h = 0x9E3779B97F4A7C15ull ^ std::uint64_t(length);
        int i = 0;
        for (; i + 8 <= length; i += 8) {
            std::uint64_t w;
            std::memcpy(&w, p + i, 8);
            h = (h ^ w) * 0xBF58476D1CE4E5B9ull;
            h ^= h >> 29;
        }
        for (; i < length; ++i)
            h = (h ^ static_cast<unsigned char>(p[i])) * 0x94D049BB133111EBull;
        slot = std::uint32_t((h ^ (h >> 32)) % kSlots);
        if (++m_lookups == 8192 && m_hits < m_lookups / 2) {
            m_enabled = false;
            m_keys = {};
            m_values = {};
            return nullptr;
        }
        const QString& v = m_values[slot];
        if (!v.isNull() && std::memcmp(m_keys.data() + std::size_t(slot) * std::size_t(length), p,
                                       std::size_t(length)) == 0) {
            ++m_hits;
            return &v;
        }
        return nullptr;
    }
    void store(std::uint32_t slot, const char* p, int length, const QString& value) {
        if (!m_enabled || m_values.empty()) return;
        std::memcpy(m_keys.data() + std::size_t(slot) * std::size_t(length), p, std::size_t(length));
        m_values[slot] = value;
    }

private:
    bool m_enabled = true;
    std::uint32_t m_lookups = 0;
    std::uint32_t m_hits = 0;
    std::vector<char> m_keys;
    std::vector<QString> m_values;
};

class DbfFile final : public DbfTable {
public:
    DbfFile(const QString& path, Mode mode) : m_path(path), m_mode(mode) {}

    void load();
    // The header alone (fromHeader): no records, no memo file.
    void loadHeader(const QByteArray& header);
    void setFixedDate(const QDate& date) { m_fixedDate = date; }
    void setFoxProFamily(bool fox) { m_foxFamily = fox; }

    QString path() const override { return m_path; }
    QString memoPath() const override { return m_memo ? m_memo->path() : QString(); }
    TableKind kind() const override { return TableKind(m_version); }
    int codePage() const override { return m_codec->codePage(); }
    int fieldCount() const override { return int(m_fields.size()); }
    const FieldDef& field(int index) const override {
        checkField(index);
        return m_fields[std::size_t(index)];
    }
    int fieldIndex(const QString& name) const override {
        for (std::size_t i = 0; i < m_fields.size(); ++i)
            if (m_fields[i].name.compare(name, Qt::CaseInsensitive) == 0) return int(i);
        return -1;
    }
    QDate lastUpdate() const override { return m_lastUpdate; }
    int recordLength() const override { return int(m_recordLength); }
    std::uint32_t recordCount() const override { return m_count; }

    bool isDeleted(std::uint32_t record) const override { return recordData(record)[0] == '*'; }

    QVariant value(std::uint32_t record, int field) const override {
        checkField(field);
        const char* rec = recordData(record);
        return decodeField(std::size_t(field), rec + m_fields[std::size_t(field)].offset, rec);
    }
    QByteArray rawField(std::uint32_t record, int field) const override {
        checkField(field);
        const FieldDef& f = m_fields[std::size_t(field)];
        return QByteArray(recordData(record) + f.offset, f.length);
    }
    const char* recordData(std::uint32_t record) const override {
        if (record >= m_count)
            vb::Raise(vb::err::SubscriptOutOfRange,
                      QStringLiteral("Record %1 is beyond the %2 records of the table %3")
                          .arg(record + 1)
                          .arg(m_count)
                          .arg(m_path),
                      kSource);
        return m_file.data() + m_headerLength + std::uint64_t(record) * m_recordLength;
    }
    QVariant decode(int field, const char* bytes) const override {
        checkField(field);
        return decodeField(std::size_t(field), bytes, recordOf(bytes));
    }

    QVariant valueIn(const char* record, int field) const override {
        checkField(field);
        return decodeField(std::size_t(field), record + m_fields[std::size_t(field)].offset, record);
    }
    void encodeIn(char* record, int field, const QVariant& value) override {
        checkField(field);
        encodeField(std::size_t(field), record, value);
    }
    void blankRecord(char* record) const override;

    std::uint32_t appendRecord(const std::vector<QVariant>& values) override;
    void setValue(std::uint32_t record, int field, const QVariant& value) override;
    void setDeleted(std::uint32_t record, bool deleted) override;
    void flush() override {
        m_file.sync();
        if (m_memo) m_memo->sync();
    }

private:
    [[noreturn]] void fail(const QString& what) const {
        vb::Raise(err::InvalidFormat, QStringLiteral("%1 is not a valid table: %2").arg(m_path, what),
                  kSource);
    }
    void checkField(int index) const {
        if (index < 0 || std::size_t(index) >= m_fields.size())
            vb::Raise(vb::err::SubscriptOutOfRange,
                      QStringLiteral("The table %1 has no field number %2").arg(m_path).arg(index), kSource);
    }
    void checkWritable() const {
        if (m_mode != Mode::ReadWrite)
            vb::Raise(err::ReadOnly,
                      QStringLiteral("Cannot update. The table %1 is open read-only.").arg(m_path), kSource);
    }
    // The record that holds `bytes` when they lie in the mapped records, else null.
    const char* recordOf(const char* bytes) const {
        const char* first = m_file.data() + m_headerLength;
        if (!m_file.data() || bytes < first || bytes >= first + std::uint64_t(m_count) * m_recordLength)
            return nullptr;
        return first + std::uint64_t(bytes - first) / m_recordLength * m_recordLength;
    }
    bool bitSet(const char* record, int bit) const {
        return bit >= 0 && record &&
               (static_cast<unsigned char>(record[m_nullFlagsOffset + bit / 8]) >> (bit % 8) & 1) != 0;
    }
    static void setBit(char* record, int offset, int bit, bool on) {
        if (bit < 0) return;
        char& b = record[offset + bit / 8];
        b = on ? char(b | (1 << (bit % 8))) : char(b & ~(1 << (bit % 8)));
    }

    void parseHeader();
    QVariant decodeField(std::size_t index, const char* p, const char* record) const;
    QVariant decodeMemo(const FieldDef& f, const char* p) const;
    void encodeField(std::size_t index, char* record, const QVariant& value);
    void encodeMemo(const FieldDef& f, char* p, const QVariant& value);
    void blankField(std::size_t index, char* record) const;
    [[noreturn]] void refuse(std::int32_t number, const FieldDef& f, const QString& what) const;
    void writeHeader();

    QString m_path;
    Mode m_mode;
    MappedFile m_file;
    std::unique_ptr<MemoFile> m_memo;
    std::unique_ptr<TextCodec> m_codec;
    std::uint8_t m_version = 0;
    bool m_foxFamily = false;
    std::uint32_t m_count = 0;
    std::uint32_t m_headerLength = 0;
    std::uint32_t m_recordLength = 0;
    std::vector<FieldDef> m_fields;
    std::vector<FieldInfo> m_info;
    mutable std::vector<TextCache> m_textCache; // per field; decoding is single-threaded
    int m_nullFlagsOffset = -1;
    int m_nullFlagsLength = 0;
    QDate m_lastUpdate;
    QDate m_fixedDate;
};

} // namespace dbase::detail
