// Grouped statements answered by one pass over a dBase table: the same rows,
// values and field metadata as SQLite gives for the same statement, on the
// program's statement shapes and on random tables and statements; which shapes
// the pass takes; kept distinct values never outliving a change of the table.

#include "platform/ado/GroupedScan.h"
#include "platform/ado/Command.h"
#include "platform/ado/Connection.h"
#include "platform/ado/ConnectionImpl.h"
#include "platform/ado/Recordset.h"
#include "platform/dbase/DbfTable.h"
#include "platform/vb/VbError.h"
#include "tests/platform/ado/AdoFixtures.h"
#include "tests/support/TestPaths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <algorithm>
#include <gtest/gtest.h>

using namespace ado;
using adotest::DataFolderTest;

namespace {

// What a statement gives: its fields, its rows (every value with its type, doubles
// to the last bit, and its ActualSize), or the error it raised.
struct Outcome {
    // One text per column, name:type:defined size:precision:scale joined by colons, so a
    // difference in any part of the metadata shows up as a plain string difference.
    QStringList fields;
    // One list per record, one text per column in the form type:value/ActualSize. A null reads
    // "<null>/" followed by its size, which keeps it apart from an empty string.
    std::vector<QStringList> rows;
    // Empty when the statement succeeded, otherwise the error number and its description. Rows
    // read before an error stay in the outcome and are compared as well.
    QString error;
    // Tells which way the answer came and is no part of the result itself: expectSameBothWays
    // returns it instead of comparing it between the two runs.
    bool direct = false;
};

QString exactText(const QVariant& v) {
    if (v.isNull()) return QStringLiteral("<null>");
    const QString type = QString::fromLatin1(v.typeName()) + QLatin1Char(':');
    // Seventeen significant digits tell any two different doubles apart: 0.1 + 0.2 gives
    // 0.30000000000000004 and 0.3 gives 0.29999999999999999. With fewer digits a sum added up in
    // another order could differ in its last bit and still pass.
    if (v.typeId() == QMetaType::Double) return type + QString::number(v.toDouble(), 'g', 17);
    return type + adotest::cellText(v);
}

// Sets the connection's switch for one statement, drains the recordset into text and puts the
// switch back to true. A vb::VbError becomes part of the outcome, so that statements meant to fail
// can be compared like the others.
Outcome runOneWay(Connection& conn, const QString& sql, bool direct) {
    ConnectionImpl& impl = *conn.impl();
    impl.directScans = direct;
    // The switch only permits the pass; a statement may still go to SQLite with it on. The counter
    // is therefore read before the statement and again after it, and only a change between the two
    // counts as a direct answer.
    const std::uint64_t before = impl.directCount;
    Outcome out;
    try {
        Recordset rs;
        rs.Open(sql, &conn, adOpenStatic, adLockReadOnly);
        for (int i = 0; i < rs.Fields().Count(); ++i) {
            Field& f = rs.Fields()[i];
            out.fields << QStringLiteral("%1:%2:%3:%4:%5")
                              .arg(f.Name())
                              .arg(f.Type())
                              .arg(f.DefinedSize())
                              .arg(f.Precision())
                              .arg(f.NumericScale());
        }
        // In ADO, MoveFirst on an empty recordset is an error, so a result without records skips
        // the loop and leaves rows empty. The static cursor asked for above is what makes
        // RecordCount a real count here.
        if (rs.RecordCount() > 0) {
            for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext()) {
                QStringList row;
                for (int i = 0; i < rs.Fields().Count(); ++i)
                    row << exactText(rs.Fields()[i].Value()) + QLatin1Char('/') +
                               QString::number(rs.Fields()[i].ActualSize());
                out.rows.push_back(row);
            }
        }
    } catch (const vb::VbError& e) {
        out.error = QString::number(e.Number) + QLatin1Char(' ') + e.Description;
    }
    // Reached after a caught VbError too, so the statements that follow on this connection,
    // including those opened without this helper, have the pass available again.
    impl.directScans = true;
    out.direct = impl.directCount != before;
    return out;
}

// Runs `sql` through SQLite and through the pass and expects the same outcome;
// returns whether the pass answered it. `ordered`: the statement fixes the order.
bool expectSameBothWays(Connection& conn, const QString& sql, bool ordered = true) {
    // Attaches the statement's text to each failure reported below, which is how a failing random
    // statement can be found among hundreds.
    SCOPED_TRACE(sql.toStdString());
    const Outcome viaSqlite = runOneWay(conn, sql, false);
    Outcome direct = runOneWay(conn, sql, true);
    // Guards the reference side: if the pass answered here too, the comparisons below would only
    // hold the pass against itself.
    EXPECT_FALSE(viaSqlite.direct);
    EXPECT_EQ(direct.error, viaSqlite.error);
    EXPECT_EQ(direct.fields, viaSqlite.fields);
    std::vector<QStringList> want = viaSqlite.rows;
    // Without a fixed order both row lists are sorted before they are compared. Repeated rows stay
    // in the lists, so a value given twice on one side and once on the other still fails.
    if (!ordered) {
        std::sort(want.begin(), want.end());
        std::sort(direct.rows.begin(), direct.rows.end());
    }
    EXPECT_EQ(direct.rows, want);
    // The checks above are EXPECT and not ASSERT because a function that returns a value cannot
    // use the fatal form. The caller gets its answer even after a mismatch and decides whether the
    // pass had to take the statement.
    return direct.direct;
}

