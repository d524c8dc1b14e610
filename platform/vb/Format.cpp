#include "platform/vb/Format.h"

#include "platform/vb/Dates.h"
#include "platform/vb/VbError.h"

#include <QRegularExpression>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace vb {
namespace {

// A non-negative decimal number as significant digits and the position of the
// decimal point: value = 0.d1d2d3... x 10^pointPos.
struct Decimal {
    std::string digits; // no leading or trailing zeros; empty means zero
    int pointPos = 0;
};

// The value as the runtime sees it before formatting: rounded to `significant`
// digits. std::to_chars is exact and ignores the C locale (snprintf does not).
Decimal toDecimal(double value, int significant) {
    Decimal d;
    value = std::fabs(value);
    if (value == 0 || !std::isfinite(value)) return d;
    char buf[64];
    // The shortest form that reads back as the value is that rounding whenever it
    // has no more digits (the value lies far closer to it than half a place in
    // the last digit), and it is much the cheaper to make.
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    int shortest = 0;
    for (const char* p = buf; p < res.ptr && *p != 'e'; ++p)
        shortest += *p >= '0' && *p <= '9';
    if (shortest > significant)
        res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, significant - 1);
    const char* e = std::find(buf, res.ptr, 'e');
    const char* exponentStart = e + 1 < res.ptr && e[1] == '+' ? e + 2 : e + 1;
    int exponent = 0;
    std::from_chars(exponentStart, res.ptr, exponent);
    for (const char* p = buf; p < e; ++p)
        if (*p >= '0' && *p <= '9') d.digits.push_back(*p);
    d.pointPos = exponent + 1;
    while (!d.digits.empty() && d.digits.back() == '0')
        d.digits.pop_back();
    return d;
}

enum class Rounding { HalfAwayFromZero, HalfToEven };

// Rounds to `decimals` places after the point (negative: to tens, hundreds...).
Decimal roundTo(Decimal d, int decimals, Rounding mode = Rounding::HalfAwayFromZero) {
    int keep = d.pointPos + decimals; // digits that stay
    if (int(d.digits.size()) <= keep) return d;
    if (keep < 0) return {}; // below half of the last kept place
    char first = d.digits[size_t(keep)];
    bool up = first >= '5';
    if (mode == Rounding::HalfToEven && first == '5' && int(d.digits.size()) == keep + 1) {
        // exactly half (trailing zeros are trimmed): up only to an even digit
        int previous = keep > 0 ? d.digits[size_t(keep - 1)] - '0' : 0;
        up = previous % 2 == 1;
    }
    d.digits.resize(size_t(keep));
    if (up) {
        int i = keep - 1;
        while (i >= 0 && d.digits[size_t(i)] == '9') {
            d.digits[size_t(i)] = '0';
            --i;
        }
        if (i < 0) {
            d.digits.insert(d.digits.begin(), '1');
            d.pointPos += 1;
        } else {
            d.digits[size_t(i)] += 1;
        }
    }
    while (!d.digits.empty() && d.digits.back() == '0')
        d.digits.pop_back();
    if (d.digits.empty()) d.pointPos = 0;
    return d;
}

double toDouble(const Decimal& d, bool negative) {
    if (d.digits.empty()) return 0;
    std::string s = d.digits + "e" + std::to_string(d.pointPos - int(d.digits.size()));
    double r = 0;
    std::from_chars(s.data(), s.data() + s.size(), r);
    return negative ? -r : r;
}

// Digits of the integer part ("" for zero) and of the fraction (exactly `decimals` long).
void split(const Decimal& d, int decimals, std::string& intPart, std::string& fracPart) {
    intPart.clear();
    fracPart.assign(size_t(std::max(decimals, 0)), '0');
    if (d.digits.empty()) return;
    if (d.pointPos > 0) intPart.assign(size_t(d.pointPos), '0');
    for (int i = 0; i < int(d.digits.size()); ++i) {
        int place = d.pointPos - 1 - i; // 0 = units, -1 = tenths
        if (place >= 0)
            intPart[intPart.size() - 1 - size_t(place)] = d.digits[size_t(i)];
        else if (-place <= decimals)
            fracPart[size_t(-place - 1)] = d.digits[size_t(i)];
    }
}

