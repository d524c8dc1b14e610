// What the literal and name writers give reads back through the rewriter and
// SQLite as the value they were given, in both dialects: each statement is
// prepared and run, and its answer compared with the value.

#include "platform/ado/SqlText.h"
#include "platform/ado/AccessSource.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"
#include "platform/vb/VbError.h"
#include "tests/platform/ado/AdoFixtures.h"
#include "tests/support/ReportTables.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace ado;

namespace {

// Texts that would end a literal or a name early, or change a statement, if they were written as they stand.
const QString kHostileTexts[] = {
    "O'Neil", "5\" disc",     "a]b", "[x]",     "", " padded ", "--", "x'); DELETE FROM t; --",
    "\"\"",   "Crème Brûlée", "1,5", "a;b|c:d",
};

// One connection of each dialect on a one-record table T.
class SqlTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        testsupport::WriteDataTable(m_dir.filePath(QStringLiteral("T.DBF")), {{"N", 'N', 4}}, {{1}});
        m_fox.Open(adotest::foxConnectionText(m_dir.path() + QLatin1Char('/')));

        const QString file = m_dir.filePath(QStringLiteral("access.sqlite"));
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(file).constData(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE T(N INTEGER); INSERT INTO T VALUES(1);", nullptr, nullptr,
                               nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
        m_access.OpenAccessSource(OpenSqliteSource(file), file);
    }

    Connection& conn(DbKind dialect) { return dialect == DbKind::Access ? m_access : m_fox; }

    // The value and the name of the one column of "SELECT <expression> AS <alias> FROM T".
    std::pair<QVariant, QString> select(DbKind dialect, const QString& expression,
                                        const QString& alias = QStringLiteral("V")) {
        Recordset rs;
        rs.Open(QStringLiteral("SELECT ") + expression + QStringLiteral(" AS ") + alias +
                    QStringLiteral(" FROM T"),
                &conn(dialect), adOpenStatic, adLockReadOnly);
        EXPECT_EQ(rs.RecordCount(), 1);
        rs.MoveFirst();
        return {rs.Fields()[0].Value(), rs.Fields()[0].Name()};
    }

    QTemporaryDir m_dir;
    Connection m_fox;
    Connection m_access;
};

const DbKind kDialects[] = {DbKind::FoxPro, DbKind::Access};

TEST_F(SqlTextTest, TextLiteralsReadBackAsTheirText) {
    for (DbKind dialect : kDialects) {
        for (Quote quote : {Quote::Double, Quote::Single}) {
            for (const QString& text : kHostileTexts) {
                SCOPED_TRACE(TextLiteral(text, quote).toStdString());
                EXPECT_EQ(select(dialect, TextLiteral(text, quote)).first.toString(), text);
            }
        }
    }
}

TEST_F(SqlTextTest, NumbersStayNumbersAndAnythingElseStaysText) {
    const struct {
        QString text;
        QVariant value; // a double, or the text itself
    } cases[] = {
        {"12", 12.0},   {" -3.5 ", -3.5},           {"1e3", 1000.0},  {".25", 0.25}, {"+7", 7.0},
        {"1,5", "1,5"}, {"12 OR 1=1", "12 OR 1=1"}, {"0x10", "0x10"}, {"1e", "1e"},  {"Others", "Others"},
    };
    for (DbKind dialect : kDialects) {
        for (const auto& c : cases) {
            SCOPED_TRACE(NumberLiteral(c.text).toStdString());
            const QVariant got = select(dialect, NumberLiteral(c.text)).first;
            if (c.value.typeId() == QMetaType::Double)
                EXPECT_DOUBLE_EQ(got.toDouble(), c.value.toDouble());
            else
                EXPECT_EQ(got.toString(), c.value.toString());
        }
    }
}

TEST_F(SqlTextTest, DatesAndLogicalsReadBackAsTheirValues) {
    for (DbKind dialect : kDialects) {
        for (const QDate& date : {QDate(2024, 3, 5), QDate(1999, 12, 31), QDate(2000, 2, 29)}) {
            SCOPED_TRACE(DateLiteral(date, dialect).toStdString());
            const QVariant got = select(dialect, DateLiteral(date, dialect)).first;
            EXPECT_EQ(got.typeId() == QMetaType::QDateTime ? got.toDateTime().date() : got.toDate(), date);
        }
        for (bool value : {true, false}) {
            SCOPED_TRACE(LogicalLiteral(value, dialect).toStdString());
            EXPECT_EQ(select(dialect, LogicalLiteral(value, dialect)).first.toBool(), value);
        }
    }
}

TEST_F(SqlTextTest, BracketedNamesStayOneName) {
    for (DbKind dialect : kDialects) {
        for (const QString& name : {QString("Net Spend"), QString("Net]Spend"), QString("a[b"),
                                    QString("x]]"), QString("O'Neil"), QString("GROUP")}) {
            SCOPED_TRACE(BracketedName(name).toStdString());
            EXPECT_EQ(select(dialect, QStringLiteral("N"), BracketedName(name)).second, name);
        }
    }
}

TEST_F(SqlTextTest, TableNamesReachTheirTable) {
    const QString folder = m_dir.path() + QStringLiteral("/with blank/");
    QDir().mkpath(folder);
    testsupport::WriteDataTable(folder + QStringLiteral("my ads.dbf"), {{"N", 'N', 4}}, {{1}, {2}});
    testsupport::WriteDataTable(m_dir.filePath(QStringLiteral("x.dbf WHERE 1=0;.dbf")), {{"N", 'N', 4}},
                                {{1}, {2}, {3}});
    const struct {
        QString table;
        int records;
    } cases[] = {
        {"T.DBF", 1}, {"t", 1}, {"Ad_Spend", -1}, {folder + "my ads.dbf", 2}, {"x.dbf WHERE 1=0;.dbf", 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(TableName(c.table).toStdString());
        Recordset rs;
        const QString sql = QStringLiteral("SELECT COUNT(*) AS C FROM ") + TableName(c.table);
        if (c.records < 0) { // no such table: the data layer names the table, not a syntax error
            try {
                rs.Open(sql, &m_fox, adOpenStatic, adLockReadOnly);
                ADD_FAILURE() << "opened";
            } catch (const vb::VbError& e) {
                EXPECT_TRUE(e.Description.contains(c.table)) << e.Description.toStdString();
            }
            continue;
        }
        rs.Open(sql, &m_fox, adOpenStatic, adLockReadOnly);
        rs.MoveFirst();
        EXPECT_EQ(rs.Fields()[0].Value().toInt(), c.records);
    }
    // A name that could end its bracket is refused, not written.
    for (const QString& table :
         {QStringLiteral("ADS] WHERE 1=0 --"), QStringLiteral("[ADS"), QStringLiteral("a]b.dbf")})
        EXPECT_THROW(TableName(table), vb::VbError) << table.toStdString();
}

TEST(SqliteText, LiteralsAndNamesReadBackThroughSqlite) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    for (const QString& text : kHostileTexts) {
        const QByteArray sql = (QStringLiteral("SELECT ") + SqliteTextLiteral(text) + QStringLiteral(" AS ") +
                                SqliteName(text + "x"))
                                   .toUtf8();
        sqlite3_stmt* st = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr), SQLITE_OK) << sql.constData();
        ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
        EXPECT_EQ(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))), text);
        EXPECT_EQ(QString::fromUtf8(sqlite3_column_name(st, 0)), text + "x");
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
}

} // namespace