class GroupedScan : public DataFolderTest {};

TEST_F(GroupedScan, StatementsOfTheProgramGiveWhatSqliteGives) {
    struct Case {
        const char* sql;
        bool ordered;
    };
    // Only the DISTINCT without an ORDER BY is marked unordered. The statement that groups by 1
    // with no order by stays marked ordered, so the pass has to give its groups in the same
    // sequence as SQLite and not just the same set.
    const Case cases[] = {
        // value lists and the check of a dimension's values
        {"SELECT DISTINCT BRAND FROM ads.dbf ORDER BY 1", true},
        {"SELECT DISTINCT MONTH FROM ads.dbf ORDER BY 1", true},
        {"SELECT DISTINCT CHANNEL FROM ads.dbf", false},
        {"SELECT DISTINCT YEAR FROM ADS ORDER BY 1", true},
        {"SELECT DISTINCT DATE FROM ads.dbf ORDER BY 1", true},
        {"SELECT DISTINCT FLAG, BRAND FROM ads.dbf ORDER BY 1, 2", true},
        // page statements: plain items, filter terms, the "Others" forms, a calculated measure
        {"select CHANNEL, YEAR, MONTH,  ROUND(SUM(SPEND),2) AS SPEND from ADS.DBF WHERE 1=1  AND "
         "INLIST(MONTH,1,3) group by 1 ,2 ,3 order by 1 ,2 ,3",
         true},
        {"select IIF(INLIST(ALLTRIM(BRAND),\"Beta\",\"O'Neil\"),BRAND,\"Others    \") AS BRAND, YEAR,  "
         "ROUND(SUM(SPEND),2) AS SPEND, 0 AS CPS from ads.dbf WHERE 1=1  group by 1 ,2 order by 1 ,2",
         true},
        {"select IIF(INLIST(YEAR,2019,2020),YEAR,0000) AS YEAR,  ROUND(SUM(SPOTS),0) AS SPOTS from ads.dbf "
         "WHERE 1=1  group by 1 order by 1",
         true},
        {"select REGION, YEAR,  ROUND(SUM(SPEND),2) AS SPEND from ads.dbf WHERE 1=1  AND "
         "INLIST(ALLTRIM(REGION),\"North\",\"East\") AND INLIST(YEAR,2020) group by 1 ,2 order by 1 ,2",
         true},
        {"select BRAND,  ROUND(SUM(SPEND),2) AS SPEND from ads.dbf WHERE 1=1  AND  REGION "
         "in('North','South') AND MONTH in(1,2) group by 1 order by 1",
         true},
        {"select CHANNEL, REGION, YEAR, ROUND(SUM(SPOTS),0) AS SPOTS, ROUND(SUM(SPEND),1) AS SPEND from "
         "[%FADS.DBF] WHERE 1=1 group by 1 ,2 ,3 order by 1 ,2 ,3",
         true},
        {"select CHANNEL, ROUND(SUM(SPEND),2) AS SPEND from ads.dbf WHERE 1=1 AND INLIST(ALLTRIM(BRAND),"
         "\"Nobody\") group by 1 order by 1",
         true},
        {"select BRAND AS B, ROUND(SUM(SPEND),-1) AS S from ads.dbf group by 1", true},
        // detail lists: every record in the order of the displayed columns, the clip column last
        {"SELECT BRAND, CHANNEL, DATE, SPEND, FLAG, TIME from ads.dbf WHERE 1=1  ORDER BY 1, 2, 3, 4, 5",
         true},
        {"SELECT DATE, REGION, SPOTS, TIME from ads.dbf WHERE 1=1  AND BRAND IN('Beta','O''Neil') AND "
         "MONTH IN(1,12) ORDER BY 1, 2, 3",
         true},
        {"SELECT SPEND, YEAR, BRAND from ads.dbf WHERE 1=1  AND BRAND IN('Nobody') ORDER BY 1, 2, 3", true},
    };
    for (const Case& c : cases) {
        QString sql = QString::fromUtf8(c.sql);
        // Turns the bracketed name into a full path. folder() already ends in a separator, so the
        // file name follows the placeholder directly.
        sql.replace(QStringLiteral("%F"), folder());
        // Two demands at once: equal outcomes, checked inside the helper, and an answer from the
        // pass. A shape that quietly falls back to SQLite fails here even though its rows are
        // right.
        EXPECT_TRUE(expectSameBothWays(conn(), sql, c.ordered)) << c.sql << ": left to SQLite";
    }
}