QString exponentForm(const Decimal& d) {
    // mantissa d.ddd, exponent pointPos - 1, at least two exponent digits
    QString out = QString::fromLatin1(d.digits.substr(0, 1).c_str());
    if (d.digits.size() > 1) out += QLatin1Char('.') + QString::fromLatin1(d.digits.substr(1).c_str());
    int exponent = d.pointPos - 1;
    out += exponent < 0 ? QLatin1String("E-") : QLatin1String("E+");
    out += QString::number(std::abs(exponent)).rightJustified(2, QLatin1Char('0'));
    return out;
}

QString nonFinite(double value) {
    if (std::isnan(value)) return QStringLiteral("NaN");
    return value < 0 ? QStringLiteral("-1.#INF") : QStringLiteral("1.#INF");
}

} // namespace

bool ReadNonFinite(const QString& text, double& out) {
    const QString t = text.trimmed();
    if (t == QLatin1String("1.#INF")) {
        out = std::numeric_limits<double>::infinity();
    } else if (t == QLatin1String("-1.#INF")) {
        out = -std::numeric_limits<double>::infinity();
    } else if (t == QLatin1String("NaN")) {
        out = std::numeric_limits<double>::quiet_NaN();
    } else {
        return false;
    }
    return true;
}

namespace {

QString generalForm(double value, int significant) {
    if (!std::isfinite(value)) return nonFinite(value);
    Decimal d = toDecimal(value, significant);
    if (d.digits.empty()) return QStringLiteral("0");
    QString sign = value < 0 ? QStringLiteral("-") : QString();
    int exponent = d.pointPos - 1;
    if (exponent >= significant || exponent < -4) return sign + exponentForm(d);
    int decimals = std::max(0, int(d.digits.size()) - d.pointPos);
    std::string intPart, fracPart;
    split(d, decimals, intPart, fracPart);
    QString out = sign + (intPart.empty() ? QStringLiteral("0") : QString::fromLatin1(intPart.c_str()));
    if (decimals > 0) out += QLatin1Char('.') + QString::fromLatin1(fracPart.c_str());
    return out;
}

// Banker's rounding to an integer, on the binary value (what CInt and CLng do).
double roundHalfEven(double value) {
    double floor = std::floor(value);
    double diff = value - floor;
    if (diff > 0.5) return floor + 1;
    if (diff < 0.5) return floor;
    return std::fmod(floor, 2.0) == 0 ? floor : floor + 1;
}

bool isDigitPlaceholder(QChar c) {
    return c == QLatin1Char('#') || c == QLatin1Char('0');
}

QString twoDigits(int n) {
    return QString::number(n).rightJustified(2, QLatin1Char('0'));
}

} // namespace

