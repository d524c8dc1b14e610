// The Access source: nwind.mdb (written by Access itself) read through libmdb
// and compared with mdb-export; the Access dialect; the database file never
// written; the ReportSpecification flow on tables imported from an SQLite file.

#include "platform/ado/AccessSource.h"
#include "platform/ado/Command.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"
#include "platform/vb/Format.h"
#include "platform/vb/VbError.h"
#include "tests/platform/ado/AdoFixtures.h"
#include "tests/support/TestPaths.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <cmath>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <sqlite3.h>
#include <unistd.h>

using namespace ado;

namespace {

using Rows = std::vector<QStringList>;

struct CsvCell {
    QString text;
    bool quoted = false;
};

// mdb-export's CSV: a header line, then records; quotes doubled inside quoted cells.
std::vector<std::vector<CsvCell>> parseCsv(const QString& text) {
    std::vector<std::vector<CsvCell>> rows;
    std::vector<CsvCell> row;
    CsvCell cell;
    bool inQuotes = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (inQuotes) {
            if (c == QLatin1Char('"')) {
                if (i + 1 < text.size() && text[i + 1] == QLatin1Char('"')) {
                    cell.text += c;
                    ++i;
                } else {
                    inQuotes = false;
                }
            } else {
                cell.text += c;
            }
        } else if (c == QLatin1Char('"')) {
            inQuotes = true;
            cell.quoted = true;
        } else if (c == QLatin1Char(',')) {
            row.push_back(cell);
            cell = {};
        } else if (c == QLatin1Char('\n')) {
            row.push_back(cell);
            cell = {};
            rows.push_back(row);
            row.clear();
        } else if (c != QLatin1Char('\r')) {
            cell.text += c;
        }
    }
    if (!row.empty() || !cell.text.isEmpty()) {
        row.push_back(cell);
        rows.push_back(row);
    }
    return rows;
}

QByteArray sha1(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1);
}

class NwindTest : public ::testing::Test {
protected:
    void SetUp() override {
        const QString original = testsupport::fixturePath(QStringLiteral("access/nwind.mdb"));
        if (original.isEmpty()) GTEST_SKIP() << "fixture not found: access/nwind.mdb";
        m_mdb = m_dir.filePath(QStringLiteral("Nwind Copy.mdb"));
        ASSERT_TRUE(QFile::copy(original, m_mdb));
        m_conn.Open(adotest::accessConnectionText(m_mdb));
    }

    std::vector<std::vector<CsvCell>> exported(const QString& table) const {
        return parseCsv(testsupport::runProgram(QStringLiteral("mdb-export"),
                                                {QStringLiteral("-D"), QStringLiteral("%Y-%m-%d %H:%M:%S"),
                                                 QStringLiteral("-T"), QStringLiteral("%Y-%m-%d %H:%M:%S"),
                                                 m_mdb, table}));
    }

    Rows query(const QString& sql) {
        Recordset rs;
        rs.Open(sql, &m_conn, adOpenStatic, adLockReadOnly);
        return adotest::readRows(rs);
    }

    QTemporaryDir m_dir;
    QString m_mdb;
    Connection m_conn;
};