TEST_F(GroupedScan, OtherShapesAreLeftToSqlite) {
    // Most entries differ from an accepted statement in one detail, such as a descending order, a
    // second table, a missing alias or a filter on a measure. Some are not valid SQL at all; for
    // those the same error must come out whether the switch is on or off.
    const char* cases[] = {
        "SELECT BRAND, CHANNEL from ads.dbf WHERE 1=1  AND INLIST(ALLTRIM(BRAND),\"BRAND\")",
        "SELECT DISTINCT BRAND FROM ads.dbf ORDER BY 1 DESC",
        "SELECT DISTINCT NOTES FROM ads.dbf",                                                 // a memo
        "SELECT DISTINCT UPPER(BRAND) AS B FROM ads.dbf",                                     // an expression
        "select BRAND, ROUND(SUM(SPEND),2) AS S from ads.dbf group by 1 order by 2",          // by a measure
        "select BRAND, CHANNEL, ROUND(SUM(SPEND),2) AS S from ads.dbf group by 1 order by 1", // bare column
        "select BRAND, ROUND(SUM(SPEND),2) AS S from ads.dbf WHERE SPEND > 3 group by 1 order by 1",
        "select BRAND, ROUND(SUM(SPEND),2) AS S from ads.dbf WHERE 1=1 OR 2=2 group by 1 order by 1",
        "select BRAND, ROUND(SUM(BRAND),2) AS S from ads.dbf group by 1 order by 1", // a sum of text
        "select BRAND, ROUND(SUM(SPEND),2) AS S from ads.dbf WHERE INLIST(YEAR,\"2019\") group by 1",
        "select BRAND, ROUND(SUM(SPEND),2) AS S from ads.dbf WHERE INLIST(ALLTRIM(YEAR),\"2019\") group by 1",
        "select a.BRAND, ROUND(SUM(a.SPEND),2) AS S from ads.dbf a group by 1 order by 1",
        "select BRAND, ROUND(SUM(SPEND),2) AS S from ads.dbf, brands.dbf group by 1 order by 1",
        "select BRAND, ROUND(SUM(SPEND),2) AS S from ads.dbf group by 1 order by 1; select 1",
        "select BRAND, ROUND(SUM(SPEND),2) from ads.dbf group by 1 order by 1", // no alias
        "select NOSUCH, ROUND(SUM(SPEND),2) AS S from ads.dbf group by 1 order by 1",
        "select group, ROUND(SUM(SPEND),2) AS S from ads.dbf group by 1 order by 1",  // a keyword
        "select CHANNEL, YEAR,  from ADS.DBF WHERE 1=1  group by 1 ,2 order by 1 ,2", // no measure
        "SELECT DISTINCT BRAND FROM ads.dbf WHERE 1=2",
    };
    // The default ordered comparison works even for statements without an ORDER BY, because both
    // runs are expected to end in SQLite and so to return the rows in the same sequence.
    for (const char* sql : cases)
        EXPECT_FALSE(expectSameBothWays(conn(), QString::fromUtf8(sql))) << sql;
    Recordset rs;
    // The shape is one the pass takes, but its table does not exist. The failure must reach the
    // caller as a VbError and not as an empty result.
    EXPECT_THROW(rs.Open("select BRAND, ROUND(SUM(SPEND),2) AS S from nosuch.dbf group by 1", &conn()),
                 vb::VbError);
}

// Checks the recogniser on statement text alone. No table is opened, so names such as t or CLIPDET
// need not exist anywhere.
TEST_F(GroupedScan, RecognisesTheItemsAndTerms) {
    const auto plan = RecognizeGroupedSelect(QStringLiteral(
        "select IIF(INLIST(ALLTRIM(BRAND),\"A\",\"B\"),BRAND,\"Others\") AS BRAND, YEAR,  "
        "ROUND(SUM(SPEND),2) AS SPEND, 0 AS CPS from [c:\\data\\ADS.DBF] WHERE 1=1  AND MONTH in(1,-2) AND "
        "INLIST(REGION,'x') group by 2 ,1 order by 2 ,1"));
    ASSERT_TRUE(plan.has_value());
    // The square brackets are stripped, while the path and its letter case are kept as written.
    EXPECT_EQ(plan->table, QStringLiteral("c:\\data\\ADS.DBF"));
    ASSERT_EQ(plan->items.size(), 4u);
    EXPECT_EQ(plan->items[0].kind, GroupedSelect::ItemKind::Choice);
    EXPECT_TRUE(plan->items[0].condition.trimmed);
    EXPECT_EQ(plan->items[0].condition.items.size(), 2u);
    EXPECT_EQ(plan->items[0].literal.text, QByteArray("Others"));
    EXPECT_EQ(plan->items[1].kind, GroupedSelect::ItemKind::Column);
    EXPECT_EQ(plan->items[2].kind, GroupedSelect::ItemKind::Sum);
    EXPECT_EQ(plan->items[2].digits, 2);
    EXPECT_EQ(plan->items[3].kind, GroupedSelect::ItemKind::Constant);
    // Keys are zero-based item indexes in the order of the group by list, not of the select list:
    // "group by 2 ,1" becomes {1, 0}.
    EXPECT_EQ(plan->keys, (std::vector<int>{1, 0}));
    // The WHERE clause has three terms but only two filters come out, since 1=1 restricts nothing
    // and is dropped.
    ASSERT_EQ(plan->filters.size(), 2u);
    // The first filter is MONTH in(1,-2), so its second item must keep the minus sign as part of
    // the number.
    EXPECT_EQ(plan->filters[0].items[1].i, -2);
    // REGION is listed without ALLTRIM, so the flag is false here while it is true for the BRAND
    // choice above. The two forms treat blanks differently and must not be mixed up.
    EXPECT_FALSE(plan->filters[1].trimmed);

    // Each statement breaks one rule: an order by longer than the group by, too many digits, an
    // order by in another sequence than the group by, a key named twice, a key past the last of
    // two items, a condition other than 1=1, and a string that is never closed.
    for (const char* sql : {"select BRAND, ROUND(SUM(SPEND),2) AS S from t group by 1 order by 1 ,2",
                            "select BRAND, ROUND(SUM(SPEND),99) AS S from t group by 1",
                            "select BRAND, YEAR, ROUND(SUM(SPEND),2) AS S from t group by 1 ,2 order by 2 ,1",
                            "select BRAND, ROUND(SUM(SPEND),2) AS S from t group by 1, 1",
                            "select BRAND, ROUND(SUM(SPEND),2) AS S from t group by 3",
                            "select BRAND from t WHERE 1=2 group by 1", "select 'unclosed from t"})
        EXPECT_FALSE(RecognizeGroupedSelect(QString::fromUtf8(sql)).has_value()) << sql;

    // Rows in an order: plain columns only, an order always.
    const auto rows = RecognizeGroupedSelect(QStringLiteral(
        "SELECT DATE, BRAND, CLIPDET from ads.dbf WHERE 1=1  AND BRAND IN('a') ORDER BY 2, 1"));
    ASSERT_TRUE(rows.has_value());
    EXPECT_TRUE(rows->rows);
    // With no group by, the keys come from the ORDER BY: "ORDER BY 2, 1" gives {1, 0}. CLIPDET is
    // displayed but is no key.
    EXPECT_EQ(rows->keys, (std::vector<int>{1, 0}));
    // Refused for want of an order, for a constant among the columns and for a descending key.
    for (const char* sql : {"SELECT DATE, BRAND from t", "SELECT DATE, 1 AS N from t ORDER BY 1",
                            "SELECT DATE, BRAND from t ORDER BY 2 DESC"})
        EXPECT_FALSE(RecognizeGroupedSelect(QString::fromUtf8(sql)).has_value()) << sql;
}

