/*
 * Translates statements of the FoxPro and Access SQL dialects into SQLite's, and gives the same
 * token stream to callers that only want to look at a statement. The Lexer cuts the text into
 * tokens and recognises where a table stands, so that paths are kept whole. RewriteSql then has
 * each table resolved, and the Emitter writes the tokens out again with functions, operators,
 * literals, names and collations changed to what SQLite takes. There is no syntax tree: decisions
 * rest on neighbouring tokens and matched parentheses. Tables must be resolved before the Emitter
 * is built, since it takes its column names and types from them.
 */
#include "platform/ado/SqlDialect.h"

#include "platform/ado/SqlText.h"

#include "platform/vb/VbError.h"

#include <QDate>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QTime>
#include <sqlite3.h>

namespace ado {

namespace {

// DString is text in double quotes, Bracket a name in square brackets or backquotes, DotWord one
// of FoxPro's words between dots (.T., .AND.), and Path whatever stands where a table is expected.
enum class Tok { Space, Word, Number, String, DString, Bracket, DateLit, Param, DotWord, Op, Path };

// The text field keeps the source spelling, for passing a token on unchanged; value is the form to
// compare or to quote again. Spaces, numbers, parameters and operators leave value empty, so
// operators must be compared by text.
struct Token {
    Tok kind;
    QString text;   // as written
    QString value;  // content of quoted forms, upper-cased word, the path of a table
    int table = -1; // Path: index into the resolved tables
};

// Does not return, which callers rely on: after a failed search they go on to use the position
// without another test. Both arguments go into one arg() call, so a "%1" inside the user's
// statement is not taken for a placeholder, as it would be with two chained calls.
[[noreturn]] void syntaxError(const QString& what, const QString& sql) {
    throw vb::VbError(err::ErrorsInCommand,
                      QStringLiteral("Syntax error: %1 in the statement: %2").arg(what, sql.simplified()));
}

// Letters are Unicode letters, so column names in other alphabets need no brackets. A digit may
// follow but not start a word; the number branch of the Lexer takes it first.
bool isWordStart(QChar c) {
    return c.isLetter() || c == QLatin1Char('_');
}
bool isWordChar(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// Used in two ways: Lexer::onWord closes a table list on these words except the join words, which
// carry the list on, and Emitter::emitRange uses the whole set to tell a table's alias from the
// next clause. A word added here changes both.
const QSet<QString>& clauseWords() {
    // Words that end a FROM list or cannot be a table alias.
    static const QSet<QString> words = {
        QStringLiteral("WHERE"),     QStringLiteral("GROUP"),  QStringLiteral("ORDER"),
        QStringLiteral("HAVING"),    QStringLiteral("UNION"),  QStringLiteral("EXCEPT"),
        QStringLiteral("INTERSECT"), QStringLiteral("LIMIT"),  QStringLiteral("SET"),
        QStringLiteral("VALUES"),    QStringLiteral("WINDOW"), QStringLiteral("JOIN"),
        QStringLiteral("INNER"),     QStringLiteral("LEFT"),   QStringLiteral("RIGHT"),
        QStringLiteral("FULL"),      QStringLiteral("CROSS"),  QStringLiteral("NATURAL"),
        QStringLiteral("OUTER"),     QStringLiteral("ON"),     QStringLiteral("USING"),
        QStringLiteral("INTO"),      QStringLiteral("SELECT"), QStringLiteral("DEFAULT"),
        QStringLiteral("RETURNING")};
    return words;
}

// Makes one pass from left to right. Besides the characters it follows the parenthesis depth and
// the open table lists, because the same text is a path after FROM and an expression elsewhere. It
// keeps a reference to the statement, which must outlive it.
class Lexer {
public:
    Lexer(const QString& sql, DbKind dialect) : m_sql(sql), m_dialect(dialect) {}

    // The order of the branches matters: comments come before operators, and a pending table
    // before quoted names. Call it once per Lexer, since the token list is moved out at the end
    // and the depth state is not reset.
    std::vector<Token> run() {
        const int n = m_sql.size();
        int i = 0;
        while (i < n) {
            const QChar c = m_sql[i];
            if (c.isSpace()) {
                int j = i;
                while (j < n && m_sql[j].isSpace())
                    ++j;
                push(Tok::Space, i, j);
                i = j;
                continue;
            }
            if (c == QLatin1Char('-') && i + 1 < n && m_sql[i + 1] == QLatin1Char('-')) {
                int j = i;
                while (j < n && m_sql[j] != QLatin1Char('\n'))
                    ++j;
                m_tokens.push_back({Tok::Space, QStringLiteral(" "), {}});
                i = j;
                continue;
            }
            if (c == QLatin1Char('/') && i + 1 < n && m_sql[i + 1] == QLatin1Char('*')) {
                const int end = m_sql.indexOf(QLatin1String("*/"), i + 2);
                if (end < 0) syntaxError(QStringLiteral("a comment is not closed"), m_sql);
                m_tokens.push_back({Tok::Space, QStringLiteral(" "), {}});
                i = end + 2;
                continue;
            }
            // Stands after the space and comment branches, so these may lie between FROM and the
            // table, and before the bracket and quote branches, which would turn the table into a
            // column name or a text. The flag is cleared first: at "(" a subquery follows, and the
            // parenthesis is lexed as an operator below.
            if (m_expectTable) {
                m_expectTable = false;
                if (c != QLatin1Char('(')) {
                    i = lexTablePath(i);
                    continue;
                }
            }
            if (c == QLatin1Char('[')) {
                QString name;
                const int end = bracketEnd(i, name);
                push(Tok::Bracket, i, end + 1, name);
                i = end + 1;
                continue;
            }
            if (c == QLatin1Char('`')) {
                const int end = m_sql.indexOf(QLatin1Char('`'), i + 1);
                if (end < 0) syntaxError(QStringLiteral("a quoted name is not closed"), m_sql);
                push(Tok::Bracket, i, end + 1, m_sql.mid(i + 1, end - i - 1));
                i = end + 1;
                continue;
            }
            if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
                i = lexQuoted(i, c);
                continue;
            }
            // Braces hold a date in dialects other than Access, while "#" does so in Access alone.
            // Elsewhere "#" falls through to the operators, where it means "not equal".
            if (c == QLatin1Char('{') && m_dialect != DbKind::Access) {
                const int end = m_sql.indexOf(QLatin1Char('}'), i + 1);
                if (end < 0) syntaxError(QStringLiteral("a date literal is not closed"), m_sql);
                push(Tok::DateLit, i, end + 1, m_sql.mid(i + 1, end - i - 1));
                i = end + 1;
                continue;
            }
            if (c == QLatin1Char('#') && m_dialect == DbKind::Access) {
                const int end = m_sql.indexOf(QLatin1Char('#'), i + 1);
                if (end < 0) syntaxError(QStringLiteral("a date literal is not closed"), m_sql);
                push(Tok::DateLit, i, end + 1, m_sql.mid(i + 1, end - i - 1));
                i = end + 1;
                continue;
            }
            if (c.isDigit() || (c == QLatin1Char('.') && i + 1 < n && m_sql[i + 1].isDigit())) {
                int j = i;
                while (j < n && m_sql[j].isDigit())
                    ++j;
                if (j < n && m_sql[j] == QLatin1Char('.')) {
                    ++j;
                    while (j < n && m_sql[j].isDigit())
                        ++j;
                }
                // The exponent is taken only when a digit follows it, after an optional sign.
                // "2e5" is one number; in "2e" the number ends at "2" and "e" is lexed as a word.
                if (j < n && (m_sql[j] == QLatin1Char('e') || m_sql[j] == QLatin1Char('E'))) {
                    int k = j + 1;
                    if (k < n && (m_sql[k] == QLatin1Char('+') || m_sql[k] == QLatin1Char('-'))) ++k;
                    if (k < n && m_sql[k].isDigit()) {
                        while (k < n && m_sql[k].isDigit())
                            ++k;
                        j = k;
                    }
                }
                push(Tok::Number, i, j);
                i = j;
                continue;
            }
            // Comes after the number branch, so ".5" is already gone. \G ties the match to
            // position i; without it the search would find a dot word further on. A dot that
            // starts none of these words goes on as an operator, as in "a.b".
            if (c == QLatin1Char('.') && m_dialect == DbKind::FoxPro) {
                static const QRegularExpression dotWord(QStringLiteral("\\G\\.(T|F|Y|N|NULL|AND|OR|NOT)\\."),
                                                        QRegularExpression::CaseInsensitiveOption);
                const auto m = dotWord.match(m_sql, i);
                if (m.hasMatch()) {
                    push(Tok::DotWord, i, i + m.capturedLength(), m.captured(1).toUpper());
                    i += m.capturedLength();
                    continue;
                }
            }
            if (isWordStart(c)) {
                int j = i;
                while (j < n && isWordChar(m_sql[j]))
                    ++j;
                const QString word = m_sql.mid(i, j - i).toUpper();
                push(Tok::Word, i, j, word);
                i = j;
                // Runs after the word has been stored, and sets the state that decides how the
                // next token is read.
                onWord(word);
                continue;
            }
            if (c == QLatin1Char('?')) {
                push(Tok::Param, i, i + 1);
                ++i;
                continue;
            }
            // Pairs are tried before single characters; otherwise "<>" would become "<" and ">",
            // and "!=" would become a NOT and "=".
            static const char* twoChar[] = {"<>", "<=", ">=", "!=", "==", "||"};
            bool done = false;
            for (const char* op : twoChar) {
                if (m_sql.mid(i, 2) == QLatin1String(op)) {
                    push(Tok::Op, i, i + 2);
                    i += 2;
                    done = true;
                    break;
                }
            }
            if (done) continue;
            push(Tok::Op, i, i + 1);
            if (c == QLatin1Char('(')) {
                ++m_depth;
            } else if (c == QLatin1Char(')')) {
                // Leaving a parenthesis closes the table lists opened inside it. In "FROM (SELECT
                // x FROM a, b) t, c" the inner list at depth 1 ends here, and the outer one at
                // depth 0 is current again, so the comma before c still announces a table. An
                // unmatched ")" takes the depth below 0 without an error; the Emitter's
                // constructor reports it.
                --m_depth;
                while (!m_fromDepths.empty() && m_fromDepths.back() > m_depth)
                    m_fromDepths.pop_back();
            } else if (c == QLatin1Char(',') && inFromList()) {
                m_expectTable = true;
            }
            ++i;
        }
        return std::move(m_tokens);
    }

private:
    void push(Tok kind, int from, int to, const QString& value = {}) {
        m_tokens.push_back({kind, m_sql.mid(from, to - from), value});
    }

    // The depth must be equal: in "INSERT INTO t (a, b)" the list belongs to depth 0 and the comma
    // stands at depth 1, so b is read as a column and not as a table.
    bool inFromList() const { return !m_fromDepths.empty() && m_fromDepths.back() == m_depth; }

    void onWord(const QString& word) {
        if (word == QLatin1String("FROM") || word == QLatin1String("JOIN") ||
            word == QLatin1String("UPDATE") || word == QLatin1String("INTO")) {
            m_expectTable = true;
            // At most one entry is made per depth, so "FROM a JOIN b JOIN c" needs one clause
            // word, such as WHERE, to close it.
            if (m_fromDepths.empty() || m_fromDepths.back() != m_depth) m_fromDepths.push_back(m_depth);
        } else if (inFromList() && clauseWords().contains(word) && word != QLatin1String("JOIN") &&
                   word != QLatin1String("ON") && word != QLatin1String("INNER") &&
                   word != QLatin1String("LEFT") && word != QLatin1String("RIGHT") &&
                   word != QLatin1String("FULL") && word != QLatin1String("CROSS") &&
                   word != QLatin1String("NATURAL") && word != QLatin1String("OUTER") &&
                   word != QLatin1String("USING")) {
            m_fromDepths.pop_back();
        }
    }

    // Stores the table at i as one Path token and returns the position after it. An unquoted path
    // runs up to a space, comma, parenthesis or semicolon, so "data\orders.dbf" stays whole with
    // its backslash and dot; a path that contains one of those characters has to be quoted in the
    // statement.
    int lexTablePath(int i) {
        const int n = m_sql.size();
        if (m_sql[i] == QLatin1Char('[')) {
            QString name;
            const int end = bracketEnd(i, name);
            push(Tok::Path, i, end + 1, name);
            return end + 1;
        }
        if (m_sql[i] == QLatin1Char('"') || m_sql[i] == QLatin1Char('`')) {
            const int end = m_sql.indexOf(m_sql[i], i + 1);
            if (end < 0) syntaxError(QStringLiteral("a quoted name is not closed"), m_sql);
            push(Tok::Path, i, end + 1, m_sql.mid(i + 1, end - i - 1));
            return end + 1;
        }
        int j = i;
        while (j < n) {
            const QChar c = m_sql[j];
            if (c.isSpace() || c == QLatin1Char(',') || c == QLatin1Char('(') || c == QLatin1Char(')') ||
                c == QLatin1Char(';'))
                break;
            ++j;
        }
        // Returning the same i does not loop: run() has already cleared m_expectTable, so the next
        // round reads this character as an ordinary token.
        if (j == i) {
            // Not a name (an operator where a table was expected): lex normally.
            return i;
        }
        push(Tok::Path, i, j, m_sql.mid(i, j - i));
        return j;
    }

    // The closing bracket of the name opened at `open`; "]]" inside stands for
    // one "]" of the name (as ado::BracketedName writes it).
    int bracketEnd(int open, QString& name) const {
        // Appends to name, which callers pass in empty. For "[a]]b]" the name becomes "a]b" and
        // the result is the index of the last bracket. A text that ends first raises the error, so
        // a returned index always points at a "]".
        const int n = m_sql.size();
        for (int j = open + 1; j < n; ++j) {
            if (m_sql[j] != QLatin1Char(']')) {
                name += m_sql[j];
            } else if (j + 1 < n && m_sql[j + 1] == QLatin1Char(']')) {
                name += QLatin1Char(']');
                ++j;
            } else {
                return j;
            }
        }
        syntaxError(QStringLiteral("a bracketed name is not closed"), m_sql);
    }

    // A doubled quote stands for one of its kind, so 'it''s' has the value "it's"; the other kind
    // of quote is an ordinary character. The text may run over several lines. Returns the position
    // after the closing quote.
    int lexQuoted(int i, QChar quote) {
        const int n = m_sql.size();
        QString value;
        int j = i + 1;
        while (true) {
            if (j >= n) syntaxError(QStringLiteral("a text literal is not closed"), m_sql);
            if (m_sql[j] == quote) {
                if (j + 1 < n && m_sql[j + 1] == quote) {
                    value += quote;
                    j += 2;
                    continue;
                }
                break;
            }
            value += m_sql[j];
            ++j;
        }
        push(quote == QLatin1Char('\'') ? Tok::String : Tok::DString, i, j + 1, value);
        return j + 1;
    }

    const QString& m_sql;
    DbKind m_dialect;
    std::vector<Token> m_tokens;
    // Open parentheses at the current position.
    int m_depth = 0;
    // Set by FROM, JOIN, UPDATE, INTO and by a comma of a table list; the next token that is
    // neither a space nor a comment uses it up.
    bool m_expectTable = false;
    // The depths at which a table list is open, the innermost last. It is a stack because a
    // subquery can have its own list while the outer one goes on.
    std::vector<int> m_fromDepths;
};

// What a source function is called in SQLite, and whether its result counts as text. That flag
// makes emitCall add the collation and isTexty read a "+" beside the call as joining texts.
struct FunctionMap {
    const char* sqlName;
    bool textResult;
};

// Only the name changes; the arguments keep their number and order. The fox_ functions are no
// SQLite built-ins, so the connection must have them registered before such a statement is
// prepared. FoxPro's TRIM cuts only the end, hence rtrim, while ALLTRIM cuts both ends.
const QHash<QString, FunctionMap>& foxFunctions() {
    static const QHash<QString, FunctionMap> map = {
        {QStringLiteral("IIF"), {"iif", true}},          {QStringLiteral("ALLTRIM"), {"trim", true}},
        {QStringLiteral("TRIM"), {"rtrim", true}},       {QStringLiteral("RTRIM"), {"rtrim", true}},
        {QStringLiteral("LTRIM"), {"ltrim", true}},      {QStringLiteral("UPPER"), {"fox_upper", true}},
        {QStringLiteral("LOWER"), {"fox_lower", true}},  {QStringLiteral("STR"), {"fox_str", true}},
        {QStringLiteral("VAL"), {"fox_val", false}},     {QStringLiteral("SUBSTR"), {"substr", true}},
        {QStringLiteral("LEFT"), {"fox_left", true}},    {QStringLiteral("RIGHT"), {"fox_right", true}},
        {QStringLiteral("CTOD"), {"fox_ctod", false}},   {QStringLiteral("DTOC"), {"fox_dtoc", true}},
        {QStringLiteral("DTOS"), {"fox_dtos", true}},    {QStringLiteral("YEAR"), {"fox_year", false}},
        {QStringLiteral("MONTH"), {"fox_month", false}}, {QStringLiteral("DAY"), {"fox_day", false}},
        {QStringLiteral("ROUND"), {"fox_round", false}}, {QStringLiteral("LEN"), {"length", false}},
    };
    return map;
}

// Differs from the FoxPro table where the same name means something else: TRIM cuts both ends
// here, and ROUND goes to access_round. Like the fox_ functions, that one has to be registered on
// the connection.
const QHash<QString, FunctionMap>& accessFunctions() {
    static const QHash<QString, FunctionMap> map = {
        {QStringLiteral("IIF"), {"iif", true}},         {QStringLiteral("TRIM"), {"trim", true}},
        {QStringLiteral("RTRIM"), {"rtrim", true}},     {QStringLiteral("LTRIM"), {"ltrim", true}},
        {QStringLiteral("UCASE"), {"fox_upper", true}}, {QStringLiteral("LCASE"), {"fox_lower", true}},
        {QStringLiteral("UPPER"), {"fox_upper", true}}, {QStringLiteral("LOWER"), {"fox_lower", true}},
        {QStringLiteral("LEFT"), {"fox_left", true}},   {QStringLiteral("RIGHT"), {"fox_right", true}},
        {QStringLiteral("MID"), {"substr", true}},      {QStringLiteral("LEN"), {"length", false}},
        {QStringLiteral("YEAR"), {"fox_year", false}},  {QStringLiteral("MONTH"), {"fox_month", false}},
        {QStringLiteral("DAY"), {"fox_day", false}},    {QStringLiteral("ROUND"), {"access_round", false}},
        {QStringLiteral("VAL"), {"fox_val", false}},
    };
    return map;
}

// Keywords that are operators or clause words in any position: never taken for
// a column even when a table has a column of that name.
const QSet<QString>& operatorKeywords() {
    static const QSet<QString> words = {QStringLiteral("NOT"),
                                        QStringLiteral("NULL"),
                                        QStringLiteral("AND"),
                                        QStringLiteral("OR"),
                                        QStringLiteral("IN"),
                                        QStringLiteral("IS"),
                                        QStringLiteral("LIKE"),
                                        QStringLiteral("BETWEEN"),
                                        QStringLiteral("CASE"),
                                        QStringLiteral("WHEN"),
                                        QStringLiteral("THEN"),
                                        QStringLiteral("ELSE"),
                                        QStringLiteral("END"),
                                        QStringLiteral("EXISTS"),
                                        QStringLiteral("SELECT"),
                                        QStringLiteral("DISTINCT"),
                                        QStringLiteral("ALL"),
                                        QStringLiteral("CAST"),
                                        QStringLiteral("COLLATE"),
                                        QStringLiteral("ESCAPE"),
                                        QStringLiteral("GLOB"),
                                        QStringLiteral("REGEXP"),
                                        QStringLiteral("MATCH"),
                                        QStringLiteral("ISNULL"),
                                        QStringLiteral("NOTNULL"),
                                        QStringLiteral("CURRENT_DATE"),
                                        QStringLiteral("CURRENT_TIME"),
                                        QStringLiteral("CURRENT_TIMESTAMP"),
                                        QStringLiteral("RAISE"),
                                        QStringLiteral("FROM"),
                                        QStringLiteral("WHERE"),
                                        QStringLiteral("AS"),
                                        QStringLiteral("ON")};
    return words;
}

// Words after which an operand (a column) stands.
const QSet<QString>& operandContextWords() {
    static const QSet<QString> words = {
        QStringLiteral("SELECT"), QStringLiteral("DISTINCT"), QStringLiteral("ALL"),
        QStringLiteral("WHERE"),  QStringLiteral("AND"),      QStringLiteral("OR"),
        QStringLiteral("NOT"),    QStringLiteral("ON"),       QStringLiteral("BY"),
        QStringLiteral("SET"),    QStringLiteral("WHEN"),     QStringLiteral("THEN"),
        QStringLiteral("ELSE"),   QStringLiteral("CASE"),     QStringLiteral("HAVING"),
        QStringLiteral("LIKE"),   QStringLiteral("IS"),       QStringLiteral("BETWEEN"),
        QStringLiteral("IN")};
    return words;
}

// SQLite's own list decides, so it follows the library that is linked. The check ignores case and
// takes the length in bytes, which is why the UTF-8 size is passed and not that of the QString.
bool isSqliteKeyword(const QString& word) {
    const QByteArray utf8 = word.toUtf8();
    return sqlite3_keyword_check(utf8.constData(), static_cast<int>(utf8.size())) != 0;
}

// An empty result means that there is no such day (2020-02-30); dateLiteral turns it into a syntax
// error.
QString isoDate(int y, int m, int d) {
    const QDate date(y, m, d);
    if (!date.isValid()) return {};
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

// {^2020-01-31}, {01/31/2020}, {} (FoxPro) and #1/31/2020# (Access), with an optional time.
QString dateLiteral(const QString& content, const QString& sql) {
    QString text = content.trimmed();
    // FoxPro's "^" marks the year-first form, but the pattern alone decides, so the mark can go.
    // An empty literal is FoxPro's blank date and becomes NULL.
    if (text.startsWith(QLatin1Char('^'))) text = text.mid(1).trimmed();
    if (text.isEmpty()) return QStringLiteral("NULL");
    static const QRegularExpression iso(QStringLiteral(
        "^(\\d{4})[-/.](\\d{1,2})[-/.](\\d{1,2})(?:[ T,]+(\\d{1,2}):(\\d{2})(?::(\\d{2}))?)?$"));
    static const QRegularExpression us(QStringLiteral(
        "^(\\d{1,2})[-/.](\\d{1,2})[-/.](\\d{2,4})(?:[ ,]+(\\d{1,2}):(\\d{2})(?::(\\d{2}))?)?$"));
    QString date;
    QRegularExpressionMatch m = iso.match(text);
    // Both patterns keep the hour in group 4, the minute in 5 and the second in 6, so the code for
    // the time serves either; a change to the groups of one pattern must keep this.
    int timeGroup = 4;
    if (m.hasMatch()) {
        date = isoDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    } else {
        m = us.match(text);
        if (m.hasMatch()) {
            int year = m.captured(3).toInt();
            // Years of one or two digits fall between 1930 and 2029: "1/31/29" is in 2029 and
            // "1/31/30" in 1930. The month comes first in this form, so "31/01/2020" fails as
            // month 31.
            if (m.captured(3).size() <= 2) year += year < 30 ? 2000 : 1900;
            date = isoDate(year, m.captured(1).toInt(), m.captured(2).toInt());
        }
    }
    if (date.isEmpty()) syntaxError(QStringLiteral("the date literal '%1' is not a date").arg(content), sql);
    // The time is added only when one was written: "#1/31/2020 9:05#" gives '2020-01-31 09:05:00'
    // and "#1/31/2020#" just '2020-01-31'. Parts are padded to fixed width, so that comparing the
    // texts orders them by time.
    if (!m.captured(timeGroup).isEmpty()) {
        const QTime time(m.captured(timeGroup).toInt(), m.captured(timeGroup + 1).toInt(),
                         m.captured(timeGroup + 2).isEmpty() ? 0 : m.captured(timeGroup + 2).toInt());
        if (!time.isValid())
            syntaxError(QStringLiteral("the date literal '%1' is not a date").arg(content), sql);
        date += QLatin1Char(' ') + time.toString(QStringLiteral("HH:mm:ss"));
    }
    return SqliteTextLiteral(date);
}

// Writes SQLite text from the tokens. The constructor pairs the parentheses and collects the
// columns; emitRange then walks the tokens and calls itself through emitCall for arguments.
// Tokens, tables and statement are held by reference and must stay unchanged while it is in use.
class Emitter {
public:
    Emitter(const std::vector<Token>& tokens, DbKind dialect, const std::vector<ResolvedTable>& tables,
            QString collation, const QString& sql)
        : t(tokens), m_dialect(dialect), m_tables(tables),
          m_collate(QStringLiteral(" COLLATE ") + collation + QLatin1Char(' ')), m_sql(sql) {
        // Each parenthesis learns the index of its partner, in both directions, and other tokens
        // keep -1. Because unbalanced ones raise an error here, the later methods can follow
        // m_match from any parenthesis without a test.
        m_match.assign(t.size(), -1);
        std::vector<int> stack;
        for (int i = 0; i < static_cast<int>(t.size()); ++i) {
            if (isOp(i, "(")) {
                stack.push_back(i);
            } else if (isOp(i, ")")) {
                if (stack.empty()) syntaxError(QStringLiteral("a ')' has no '('"), m_sql);
                m_match[stack.back()] = i;
                m_match[i] = stack.back();
                stack.pop_back();
            }
        }
        if (!stack.empty()) syntaxError(QStringLiteral("a '(' is not closed"), m_sql);
        // SQLite takes "x IN ()" for a condition that nothing meets; in the source
        // dialects it is no statement, and a list that came out empty is a fault to report.
        for (int i = 0; i < static_cast<int>(t.size()); ++i) {
            const int open = isWord(i, "IN") ? nextSig(i) : -1;
            if (isOp(open, "(") && nextSig(open) == m_match[open])
                syntaxError(QStringLiteral("IN needs at least one value in its list"), m_sql);
        }
        // Columns of all tables go into one map by upper-cased name, without regard to qualifiers.
        // When two tables share a name, the flag of the one resolved last holds.
        for (const ResolvedTable& table : tables)
            for (const auto& column : table.columns)
                m_columns.insert(column.name.toUpper(), column.isText);
    }

    QString output() {
        QString out;
        emitRange(0, static_cast<int>(t.size()), out);
        return out;
    }

private:
    // Accepts an index outside the tokens, so the -1 of prevSig and nextSig can be passed in
    // directly.
    bool isOp(int i, const char* op) const {
        return i >= 0 && i < static_cast<int>(t.size()) && t[i].kind == Tok::Op &&
               t[i].text == QLatin1String(op);
    }
    bool isWord(int i, const char* word) const {
        return i >= 0 && i < static_cast<int>(t.size()) && t[i].kind == Tok::Word &&
               t[i].value == QLatin1String(word);
    }
    int prevSig(int i) const {
        for (int j = i - 1; j >= 0; --j)
            if (t[j].kind != Tok::Space) return j;
        return -1;
    }
    int nextSig(int i) const {
        for (int j = i + 1; j < static_cast<int>(t.size()); ++j)
            if (t[j].kind != Tok::Space) return j;
        return -1;
    }
    const QHash<QString, FunctionMap>& functions() const {
        return m_dialect == DbKind::Access ? accessFunctions() : foxFunctions();
    }

    // The arguments of a call between the parentheses at `open` and its match.
    std::vector<std::pair<int, int>> splitArgs(int open) const {
        // Commas in nested calls are skipped by jumping to the matching parenthesis: "(a, f(b,
        // c))" gives two ranges, not three. The ranges are half open and keep their spaces; "()"
        // gives none.
        std::vector<std::pair<int, int>> args;
        const int close = m_match[open];
        int start = open + 1;
        for (int i = open + 1; i < close; ++i) {
            if (isOp(i, "(")) {
                i = m_match[i];
            } else if (isOp(i, ",")) {
                args.emplace_back(start, i);
                start = i + 1;
            }
        }
        if (close > open + 1 || !args.empty()) args.emplace_back(start, close);
        return args;
    }

    // A name that no resolved table has counts as not text, which leaves a "+" beside it as an
    // addition.
    bool columnIsText(const QString& upperName) const { return m_columns.value(upperName, false); }

    // Whether the expression in [lo, hi) is text as far as its tokens tell.
    bool isTexty(int lo, int hi) const {
        while (lo < hi && t[lo].kind == Tok::Space)
            ++lo;
        while (hi > lo && t[hi - 1].kind == Tok::Space)
            --hi;
        if (lo >= hi) return false;
        const Token& first = t[lo];
        if (hi - lo == 1) {
            if (first.kind == Tok::String || first.kind == Tok::DString) return true;
            if (first.kind == Tok::Word) return columnIsText(first.value);
            if (first.kind == Tok::Bracket) return columnIsText(first.value.toUpper());
            return false;
        }
        if (first.kind == Tok::Word) {
            const int open = nextSig(lo);
            if (isOp(open, "(") && m_match[open] == hi - 1) {
                // An IIF is judged by its two results and not by the flag in the function table:
                // IIF(a > 0, 1, 2) + 1 must stay a sum, while one text branch is enough for a
                // concatenation.
                if (first.value == QLatin1String("IIF")) {
                    const auto args = splitArgs(open);
                    return (args.size() > 1 && isTexty(args[1].first, args[1].second)) ||
                           (args.size() > 2 && isTexty(args[2].first, args[2].second));
                }
                const auto it = functions().find(first.value);
                return it != functions().end() && it->textResult;
            }
            // alias.column
            if (isOp(lo + 1, ".") && hi - lo == 3 && t[lo + 2].kind == Tok::Word)
                return columnIsText(t[lo + 2].value);
        }
        if (isOp(lo, "(") && m_match[lo] == hi - 1) return isTexty(lo + 1, hi - 1);
        return false;
    }

    // The operand that ends at token `i` (inclusive): [lo, i + 1).
    std::pair<int, int> operandEndingAt(int i) const {
        // For a parenthesis the operand reaches back to the function name, so that isTexty can
        // look the function up: for "ALLTRIM(a)" it starts at ALLTRIM. A keyword such as IN or AND
        // before the parenthesis is no function and is left out. For "c.name" the last token is
        // enough, since columns are looked up without their qualifier.
        if (isOp(i, ")")) {
            const int open = m_match[i];
            const int before = prevSig(open);
            if (before >= 0 && t[before].kind == Tok::Word && !operatorKeywords().contains(t[before].value))
                return {before, i + 1};
            return {open, i + 1};
        }
        return {i, i + 1};
    }
    // Looks forward, so a qualified column needs its three tokens here: alias, dot and column. A
    // call reaches to its closing parenthesis; anything else counts as one token.
    std::pair<int, int> operandStartingAt(int i) const {
        if (t[i].kind == Tok::Word) {
            const int open = nextSig(i);
            if (isOp(open, "(")) return {i, m_match[open] + 1};
            if (isOp(i + 1, ".") && i + 2 < static_cast<int>(t.size())) return {i, i + 3};
        }
        if (isOp(i, "(")) return {i, m_match[i] + 1};
        return {i, i + 1};
    }

    // Tells a "+" between two operands from a sign. After "(", "," or a keyword such as SELECT
    // there is no left operand, and the "+" is kept as it is.
    bool isBinaryOperandEnd(int p) const {
        if (p < 0) return false;
        const Token& tok = t[p];
        switch (tok.kind) {
        case Tok::Word:
            return !operatorKeywords().contains(tok.value) && !operandContextWords().contains(tok.value);
        case Tok::Op:
            return tok.text == QLatin1String(")");
        case Tok::Space:
            return false;
        default:
            return true;
        }
    }

    // True where a value may start, judged by the token before. emitWord needs it to tell a column
    // from a keyword of the same name.
    bool inOperandContext(int i) const {
        const int p = prevSig(i);
        if (p < 0) return true;
        const Token& tok = t[p];
        if (tok.kind == Tok::Op) {
            static const QSet<QString> ops = {
                QStringLiteral("("),  QStringLiteral(","),  QStringLiteral("="),  QStringLiteral("<"),
                QStringLiteral(">"),  QStringLiteral("<="), QStringLiteral(">="), QStringLiteral("<>"),
                QStringLiteral("!="), QStringLiteral("=="), QStringLiteral("+"),  QStringLiteral("-"),
                QStringLiteral("*"),  QStringLiteral("/"),  QStringLiteral("%"),  QStringLiteral("||"),
                QStringLiteral("&"),  QStringLiteral("#"),  QStringLiteral("!")};
            return ops.contains(tok.text);
        }
        if (tok.kind == Tok::Word) return operandContextWords().contains(tok.value);
        return false;
    }

    void emitWord(int i, QString& out) {
        const Token& tok = t[i];
        const int p = prevSig(i);
        if (isOp(p, ".") || isWord(p, "AS")) {
            // A qualified column or an alias: always a name.
            out += isSqliteKeyword(tok.value) ? SqliteName(tok.text) : tok.text;
            return;
        }
        // With a column called DESC, "SELECT desc FROM t ORDER BY desc DESC" gets the first two
        // quoted, as they follow SELECT and BY, while the last follows an operand and stays the
        // sort direction. The test for BY keeps the GROUP and ORDER of a clause from being quoted
        // when columns have these names.
        if (m_columns.contains(tok.value) && isSqliteKeyword(tok.value) &&
            !operatorKeywords().contains(tok.value) && !isWord(nextSig(i), "BY") && inOperandContext(i)) {
            out += SqliteName(tok.text);
            return;
        }
        if (m_dialect == DbKind::Access && tok.value == QLatin1String("MOD")) {
            out += QStringLiteral("%");
            return;
        }
        out += tok.text;
    }

    // A call: the word at `i` followed by the parenthesis at `open`. Returns the last token used.
    int emitCall(int i, int open, QString& out) {
        const Token& name = t[i];
        const int close = m_match[open];
        // INLIST(x, 1, 2) becomes ((x) COLLATE c IN (1,2)). SQLite compares an IN list by the
        // collation of its left side, so it is attached there; the outer parentheses keep the
        // condition whole beside a NOT or other operators.
        if (name.value == QLatin1String("INLIST")) {
            const auto args = splitArgs(open);
            if (args.size() < 2)
                syntaxError(QStringLiteral("INLIST needs a value and at least one item to compare it with"),
                            m_sql);
            out += QStringLiteral("((");
            emitRange(args[0].first, args[0].second, out);
            out += QLatin1Char(')') + m_collate + QStringLiteral(" IN (");
            for (size_t k = 1; k < args.size(); ++k) {
                if (k > 1) out += QLatin1Char(',');
                emitRange(args[k].first, args[k].second, out);
            }
            out += QStringLiteral("))");
            return close;
        }
        const auto it = functions().find(name.value);
        // Keywords before a parenthesis, such as IN or VALUES, arrive here too. The name is kept
        // as written, but what stands in the parentheses is still translated.
        if (it == functions().end()) {
            out += name.text;
            emitRange(i + 1, close + 1, out);
            return close;
        }
        out += QLatin1String(it->sqlName);
        emitRange(i + 1, close + 1, out);
        // In SQLite the result of a function has no collation of its own, even when its argument
        // is a column that has one, so a comparison would otherwise fall back to comparing bytes.
        if (it->textResult) out += m_collate;
        return close;
    }

    // Writes the tokens of [lo, hi). A run of spaces or line breaks shrinks to one space. A call
    // is handled as a whole, and i jumps to its closing parenthesis.
    void emitRange(int lo, int hi, QString& out) {
        for (int i = lo; i < hi; ++i) {
            const Token& tok = t[i];
            switch (tok.kind) {
            case Tok::Space:
                out += QLatin1Char(' ');
                break;
            case Tok::Word: {
                const int n = nextSig(i);
                // The parenthesis decides between the two uses of a word: LEFT(name, 3) is a call,
                // LEFT JOIN is not. After AS or a dot the word is a name even when a parenthesis
                // follows.
                if (isOp(n, "(") && n < hi && !isWord(prevSig(i), "AS") && !isOp(prevSig(i), ".")) {
                    i = emitCall(i, n, out);
                } else {
                    emitWord(i, out);
                }
                break;
            }
            case Tok::Number:
                out += tok.text;
                break;
            case Tok::String:
            case Tok::DString:
                // After AS a quoted text is an alias and must be written as a name. Elsewhere both
                // kinds of quotes mean text; SQLite would first take double quotes for a column
                // name, so the value is quoted anew. The collation added to it then governs the
                // comparison the literal stands in.
                if (isWord(prevSig(i), "AS")) {
                    out += SqliteName(tok.value);
                } else {
                    out += SqliteTextLiteral(tok.value) + m_collate;
                }
                break;
            case Tok::Bracket:
                out += SqliteName(tok.value);
                break;
            case Tok::DateLit:
                out += dateLiteral(tok.value, m_sql);
                break;
            case Tok::Param:
                out += QLatin1Char('?');
                break;
            case Tok::DotWord:
                if (tok.value == QLatin1String("T") || tok.value == QLatin1String("Y")) {
                    out += QLatin1Char('1');
                } else if (tok.value == QLatin1String("F") || tok.value == QLatin1String("N")) {
                    out += QLatin1Char('0');
                } else {
                    // AND, OR, NOT and NULL need spaces around them, because the dots that set
                    // them apart are gone: "a.AND.b" becomes "a AND b".
                    out += QLatin1Char(' ') + tok.value + QLatin1Char(' ');
                }
                break;
            case Tok::Op:
                emitOp(i, out);
                break;
            case Tok::Path: {
                // The index was set by RewriteSql; a Path token that has not been resolved still
                // holds -1 and must not get here.
                const ResolvedTable& table = m_tables[tok.table];
                out += table.sqlName;
                const int n = nextSig(i);
                const bool explicitAlias =
                    n >= 0 &&
                    (isWord(n, "AS") || (t[n].kind == Tok::Word && !clauseWords().contains(t[n].value)) ||
                     t[n].kind == Tok::Bracket);
                const int p = prevSig(i);
                const bool selectSource = isWord(p, "FROM") || isWord(p, "JOIN") || isOp(p, ",");
                const bool deleteSource = isWord(p, "FROM") && isWord(prevSig(p), "DELETE");
                // The default alias lets the statement go on qualifying columns with it although
                // sqlName has replaced the written path. It is added for tables that are read
                // from, and left out for the targets of DELETE, UPDATE and INSERT and where the
                // statement gives its own alias.
                if (!explicitAlias && selectSource && !deleteSource && !table.defaultAlias.isEmpty())
                    out += QStringLiteral(" AS ") + SqliteName(table.defaultAlias);
                break;
            }
            }
        }
    }

    void emitOp(int i, QString& out) {
        const QString& op = t[i].text;
        // SQLite's "+" turns texts into numbers, so it becomes "||" as soon as one neighbouring
        // operand is known to be text: name + 'x' joins, price + 1 adds. Each "+" is judged on its
        // own, by the operands directly beside it.
        if (op == QLatin1String("+")) {
            const int p = prevSig(i);
            const int n = nextSig(i);
            if (isBinaryOperandEnd(p) && n >= 0) {
                const auto left = operandEndingAt(p);
                const auto right = operandStartingAt(n);
                if (isTexty(left.first, left.second) || isTexty(right.first, right.second)) {
                    out += QStringLiteral("||");
                    return;
                }
            }
            out += op;
            return;
        }
        if (op == QLatin1String("&") && m_dialect == DbKind::Access) {
            out += QStringLiteral("||");
            return;
        }
        if (op == QLatin1String("#") || op == QLatin1String("!=")) {
            out += QStringLiteral("<>");
            return;
        }
        if (op == QLatin1String("==")) {
            out += QLatin1Char('=');
            return;
        }
        // The Lexer has already taken "!=" as one operator, so a "!" alone is a negation; the
        // spaces keep NOT apart from the words next to it.
        if (op == QLatin1String("!")) {
            out += QStringLiteral(" NOT ");
            return;
        }
        out += op;
    }

    const std::vector<Token>& t;
    DbKind m_dialect;
    const std::vector<ResolvedTable>& m_tables;
    // " COLLATE name " with a space on either side, so that it can be appended to an operand as it
    // stands.
    QString m_collate;
    const QString& m_sql;
    // By token index: the partner of a parenthesis, -1 for other tokens.
    std::vector<int> m_match;
    // Upper-cased column name to whether the column is text.
    QHash<QString, bool> m_columns;
};

// True for one table read by a single SELECT DISTINCT without conditions, grouping, joins or
// parameters, ordered at most by column numbers, as in "SELECT DISTINCT a, b FROM t ORDER BY 2
// DESC". It works on the source tokens and answers false as soon as something else turns up.
bool isPlainDistinct(const std::vector<Token>& tokens) {
    int selects = 0, tables = 0;
    bool distinct = false, orderBy = false;
    int lastSig = -1;
    for (int i = 0; i < static_cast<int>(tokens.size()); ++i) {
        const Token& tok = tokens[i];
        if (tok.kind == Tok::Space) continue;
        if (tok.kind == Tok::Path) ++tables;
        if (tok.kind == Tok::Param) return false;
        if (tok.kind == Tok::Word) {
            const QString& w = tok.value;
            if (w == QLatin1String("SELECT")) {
                ++selects;
                // SELECT has to be the first token that is not a space, which rules out subqueries
                // as well as INSERT ... SELECT.
                if (lastSig >= 0) return false;
            } else if (w == QLatin1String("DISTINCT")) {
                // DISTINCT must follow SELECT directly, so COUNT(DISTINCT a) does not qualify.
                if (lastSig < 0 || tokens[lastSig].value != QLatin1String("SELECT")) return false;
                distinct = true;
            } else if (w == QLatin1String("WHERE") || w == QLatin1String("GROUP") ||
                       w == QLatin1String("HAVING") || w == QLatin1String("JOIN") ||
                       w == QLatin1String("UNION") || w == QLatin1String("EXCEPT") ||
                       w == QLatin1String("INTERSECT") || w == QLatin1String("LIMIT") ||
                       w == QLatin1String("OFFSET")) {
                return false;
            } else if (w == QLatin1String("ORDER")) {
                orderBy = true;
            } else if (orderBy && w != QLatin1String("BY") && w != QLatin1String("ASC") &&
                       w != QLatin1String("DESC")) {
                return false; // ordered by something other than ordinals
            }
        }
        if (orderBy && tok.kind != Tok::Word && tok.kind != Tok::Number &&
            !(tok.kind == Tok::Op && (tok.text == QLatin1String(",") || tok.text == QLatin1String(";"))))
            return false;
        // A comma after the table would bring in a second source; those before FROM separate
        // columns, and those after ORDER separate column numbers.
        if (tok.kind == Tok::Op && tok.text == QLatin1String(",") && tables > 0 && !orderBy) return false;
        lastSig = i;
    }
    return selects == 1 && distinct && tables == 1;
}

} // namespace

RewrittenSql RewriteSql(const QString& sql, DbKind dialect, TableResolver& resolver) {
    std::vector<Token> tokens = Lexer(sql, dialect).run();
    std::vector<ResolvedTable> tables;
    // A pass of its own, because the select list stands before FROM: the Emitter must know the
    // columns of all tables before it writes the first word. A table named twice is resolved
    // twice, and each mention has its own entry.
    for (Token& tok : tokens) {
        if (tok.kind != Tok::Path) continue;
        tables.push_back(resolver.resolve(tok.value));
        tok.table = static_cast<int>(tables.size()) - 1;
    }
    // One collation serves the whole statement, taken from the first table written in it. Without
    // a table the resolver gets a null pointer and has to choose one itself.
    const QString collation = resolver.collationFor(tables.empty() ? nullptr : &tables.front());
    Emitter emitter(tokens, dialect, tables, collation, sql);
    RewrittenSql result;
    result.sql = emitter.output().toUtf8();
    result.plainDistinct = isPlainDistinct(tokens);
    return result;
}

// Resolves no tables, so it needs no resolver and a table's value is the path as the statement
// gives it. Spaces and comments are dropped. Unclosed quotes, comments and date literals raise the
// same error as in RewriteSql, but parentheses are not checked for balance.
std::vector<SqlToken> TokenizeSql(const QString& sql, DbKind dialect) {
    std::vector<SqlToken> out;
    for (const Token& tok : Lexer(sql, dialect).run()) {
        SqlToken::Kind kind = SqlToken::Kind::Other;
        switch (tok.kind) {
        case Tok::Space:
            continue;
        case Tok::Word:
            kind = SqlToken::Kind::Word;
            break;
        case Tok::Number:
            kind = SqlToken::Kind::Number;
            break;
        case Tok::String:
        case Tok::DString:
            kind = SqlToken::Kind::Text;
            break;
        case Tok::Bracket:
            kind = SqlToken::Kind::Name;
            break;
        case Tok::Op:
            kind = SqlToken::Kind::Op;
            break;
        case Tok::Path:
            kind = SqlToken::Kind::Table;
            break;
        case Tok::DateLit:
        case Tok::Param:
        case Tok::DotWord:
            kind = SqlToken::Kind::Other;
            break;
        }
        out.push_back({kind, tok.text, tok.value});
    }
    return out;
}

// Looks only at the first word, after optional parentheses: "(SELECT a FROM b)" is a statement,
// "customers" is not. The \b keeps names that merely begin with such a word, like "selection" or
// "update_log", from counting. An empty text gives false.
bool IsStatementText(const QString& source) {
    static const QRegularExpression statement(
        QStringLiteral("^\\s*\\(*\\s*(SELECT|INSERT|UPDATE|DELETE|WITH|VALUES|EXPLAIN)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    return statement.match(source).hasMatch();
}

} // namespace ado
