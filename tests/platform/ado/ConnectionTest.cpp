// Connection texts, state, and how a statement's table names find their files.

#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"
#include "platform/ado/SqlDialect.h"
#include "platform/vb/VbError.h"
#include "tests/platform/ado/AdoFixtures.h"
#include "tests/support/TestPaths.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace ado;

namespace {

class ConnectionTexts : public testsupport::TempDirTest {};

TEST_F(ConnectionTexts, TheTwoTextsOpen) {
    const QString folder = path() + QStringLiteral("/Data Folder");
    QDir().mkpath(folder);
    const struct {
        QString text;
        DbKind kind;
        QString source;
    } accepted[] = {
        {adotest::foxConnectionText(folder + QLatin1Char('/')), DbKind::FoxPro, folder + QLatin1Char('/')},
        // written with '\' and without the end separator, keys in another case
        {QStringLiteral(
             "driver=Microsoft Visual FoxPro Driver;uid=;pwd=;sourcedb=%1;sourcetype=dbf;exclusive=No;"
             "backgroundfetch=No;collate=Machine")
             .arg(QString(folder).replace(QLatin1Char('/'), QLatin1Char('\\'))),
         DbKind::FoxPro, folder + QLatin1Char('/')},
    };
    for (const auto& c : accepted) {
        SCOPED_TRACE(c.text.toStdString());
        Connection conn;
        EXPECT_EQ(conn.State(), adStateClosed);
        EXPECT_EQ(conn.Kind(), DbKind::None);
        conn.Open(c.text);
        EXPECT_EQ(conn.State(), adStateOpen);
        EXPECT_EQ(conn.Kind(), c.kind);
        EXPECT_EQ(conn.KindName(), QStringLiteral("FoxPro"));
        EXPECT_EQ(conn.Source(), c.source);
        EXPECT_EQ(conn.ConnectionString(), c.text);
        try {
            conn.Open(c.text);
            ADD_FAILURE() << "opened twice";
        } catch (const vb::VbError& e) {
            EXPECT_EQ(e.Number, vb::err::OperationNotAllowedOpen);
        }
        conn.Close();
        EXPECT_EQ(conn.State(), adStateClosed);
        conn.Close(); // closing a closed connection does nothing
        conn.Open(c.text);
        EXPECT_EQ(conn.State(), adStateOpen);
    }
}

TEST_F(ConnectionTexts, AnythingElseIsRefusedWithItsReason) {
    const QString folder = path() + QLatin1Char('/');
    const QString fox = QStringLiteral("Driver=Microsoft Visual FoxPro Driver;UID=;PWD=;SourceDB=%1;");
    const struct {
        QString text;
        QString description;
    } refused[] = {
        {"",
         "The connection text names no driver: data source name not found and no default driver specified."},
        {"DSN=Reports;", "The connection text names the key 'DSN', which no driver of this program knows."},
        {"Driver={SQL Server};Server=x;",
         "The connection text names the key 'Server', which no driver of this program knows."},
        {"Driver={SQL Server};",
         "The driver 'SQL Server' is not known: only the Microsoft Visual FoxPro Driver and "
         "the Microsoft Access Driver (*.mdb) can be used."},
        {fox.arg(folder) + "SourceType=DBC;",
         "SourceType=DBC cannot be opened: only SourceType=DBF (a folder of dBase tables) can."},
        {fox.arg(folder),
         "The connection text gives no SourceType: only SourceType=DBF (a folder of dBase tables) "
         "can be opened."},
        {fox.arg(folder) + "SourceType=DBF;Collate=General;",
         "Collate=General is not supported: only Collate=Machine is."},
        {fox.arg(folder + "missing") + "SourceType=DBF;",
         "Invalid path or file name: the folder '" + folder + "missing' given as SourceDB does not exist."},
        {"Driver=Microsoft Visual FoxPro Driver;SourceType=DBF;",
         "The connection text gives no folder in SourceDB."},
        {fox.arg(folder) + "SourceType=DBF;Exclusive=Maybe;", "EXCLUSIVE=Maybe is not Yes or No."},
        {fox.arg(folder) + "SourceType=DBF;SourceDB=/tmp;",
         "The connection text names the key 'SourceDB' twice."},
        {"Driver={Microsoft Access Driver (*.mdb)};Uid=Admin;Pwd=;",
         "The connection text gives no database file in Dbq."},
        {"Driver={Microsoft Access Driver (*.mdb)};Dbq=" + folder + "x.mdb;SourceType=DBF;",
         "The Access driver does not take the key 'SOURCETYPE'."},
        {"Driver={Microsoft Access Driver (*.mdb);Dbq=x;",
         "The connection text has a '{' that is not closed."},
        {"Driver=Microsoft Visual FoxPro Driver;junk;",
         "The connection text has a part without a key and '=': 'junk'."},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.text.toStdString());
        Connection conn;
        try {
            conn.Open(c.text);
            ADD_FAILURE() << "opened";
        } catch (const vb::VbError& e) {
            EXPECT_EQ(e.Number, err::ProviderError);
            EXPECT_EQ(e.Description, c.description);
        }
        EXPECT_EQ(conn.State(), adStateClosed);
    }
}

