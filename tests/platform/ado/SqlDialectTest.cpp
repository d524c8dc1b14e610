// The dialect rewriter on its own: which table references reach the resolver,
// what the statement becomes, and when a DISTINCT may drop duplicates early.

#include "platform/ado/SqlDialect.h"
#include "platform/vb/VbError.h"
#include "tests/platform/ado/AdoFixtures.h"

#include <gtest/gtest.h>

using namespace ado;

namespace {

class RecordingResolver : public TableResolver {
public:
    ResolvedTable resolve(const QString& reference) override {
        references << reference;
        ResolvedTable t;
        t.sqlName = QStringLiteral("T%1").arg(references.size());
        t.defaultAlias = QStringLiteral("a%1").arg(references.size());
        t.collation = QStringLiteral("C");
        t.columns = {
            {QStringLiteral("GROUP"), true}, {QStringLiteral("NAME"), true}, {QStringLiteral("AMT"), false}};
        return t;
    }
    QString collationFor(const ResolvedTable* first) const override {
        return first ? first->collation : QStringLiteral("D");
    }
    QStringList references;
};

TEST(SqlDialect, TableReferencesAsWritten) {
    const struct {
        QString sql;
        QStringList references;
    } cases[] = {
        {"SELECT DISTINCT BRAND FROM ads.dbf ORDER BY 1", {"ads.dbf"}},
        {"select * from [C:\\Data Folder\\\\ads.dbf] WHERE 1=2", {"C:\\Data Folder\\\\ads.dbf"}},
        {"SELECT a.x FROM one a, [two.str] b, three WHERE a.x = b.y", {"one", "two.str", "three"}},
        {"SELECT x FROM one INNER JOIN two ON one.k = two.k LEFT JOIN three ON 1=1", {"one", "two", "three"}},
        {"SELECT x FROM (SELECT y FROM inner1) q, outer1", {"inner1", "outer1"}},
        {"SELECT x FROM a WHERE x IN (SELECT y FROM b)", {"a", "b"}},
        {"UPDATE [/tmp/x.dtr] SET Divisor=0", {"/tmp/x.dtr"}},
        {"INSERT INTO t1 (a) VALUES (1)", {"t1"}},
        {"DELETE FROM t2 WHERE 1=1", {"t2"}},
        {"SELECT 'FROM x' AS a, \"from y\" FROM real", {"real"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql.toStdString());
        RecordingResolver resolver;
        RewriteSql(c.sql, DbKind::FoxPro, resolver);
        EXPECT_EQ(resolver.references, c.references);
    }
}

TEST(SqlDialect, RewrittenText) {
    const struct {
        DbKind dialect;
        QString sql;
        QString sqlite;
    } cases[] = {
        // Tables get their SQLite names and keep the name they are known by.
        {DbKind::FoxPro, "SELECT NAME FROM ads.dbf", "SELECT NAME FROM T1 AS \"a1\""},
        {DbKind::FoxPro, "SELECT NAME FROM ads.dbf x", "SELECT NAME FROM T1 x"},
        // Double quotes make text; apostrophes inside are doubled; literals carry the collation.
        {DbKind::FoxPro, "SELECT NAME FROM t WHERE NAME = \"O'Neil\"",
         "SELECT NAME FROM T1 AS \"a1\" WHERE NAME = 'O''Neil' COLLATE C "},
        {DbKind::FoxPro, "SELECT \"a\"\"b\" AS q", "SELECT 'a\"b' COLLATE D  AS q"},
        // Keyword columns are quoted where they are operands, not where they are keywords.
        {DbKind::FoxPro, "SELECT group FROM t GROUP BY group ORDER BY group",
         "SELECT \"group\" FROM T1 AS \"a1\" GROUP BY \"group\" ORDER BY \"group\""},
        {DbKind::FoxPro, "SELECT AMT AS group FROM t", "SELECT AMT AS \"group\" FROM T1 AS \"a1\""},
        // '+' concatenates next to text only.
        {DbKind::FoxPro, "SELECT AMT + 1, NAME + 'x', TRIM(NAME)+NAME FROM t",
         "SELECT AMT + 1, NAME || 'x' COLLATE C , rtrim(NAME) COLLATE C ||NAME FROM T1 AS \"a1\""},
        {DbKind::FoxPro, "SELECT INLIST(AMT,1,2) FROM t",
         "SELECT ((AMT) COLLATE C  IN (1,2)) FROM T1 AS \"a1\""},
        {DbKind::FoxPro, "SELECT .T., .f., x # 1, {^2020-01-31} FROM t",
         "SELECT 1, 0, x <> 1, '2020-01-31' FROM T1 AS \"a1\""},
        // Access: & concatenates, #m/d/y# is a date, brackets stay names.
        {DbKind::Access, "SELECT [Net Spend] & 'x', #1/31/1995# FROM [Order Details]",
         "SELECT \"Net Spend\" || 'x' COLLATE C , '1995-01-31' FROM T1 AS \"a1\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql.toStdString());
        RecordingResolver resolver;
        EXPECT_EQ(QString::fromUtf8(RewriteSql(c.sql, c.dialect, resolver).sql), c.sqlite);
    }
}

// Dropping duplicates before SQLite sees them is only right when nothing else
// (a condition, a grouping, a join, an ordering by other columns) needs them.
TEST(SqlDialect, PlainDistinctOnlyWhereDuplicatesCannotMatter) {
    const struct {
        QString sql;
        bool plain;
    } cases[] = {
        {"SELECT DISTINCT BRAND FROM ads.dbf ORDER BY 1", true},
        {"SELECT DISTINCT BRAND FROM [/x/ads.dbf]", true},
        {"SELECT DISTINCT BRAND, YEAR FROM ads.dbf ORDER BY 1 DESC, 2", true},
        {"SELECT BRAND FROM ads.dbf", false},
        {"SELECT DISTINCT BRAND FROM ads.dbf WHERE YEAR = 2020", false},
        {"SELECT DISTINCT BRAND FROM ads.dbf ORDER BY YEAR", false},
        {"SELECT DISTINCT BRAND FROM ads.dbf GROUP BY 1", false},
        {"SELECT DISTINCT a.BRAND FROM ads.dbf a, b.dbf b", false},
        {"SELECT DISTINCT BRAND FROM ads.dbf UNION SELECT NAME FROM b.dbf", false},
        {"SELECT COUNT(*) FROM (SELECT DISTINCT BRAND FROM ads.dbf)", false},
        {"SELECT DISTINCT BRAND FROM ads.dbf LIMIT 3", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql.toStdString());
        RecordingResolver resolver;
        EXPECT_EQ(RewriteSql(c.sql, DbKind::FoxPro, resolver).plainDistinct, c.plain);
    }
}

// Unclosed parts, and lists a condition needs that came out empty (SQLite would
// read "IN ()" as a condition nothing meets and give no rows without a word).
TEST(SqlDialect, UnclosedPartsAndEmptyListsAreSyntaxErrors) {
    for (const char* sql : {"SELECT 'abc", "SELECT \"abc", "SELECT [abc", "SELECT (1", "SELECT 1)",
                            "SELECT /* x", "SELECT INLIST(1) FROM t", "SELECT NAME FROM t WHERE AMT IN()",
                            "SELECT NAME FROM t WHERE 1=1  AND NAME IN ( ) ORDER BY 1",
                            "SELECT NAME FROM t WHERE AMT NOT IN ()"}) {
        SCOPED_TRACE(sql);
        RecordingResolver resolver;
        try {
            RewriteSql(QString::fromLatin1(sql), DbKind::FoxPro, resolver);
            ADD_FAILURE() << "no error";
        } catch (const vb::VbError& e) {
            EXPECT_EQ(e.Number, err::ErrorsInCommand);
            EXPECT_TRUE(e.Description.startsWith(QStringLiteral("Syntax error")))
                << e.Description.toStdString();
        }
    }
}

} // namespace
