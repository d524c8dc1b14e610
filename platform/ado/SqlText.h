#pragma once
// The one owner of literals and names in statement text. Everything the
// program writes into a statement that is not its own keywords goes through
// here, and the rewriter (SqlDialect.h) reads each form back as the value it
// was given: text, numbers, dates and logicals in the two source dialects, in
// the C locale, and bracketed names; and the SQLite text the rewriter and the
// data layer write in their turn. Values from outside travel as bound
// parameters where a statement allows them.

#include "platform/ado/AdoTypes.h"

#include <QDate>
#include <QString>

namespace ado {

// Both dialects read text between double or single quotes, the quote doubled
// inside; the page statements write double quotes, the detail filters single ones.
enum class Quote { Double, Single };

// "text" or 'text', the quote doubled inside.
QString TextLiteral(const QString& text, Quote quote = Quote::Double);
// A value that stands for a number: as it is written when it is a plain decimal
// number in the C locale ([+-] digits [. digits] [e [+-] digits], blanks around
// it ignored), otherwise as a text literal, so that no value changes what the
// statement does.
QString NumberLiteral(const QString& text, Quote quote = Quote::Double);
// FoxPro: CTOD('mm/dd/yyyy'); Access: #yyyy-mm-dd#.
QString DateLiteral(const QDate& date, DbKind dialect);
// FoxPro: .T. / .F.; Access: True / False.
QString LogicalLiteral(bool value, DbKind dialect);
// [name], with an inner "]" doubled.
QString BracketedName(const QString& name);
// A column as a statement names it: a plain name (a letter or "_" first, then
// letters, digits and "_") as it stands, any other bracketed.
QString ColumnName(const QString& name);
// A table as a statement names it: a plain name (letters, digits, "_" and ".")
// as it stands, any other (a path, a name with blanks) bracketed. Raises 52
// "Bad file name or number" for a name holding "[" or "]".
QString TableName(const QString& table);

// SQLite: 'text', the quote doubled inside.
QString SqliteTextLiteral(const QString& text);
// SQLite: "name", the quote doubled inside.
QString SqliteName(const QString& name);

} // namespace ado
