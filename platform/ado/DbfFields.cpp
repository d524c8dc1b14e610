#include "platform/ado/DbfFields.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace ado {

namespace {

using dbase::FieldType;

constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

std::int32_t readInt32(const char* p) {
    std::int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
double readDouble(const char* p) {
    double v;
    std::memcpy(&v, p, 8);
    return v;
}
std::int64_t readInt64(const char* p) {
    std::int64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

bool isVisualFoxPro(dbase::TableKind kind) {
    return kind == dbase::TableKind::VisualFoxPro || kind == dbase::TableKind::VisualFoxProAuto ||
           kind == dbase::TableKind::VisualFoxProVar;
}

// A number field's value as a double, the unreadable ones as the dBase layer reads them.
double numberOf(const DbfEntry& e, const DbfColumn& c, const char* p) {
    std::int64_t iv = 0;
    double d = 0;
    switch (ReadNumber(p, c.length, false, iv, d)) {
    case NumberKind::Int:
        return static_cast<double>(iv);
    case NumberKind::Real:
        return d;
    case NumberKind::Unreadable:
        break;
    }
    const QVariant v = e.table->decode(c.field, p);
    return v.isNull() ? 0.0 : v.toDouble();
}

} // namespace

NumberKind ReadNumber(const char* p, int n, bool wantInt, std::int64_t& iv, double& dv) {
    int i = 0, e = n;
    while (i < e && (p[i] == ' ' || p[i] == '\0'))
        ++i;
    while (e > i && (p[e - 1] == ' ' || p[e - 1] == '\0'))
        --e;
    if (i == e) {
        iv = 0;
        dv = 0;
        return wantInt ? NumberKind::Int : NumberKind::Real;
    }
    const int start = i;
    bool negative = false;
    if (p[i] == '-' || p[i] == '+') negative = p[i++] == '-';
    std::uint64_t mantissa = 0;
    int digits = 0, fraction = 0;
    bool point = false;
    for (; i < e; ++i) {
        const char c = p[i];
        if (c >= '0' && c <= '9') {
            mantissa = mantissa * 10 + static_cast<unsigned>(c - '0');
            ++digits;
            if (point) ++fraction;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            return NumberKind::Unreadable;
        }
        if (digits > 15) break;
    }
    if (digits == 0) return NumberKind::Unreadable;
    if (digits > 15) {
        const auto r = std::from_chars(p + start + (p[start] == '+' ? 1 : 0), p + e, dv);
        if (r.ec != std::errc() || r.ptr != p + e) return NumberKind::Unreadable;
        return NumberKind::Real;
    }
    if (!point && wantInt) {
        iv = negative ? -static_cast<std::int64_t>(mantissa) : static_cast<std::int64_t>(mantissa);
        return NumberKind::Int;
    }
    dv = static_cast<double>(mantissa) / kPow10[fraction];
    if (negative) dv = -dv;
    return NumberKind::Real;
}

bool ReadDate(const char* p, char out[10]) {
    for (int k = 0; k < 8; ++k)
        if (p[k] < '0' || p[k] > '9') return false;
    const int month = (p[4] - '0') * 10 + (p[5] - '0');
    const int day = (p[6] - '0') * 10 + (p[7] - '0');
    if (month < 1 || month > 12 || day < 1 || day > 31) return false;
    std::memcpy(out, p, 4);
    out[4] = '-';
    out[5] = p[4];
    out[6] = p[5];
    out[7] = '-';
    out[8] = p[6];
    out[9] = p[7];
    return true;
}

bool PlainText(const char* p, int n) {
    // Eight bytes at a time: none with its top bit set, none zero.
    constexpr std::uint64_t kOnes = 0x0101010101010101ull, kTops = 0x8080808080808080ull;
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, p + i, 8);
        if ((w | ((w - kOnes) & ~w)) & kTops) return false;
    }
    for (; i < n; ++i) {
        const auto c = static_cast<unsigned char>(p[i]);
        if (c >= 0x80 || c == 0) return false;
    }
    return true;
}

bool ReadNumberSql(const DbfColumn& c, const char* p, FieldSql& out) {
    switch (c.type) {
    case FieldType::Numeric:
    case FieldType::Float:
        switch (ReadNumber(p, c.length, c.type == FieldType::Numeric && c.decimals == 0, out.i, out.d)) {
        case NumberKind::Int:
            out.kind = FieldSql::Kind::Int;
            return true;
        case NumberKind::Real:
            out.kind = FieldSql::Kind::Real;
            return true;
        case NumberKind::Unreadable:
            return false;
        }
        return false;
    case FieldType::Integer:
        out.kind = FieldSql::Kind::Int;
        out.i = readInt32(p);
        return true;
    case FieldType::Double:
        out.kind = FieldSql::Kind::Real;
        out.d = readDouble(p);
        return true;
    case FieldType::Currency:
        out.kind = FieldSql::Kind::Real;
        out.d = static_cast<double>(readInt64(p)) / 10000.0;
        return true;
    default:
        return false;
    }
}

