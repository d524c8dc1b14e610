#pragma once
// The text rules of the program: how its files split into fields, how numbers
// and dates are read from them and written to logs, and the text forms the
// clipping records are normalised to.

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <vector>

namespace brevio {

// Explode: the pieces of a text between the occurrences of a one-character
// separator, each with blanks removed at both ends. Every separator splits
// (no quoting); a text without one is one piece, an empty text one empty piece.
QStringList Explode(const QString& text, QChar separator);
QList<QByteArray> Explode(const QByteArray& text, char separator);
// The same pieces as views into the text (valid while it lives), for the import's
// hundreds of thousands of lines.
void Explode(QByteArrayView text, char separator, std::vector<QByteArrayView>& pieces);

// A number from the leading sign, digits and decimal point of a text after any
// leading blanks; 0 when there are none ("12abc" is 12, "1,5" is 1, "-.5" is -0.5).
double ReadNumber(const QString& text);
double ReadNumber(const QByteArray& text);
// An id or a count stored as a number: its whole part; 0 for what is not a
// number, the nearest end for what lies beyond a 64-bit integer.
qint64 WholeNumber(double value);
// dd/mm/yyyy (day and month of one or two digits, four-digit year); an invalid
// date when the text is not such a date (a 13th month included).
QDate ReadDate(const QString& text);
// dd/mm/yyyy hh:mm:ss (or hh:mm), 24-hour; invalid when it does not read.
QDateTime ReadDateTime(const QString& text);

// dd/mm/yyyy and dd/mm/yyyy hh:mm:ss (19 characters).
QString DateText(const QDate& date);
QString DateTimeText(const QDateTime& when);
// A number as 10 characters, right-aligned with leading blanks (STR(n, 10)).
QString Str10(qint64 number);

// Every word (words are separated by blanks) with a capital first letter and the rest small.
QString ProperWords(const QString& text);
// Every pair of adjacent blanks removed, scanning from the left: two vanish, three leave one.
QString RemoveBlankPairs(const QString& text);

} // namespace brevio
