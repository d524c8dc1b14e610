#pragma once
// Numbers and dates as text, in one fixed, locale-free way: "." decimal point,
// "," grouping, English month and weekday names. Neither QLocale's default nor
// the C library's locale (LC_NUMERIC, which QCoreApplication sets from the
// environment) changes any result here.

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <QVariant>
#include <cstdint>

namespace vb {

// Format(number, mask) for digit masks built of '#', '0', ',', '.' and an
// optional '%' ("#,###,###.00", ".00", "0.00", "###.00%"):
// - '0' is a digit always shown, '#' a digit shown only when needed, so zero
//   under "#,###" is "" and under "#,###.00" is ".00"; "###.00" writes 0.4 as ".40".
// - Integer digits beyond the mask's placeholders are all shown ("#" writes 12345).
// - A ',' with digit placeholders on both sides groups the integer digits by three
//   (the runtime's scaling by a ',' just before the point is not supported).
// - '%' anywhere multiplies the value by 100 (exactly, on the decimal digits).
// - Rounding is half away from zero, on the value's 15-significant-digit decimal
//   form, as the runtime does: 2.675 under "0.00" is "2.68", 1.005 is "1.01".
// - Negative numbers get a leading '-', in front of any literal prefix; a value
//   that rounds to zero under the mask gets none (-0.001 under "0.00" is "0.00").
// - Characters before the first and after the last placeholder are copied.
// - An empty mask gives the general form (CStr); a mask without any placeholder
//   gives the mask's own text. Infinities and NaN give their general form.
QString Format(double value, const QString& mask);

// Format(date/time, mask) for the date masks: d dd ddd dddd m mm mmm mmmm y yy yyyy,
// h hh n nn s ss, any letter case ("DD/MM/YYYY" is "dd/mm/yyyy"). "m"/"mm"
// after "h"/"hh" (separators between them allowed) or before "s"/"ss" means
// minutes, as in "hh:mm:ss"; "mmm" and "mmmm" are always month names. "y" alone
// is the day of the year (1..366), "yy" the two-digit year. Hours are 24-hour.
// ":" and "/" and every other character are copied as they stand (never the
// locale's separators). An empty mask gives the general form (CStr).
// An invalid date or time gives "".
QString Format(const QDateTime& value, const QString& mask);
QString Format(const QDate& value, const QString& mask);
QString Format(const QTime& value, const QString& mask);

// The general text of a Double: up to 15 significant digits, no grouping, no
// trailing zeros, "." point, "-" for negatives, "0" for zero (also -0). The
// exponent form is used when the decimal exponent, after rounding to 15 digits,
// is 15 or more or below -4: "1E+15", "1.5E-05", "0.0001" (the runtime's
// rule, the same as C's "%.15G"); the exponent has at least two digits.
// Infinities give "1.#INF" / "-1.#INF", NaN "NaN".
QString CStr(double value);
// The general text of a Single: the same with 7 significant digits, so
// 12345678 is "1.234568E+07" and 1234567 is "1234567".
QString CStrSingle(float value);
// The short date form used when a date becomes text without a mask: dd/mm/yyyy.
QString CStr(const QDate& value);
// The general form of a date-time: the short date, then a blank and hh:mm:ss
// (24-hour) when the time is not midnight; the time alone on the runtime's zero
// date (30/12/1899). Invalid gives "".
QString CStr(const QDateTime& value);
// A value as text without formatting, as CStr does with a Variant: "" for
// Null, numbers in their general form, "True"/"False", dates as CStr of a date,
// texts unchanged (trailing blanks kept), bytes as Latin-1.
QString CStr(const QVariant& value);

// Val: skips blanks, tabs and line feeds anywhere (" 2 45 7" is 2457), reads an
// optional sign, digits, one '.', an optional exponent (E or D, with its own
// sign), and stops at the first other character ("1,234" is 1, ".50" is 0.5,
// "1.2.3" is 1.2, "12abc" is 12). "" and text without a leading number give 0.
// "&H" and "&O" read hexadecimal and octal: up to 16 bits as a signed 16-bit
// number ("&HFFFF" is -1), up to 32 bits as a signed 32-bit one; a trailing
// '&' keeps the value as a 32-bit one ("&HFFFF&" is 65535). A value beyond the
// Double range, or a radix number beyond 32 bits, raises error 6 "Overflow".
// Type suffixes ('%', '!', '#', '@') simply end the number.
double Val(const QString& text);

// The numeric reading of a display text (as a grid cell or CDbl of text does):
// blanks around it ignored, grouping commas ignored ("1,234" is 1234), a
// leading '.', a leading sign, the exponent form, a negative in parentheses
// ("(5)" is -5) and a trailing '%' (divided by 100).
// Returns false when the text is not a number ("" is not a number).
bool TryParseNumber(const QString& text, double& out);
// The texts CStr gives infinities and NaN ("1.#INF", "-1.#INF", "NaN", blanks
// around them allowed): true with the value. TryParseNumber reads none of them.
bool ReadNonFinite(const QString& text, double& out);

// CInt/CLng: banker's rounding (half to even) of the binary value, so 2.5 is 2,
// 3.5 is 4 and -2.5 is -2; error 6 "Overflow" out of range (also NaN).
std::int16_t CInt(double value);
std::int32_t CLng(double value);
// CSng: to single precision; error 6 beyond its range.
float CSng(double value);

// Round(value, digits) as the runtime does it: half to even ("banker's
// rounding": Round(2.5) is 2, Round(0.125, 2) is 0.12), decided on the value's
// 15-significant-digit decimal form, so Round(2.675, 2) is 2.68 and
// Round(2.665, 2) is 2.66. digits < 0 raises error 5.
double Round(double value, int digits = 0);
// Rounding half away from zero on the same decimal form, what Format and the
// report arithmetic use: RoundHalfAway(2.5) is 3, RoundHalfAway(-0.125, 2) is -0.13.
double RoundHalfAway(double value, int digits = 0);

} // namespace vb