namespace {

// A digit mask taken apart once; the grid formats a million cells with a handful of masks.
struct NumberMask {
    QString text;
    bool hasNumber = false; // false: no placeholder, the mask is shown as it stands
    QString prefix, suffix;
    bool point = false;
    bool grouping = false;
    bool percent = false;
    int minIntDigits = 0;
    QString fracMask; // '0' and '#' after the point, in order
};

NumberMask parseNumberMask(const QString& mask) {
    NumberMask m;
    m.text = mask;
    // prefix literals, the number part, suffix literals
    qsizetype first = -1, last = -1;
    for (qsizetype i = 0; i < mask.size(); ++i) {
        QChar c = mask[i];
        if (isDigitPlaceholder(c) || c == QLatin1Char('.') || (c == QLatin1Char(',') && first >= 0)) {
            if (first < 0) first = i;
            last = i;
        }
    }
    if (first < 0) return m;
    m.hasNumber = true;
    m.prefix = mask.left(first);
    m.suffix = mask.mid(last + 1);
    m.percent = mask.contains(QLatin1Char('%'));
    const QString number = mask.mid(first, last - first + 1);
    const qsizetype point = number.indexOf(QLatin1Char('.'));
    m.point = point >= 0;
    const QString intMask = point < 0 ? number : number.left(point);
    if (point >= 0)
        for (QChar c : number.mid(point + 1))
            if (isDigitPlaceholder(c)) m.fracMask += c;
    // a comma groups when digit placeholders stand on both sides of it
    qsizetype firstDigit = -1, lastDigit = -1;
    for (qsizetype i = 0; i < intMask.size(); ++i)
        if (isDigitPlaceholder(intMask[i])) {
            if (firstDigit < 0) firstDigit = i;
            lastDigit = i;
        }
    for (qsizetype i = firstDigit + 1; i < lastDigit; ++i)
        if (intMask[i] == QLatin1Char(',')) m.grouping = true;
    m.minIntDigits = int(intMask.count(QLatin1Char('0')));
    return m;
}

// A few recent masks: a grid row alternates between its columns' masks.
const NumberMask& numberMask(const QString& mask) {
    constexpr int kSlots = 4;
    thread_local NumberMask recent[kSlots];
    thread_local int next = 0;
    for (const NumberMask& m : recent)
        if (!m.text.isNull() && m.text == mask) return m;
    NumberMask& slot = recent[next];
    next = (next + 1) % kSlots;
    slot = parseNumberMask(mask);
    return slot;
}

} // namespace

QString Format(double value, const QString& mask) {
    if (mask.isEmpty() || !std::isfinite(value)) return CStr(value);
    const NumberMask& m = numberMask(mask);
    if (!m.hasNumber) return mask;
    const int decimals = int(m.fracMask.size());

    Decimal d = toDecimal(value, 15);
    if (!d.digits.empty() && m.percent) d.pointPos += 2;
    d = roundTo(std::move(d), decimals);
    thread_local std::string intPart, fracPart; // the grid formats a million cells: no allocation each
    split(d, decimals, intPart, fracPart);
    if (int(intPart.size()) < m.minIntDigits) intPart.insert(0, size_t(m.minIntDigits) - intPart.size(), '0');
    // '#' after the point shows a digit only when it is not a trailing zero
    while (!fracPart.empty() && fracPart.back() == '0' &&
           m.fracMask[qsizetype(fracPart.size()) - 1] == QLatin1Char('#'))
        fracPart.pop_back();

    // The number's characters first, then one text of prefix, number and suffix.
    const bool negative = value < 0 && !d.digits.empty();
    char number[400];
    size_t k = 0;
    const size_t n = intPart.size();
    if (n + n / 3 + fracPart.size() + 3 > sizeof number) return CStr(value);
    if (negative) number[k++] = '-';
    const size_t signEnd = k;
    for (size_t i = 0; i < n; ++i) {
        if (m.grouping && i > 0 && (n - i) % 3 == 0) number[k++] = ',';
        number[k++] = intPart[i];
    }
    if (m.point) {
        number[k++] = '.';
        std::memcpy(number + k, fracPart.data(), fracPart.size());
        k += fracPart.size();
    }
    if (m.prefix.isEmpty() && m.suffix.isEmpty()) return QString::fromLatin1(number, qsizetype(k));
    return QString::fromLatin1(number, qsizetype(signEnd)) + m.prefix +
           QLatin1String(number + signEnd, qsizetype(k - signEnd)) + m.suffix;
}

