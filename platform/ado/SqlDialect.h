#pragma once
// Translation of the two source dialects (FoxPro and Access SQL) into SQLite,
// token by token. It is the only place where statement text is changed:
//
// - table references after FROM, JOIN, UPDATE and INTO (bare names, names with
//   an extension, bracketed paths with blanks, paths written with '\') are
//   handed to a resolver, which gives the SQLite name of the table;
// - double-quoted text is a string literal (never a column name);
// - FoxPro functions (IIF, INLIST, ALLTRIM, TRIM, RTRIM, LTRIM, UPPER, LOWER,
//   STR, VAL, SUBSTR, LEFT, RIGHT, CTOD, DTOC, DTOS, YEAR, MONTH, DAY, ROUND) and
//   Access ones (IIf, Trim, UCase, LCase, Left, Right, Mid, Len) map onto SQLite
//   built-ins or onto the functions of SqlFunctions.h;
// - '+' next to a text operand, and Access '&', concatenate;
// - .T./.F./.NULL., .AND./.OR./.NOT., '#' and '!=' for "not equal", {^date} and
//   #date# literals;
// - column names that are SQLite keywords (group, order, ...) are quoted where
//   they stand as operands;
// - text literals and the results of text functions carry the source's
//   collation, so that every comparison ignores trailing blanks (FoxPro) or
//   case (Access) even between computed values.
//
// GROUP BY / ORDER BY ordinals need no translation: SQLite reads them the same way.

#include "platform/ado/AdoTypes.h"

#include <QByteArray>
#include <QString>
#include <vector>

namespace ado {

struct ResolvedTable {
    QString sqlName;      // the quoted SQLite name to write in place of the reference
    QString defaultAlias; // a FoxPro table is also known by its file's base name ("" for none)
    QString displayName;  // the table in the data source's words, for messages
    QString collation;    // of its text columns
    struct Column {
        QString name;
        bool isText = false;
    };
    std::vector<Column> columns;
};

class TableResolver {
public:
    virtual ~TableResolver() = default;
    // `reference` is the table as written (without brackets). Raises VbError
    // when there is no such table.
    virtual ResolvedTable resolve(const QString& reference) = 0;
    // The collation of text literals and computed text: that of the first table.
    virtual QString collationFor(const ResolvedTable* firstTable) const = 0;
};

struct RewrittenSql {
    QByteArray sql; // UTF-8 for sqlite3_prepare
    // A single SELECT DISTINCT over one table without WHERE, GROUP BY, HAVING or
    // joins, ordered (if at all) by ordinals: duplicate rows may be dropped early.
    bool plainDistinct = false;
};

RewrittenSql RewriteSql(const QString& sql, DbKind dialect, TableResolver& resolver);

// A token of a statement as the rewriter reads it.
struct SqlToken {
    enum class Kind {
        Word,   // value: upper-cased
        Number, // text: as written
        Text,   // a quoted literal; value: its content
        Name,   // [bracketed] or `quoted`; value: its content
        Op,     // text: the operator or punctuation
        Table,  // a table reference after FROM, JOIN, ...; value: as written, without brackets
        Other,  // date literals, placeholders, .T. and other dotted words
    };
    Kind kind;
    QString text;
    QString value;
};

// The tokens of a statement, blanks and comments left out. Raises VbError on
// text the rewriter cannot read (an unclosed literal, ...).
std::vector<SqlToken> TokenizeSql(const QString& sql, DbKind dialect);

// True when `source` begins with a statement keyword (SELECT, UPDATE, ...);
// otherwise Recordset::Open takes it for a table name.
bool IsStatementText(const QString& source);

} // namespace ado