// ---- random tables and statements -------------------------------------------------

class RandomTables : public testsupport::TempDirTest {
protected:
    // The fixed seed makes a failure repeatable: each test gets a new fixture and starts from the
    // same state. Every draw moves the generator on, so adding, removing or reordering a call to
    // pick changes all tables and statements after it.
    QRandomGenerator rng{20240611};

    // Gives 0 to n - 1, so n must be at least 1. pickOf relies on this and must not be handed an
    // empty list.
    int pick(int n) { return static_cast<int>(rng.bounded(static_cast<quint32>(n))); }
    template <typename T> const T& pickOf(const std::vector<T>& v) {
        return v[static_cast<size_t>(pick(int(v.size())))];
    }

    // A Visual FoxPro table of every kind of field the pass reads, with blanks,
    // deleted records and numbers written by hand in the odd ways files hold them.
    QString writeTable(const QString& name, int records) {
        using dbase::FieldType;
        const QString path = file(name);
        // The positions in this list are used as plain numbers below: v[0] to v[10] fill the
        // fields in this order, and the patches address SPEND as 3 and SPOTS as 4. Reordering the
        // list means changing those as well.
        std::vector<dbase::FieldDef> fields = {
            {QStringLiteral("NAME"), FieldType::Character, 6, 0},
            {QStringLiteral("CITY"), FieldType::Character, 10, 0},
            {QStringLiteral("YEAR"), FieldType::Numeric, 4, 0},
            {QStringLiteral("SPEND"), FieldType::Numeric, 12, 2},
            {QStringLiteral("SPOTS"), FieldType::Numeric, 6, 0},
            {QStringLiteral("RATE"), FieldType::Float, 10, 3},
            {QStringLiteral("DAY"), FieldType::Date, 8, 0},
            {QStringLiteral("FLAG"), FieldType::Logical, 1, 0},
            {QStringLiteral("COUNT"), FieldType::Integer, 4, 0},
            {QStringLiteral("PRICE"), FieldType::Currency, 8, 0},
            {QStringLiteral("RATIO"), FieldType::Double, 8, 0},
        };
        auto table = dbase::DbfTable::create(path, dbase::TableKind::VisualFoxPro, fields, 1252);
        // Chosen for trouble in sorting and matching: upper and lower case, leading blanks, an
        // empty name, a real "Others". In code page 1252 the euro sign is byte 80 and comes before
        // C9, the capital E with acute, but in Unicode it comes after it, so sorting by the stored
        // bytes gives another order than sorting by text.
        const std::vector<QVariant> names = {"A",           "B",         "a",       "Beta", "",
                                             "  lead",      "Caf\u00e9", "\u20acu", "Zed",  "Others",
                                             "\u00c9clair", "b ",        "ab"};
        // The three spellings of "Others" become the same ten characters once padded to the
        // field's width, and they can meet the "Others" that a choice item puts in place of other
        // cities.
        const std::vector<QVariant> cities = {"Oslo",    "Rome",     "Paris", "Others", "Others    ",
                                              "Others ", "\u00c5re", "rome",  ""};
        for (int r = 0; r < records; ++r) {
            std::vector<QVariant> v(fields.size());
            v[0] = pickOf(names);
            v[1] = pickOf(cities);
            // About one year in eight is left blank, the rest run from 2017 to 2021. So few
            // different values make large groups and let the filters find matches.
            v[2] = pick(8) == 0 ? QVariant() : QVariant(2017 + pick(5));
            // Runs from -500.00 to 1500.00 in cents. Most of these have no exact binary form, so
            // the sums depend on how they are added and rounded.
            v[3] = pick(10) == 0 ? QVariant() : QVariant((pick(200001) - 50000) / 100.0);
            v[4] = pick(10) == 0 ? QVariant() : QVariant(pick(50));
            v[5] = pick(10) == 0 ? QVariant() : QVariant((pick(20001) - 10000) / 1000.0);
            v[6] = pick(6) == 0 ? QVariant() : QVariant(QDate(2020, 1, 1).addDays(pick(40)));
            v[7] = pick(2) == 0;
            v[8] = pick(30) - 10;
            v[9] = pick(100001) / 100.0;
            // Eighths from -125 to 125 are exact in binary, so this Double column holds its values
            // without any rounding.
            v[10] = (pick(2001) - 1000) / 8.0;
            table->appendRecord(v);
            // About one record in twenty is marked deleted, using the zero-based loop counter as
            // the record number. It keeps its bytes in the file, so a pass over the raw records
            // has to skip it.
            if (pick(20) == 0) table->setDeleted(static_cast<std::uint32_t>(r), true);
        }
        // Numbers as other writers leave them: left-aligned, with a sign, a point or leading zeros.
        const qint64 first = [&] {
            QFile f(path);
            f.open(QIODevice::ReadOnly);
            const QByteArray head = f.read(12);
            // Bytes 8 and 9 of a dBase header hold its length, low byte first, which is also the
            // offset of the first record: 88 02 gives 0x0288, or 648. The casts to unsigned char
            // matter where char is signed, since 88 would otherwise become -120.
            return qint64(static_cast<unsigned char>(head[8]) | (static_cast<unsigned char>(head[9]) << 8));
        }();
        // Needs the table still open, because it asks it for the record length and the field's
        // offset. That is why the patches are collected first and written after the table is
        // released.
        const auto at = [&](int record, int field) {
            return first + qint64(record) * table->recordLength() + table->field(field).offset;
        };
        // Every text is exactly as wide as its field, 6 characters here and 12 for spend; a longer
        // one would run into the next field. All spots spell 12 and all spend texts 12.5, so
        // records whose bytes differ must still land in one group.
        const QByteArray spots[] = {"12    ", "  12.0", "000012", "+12   ", "    12"};
        const QByteArray spend[] = {"12.5        ", "      +12.50", "    00012.50"};
        std::vector<std::pair<qint64, QByteArray>> patches;
        // One record in ten on average gets a patch for each of the two fields, and none in a
        // table of fewer than ten records. A record may be drawn twice, in which case the later
        // patch wins.
        for (int k = 0; k < records / 10; ++k) {
            patches.emplace_back(at(pick(records), 4), spots[pick(int(std::size(spots)))]);
            patches.emplace_back(at(pick(records), 3), spend[pick(int(std::size(spend)))]);
        }
        // Releases the table object before the file is opened again and changed underneath it.
        table.reset();
        QFile f(path);
        f.open(QIODevice::ReadWrite);
        for (const auto& [offset, bytes] : patches) {
            f.seek(offset);
            f.write(bytes);
        }
        return path;
    }