TEST_F(NwindTest, EveryTableMatchesMdbExport) {
    EXPECT_EQ(m_conn.Kind(), DbKind::Access);
    EXPECT_EQ(m_conn.KindName(), QStringLiteral("Access"));
    const QStringList tables =
        testsupport::runProgram(QStringLiteral("mdb-tables"), {QStringLiteral("-1"), m_mdb})
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_GE(tables.size(), 8);
    for (const QString& table : tables) {
        SCOPED_TRACE(table.toStdString());
        const auto csv = exported(table);
        ASSERT_FALSE(csv.empty());
        Recordset rs;
        rs.Open(QStringLiteral("SELECT * FROM [%1]").arg(table), &m_conn, adOpenStatic, adLockReadOnly);
        ASSERT_EQ(rs.RecordCount(), long(csv.size()) - 1);
        ASSERT_EQ(rs.Fields().Count(), int(csv[0].size()));
        for (int i = 0; i < rs.Fields().Count(); ++i)
            EXPECT_EQ(rs.Fields()[i].Name(), csv[0][i].text);
        size_t row = 1;
        for (; !rs.Eof(); rs.MoveNext(), ++row) {
            for (int i = 0; i < rs.Fields().Count(); ++i) {
                Field& f = rs.Fields()[i];
                const CsvCell& want = csv[row][size_t(i)];
                const QVariant got = f.Value();
                if (f.Type() == adLongVarBinary || f.Type() == adBinary) continue;
                if (got.isNull()) {
                    EXPECT_TRUE(want.text.isEmpty() && !want.quoted)
                        << f.Name().toStdString() << " row " << row;
                    continue;
                }
                switch (got.typeId()) {
                case QMetaType::Double:
                case QMetaType::Int:
                case QMetaType::LongLong:
                    EXPECT_NEAR(got.toDouble(), want.text.toDouble(),
                                1e-6 * std::max(1.0, std::fabs(got.toDouble())))
                        << f.Name().toStdString() << " row " << row;
                    break;
                case QMetaType::Bool:
                    EXPECT_EQ(got.toBool() ? QStringLiteral("1") : QStringLiteral("0"), want.text)
                        << f.Name().toStdString() << " row " << row;
                    break;
                default:
                    EXPECT_EQ(adotest::cellText(got), want.text) << f.Name().toStdString() << " row " << row;
                }
            }
        }
    }
}

