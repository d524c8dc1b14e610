/*
 * Holds the text rules shared by the import and the logs: splitting lines into trimmed fields,
 * reading numbers and dates, and forming the normalised texts. The functions keep no state apart
 * from two constant patterns, and bad input gives a neutral value, 0 or an invalid date, instead
 * of an error.
 */
#include "sync/RecordFields.h"

#include "platform/vb/Format.h"
#include "platform/vb/Strings.h"

#include <QRegularExpression>
#include <cmath>
#include <limits>

namespace brevio {
namespace {

// A separator at the end still yields a last empty piece, so "a; b;" split at ";" gives "a", "b"
// and "". Blanks are trimmed, tabs are not.
template <class Text, class Char> QList<Text> split(const Text& text, Char separator) {
    QList<Text> parts;
    qsizetype start = 0;
    for (;;) {
        const qsizetype at = text.indexOf(separator, start);
        const Text piece = text.mid(start, at < 0 ? -1 : at - start);
        qsizetype b = 0, e = piece.size();
        while (b < e && piece[b] == Char(' '))
            ++b;
        while (e > b && piece[e - 1] == Char(' '))
            --e;
        parts.append(piece.mid(b, e - b));
        if (at < 0) return parts;
        start = at + 1;
    }
}

char plain(char c) {
    return c;
}
// A character outside ASCII becomes '\0', which is neither digit nor point and so ends the number
// in readNumber.
char plain(QChar c) {
    return c.unicode() < 128 ? char(c.unicode()) : '\0';
}

// Collects the characters that belong to the number and converts just those. A second point ends
// it, so "1.2.3" is 1.2, and a lone sign or point gives 0.
template <class Text> double readNumber(const Text& text) {
    qsizetype i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    QByteArray digits;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        if (text[i] == '-') digits += '-';
        ++i;
    }
    bool any = false, point = false;
    for (; i < text.size(); ++i) {
        const char c = plain(text[i]);
        if (c >= '0' && c <= '9') {
            digits += c;
            any = true;
        } else if (c == '.' && !point) {
            digits += '.';
            point = true;
        } else {
            break;
        }
    }
    if (!any) return 0;
    bool ok = false;
    const double v = digits.toDouble(&ok);
    // A number too large for a double also comes back as 0, not as infinity.
    return ok && std::isfinite(v) ? v : 0;
}

} // namespace

QStringList Explode(const QString& text, QChar separator) {
    return split(text, separator);
}

QList<QByteArray> Explode(const QByteArray& text, char separator) {
    std::vector<QByteArrayView> pieces;
    Explode(QByteArrayView(text), separator, pieces);
    QList<QByteArray> out;
    out.reserve(qsizetype(pieces.size()));
    for (QByteArrayView piece : pieces)
        out.append(piece.toByteArray());
    return out;
}

// Clears the vector but keeps its capacity, so a caller that passes the same one for line after
// line avoids new allocations.
void Explode(QByteArrayView text, char separator, std::vector<QByteArrayView>& pieces) {
    pieces.clear();
    qsizetype start = 0;
    for (;;) {
        qsizetype at = text.indexOf(separator, start);
        qsizetype end = at < 0 ? text.size() : at;
        qsizetype b = start;
        while (b < end && text[b] == ' ')
            ++b;
        qsizetype e = end;
        while (e > b && text[e - 1] == ' ')
            --e;
        pieces.push_back(text.sliced(b, e - b));
        if (at < 0) return;
        start = at + 1;
    }
}

// The limits are tested first because converting a double outside the range of qint64 is
// undefined. The upper literal rounds to 2^63 as a double, hence ">=". Fractions are cut towards
// zero: -2.7 gives -2.
qint64 WholeNumber(double value) {
    if (std::isnan(value)) return 0;
    if (value >= 9223372036854775807.0) return std::numeric_limits<qint64>::max();
    if (value <= -9223372036854775808.0) return std::numeric_limits<qint64>::min();
    return qint64(value);
}

double ReadNumber(const QString& text) {
    return readNumber(text);
}

double ReadNumber(const QByteArray& text) {
    return readNumber(text);
}

QDate ReadDate(const QString& text) {
    static const QRegularExpression form(QStringLiteral("^(\\d{1,2})/(\\d{1,2})/(\\d{4})$"));
    const auto m = form.match(text.trimmed());
    if (!m.hasMatch()) return {};
    // The pattern checks the form and QDate the calendar: 31/02/2024 matches but yields an invalid
    // date.
    return QDate(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
}

QDateTime ReadDateTime(const QString& text) {
    static const QRegularExpression form(
        QStringLiteral("^(\\d{1,2})/(\\d{1,2})/(\\d{4})\\s+(\\d{1,2}):(\\d{2})(?::(\\d{2}))?$"));
    const auto m = form.match(text.trimmed());
    if (!m.hasMatch()) return {};
    const QDate date(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(),
                     m.captured(6).isEmpty() ? 0 : m.captured(6).toInt());
    if (!date.isValid() || !time.isValid()) return {};
    // UTC has no daylight-saving gaps, so the clock time read stays as written.
    return QDateTime(date, time, Qt::UTC);
}

QString DateText(const QDate& date) {
    return vb::Format(date, QStringLiteral("dd/mm/yyyy"));
}

QString DateTimeText(const QDateTime& when) {
    return vb::Format(when, QStringLiteral("dd/mm/yyyy hh:nn:ss"));
}

// A number of more than 10 characters is not cut and makes the text longer.
QString Str10(qint64 number) {
    return QString::number(number).rightJustified(10, QLatin1Char(' '));
}

// Only a blank starts a new word, so "jean-paul o'neil" becomes "Jean-paul O'neil".
QString ProperWords(const QString& text) {
    QString out = vb::LCase(text);
    bool start = true;
    for (qsizetype i = 0; i < out.size(); ++i) {
        if (out[i] == QLatin1Char(' ')) {
            start = true;
        } else if (start) {
            out[i] = vb::UCase(out.mid(i, 1))[0];
            start = false;
        }
    }
    return out;
}

QString RemoveBlankPairs(const QString& text) {
    QString out = text;
    out.replace(QLatin1String("  "), QString());
    return out;
}

} // namespace brevio