QString Format(const QDateTime& value, const QString& mask) {
    if (!value.isValid()) return {};
    if (mask.isEmpty()) return CStr(value);
    const QDate date = value.date();
    const QTime time = value.time();
    QString out;
    bool afterHour = false; // the last token was h or hh: a following m is the minute
    for (qsizetype i = 0; i < mask.size();) {
        QChar c = mask[i].toLower();
        qsizetype run = 1;
        while (i + run < mask.size() && mask[i + run].toLower() == c)
            ++run;
        if (c == QLatin1Char('d')) {
            if (run == 1)
                out += QString::number(date.day());
            else if (run == 2)
                out += twoDigits(date.day());
            else if (run == 3)
                out += WeekdayAbbrevName(Weekday(date));
            else
                out += WeekdayFullName(Weekday(date));
            afterHour = false;
        } else if (c == QLatin1Char('m')) {
            bool minutes = afterHour && run <= 2;
            if (!minutes && run <= 2) {
                // "mm:ss": a minute when the next token is the seconds
                qsizetype j = i + run;
                while (j < mask.size() && !mask[j].isLetter())
                    ++j;
                minutes = j < mask.size() && mask[j].toLower() == QLatin1Char('s');
            }
            if (minutes)
                out += run == 1 ? QString::number(time.minute()) : twoDigits(time.minute());
            else if (run == 1)
                out += QString::number(date.month());
            else if (run == 2)
                out += twoDigits(date.month());
            else if (run == 3)
                out += MonthAbbrevName(date.month());
            else
                out += MonthFullName(date.month());
            afterHour = false;
        } else if (c == QLatin1Char('y')) {
            if (run == 1)
                out += QString::number(date.dayOfYear());
            else if (run <= 3)
                out += twoDigits(date.year() % 100);
            else
                out += QString::number(date.year()).rightJustified(4, QLatin1Char('0'));
            afterHour = false;
        } else if (c == QLatin1Char('h')) {
            out += run == 1 ? QString::number(time.hour()) : twoDigits(time.hour());
            afterHour = true;
        } else if (c == QLatin1Char('n')) {
            out += run == 1 ? QString::number(time.minute()) : twoDigits(time.minute());
            afterHour = false;
        } else if (c == QLatin1Char('s')) {
            out += run == 1 ? QString::number(time.second()) : twoDigits(time.second());
            afterHour = false;
        } else {
            // literals are copied and keep the hour context ("hh:mm")
            out += mask.mid(i, run);
        }
        i += run;
    }
    return out;
}

QString Format(const QDate& value, const QString& mask) {
    if (!value.isValid()) return {};
    // UTC: no time zone lookup per call, and midnight exists on every date.
    return mask.isEmpty() ? CStr(value) : Format(QDateTime(value, QTime(0, 0), Qt::UTC), mask);
}

QString Format(const QTime& value, const QString& mask) {
    return value.isValid() ? Format(QDateTime(QDate(1899, 12, 30), value, Qt::UTC), mask) : QString();
}

QString CStr(double value) {
    return generalForm(value, 15);
}

QString CStrSingle(float value) {
    return generalForm(double(value), 7);
}

QString CStr(const QDate& value) {
    return Format(value, QStringLiteral("dd/mm/yyyy"));
}

QString CStr(const QDateTime& value) {
    if (!value.isValid()) return {};
    const QTime time = value.time();
    const bool midnight = time.hour() == 0 && time.minute() == 0 && time.second() == 0;
    const bool zeroDate = value.date() == QDate(1899, 12, 30);
    const QString timeText = Format(value, QStringLiteral("hh:nn:ss"));
    if (zeroDate) return timeText;
    const QString dateText = CStr(value.date());
    return midnight ? dateText : dateText + QLatin1Char(' ') + timeText;
}

QString CStr(const QVariant& value) {
    if (value.isNull() || !value.isValid()) return {};
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Double:
    case QMetaType::Float:
        return CStr(value.toDouble());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return value.toString();
    case QMetaType::QDate:
        return CStr(value.toDate());
    case QMetaType::QDateTime:
        return CStr(value.toDateTime());
    case QMetaType::QByteArray:
        return QString::fromLatin1(value.toByteArray());
    default:
        return value.toString();
    }
}