TEST_F(NwindTest, ColumnTypesAndSizes) {
    const struct {
        const char* table;
        QStringList shapes;
    } cases[] = {
        {"Orders",
         {"OrderID:3:4", "CustomerID:200:5", "EmployeeID:3:4", "OrderDate:7:8", "RequiredDate:7:8",
          "ShippedDate:7:8", "ShipVia:3:4", "Freight:6:8", "ShipName:200:40", "ShipAddress:200:60",
          "ShipCity:200:15", "ShipRegion:200:15", "ShipPostalCode:200:10", "ShipCountry:200:15"}},
        {"Order Details", {"OrderID:3:4", "ProductID:3:4", "UnitPrice:6:8", "Quantity:2:2", "Discount:4:4"}},
        {"Categories",
         {"CategoryID:3:4", "CategoryName:200:15", "Description:201:2147483647", "Picture:205:2147483647"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        Recordset rs;
        rs.Open(QStringLiteral("SELECT * FROM [%1] WHERE 1=0").arg(QLatin1String(c.table)), &m_conn);
        EXPECT_EQ(adotest::fieldShapes(rs), c.shapes);
        EXPECT_EQ(rs.RecordCount(), 0);
    }
    Recordset products;
    products.Open(QStringLiteral("Products"), &m_conn, adOpenStatic, adLockReadOnly, adCmdTable);
    EXPECT_EQ(products.Fields()["Discontinued"].Type(), adBoolean);
    EXPECT_EQ(products.Fields()["Discontinued"].Value().typeId(), QMetaType::Bool);
    // The table with a name outside ASCII.
    EXPECT_GT(query(QStringLiteral("SELECT COUNT(*) AS N FROM [Umsätze]")).at(0).at(0).toInt(), 0);
}

TEST_F(NwindTest, GroupedQueryMatchesTheExport) {
    std::map<QString, std::pair<int, double>> expected;
    const auto csv = exported(QStringLiteral("Orders"));
    for (size_t r = 1; r < csv.size(); ++r) {
        auto& slot = expected[csv[r][13].text];
        slot.first += 1;
        slot.second += csv[r][7].text.toDouble();
    }
    Recordset rs;
    // The page query as the Access dialect builds it: the select list repeated as the grouping.
    rs.Open(QStringLiteral(
                "select ShipCountry,  ROUND(SUM(Freight),2) AS Net_Freight, COUNT(*) AS Orders_Count from "
                "Orders WHERE 1=1  group by ShipCountry order by ShipCountry"),
            &m_conn, adOpenStatic, adLockReadOnly);
    EXPECT_EQ(adotest::fieldShapes(rs).mid(0, 2), (QStringList{"ShipCountry:200:15", "Net_Freight:5:8"}));
    ASSERT_EQ(rs.RecordCount(), long(expected.size()));
    auto it = expected.begin();
    for (; !rs.Eof(); rs.MoveNext(), ++it) {
        EXPECT_EQ(rs.Fields()[0].Value().toString(), it->first);
        EXPECT_EQ(rs.Fields()[2].Value().toInt(), it->second.first);
        EXPECT_DOUBLE_EQ(rs.Fields()[1].Value().toDouble(), vb::Round(it->second.second, 2));
    }
}

TEST_F(NwindTest, AccessDialectAndTextWithoutCase) {
    const auto customers = exported(QStringLiteral("Customers"));
    int germans = 0;
    for (size_t r = 1; r < customers.size(); ++r)
        germans += customers[r][8].text == QLatin1String("Germany");
    ASSERT_GT(germans, 0);
    EXPECT_EQ(query(QStringLiteral("SELECT COUNT(*) AS N FROM Customers WHERE Country = 'germany'")),
              (Rows{{QString::number(germans)}}));
    EXPECT_EQ(
        query(QStringLiteral("SELECT COUNT(*) AS N FROM Customers WHERE CustomerID IN ('alfki', \"ANATR\")")),
        (Rows{{"2"}}));
    EXPECT_EQ(
        query(QStringLiteral("SELECT IIf(Discontinued, \"Yes\", \"No\") AS Gone, "
                             "Trim(ProductName) & ' (' & QuantityPerUnit & ')' AS Label, "
                             "ProductName + '!' AS Bang, UCase(Left(ProductName, 2)) AS Group "
                             "FROM [Products] WHERE ProductID = 1 Or ProductID = 5 ORDER BY ProductID")),
        (Rows{{"No", "Chai (10 boxes x 20 bags)", "Chai!", "CH"},
              {"Yes", "Chef Anton's Gumbo Mix (36 boxes)", "Chef Anton's Gumbo Mix!", "CH"}}));
    // Access rounds half to even.
    EXPECT_EQ(query(QStringLiteral(
                  "SELECT Round(2.5) AS A, Round(0.125, 2) AS B, Round(3.5) AS C FROM Shippers WHERE "
                  "ShipperID = 1")),
              (Rows{{"2", "0.12", "4"}}));
    const auto orders = exported(QStringLiteral("Orders"));
    int since = 0;
    for (size_t r = 1; r < orders.size(); ++r)
        since += orders[r][3].text >= QLatin1String("1995-01-01");
    EXPECT_EQ(query(QStringLiteral("SELECT COUNT(*) AS N FROM Orders WHERE OrderDate >= #1/1/1995#")),
              (Rows{{QString::number(since)}}));
}

TEST_F(NwindTest, DatabaseNamedInAnotherCaseAndWithBackslashes) {
    QString other = m_dir.path() + QStringLiteral("/NWIND COPY.MDB");
    other.replace(QLatin1Char('/'), QLatin1Char('\\'));
    Connection conn;
    conn.Open(adotest::accessConnectionText(other));
    EXPECT_EQ(conn.Source(), m_mdb);
}

TEST_F(NwindTest, ParameterisedLookup) {
    Command cmd;
    cmd.SetActiveConnection(&m_conn);
    cmd.SetCommandText(QStringLiteral("SELECT CompanyName FROM Customers WHERE CustomerID = ?"));
    cmd.Parameters().Append(QStringLiteral("alfki"));
    auto rs = cmd.Execute();
    ASSERT_EQ(rs->RecordCount(), 1);
    EXPECT_EQ(rs->Fields()[0].Value(), QVariant(QStringLiteral("Alfreds Futterkiste")));
}

TEST_F(NwindTest, TheDatabaseFileIsNeverWritten) {
    const QByteArray before = sha1(m_mdb);
    const QDateTime modified = QFileInfo(m_mdb).lastModified();
    EXPECT_EQ(m_conn.Execute(QStringLiteral("UPDATE [Products] SET UnitPrice=0")), 77);
    EXPECT_EQ(query(QStringLiteral("SELECT SUM(UnitPrice) AS S FROM Products")), (Rows{{"0"}}));
    Recordset rs;
    rs.Open(QStringLiteral("Shippers"), &m_conn, adOpenStatic, adLockOptimistic);
    rs.Fields()["CompanyName"] = QStringLiteral("Changed in the copy");
    rs.Update();
    rs.AddNew();
    rs.Fields()["ShipperID"] = 99;
    rs.Update();
    rs.Close();
    EXPECT_EQ(query(QStringLiteral("SELECT COUNT(*) AS N FROM Shippers")), (Rows{{"4"}}));
    m_conn.Close();
    EXPECT_EQ(sha1(m_mdb), before);
    EXPECT_EQ(QFileInfo(m_mdb).lastModified(), modified);
    // Opened again, the database shows its own values.
    m_conn.Open(adotest::accessConnectionText(m_mdb));
    EXPECT_NE(query(QStringLiteral("SELECT SUM(UnitPrice) AS S FROM Products")), (Rows{{"0"}}));
    EXPECT_EQ(query(QStringLiteral("SELECT COUNT(*) AS N FROM Shippers")), (Rows{{"3"}}));
}

TEST_F(NwindTest, UnknownNamesInTheEnginesWords) {
    const struct {
        QString sql;
        QString description;
    } cases[] = {
        {"SELECT * FROM [No Such Table]",
         "The database engine cannot find the input table or query 'No Such Table'. "
         "Make sure it exists and that its name is spelled correctly."},
        {"SELECT Nope FROM Orders",
         "The database engine does not recognize 'Nope' as a valid field name or expression in Orders."},
    };
    for (const auto& c : cases) {
        try {
            query(c.sql);
            ADD_FAILURE() << "no error for " << c.sql.toStdString();
        } catch (const vb::VbError& e) {
            EXPECT_EQ(e.Description, c.description);
        }
    }
}

// No Debian tool writes .mdb files with tables of our own, so the report flow
// runs on tables imported from an SQLite file, through the same working copy,
// dialect and text comparison as an .mdb.
class ReportSpecificationFlow : public ::testing::Test {
protected:
    void SetUp() override {
        m_file = m_dir.filePath(QStringLiteral("media.sqlite"));
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(m_file).constData(), &db), SQLITE_OK);
        const char* script = R"SQL(
            CREATE TABLE ReportSpecification(ReportType VARCHAR(10), Details VARCHAR(10), TableName VARCHAR(50));
            INSERT INTO ReportSpecification VALUES('str','data','Media Data'),('str','structure','MediaLayout'),
                ('dtr','data','Media Data'),('dtr','structure','MediaDetail');
            CREATE TABLE "Media Data"(CHANNEL VARCHAR(10), YEAR INTEGER, SPEND DOUBLE, ONAIR DATETIME);
            INSERT INTO "Media Data" VALUES('TV',2019,10.5,'2019-01-03 20:00:00'),('Radio',2019,2,'2019-02-01 08:00:00'),
                ('tv',2020,1.25,'2020-05-05 21:30:00');
            CREATE TABLE MediaLayout(FName VARCHAR(10), FDesc VARCHAR(30), FType VARCHAR(1), FLen INTEGER,
                FDec INTEGER, Layout VARCHAR(1), Level INTEGER, ShowTotal BOOLEAN, Displayed BOOLEAN,
                Divisor INTEGER, Title MEMO);
            INSERT INTO MediaLayout VALUES('SPEND','net Spend','N',12,2,'',1,0,0,0,'Media report'),
                ('CHANNEL','Channel','C',10,0,'R',1,1,0,0,NULL),('YEAR','Year','N',4,0,'C',1,0,0,0,NULL);
            CREATE TABLE MediaDetail(FName VARCHAR(10), FDesc VARCHAR(30), FType VARCHAR(1), FLen INTEGER,
                FDec INTEGER, Level INTEGER, Displayed BOOLEAN, Divisor INTEGER, Title MEMO);
            INSERT INTO MediaDetail VALUES('CHANNEL','Channel','C',10,0,1,1,2,NULL),('YEAR','Year','N',4,0,0,1,2,NULL);
        )SQL";
        ASSERT_EQ(sqlite3_exec(db, script, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
        m_conn.OpenAccessSource(OpenSqliteSource(m_file), m_file);
    }

    QString lookup(const QString& reportType, const QString& details) {
        Command cmd;
        cmd.SetActiveConnection(&m_conn);
        cmd.SetCommandText(
            QStringLiteral("SELECT TableName FROM ReportSpecification WHERE ReportType=? AND Details=?"));
        cmd.Parameters().Append(reportType);
        cmd.Parameters().Append(details);
        auto rs = cmd.Execute();
        if (rs->RecordCount() == 0) return {};
        rs->MoveFirst();
        return rs->Fields()[QStringLiteral("TableName")].Value().toString();
    }

    Rows query(const QString& sql) {
        Recordset rs;
        rs.Open(sql, &m_conn, adOpenStatic, adLockReadOnly);
        return adotest::readRows(rs);
    }

    QTemporaryDir m_dir;
    QString m_file;
    Connection m_conn;
};

TEST_F(ReportSpecificationFlow, OpensAndBuildsAReport) {
    EXPECT_EQ(m_conn.KindName(), QStringLiteral("Access"));
    // The report type of the command line, compared as Access compares text.
    const QString data = lookup(QStringLiteral("STR"), QStringLiteral("data"));
    const QString structure = lookup(QStringLiteral("str"), QStringLiteral("structure"));
    EXPECT_EQ(data, QStringLiteral("Media Data"));
    EXPECT_EQ(structure, QStringLiteral("MediaLayout"));
    EXPECT_EQ(lookup(QStringLiteral("str' OR '1'='1"), QStringLiteral("data")), QString());

    Recordset layout;
    layout.Open(QStringLiteral("SELECT * FROM [%1] order by fdesc").arg(structure), &m_conn, adOpenStatic,
                adLockReadOnly);
    QStringList captions;
    for (; !layout.Eof(); layout.MoveNext())
        captions << layout.Fields()["FDESC"].Value().toString();
    EXPECT_EQ(captions, (QStringList{"Channel", "net Spend", "Year"}));
    layout.MoveFirst();
    EXPECT_EQ(layout.Fields()["ShowTotal"].Value(), QVariant(true));
    EXPECT_EQ(layout.Fields()["Title"].Type(), adLongVarChar);

    // Value lists: the data table named as the dBase side names it, without brackets.
    EXPECT_EQ(query(QStringLiteral("SELECT DISTINCT CHANNEL FROM [%1] ORDER BY 1").arg(data)),
              (Rows{{"Radio"}, {"TV"}}));
    // The page query: alias from the caption, grouping by the select list.
    Recordset page;
    page.Open(QStringLiteral(
                  "select CHANNEL, YEAR,  ROUND(SUM(SPEND),2) AS net_Spend from [%1] WHERE 1=1  group by "
                  "CHANNEL, YEAR order by CHANNEL, YEAR")
                  .arg(data),
              &m_conn, adOpenStatic, adLockReadOnly);
    EXPECT_EQ(adotest::fieldShapes(page), (QStringList{"CHANNEL:200:10", "YEAR:3:4", "net_Spend:5:8"}));
    EXPECT_EQ(adotest::readRows(page),
              (Rows{{"Radio", "2019", "2"}, {"TV", "2019", "10.5"}, {"tv", "2020", "1.25"}}));
    EXPECT_EQ(query(QStringLiteral("SELECT ONAIR FROM [Media Data] WHERE YEAR = 2020")),
              (Rows{{"2020-05-05 21:30:00"}}));
}

TEST_F(ReportSpecificationFlow, LayoutRepairChangesTheCopyOnly) {
    const QByteArray before = sha1(m_file);
    const QString detail = lookup(QStringLiteral("dtr"), QStringLiteral("structure"));
    EXPECT_EQ(
        query(QStringLiteral("SELECT Divisor,count(*) AS Cnt FROM [%1] WHERE Divisor>0 GROUP BY Divisor")
                  .arg(detail)),
        (Rows{{"2", "2"}}));
    EXPECT_EQ(m_conn.Execute(QStringLiteral("UPDATE [%1] SET Divisor=0").arg(detail)), 2);
    EXPECT_EQ(query(QStringLiteral("SELECT Displayed,Divisor FROM [%1]").arg(detail)),
              (Rows{{"True", "0"}, {"True", "0"}}));
    m_conn.Close();
    EXPECT_EQ(sha1(m_file), before);
}

// Runs `work` with this process's standard output and error going into a file;
// returns what was written there.
QByteArray outputOf(const std::function<void()>& work) {
    std::fflush(nullptr);
    QTemporaryFile capture;
    if (!capture.open()) return "<no capture>";
    const int savedOut = ::dup(STDOUT_FILENO), savedErr = ::dup(STDERR_FILENO);
    ::dup2(capture.handle(), STDOUT_FILENO);
    ::dup2(capture.handle(), STDERR_FILENO);
    work();
    std::fflush(nullptr);
    ::dup2(savedOut, STDOUT_FILENO);
    ::dup2(savedErr, STDERR_FILENO);
    ::close(savedOut);
    ::close(savedErr);
    capture.seek(0);
    return capture.readAll();
}

TEST(DamagedAccessDatabase, IsReportedAndNothingReachesTheOutput) {
    TALLYON_FIXTURE_OR_SKIP(original, "access/nwind.mdb");
    QTemporaryDir dir;
    struct Case {
        qint64 offset;
        char was, now;
        QString sql;     // the statement that reads the damage
        QString message; // the error begins so ("": whatever the read gives)
    } cases[] = {
        // A picture's page chain that comes back to an earlier page: the library would read it forever.
        {53261, 0x1b, 0x19, QStringLiteral("SELECT * FROM Categories"),
         QStringLiteral("The database 'damaged.mdb' is damaged")},
        // A damaged column of the table list, about which the library writes warnings.
        {4187, 0x04, char(0xfb), QStringLiteral("SELECT * FROM Shippers"), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        const QString path = dir.filePath(QStringLiteral("damaged.mdb"));
        QFile::remove(path);
        ASSERT_TRUE(QFile::copy(original, path));
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            ASSERT_TRUE(f.seek(c.offset));
            if (f.peek(1) != QByteArray(1, c.was)) GTEST_SKIP() << "another nwind.mdb than expected";
            f.write(QByteArray(1, c.now));
        }
        QString error;
        const QByteArray output = outputOf([&] {
            try {
                Connection conn;
                conn.Open(adotest::accessConnectionText(path));
                Recordset rs;
                rs.Open(c.sql, &conn, adOpenStatic, adLockReadOnly);
            } catch (const vb::VbError& e) {
                error = e.Description;
            }
        });
        EXPECT_EQ(output, QByteArray());
        if (!c.message.isEmpty()) {
            EXPECT_TRUE(error.startsWith(c.message)) << error.toStdString();
        }
    }
}

TEST(AccessConnection, RefusesWhatItCannotOpen) {
    QTemporaryDir dir;
    const QString text = dir.filePath(QStringLiteral("not a database.mdb"));
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("plain text, no database");
    f.close();
    const struct {
        QString file;
        QString description;
    } cases[] = {
        {dir.filePath(QStringLiteral("missing.mdb")),
         QStringLiteral("Could not find file '%1'.").arg(dir.filePath(QStringLiteral("missing.mdb")))},
        {text,
         QStringLiteral("The database 'not a database.mdb' cannot be opened: it is no Access database, or it "
                        "cannot be read.")},
    };
    for (const auto& c : cases) {
        Connection conn;
        try {
            conn.Open(adotest::accessConnectionText(c.file));
            ADD_FAILURE() << "opened " << c.file.toStdString();
        } catch (const vb::VbError& e) {
            EXPECT_EQ(e.Number, err::ProviderError);
            EXPECT_EQ(e.Description, c.description);
        }
        EXPECT_EQ(conn.State(), adStateClosed);
    }
}

} // namespace