TEST_F(ConnectionTexts, ExecuteNeedsAnOpenConnection) {
    Connection conn;
    try {
        conn.Execute(QStringLiteral("UPDATE x SET a=1"));
        ADD_FAILURE() << "ran on a closed connection";
    } catch (const vb::VbError& e) {
        EXPECT_EQ(e.Number, vb::err::OperationNotAllowedClosed);
    }
    conn.Open(adotest::foxConnectionText(path()));
    conn.Close();
    try {
        conn.Execute(QStringLiteral("UPDATE x SET a=1"));
        ADD_FAILURE() << "ran on a closed connection";
    } catch (const vb::VbError& e) {
        EXPECT_EQ(e.Number, err::ConnectionUnusable);
    }
}

// Table names in statements: with or without extension, any case (the exact
// name first), paths with '\', doubled separators and blanks, .str/.dtr tables.
class TableNames : public adotest::DataFolderTest {};

TEST_F(TableNames, FindTheirFiles) {
    QDir().mkpath(folder() + QStringLiteral("Sub Dir"));
    ASSERT_TRUE(QFile::copy(folder() + QStringLiteral("brands.dbf"),
                            folder() + QStringLiteral("Sub Dir/Brands.DBF")));
    // Two names that differ in case only: the exact one wins, else the first in name order.
    ASSERT_TRUE(QFile::copy(folder() + QStringLiteral("names.dbf"), folder() + QStringLiteral("Twin.dbf")));
    ASSERT_TRUE(QFile::copy(folder() + QStringLiteral("brands.dbf"), folder() + QStringLiteral("twin.dbf")));
    QString windows = folder();
    windows.replace(QLatin1Char('/'), QLatin1Char('\\'));
    const struct {
        QString reference;
        QString firstValue;
    } cases[] = {
        {"brands.dbf", "Beta                "},
        {"BRANDS.DBF", "Beta                "},
        {"brands", "Beta                "},
        {"[brands]", "Beta                "},
        {"[Sub Dir/brands.dbf]", "Beta                "},
        {"[" + windows + "Sub Dir\\\\brands]", "Beta                "},
        {"[" + folder() + "/SUB DIR//brands.dbf]", "Beta                "},
        {"[" + folder() + "Sales.STR]", "SPEND     "},
        {"[" + folder() + "detail.DTR]", "BRAND     "},
        {"Twin.dbf", "Zoo     "},
        {"twin.dbf", "Beta                "},
        {"TWIN.DBF", "Zoo     "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reference.toStdString());
        const auto rows = query(QStringLiteral("SELECT * FROM %1").arg(c.reference));
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(rows.front().front(), c.firstValue);
    }
    // A record set opened on a table name finds it the same way.
    Recordset rs;
    rs.Open(QStringLiteral("[%1Sub Dir\\BRANDS]").arg(windows), &conn());
    EXPECT_EQ(rs.RecordCount(), 3);
}

TEST(Statements, KnownByTheirFirstWord) {
    EXPECT_TRUE(IsStatementText(QStringLiteral("  select 1")));
    EXPECT_TRUE(IsStatementText(QStringLiteral("(SELECT 1)")));
    EXPECT_FALSE(IsStatementText(QStringLiteral("tmp123.dbf")));
    EXPECT_FALSE(IsStatementText(QStringLiteral("selection.dbf")));
}

} // namespace