double Val(const QString& text) {
    // blanks, tabs and line feeds are stripped everywhere, as the runtime does
    std::string s;
    s.reserve(size_t(text.size()));
    for (QChar c : text) {
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n')) continue;
        if (c.unicode() > 127) break;
        s.push_back(char(c.unicode()));
    }
    size_t i = 0;
    if (s.size() >= 2 && s[0] == '&' && (s[1] == 'H' || s[1] == 'h' || s[1] == 'O' || s[1] == 'o')) {
        const unsigned base = (s[1] == 'H' || s[1] == 'h') ? 16 : 8;
        std::uint64_t v = 0;
        for (i = 2; i < s.size(); ++i) {
            unsigned digit = 99;
            char c = s[i];
            if (c >= '0' && c <= '9')
                digit = unsigned(c - '0');
            else if (c >= 'a' && c <= 'f')
                digit = unsigned(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                digit = unsigned(c - 'A' + 10);
            if (digit >= base) break;
            v = v * base + digit;
            if (v > 0xFFFFFFFFull) Raise(err::Overflow);
        }
        const bool asLong = i < s.size() && s[i] == '&';
        if (v <= 0xFFFF && !asLong) return double(std::int16_t(std::uint16_t(v)));
        return double(std::int32_t(std::uint32_t(v)));
    }
    std::string num;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    bool digits = false, point = false;
    for (; i < s.size(); ++i) {
        char c = s[i];
        if (c >= '0' && c <= '9') {
            num.push_back(c);
            digits = true;
        } else if (c == '.' && !point) {
            num.push_back(c);
            point = true;
        } else {
            break;
        }
    }
    if (!digits) return 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E' || s[i] == 'd' || s[i] == 'D')) {
        size_t j = i + 1;
        std::string exp = "e";
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) exp.push_back(s[j++]);
        size_t start = j;
        while (j < s.size() && s[j] >= '0' && s[j] <= '9')
            exp.push_back(s[j++]);
        if (j > start) num += exp;
    }
    if (num.front() == '.') num.insert(num.begin(), '0');
    if (num.back() == '.') num.pop_back();
    double r = 0;
    auto res = std::from_chars(num.data(), num.data() + num.size(), r);
    if (res.ec == std::errc::result_out_of_range) {
        // Beyond the largest Double is an overflow; far below the smallest is 0.
        // Which one: the decimal exponent of the leading digit.
        std::size_t e = num.find('e');
        std::string mantissa = num.substr(0, e);
        int exponent = e == std::string::npos ? 0 : std::atoi(num.c_str() + e + 1);
        std::size_t dot = mantissa.find('.');
        std::size_t lead = mantissa.find_first_not_of("0.");
        if (dot == std::string::npos) dot = mantissa.size();
        int leadExponent =
            lead == std::string::npos ? 0 : (lead < dot ? int(dot - lead) : -int(lead - dot - 1));
        if (leadExponent + exponent <= 0) return 0;
        Raise(err::Overflow);
    }
    return negative ? -r : r;
}

namespace {

// The plain decimal grammar the formats write, on ASCII text with the grouping
// commas already removed: [+-] (digits [. digits] | . digits) [e [+-] digits].
bool decimalForm(const char* s, int n) {
    int i = 0;
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    int intDigits = 0, fracDigits = 0;
    while (i < n && s[i] >= '0' && s[i] <= '9')
        ++i, ++intDigits;
    if (i < n && s[i] == '.') {
        ++i;
        while (i < n && s[i] >= '0' && s[i] <= '9')
            ++i, ++fracDigits;
    }
    if (intDigits == 0 && fracDigits == 0) return false;
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
        int expDigits = 0;
        while (i < n && s[i] >= '0' && s[i] <= '9')
            ++i, ++expDigits;
        if (expDigits == 0) return false;
    }
    return i == n;
}