void ReadFieldSql(const DbfEntry& e, const DbfColumn& c, const char* p, FieldSql& out) {
    out.text = {};
    switch (c.type) {
    case FieldType::Character:
        out.kind = FieldSql::Kind::Text;
        if (PlainText(p, c.length)) {
            out.text = QByteArrayView(p, c.length);
        } else {
            out.decoded = e.table->decode(c.field, p).toString().toUtf8();
            out.text = out.decoded;
        }
        return;
    case FieldType::Numeric:
    case FieldType::Float:
    case FieldType::Integer:
    case FieldType::Double:
    case FieldType::Currency:
        if (!ReadNumberSql(c, p, out)) {
            const QVariant v = e.table->decode(c.field, p);
            out.kind = FieldSql::Kind::Real;
            out.d = v.isNull() ? 0.0 : v.toDouble();
        }
        return;
    case FieldType::Date:
        if (ReadDate(p, out.date)) {
            out.kind = FieldSql::Kind::Text;
            out.text = QByteArrayView(out.date, 10);
        } else {
            out.kind = FieldSql::Kind::Null;
        }
        return;
    case FieldType::Logical:
        out.kind = FieldSql::Kind::Int;
        out.i = ReadLogical(p[0]) ? 1 : 0;
        return;
    default:
        // Every other kind is read through DbfTable::value (viaValue).
        out.kind = FieldSql::Kind::Null;
    }
}

void AppendKeyPart(std::string& key, const DbfEntry& e, const DbfColumn& c, const char* p) {
    switch (c.type) {
    case FieldType::Character: {
        int n = c.length;
        while (n > 0 && p[n - 1] == ' ')
            --n;
        const auto len = static_cast<std::uint16_t>(n);
        key.append(reinterpret_cast<const char*>(&len), 2);
        key.append(p, static_cast<size_t>(n));
        return;
    }
    case FieldType::Date: {
        char text[10];
        if (ReadDate(p, text)) {
            key.push_back('\1');
            key.append(p, 8);
        } else {
            key.push_back('\0');
        }
        return;
    }
    case FieldType::Logical:
        key.push_back(ReadLogical(p[0]) ? '\1' : '\0');
        return;
    default: {
        double d = 0;
        if (c.type == FieldType::Numeric || c.type == FieldType::Float) {
            d = numberOf(e, c, p);
        } else if (c.type == FieldType::Integer) {
            d = readInt32(p);
        } else if (c.type == FieldType::Double) {
            d = readDouble(p);
        } else if (c.type == FieldType::Currency) {
            d = static_cast<double>(readInt64(p)) / 10000.0;
        }
        if (d == 0) d = 0; // -0 and 0 are one key
        key.append(reinterpret_cast<const char*>(&d), sizeof d);
    }
    }
}

int CompareKeyPart(const DbfColumn& c, const char*& a, const char*& b) {
    switch (c.type) {
    case FieldType::Character: {
        std::uint16_t la, lb;
        std::memcpy(&la, a, 2);
        std::memcpy(&lb, b, 2);
        a += 2;
        b += 2;
        const int r = std::memcmp(a, b, std::min(la, lb));
        a += la;
        b += lb;
        if (r != 0) return r < 0 ? -1 : 1;
        return la < lb ? -1 : la > lb ? 1 : 0;
    }
    case FieldType::Date: {
        const bool na = *a++ == '\0', nb = *b++ == '\0';
        if (na || nb) {
            if (!na) a += 8;
            if (!nb) b += 8;
            return na == nb ? 0 : na ? -1 : 1;
        }
        const int r = std::memcmp(a, b, 8);
        a += 8;
        b += 8;
        return r < 0 ? -1 : r > 0 ? 1 : 0;
    }
    case FieldType::Logical: {
        const int r = static_cast<unsigned char>(*a) - static_cast<unsigned char>(*b);
        ++a;
        ++b;
        return r;
    }
    default: {
        double da, db;
        std::memcpy(&da, a, 8);
        std::memcpy(&db, b, 8);
        a += 8;
        b += 8;
        return da < db ? -1 : da > db ? 1 : 0;
    }
    }
}

std::uint64_t HashBytes(const char* p, size_t n) {
    std::uint64_t h = 0x9E3779B97F4A7C15ull ^ n;
    while (n >= 8) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        h = (h ^ w) * 0xBF58476D1CE4E5B9ull;
        h ^= h >> 31;
        p += 8;
        n -= 8;
    }
    std::uint64_t w = 0;
    std::memcpy(&w, p, n);
    h = (h ^ w) * 0x94D049BB133111EBull;
    h ^= h >> 29;
    return h;
}

QString DeclaredType(const DbfEntry& e, const DbfColumn& c) {
    const dbase::FieldDef& def = e.table->field(c.field);
    switch (c.type) {
    case FieldType::Character:
        return QStringLiteral("CHAR(%1)").arg(def.length);
    case FieldType::Varchar:
        return QStringLiteral("VARCHAR(%1)").arg(def.length);
    case FieldType::Memo:
        return def.binary ? QStringLiteral("BLOB") : QStringLiteral("TEXT");
    case FieldType::Numeric:
        return QStringLiteral("NUMERIC(%1,%2)").arg(def.length).arg(def.decimals);
    case FieldType::Float:
        return QStringLiteral("FLOAT(%1,%2)").arg(def.length).arg(def.decimals);
    case FieldType::Integer:
        return QStringLiteral("INTEGER");
    case FieldType::Double:
        return isVisualFoxPro(e.table->kind()) ? QStringLiteral("DOUBLE") : QStringLiteral("BLOB");
    case FieldType::Currency:
        return QStringLiteral("CURRENCY");
    case FieldType::Date:
        return QStringLiteral("DATE");
    case FieldType::DateTime:
        return QStringLiteral("DATETIME");
    case FieldType::Logical:
        return QStringLiteral("BOOLEAN");
    case FieldType::Varbinary:
        return QStringLiteral("VARBINARY(%1)").arg(def.length);
    default:
        return QStringLiteral("BLOB");
    }
}

} // namespace ado