    QString textList(const std::vector<QString>& pool) {
        QStringList items;
        // One to three items, drawn with repeats allowed, so lists such as "A","A" occur too.
        const int n = 1 + pick(3);
        for (int i = 0; i < n; ++i)
            items << QLatin1Char('"') + pickOf(pool) + QLatin1Char('"');
        return items.join(QLatin1Char(','));
    }
    QString numberList(const std::vector<QString>& pool) {
        QStringList items;
        const int n = 1 + pick(3);
        for (int i = 0; i < n; ++i)
            items << pickOf(pool);
        return items.join(QLatin1Char(','));
    }

    // "lead" is the trimmed form of the stored "  lead" and finds it only through ALLTRIM. The
    // empty text stands for blank names.
    const std::vector<QString> nameItems = {"A",    "B",         "a",   "Beta",   "",
                                            "lead", "Caf\u00e9", "Zed", "Others", "b"};
    const std::vector<QString> cityItems = {"Oslo", "Rome", "Others", "rome", "\u00c5re", ""};
    // 2019 and 2019.0 are the same number written in two ways; 0 and -5 match no year that
    // writeTable stores.
    const std::vector<QString> yearItems = {"2017", "2018", "2019", "2020", "0", "2019.0", "-5"};
    const std::vector<QString> spotItems = {"0", "1", "12", "40"};