// Digits with at most one point and no exponent, up to 15 significant digits:
// the integer of the digits divided by an exact power of ten is the correctly
// rounded value, without the general conversion.
bool plainDecimal(const char* s, int n, double& out) {
    static constexpr double pow10[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    bool negative = false;
    int i = 0;
    if (i < n && s[i] == '-') negative = true, ++i;
    std::int64_t mantissa = 0;
    int digits = 0, decimals = 0;
    bool point = false;
    for (; i < n; ++i) {
        const char c = s[i];
        if (c == '.') {
            point = true;
            continue;
        }
        if (c < '0' || c > '9') return false;
        if (mantissa == 0 && c == '0') {
            if (point) ++decimals; // leading zeros count only as places
            continue;
        }
        if (++digits > 15) return false;
        mantissa = mantissa * 10 + (c - '0');
        if (point) ++decimals;
    }
    if (decimals > 15) return false;
    const double v = double(mantissa) / pow10[decimals];
    out = negative ? -v : v;
    return true;
}

// The number in the ASCII characters s[0..n), grouping commas already left out.
bool readDecimal(const char* s, int n, bool percent, double& out) {
    bool negative = false;
    if (n >= 2 && s[0] == '(' && s[n - 1] == ')') negative = true, ++s, n -= 2;
    if (!decimalForm(s, n)) return false;
    if (*s == '+') ++s, --n;
    double v = 0;
    if (!plainDecimal(s, n, v)) {
        // Beyond the Double range, either way, is no number.
        const auto result = std::from_chars(s, s + n, v);
        if (result.ec != std::errc()) return false;
    }
    if (percent) v /= 100;
    out = negative ? -v : v;
    return true;
}

} // namespace

bool TryParseNumber(const QString& text, double& out) {
    // Every cell of a large grid is read through here: no allocation for any text
    // of a sensible length.
    const QChar* p = text.constData();
    qsizetype begin = 0, end = text.size();
    while (begin < end && p[begin].isSpace())
        ++begin;
    while (end > begin && p[end - 1].isSpace())
        --end;
    if (begin == end) return false;
    const bool percent = p[end - 1] == u'%';
    if (percent) --end;
    char buffer[128];
    std::string longText; // only for a text longer than the buffer
    char* chars = buffer;
    int n = 0;
    if (end - begin >= qsizetype(sizeof buffer)) {
        longText.resize(size_t(end - begin));
        chars = longText.data();
    }
    for (qsizetype i = begin; i < end; ++i) {
        const char16_t c = p[i].unicode();
        if (c == u',') continue;
        if (c > 0x7F) return false; // the number forms are ASCII
        chars[n++] = char(c);
    }
    return readDecimal(chars, n, percent, out);
}

std::int16_t CInt(double value) {
    double r = roundHalfEven(value);
    if (!(r >= -32768 && r <= 32767)) Raise(err::Overflow);
    return std::int16_t(r);
}

std::int32_t CLng(double value) {
    double r = roundHalfEven(value);
    if (!(r >= -2147483648.0 && r <= 2147483647.0)) Raise(err::Overflow);
    return std::int32_t(r);
}

float CSng(double value) {
    if (std::isfinite(value) && std::fabs(value) > double(std::numeric_limits<float>::max()))
        Raise(err::Overflow);
    return float(value);
}

double Round(double value, int digits) {
    if (digits < 0) Raise(err::InvalidProcedureCall);
    if (!std::isfinite(value)) return value;
    // on the 15-digit decimal value, so that 2.675 is 2.675, not 2.67499...
    return toDouble(roundTo(toDecimal(value, 15), digits, Rounding::HalfToEven), value < 0);
}

double RoundHalfAway(double value, int digits) {
    if (!std::isfinite(value)) return value;
    return toDouble(roundTo(toDecimal(value, 15), digits), value < 0);
}

} // namespace vb
