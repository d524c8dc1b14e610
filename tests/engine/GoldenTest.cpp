// Whole reports through the headless probe: a tiny data table and layout each,
// with the complete grid expected cell by cell (row kinds and outline levels too).

#include "platform/flexgrid/FlexGrid.h"
#include "tests/engine/EngineFixtures.h"
#include "tools/probe/GridDump.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using enginetest::DetailField;
using enginetest::Dimension;
using enginetest::Line;
using enginetest::Measure;

namespace {

class GoldenTest : public testsupport::TempDirTest {
protected:
    QString folder(const QString& name) {
        QDir(path()).mkpath(name);
        return file(name);
    }
    enginetest::ProbeRun Probe(const QStringList& args) { return enginetest::RunProbe(args, folder("tmp")); }
    static void ExpectGrid(const enginetest::ProbeRun& run, const QStringList& expected) {
        ASSERT_EQ(run.lines.size(), expected.size()) << qPrintable(run.lines.join('\n'));
        for (int i = 0; i < expected.size(); ++i)
            EXPECT_EQ(run.lines[i], expected[i]) << "line " << i << ": " << qPrintable(run.lines[i]);
    }
};

// Rows Media (subtotals) and Brand, column Year with its total, Spots and Amount
// with a percent column.
TEST_F(GoldenTest, RowSubtotalsPercentColumnAndAcrossTotal) {
    const QString data = folder("report");
    enginetest::WriteData(
        data + "/ADS.DBF",
        {{"MEDIA", 'C', 6}, {"BRAND", 'C', 8}, {"YEAR", 'N', 4}, {"SPOTS", 'N', 6}, {"AMOUNT", 'N', 10, 2}},
        {{"TV", "Alpha", 2003, 5, 100.5},
         {"TV", "Alpha", 2004, 7, 50},
         {"TV", "Beta", 2003, 2, 20},
         {"Radio", "Alpha", 2004, 3, 30},
         {"Radio", "Gamma", 2003, 1, 0}});
    enginetest::WriteLayout(data + "/ADS.STR", {Dimension("MEDIA", "Media", "C", 6, "R", 1, true),
                                                Dimension("BRAND", "Brand", "C", 8, "R", 2),
                                                Dimension("YEAR", "Year", "N", 4, "C", 1, true),
                                                Measure("SPOTS", "Spots", 6, 0, 1),
                                                Measure("AMOUNT", "Amount", 10, 2, 2, true)});
    auto run = Probe({data + "/ADS.STR"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.messages.isEmpty()) << qPrintable(run.messages.join('\n'));
    ExpectGrid(
        run, {
                 "# rows=9 cols=12 fixed_rows=2 fixed_cols=1 outline=2",
                 Line({"0", "H", "0", "0", "", "Media", "Brand", "2003", "2003", "2003", "2004", "2004",
                       "2004", "Total Year", "Total Year", "Total Year"}),
                 Line({"1", "H", "0", "0", "", "", "", "Spots", "Amount", "Amount%", "Spots", "Amount",
                       "Amount%", "Spots", "Amount", "Amount%"}),
                 Line({"2", "T", "-1", "0", "", "", "", "8", "120.50", "100.00", "10", "80.00", "100.00",
                       "18", "200.50", "100.00"}),
                 Line({"3", "S", "1", "0", "", "Radio", "", "1", ".00", ".00", "3", "30.00", "37.50", "4",
                       "30.00", "14.96"}),
                 Line({"4", "D", "0", "0", "", "Radio", "Alpha", "", "", "", "3", "30.00", "37.50", "3",
                       "30.00", "14.96"}),
                 Line({"5", "D", "0", "0", "", "Radio", "Gamma", "1", "", "", "", "", "", "1", ".00", ".00"}),
                 Line({"6", "S", "1", "0", "", "TV", "", "7", "120.50", "100.00", "7", "50.00", "62.50", "14",
                       "170.50", "85.04"}),
                 Line({"7", "D", "0", "0", "", "TV", "Alpha", "5", "100.50", "83.40", "7", "50.00", "62.50",
                       "12", "150.50", "75.06"}),
                 Line({"8", "D", "0", "0", "", "TV", "Beta", "2", "20.00", "16.60", "", "", "", "2", "20.00",
                       "9.98"}),
             });
}

// Year over Region; Region filtered to East and West (no "Others"), Channel
// filtered to A and B with the rest grouped as "Others".
TEST_F(GoldenTest, TwoColumnLevelsWithFilters) {
    const QString data = folder("report");
    enginetest::WriteData(data + "/ADS.DBF",
                          {{"CHANNEL", 'C', 4}, {"YEAR", 'N', 4}, {"REGION", 'C', 6}, {"SPEND", 'N', 8}},
                          {{"A", 2019, "East", 10},
                           {"A", 2019, "North", 5},
                           {"A", 2020, "West", 20},
                           {"B", 2019, "West", 7},
                           {"C", 2020, "East", 4},
                           {"D", 2019, "East", 6}});
    enginetest::WriteLayout(data + "/ADS.STR", {Dimension("CHANNEL", "Channel", "C", 4, "R", 1),
                                                Dimension("YEAR", "Year", "N", 4, "C", 1, true),
                                                Dimension("REGION", "Region", "C", 6, "C", 2, true),
                                                Measure("SPEND", "Spend", 8, 0, 1)});
    auto run = Probe({"--filter=REGION:East,West", "--filter-others=CHANNEL:A,B", data + "/ADS.STR"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.messages.isEmpty()) << qPrintable(run.messages.join('\n'));
    ExpectGrid(run, {
                        "# rows=7 cols=9 fixed_rows=3 fixed_cols=1 outline=1",
                        Line({"0", "H", "0", "0", "", "Channel", "2019", "2019", "2019", "2020", "2020",
                              "2020", "Total Year"}),
                        Line({"1", "H", "0", "0", "", "", "East", "West", "Total Region", "East", "West",
                              "Total Region", ""}),
                        Line({"2", "H", "0", "0", "", "", "Spend", "Spend", "Spend", "Spend", "Spend",
                              "Spend", "Spend"}),
                        Line({"3", "T", "-1", "0", "", "", "16", "7", "23", "4", "20", "24", "47"}),
                        Line({"4", "D", "0", "0", "", "A", "10", "", "10", "", "20", "20", "30"}),
                        Line({"5", "D", "0", "0", "", "B", "", "7", "7", "", "", "", "7"}),
                        Line({"6", "D", "0", "0", "", "Others", "6", "", "6", "4", "", "4", "10"}),
                    });
}

// A ratio measure: data rows by its whole expression (factor 10), subtotal rows and
// the year totals recomputed as the ratio of their sums on the same scale, all in
// the measure's number format; then a subtotal whose divisor is 0 ends the build.
TEST_F(GoldenTest, RatioMeasureAndItsDivisionByZero) {
    const QString data = folder("report");
    const std::vector<enginetest::LayoutRow> layout = {
        Dimension("MEDIA", "Media", "C", 5, "R", 1, true),
        Dimension("BRAND", "Brand", "C", 5, "R", 2),
        Dimension("YEAR", "Year", "N", 4, "C", 1, true),
        Measure("SPEND", "Spend", 8, 2, 1),
        Measure("SPOTS", "Spots", 5, 0, 2),
        Measure("CPS", "Cost", 8, 2, 3, false, "type=P\r\nSPEND/SPOTS*10")};
    const std::vector<enginetest::Column> columns = {
        {"MEDIA", 'C', 5}, {"BRAND", 'C', 5}, {"YEAR", 'N', 4}, {"SPEND", 'N', 8, 2}, {"SPOTS", 'N', 5}};
    enginetest::WriteData(data + "/ADS.DBF", columns,
                          {{"TV", "A", 2019, 100, 4}, {"TV", "B", 2019, 50, 0}, {"Radio", "C", 2019, 30, 3}});
    enginetest::WriteLayout(data + "/ADS.STR", layout);
    auto run = Probe({data + "/ADS.STR"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.messages.isEmpty()) << qPrintable(run.messages.join('\n'));
    ExpectGrid(
        run, {
                 "# rows=8 cols=9 fixed_rows=2 fixed_cols=1 outline=2",
                 Line({"0", "H", "0", "0", "", "Media", "Brand", "2019", "2019", "2019", "Total Year",
                       "Total Year", "Total Year"}),
                 Line({"1", "H", "0", "0", "", "", "", "Spend", "Spots", "Cost", "Spend", "Spots", "Cost"}),
                 Line({"2", "T", "-1", "0", "", "", "", "180.00", "7", "257.14", "180.00", "7", "257.14"}),
                 Line({"3", "S", "1", "0", "", "Radio", "", "30.00", "3", "100.00", "30.00", "3", "100.00"}),
                 Line({"4", "D", "0", "0", "", "Radio", "C", "30.00", "3", "100.00", "30.00", "3", "100.00"}),
                 Line({"5", "S", "1", "0", "", "TV", "", "150.00", "4", "375.00", "150.00", "4", "375.00"}),
                 Line({"6", "D", "0", "0", "", "TV", "A", "100.00", "4", "250.00", "100.00", "4", "250.00"}),
                 Line({"7", "D", "0", "0", "", "TV", "B", "50.00", "", ".00", "50.00", "", ".00"}),
             });

    const QString failing = folder("failing");
    enginetest::WriteData(failing + "/ADS.DBF", columns,
                          {{"TV", "A", 2019, 100, 4}, {"TV", "B", 2019, 50, 0}, {"Radio", "C", 2019, 30, 0}});
    enginetest::WriteLayout(failing + "/ADS.STR", layout);
    run = Probe({failing + "/ADS.STR"});
    EXPECT_EQ(run.messages, QStringList{"MSGBOX critical Corvex Report: Division by zero"});
    // The grand total row was recomputed before the failing Radio row; TV keeps its sums,
    // and the build stopped there.
    ExpectGrid(
        run, {
                 "# rows=8 cols=9 fixed_rows=2 fixed_cols=1 outline=2",
                 Line({"0", "H", "0", "0", "", "Media", "Brand", "2019", "2019", "2019", "Total Year",
                       "Total Year", "Total Year"}),
                 Line({"1", "H", "0", "0", "", "", "", "Spend", "Spots", "Cost", "Spend", "Spots", "Cost"}),
                 Line({"2", "T", "-1", "0", "", "", "", "180.00", "4", "450.00", "180.00", "4", "450.00"}),
                 Line({"3", "S", "1", "0", "", "Radio", "", "30.00", "0", ".00", "30.00", "0", ".00"}),
                 Line({"4", "D", "0", "0", "", "Radio", "C", "30.00", "", ".00", "30.00", "", ".00"}),
                 Line({"5", "S", "1", "0", "", "TV", "", "150.00", "4", "250.00", "150.00", "4", "250.00"}),
                 Line({"6", "D", "0", "0", "", "TV", "A", "100.00", "4", "250.00", "100.00", "4", "250.00"}),
                 Line({"7", "D", "0", "0", "", "TV", "B", "50.00", "", ".00", "50.00", "", ".00"}),
             });
}

// A detail list: a value filter, number and date formats, subtotals on two
// group levels, and the clip column (hidden) of records with clip files.
TEST_F(GoldenTest, DetailListWithFilterFormatsSubtotalsAndClips) {
    const QString data = folder("report");
    QDir(data).mkpath("clips");
    QFile clip(data + "/clips/ad1.txt");
    ASSERT_TRUE(clip.open(QIODevice::WriteOnly));
    clip.write("clip");
    clip.close();
    enginetest::WriteData(data + "/ADS.DBF",
                          {{"MEDIA", 'C', 6},
                           {"BRAND", 'C', 6},
                           {"ADDATE", 'D', 8},
                           {"SPEND", 'N', 8, 2},
                           {"SPOTS", 'N', 4},
                           {"AD_TYPE", 'C', 6},
                           {"CLIPDET", 'C', 30}},
                          {{"TV", "Beta", QDate(2024, 3, 5), 1234.5, 3, "Spot", "clips/ad1.txt"},
                           {"TV", "Alpha", QDate(2024, 1, 31), 0, 0, "Spot", "clips\\AD1.TXT"},
                           {"TV", "Alpha", QDate(2024, 2, 1), 10, 2, "", "clips/ad1.txt"},
                           {"Radio", "Alpha", QDate(2023, 12, 24), 99.99, 1, "Jingle", "clips/missing.txt"},
                           {"Press", "Alpha", QDate(2024, 1, 1), 5, 1, "Ad", ""}});
    enginetest::WriteLayout(data + "/ADS.DTR", {DetailField("MEDIA", "Media", "C", 6, 0, true, 1, 1),
                                                DetailField("BRAND", "Brand", "C", 6, 0, true, 2, 2),
                                                DetailField("ADDATE", "Date", "D", 8, 0, true, 3),
                                                DetailField("SPEND", "Spend", "N", 8, 2, true, 4),
                                                DetailField("SPOTS", "Spots", "N", 4, 0, true, 5),
                                                DetailField("AD_TYPE", "Type", "C", 6, 0, true, 6),
                                                DetailField("CLIPDET", "Clip", "C", 30, 0, false, 0)});
    auto run = Probe({"--filter=MEDIA:TV,Radio", data + "/ADS.DTR"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.messages.isEmpty()) << qPrintable(run.messages.join('\n'));
    ExpectGrid(
        run,
        {
            "# rows=10 cols=8 fixed_rows=1 fixed_cols=1 outline=2",
            Line({"0", "H", "0", "0", "", "Filtered Media", "Brand", "Date", "Spend", "Spots", "Type", ""}),
            Line({"1", "S", "1", "0", "", "Radio", "", "", "99.99", "1", "", ""}),
            Line({"2", "S", "2", "0", "", "Radio", "Alpha", "", "99.99", "1", "", ""}),
            Line({"3", "D", "0", "0", "", "Radio", "Alpha", "24/12/2023", "99.99", "1", "Jingle",
                  "clips/missing.txt"}),
            Line({"4", "S", "1", "0", "", "TV", "", "", "1,244.50", "5", "", ""}),
            Line({"5", "S", "2", "0", "", "TV", "Alpha", "", "10.00", "2", "", ""}),
            Line({"6", "D", "0", "0", "", "TV", "Alpha", "31/01/2024", ".00", "", "Spot", "clips\\AD1.TXT"}),
            Line({"7", "D", "0", "0", "", "TV", "Alpha", "01/02/2024", "10.00", "2", "", "clips/ad1.txt"}),
            Line({"8", "S", "2", "0", "", "TV", "Beta", "", "1,234.50", "3", "", ""}),
            Line({"9", "D", "0", "0", "", "TV", "Beta", "05/03/2024", "1,234.50", "3", "Spot",
                  "clips/ad1.txt"}),
        });
}

// The probe's own rules: every character of a cell stays on its line (a NUL
// would end the line where it is written), and a filter on a cross-tab's page
// field restricts the records through the page-field condition, as the
// designer's Apply writes it.
TEST_F(GoldenTest, ProbeOutputAndPageFieldFilters) {
    flexgrid::FlexGrid grid;
    grid.SetRows(1);
    grid.SetCols(2);
    grid.SetTextMatrix(0, 1, QString::fromUtf8("a\tb\rc\nd", 7) + QChar(0) + QStringLiteral("e"));
    EXPECT_EQ(griddump::RowLine(grid, 0), QStringLiteral("0\tD\t0\t0\t\ta\\tb\\rc\\nd\\0e"));

    const QString data = folder("report");
    enginetest::WriteData(data + "/ADS.DBF", {{"MEDIA", 'C', 6}, {"YEAR", 'N', 4}, {"SPEND", 'N', 8}},
                          {{"TV", 2019, 5}, {"Radio", 2019, 7}});
    enginetest::WriteLayout(data + "/ADS.STR",
                            {Dimension("MEDIA", "Media", "C", 6, "P", 1),
                             Dimension("YEAR", "Year", "N", 4, "C", 1), Measure("SPEND", "Spend", 8, 0, 1)});
    auto run = Probe({"--filter=MEDIA:TV", data + "/ADS.STR"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.messages.isEmpty()) << run.messages.join('\n').toStdString();
    ASSERT_EQ(run.lines.size(), 4);
    EXPECT_EQ(run.lines[3], QStringLiteral("2\tD\t0\t0\t\t5")); // TV alone, not 12
    run = Probe({"--filter=NOSUCH:TV", data + "/ADS.STR"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.messages, QStringList{"tallyon-probe: no dimension NOSUCH to filter"});
}

} // namespace