    QString keyItem(const QString& column, bool choice) {
        // Only NAME, CITY, YEAR and SPOTS have a choice form, and anything that is not one of the
        // first three falls through to SPOTS. Callers must therefore draw from choiceColumns when
        // choice is true. The alias repeats the column's name.
        if (!choice) return column;
        if (column == QLatin1String("NAME"))
            return QStringLiteral("IIF(INLIST(ALLTRIM(NAME),%1),NAME,\"%2\") AS NAME")
                .arg(textList(nameItems), pick(2) ? QStringLiteral("Others") : QStringLiteral("Others  "));
        if (column == QLatin1String("CITY"))
            return QStringLiteral("IIF(INLIST(ALLTRIM(CITY),%1),CITY,\"%2\") AS CITY")
                .arg(textList(cityItems),
                     pick(2) ? QStringLiteral("Others    ") : QStringLiteral("Elsewhere"));
        if (column == QLatin1String("YEAR"))
            return QStringLiteral("IIF(INLIST(YEAR,%1),YEAR,0000) AS YEAR").arg(numberList(yearItems));
        return QStringLiteral("IIF(INLIST(SPOTS,%1),SPOTS,000000) AS SPOTS").arg(numberList(spotItems));
    }

    QString filterTerm() {
        switch (pick(6)) {
        case 0:
            return QStringLiteral(" AND INLIST(ALLTRIM(NAME),%1)").arg(textList(nameItems));
        case 1:
            return QStringLiteral(" AND INLIST(ALLTRIM(CITY),%1)").arg(textList(cityItems));
        case 2:
            return QStringLiteral(" AND INLIST(YEAR,%1)").arg(numberList(yearItems));
        case 3:
            // Uses the single-quoted SQL form of the list. Swapping every double quote is enough
            // because no city in the pool contains a quote of either kind.
            return QStringLiteral(" AND CITY in(%1)")
                .arg(textList(cityItems).replace(QLatin1Char('"'), QLatin1Char('\'')));
        case 4:
            return QStringLiteral(" AND SPOTS in(%1)").arg(numberList(spotItems));
        default:
            // The one text filter on NAME without ALLTRIM, so the blanks around the stored value
            // take part in the comparison.
            return QStringLiteral(" AND INLIST(NAME,%1)").arg(textList(nameItems));
        }
    }

    // A detail list's statement: columns of every kind, some of them ordered by.
    QString rowsStatement(const QString& table) {
        static const std::vector<QString> columns = {"NAME", "CITY", "YEAR",  "SPEND", "SPOTS", "RATE",
                                                     "DAY",  "FLAG", "COUNT", "PRICE", "RATIO"};
        QStringList items;
        const int n = 1 + pick(5);
        // Draws again until there are n different columns. This ends because n is at most 5 and
        // there are 11 to choose from.
        while (items.size() < n) {
            const QString c = pickOf(columns);
            if (!items.contains(c)) items << c;
        }
        QString sql = QStringLiteral("SELECT ") + items.join(QStringLiteral(", ")) +
                      QStringLiteral(" from ") + table + QStringLiteral(" WHERE 1=1 ");
        for (int i = pick(2); i > 0; --i)
            sql += filterTerm();
        QStringList ordinals;
        // The bound is drawn anew at every step, so short orderings are likelier than long ones.
        // It lies between 1 and n, which gives at least one ordinal and none past the last column.
        // Moving the draw out of the loop would change every later random statement.
        for (int i = 1; i <= 1 + pick(n); ++i)
            ordinals << QString::number(i);
        return sql + QStringLiteral(" ORDER BY ") + ordinals.join(QStringLiteral(", "));
    }

    QString groupedStatement(const QString& table) {
        static const std::vector<QString> keyColumns = {"NAME", "CITY",  "YEAR", "SPOTS", "DAY",
                                                        "FLAG", "COUNT", "RATE", "PRICE"};
        static const std::vector<QString> choiceColumns = {"NAME", "CITY", "YEAR", "SPOTS"};
        static const std::vector<QString> measures = {
            "ROUND(SUM(SPEND),2) AS SPEND", "ROUND(SUM(SPOTS),0) AS SPOTS",
            "ROUND(SUM(RATE),1) AS RATE",   "ROUND(SUM(COUNT),0) AS N",
            "ROUND(SUM(PRICE),2) AS PRICE", "ROUND(SUM(RATIO),2) AS RATIO",
            "ROUND(SUM(YEAR),-2) AS Y",     "0 AS CPS"};
        QStringList items, used;
        const int keys = 1 + pick(3);
        while (items.size() < keys) {
            const bool choice = pick(3) == 0;
            const QString column = choice ? pickOf(choiceColumns) : pickOf(keyColumns);
            // A column already used, plain or as a choice, is drawn again, so no two keys share a
            // name and exactly the wanted number of keys comes out.
            if (used.contains(column)) continue;
            used << column;
            items << keyItem(column, choice);
        }
        const int sums = pick(3);
        QStringList aliases;
        for (int i = 0; i < sums; ++i) {
            const QString m = pickOf(measures);
            const QString alias = m.section(QLatin1Char(' '), -1);
            // The alias is the measure's last word, as N in "ROUND(SUM(COUNT),0) AS N". A measure
            // named like a key or an earlier measure is skipped and not replaced, so a statement
            // may end up with fewer measures than drawn, or with none.
            if (used.contains(alias) || aliases.contains(alias)) continue;
            aliases << alias;
            items << m;
        }
        QString sql = QStringLiteral("select ") + items.join(QStringLiteral(", ")) +
                      QStringLiteral(" from ") + table + QStringLiteral(" WHERE 1=1 ");
        for (int i = pick(3); i > 0; --i)
            sql += filterTerm();
        QStringList ordinals;
        // The keys are the first items of the select list, so ordinals 1 to keys name exactly
        // them. The same list serves group by and order by, as the recogniser wants.
        for (int i = 1; i <= keys; ++i)
            ordinals << QString::number(i);
        sql += QStringLiteral(" group by ") + ordinals.join(QStringLiteral(" ,")) +
               QStringLiteral(" order by ") + ordinals.join(QStringLiteral(" ,"));
        return sql;
    }
};

TEST_F(RandomTables, StatementsGiveWhatSqliteGives) {
    // Each table gets 120 random statements and 33 DISTINCT ones, 612 over the four tables. More
    // than 459 of them must be answered by the pass, or the test would mostly compare SQLite with
    // itself.
    int direct = 0, statements = 0;
    for (int t = 0; t < 4; ++t) {
        const QString name = QStringLiteral("T%1.DBF").arg(t);
        // The first table has a single record, the smallest case with any data; the others have
        // 200 to 3199.
        writeTable(name, t == 0 ? 1 : 200 + pick(3000));
        Connection conn;
        conn.Open(adotest::foxConnectionText(path() + QLatin1Char('/')));
        // Parts of a few records, so that raw keys and groups span the threads.
        conn.impl()->scanPartRecords = t % 2 ? 64 : 65536;
        for (int s = 0; s < 60; ++s) {
            direct += expectSameBothWays(conn, groupedStatement(name));
            direct += expectSameBothWays(conn, rowsStatement(name));
            statements += 2;
        }
        for (const char* column :
             {"NAME", "CITY", "YEAR", "SPEND", "SPOTS", "RATE", "DAY", "FLAG", "COUNT", "PRICE", "RATIO"}) {
            const QString c = QString::fromLatin1(column);
            direct += expectSameBothWays(
                conn, QStringLiteral("SELECT DISTINCT %1 FROM %2 ORDER BY 1").arg(c, name));
            // The same list without an order by, so the rows are sorted before they are compared.
            direct +=
                expectSameBothWays(conn, QStringLiteral("SELECT DISTINCT %1 FROM %2").arg(c, name), false);
            direct += expectSameBothWays(
                conn, QStringLiteral("SELECT DISTINCT %1, NAME FROM %2 WHERE 1=1 %3 ORDER BY 1, 2")
                          .arg(c, name, filterTerm()));
            statements += 3;
        }
        // Stops after the first table with a mismatch, since further tables would mostly repeat
        // the same failure.
        if (HasFailure()) break;
    }
    // Ties the pass leaves to SQLite (an "Others" that equals a value but for
    // its blanks, a year read as 2019 and as 2019.0) are a small part.
    EXPECT_GT(direct, statements * 3 / 4) << direct << " of " << statements;
}

// The dBase table orders the records itself when a statement orders by plain
// columns; "+column" is no plain column, so SQLite sorts those rows.
TEST_F(RandomTables, OrderingsGiveWhatSqliteGives) {
    const QStringList columns = {"NAME", "CITY", "YEAR", "DAY", "FLAG", "COUNT", "RATIO"};
    for (int t = 0; t < 3; ++t) {
        const QString name = QStringLiteral("O%1.DBF").arg(t);
        writeTable(name, 200 + pick(3000));
        Connection conn;
        conn.Open(adotest::foxConnectionText(path() + QLatin1Char('/')));
        for (int s = 0; s < 30; ++s) {
            QStringList pool = columns, chosen, plain, sorted;
            for (int k = 1 + pick(5); k > 0; --k) {
                // takeAt removes the column from the pool, so none is ordered by twice. At most
                // five of the seven are taken, so the pool never runs empty.
                const QString column = pool.takeAt(pick(int(pool.size())));
                const QString direction = pick(2) ? QStringLiteral(" DESC") : QString();
                chosen << column;
                plain << column + direction;
                sorted << QLatin1Char('+') + column + direction;
            }
            const QString select = QStringLiteral("SELECT %1 FROM %2 ORDER BY ").arg(chosen.join(','), name);
            const auto rows = [&](const QStringList& order) {
                Recordset rs;
                rs.Open(select + order.join(QStringLiteral(", ")), &conn, adOpenStatic, adLockReadOnly);
                return adotest::readRows(rs);
            };
            // Every displayed column is also an ordering column, so equal rows may swap places
            // without the two lists differing. With an extra column shown, the order among ties
            // would matter.
            EXPECT_EQ(rows(plain), rows(sorted)) << qPrintable(select + plain.join(QStringLiteral(", ")));
        }
        if (HasFailure()) break;
    }
}

TEST_F(RandomTables, AnIntegerSumThatOverflowsFailsAsInSqlite) {
    using dbase::FieldType;
    auto table = dbase::DbfTable::create(
        file(QStringLiteral("BIG.DBF")), dbase::TableKind::VisualFoxPro,
        {{QStringLiteral("K"), FieldType::Character, 2, 0}, {QStringLiteral("V"), FieldType::Numeric, 15, 0}},
        1252);
    // The sum passes the limit at record 9224: 9223 records come to about 9.2230e18, still under
    // 9.2234e18. Each value is below 2 to the power 53, so the double holds it exactly.
    for (int r = 0; r < 9300; ++r) // 9300 * 999,999,999,999,999 is past the largest 64-bit integer
        table->appendRecord({QStringLiteral("a"), 999999999999999.0});
    table.reset();
    Connection conn;
    conn.Open(adotest::foxConnectionText(path() + QLatin1Char('/')));
    const QString sql = QStringLiteral("select K, ROUND(SUM(V),0) AS V from BIG.DBF group by 1 order by 1");
    // The shape is one the pass takes, yet the answer must not count as direct: the overflow has
    // to end in the error SQLite raises, not in a wrapped or rounded sum.
    EXPECT_FALSE(expectSameBothWays(conn, sql));
    // The comparison above would also hold if both ways succeeded, so this run makes sure that the
    // common outcome is an error.
    EXPECT_FALSE(runOneWay(conn, sql, true).error.isEmpty());
}

// ---- kept distinct values ------------------------------------------------------------

class KeptValues : public DataFolderTest {
protected:
    std::vector<QStringList> values(const char* sql = "SELECT DISTINCT BRAND FROM ads.dbf ORDER BY 1") {
        return query(QString::fromUtf8(sql));
    }
    ConnectionImpl& impl() { return *conn().impl(); }
    // Changes the modification time and leaves the contents alone. The file has to be open for
    // setFileTime to work. The assertions end only this helper, not the test that called it.
    void setTime(const QDateTime& time) {
        QFile f(folder() + QStringLiteral("ads.dbf"));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(time, QFileDevice::FileModificationTime));
    }
    // A file last changed an hour ago: any change from now on shows in its time.
    void ageTable() { setTime(QDateTime::currentDateTime().addSecs(-3600)); }
};

TEST_F(KeptValues, TheValueListAndTheCheckShareOnePass) {
    ageTable();
    const auto ordered = values();
    // Read after the first statement, so the check below counts only what the second one adds.
    const std::uint64_t kept = impl().keptCount;
    Recordset rs;
    rs.Open("SELECT DISTINCT BRAND FROM ads.dbf", &conn(), adOpenForwardOnly, adLockReadOnly);
    // The second statement has no ORDER BY, yet it must be answered from the values the ordered
    // one left behind.
    EXPECT_EQ(impl().keptCount, kept + 1);
    EXPECT_EQ(adotest::readRows(rs), ordered);
    EXPECT_EQ(adotest::fieldShapes(rs), QStringList{"BRAND:129:10"});
    // The alias changes the field's name, so the kept answer does not fit and the counter must
    // stay where it was.
    values("SELECT DISTINCT BRAND AS B FROM ads.dbf"); // another name: another answer
    EXPECT_EQ(impl().keptCount, kept + 1);
}

TEST_F(KeptValues, AnUpdateIsSeenAtOnce) {
    ageTable();
    values();
    conn().Execute(QStringLiteral("UPDATE ads.dbf SET BRAND = 'Omega' WHERE BRAND = 'Alpha'"));
    const auto after = values();
    // With Alpha gone the blank brand sorts first. Values come back padded to the field's ten
    // characters, so the expected texts carry the blanks too.
    EXPECT_EQ(after.front(), QStringList{"BRAND     "});
    EXPECT_EQ(after.back(), QStringList{"Omega     "});
    EXPECT_EQ(values("SELECT DISTINCT BRAND FROM ads.dbf").size(), after.size());
}

TEST_F(KeptValues, AChangeOnDiskIsSeenAtOnce) {
    // Another connection changes the table in place (same size) right after
    // each reading: at once, and on a file system that keeps whole seconds
    // (where both readings and the change share one file time).
    Connection other;
    other.Open(adotest::foxConnectionText(folder()));
    // The current time cut to a whole second, set before and after the change in the later rounds.
    const QDateTime second = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch());
    int round = 0;
    for (const char* brand : {"Omega", "Psi", "Chi", "Tau"}) {
        // Rounds one and two leave the file times as they fall; rounds three and four force the
        // whole second.
        const bool wholeSeconds = ++round > 2;
        if (wholeSeconds) setTime(second);
        values();
        other.Execute(QStringLiteral("UPDATE ads.dbf SET BRAND = '%1' WHERE CHANNEL = 'Radio'")
                          .arg(QLatin1String(brand)));
        // The file now has the same size and the same time as at the first reading, and only its
        // contents differ. A check of size and time alone would give back the old brands.
        if (wholeSeconds) setTime(second);
        const auto after = values();
        // Searches the whole list, since a name such as Chi need not sort last. Every round
        // rewrites the same Radio records, so the brand of the round before is replaced.
        EXPECT_TRUE(std::find(after.begin(), after.end(),
                              QStringList{QString::fromLatin1(brand).leftJustified(10, QLatin1Char(' '))}) !=
                    after.end())
            << brand;
    }
    // The remaining case: the values are read from a file that has been still for an hour, and the
    // change that follows must show all the same.
    ageTable();
    values();
    other.Execute(QStringLiteral("UPDATE ads.dbf SET BRAND = 'Rho' WHERE CHANNEL = 'Radio'"));
    EXPECT_EQ(values().back(), QStringList{"Rho       "});
}

} // namespace
