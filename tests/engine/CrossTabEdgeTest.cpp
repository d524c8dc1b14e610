// Edge cases of the cross-tab grid on tiny reports opened in process: label
// texts by caption, divisors, no or one row dimension, across totals that are
// not shown or total a single item, and a first page without records.

#include "engine/SummarySql.h"
#include "frame/MDIForm1.h"
#include "frame/frmMain.h"
#include "platform/ado/AccessSource.h"
#include "platform/ado/Connection.h"
#include "platform/flexgrid/FlexGrid.h"
#include "platform/vb/MsgBox.h"
#include "report/PublicModule.h"
#include "tests/engine/EngineTest.h"
#include "tests/engine/LayoutBuilder.h"

#include <gtest/gtest.h>

using enginetest::Dimension;
using enginetest::Measure;

namespace {

QString L(const QStringList& fields) {
    return fields.join(QLatin1Char('\t'));
}

class CrossTabEdgeTest : public enginetest::EngineTest {};

TEST_F(CrossTabEdgeTest, LabelsByCaptionAndDivisor) {
    // Month and Duration rows over numbers; the Weekday column; Spend shown in thousands.
    const QString path = Report(
        {{"MONTH", 'N', 2}, {"DURATION", 'N', 3}, {"WEEKDAY", 'N', 1}, {"SPEND", 'N', 8}},
        {{1, 0, 2, 25000}, {13, 25, 8, 5000}},
        {Dimension("MONTH", "Month", "N", 2, "R", 1), Dimension("DURATION", "duration", "N", 3, "R", 2),
         Dimension("WEEKDAY", "Weekday", "N", 1, "C", 1),
         Measure("SPEND", "Spend", 8, 1, 1, false, {}, 1000)});
    ASSERT_TRUE(OpenAndBuild(path));
    EXPECT_TRUE(recorder->empty()) << qPrintable(recorder->prompts().join('\n'));
    EXPECT_EQ(GridLines(), (QStringList{
                               L({"H", "0", "Month", "duration", "Mon", "Others"}),
                               L({"H", "0", "", "", "Spend", "Spend"}),
                               L({"T", "-1", "", "", "25.0", "5.0"}),
                               L({"D", "0", "Jan", "Others", "25.0", ""}),
                               L({"D", "0", "Others", "25", "", "5.0"}),
                           }));
}

TEST_F(CrossTabEdgeTest, NoRowDimensionAndOneRowDimension) {
    const std::vector<enginetest::Column> columns = {
        {"CHANNEL", 'C', 4}, {"YEAR", 'N', 4}, {"SPEND", 'N', 8}};
    const std::vector<std::vector<QVariant>> rows = {{"A", 2019, 10}, {"B", 2020, 5}};
    ASSERT_TRUE(OpenAndBuild(Report(
        columns, rows, {Dimension("YEAR", "Year", "N", 4, "C", 1, true), Measure("SPEND", "Spend", 8, 0, 1)},
        "none")));
    // One record, no grand total row: the data row stands in its place.
    EXPECT_EQ(GridLines(),
              (QStringList{L({"H", "0", "2019", "2020", "Total Year"}),
                           L({"H", "0", "Spend", "Spend", "Spend"}), L({"D", "0", "10", "5", "15"})}));

    ASSERT_TRUE(
        OpenAndBuild(Report(columns, rows,
                            {Dimension("CHANNEL", "Channel", "C", 4, "R", 1, true),
                             Dimension("YEAR", "Year", "N", 4, "C", 1), Measure("SPEND", "Spend", 8, 0, 1)},
                            "one")));
    const flexgrid::FlexGrid& g = frmMain::Default().VSFlexGrid1;
    EXPECT_EQ(g.ColWidth(0), g.RowHeight(0));
    // One row dimension: the grand total is the only subtotal row.
    EXPECT_EQ(GridLines(), (QStringList{L({"H", "0", "Channel", "2019", "2020"}),
                                        L({"H", "0", "", "Spend", "Spend"}), L({"T", "-1", "", "10", "5"}),
                                        L({"D", "0", "A", "10", ""}), L({"D", "0", "B", "", "5"})}));
}

TEST_F(CrossTabEdgeTest, AcrossTotalsNotShownOrOfASingleItem) {
    const std::vector<enginetest::Column> columns = {
        {"CHANNEL", 'C', 4}, {"YEAR", 'N', 4}, {"REGION", 'C', 4}, {"SPEND", 'N', 8}, {"SPOTS", 'N', 4}};
    const std::vector<std::vector<QVariant>> rows = {
        {"A", 2019, "East", 10, 1}, {"A", 2019, "West", 5, 2}, {"A", 2020, "East", 7, 3}};
    struct Case {
        const char* what;
        bool regionTotal;
        bool twoMeasures;
        QStringList years;
        QStringList regions;
    };
    const Case cases[] = {
        {"region totals not shown: their columns go, the year total is complete",
         false,
         false,
         {"2019", "2019", "2020", "Total Year"},
         {"East", "West", "East", ""}},
        {"a region total of a single item goes",
         true,
         false,
         {"2019", "2019", "2019", "2020", "Total Year"},
         {"East", "West", "Total Region", "East", ""}},
        {"with two measures the single item's total stays",
         true,
         true,
         {"2019", "2019", "2019", "2019", "2019", "2019", "2020", "2020", "2020", "2020", "Total Year",
          "Total Year"},
         {"East", "East", "West", "West", "Total Region", "Total Region", "East", "East", "Total Region",
          "Total Region", "", ""}},
    };
    int n = 0;
    for (const Case& c : cases) {
        std::vector<enginetest::LayoutRow> layout = {
            Dimension("CHANNEL", "Channel", "C", 4, "R", 1), Dimension("YEAR", "Year", "N", 4, "C", 1, true),
            Dimension("REGION", "Region", "C", 4, "C", 2, c.regionTotal), Measure("SPEND", "Spend", 8, 0, 1)};
        if (c.twoMeasures) layout.push_back(Measure("SPOTS", "Spots", 4, 0, 2));
        ASSERT_TRUE(OpenAndBuild(Report(columns, rows, layout, QStringLiteral("r%1").arg(++n))));
        const QStringList lines = GridLines();
        ASSERT_GE(lines.size(), 4) << c.what;
        EXPECT_EQ(lines[0], L(QStringList{"H", "0", "Channel"} + c.years)) << c.what;
        EXPECT_EQ(lines[1], L(QStringList{"H", "0", ""} + c.regions)) << c.what;
        const QStringList total = lines[3].split('\t');
        EXPECT_EQ(total.last(), c.twoMeasures ? QStringLiteral("6") : QStringLiteral("22")) << c.what;
    }
}

TEST_F(CrossTabEdgeTest, FirstPageWithoutRecordsGivesTheHeaderOnly) {
    ASSERT_TRUE(
        Open(Report({{"CHANNEL", 'C', 4}, {"YEAR", 'N', 4}, {"SPEND", 'N', 8}}, {{"A", 2019, 10}},
                    {Dimension("CHANNEL", "Channel", "C", 4, "R", 1),
                     Dimension("YEAR", "Year", "N", 4, "C", 1, true), Measure("SPEND", "Spend", 8, 0, 1)})));
    // A filter that no record passes.
    SetValueFilter(MDIForm1::Default().cmbField(FindDimensionByName(QStringLiteral("CHANNEL"))),
                   QStringLiteral("Channel"), {QStringLiteral("Z")});
    frmMain::Default().BuildReport();
    EXPECT_TRUE(recorder->empty()) << qPrintable(recorder->prompts().join('\n'));
    EXPECT_EQ(GridLines(), (QStringList{L({"H", "0", "Channel", "2019", "Total Year"}),
                                        L({"H", "0", "", "Spend", "Spend"})}));
    const flexgrid::FlexGrid& g = frmMain::Default().VSFlexGrid1;
    EXPECT_FALSE(g.MergeCol(1)); // no finishing pass ran
}

// The only value of a row dimension reads like the filter marker: the list holds
// that value, no filter, and the grid shows its records.
TEST_F(CrossTabEdgeTest, OnlyValueThatReadsLikeTheFilterMarker) {
    ASSERT_TRUE(OpenAndBuild(
        Report({{"CHANNEL", 'C', 14}, {"YEAR", 'N', 4}, {"SPEND", 'N', 8}},
               {{"Filtered Air", 2019, 10}, {"Filtered Air", 2020, 5}},
               {Dimension("CHANNEL", "Channel", "C", 14, "R", 1), Dimension("YEAR", "Year", "N", 4, "C", 1),
                Measure("SPEND", "Spend", 8, 0, 1)})));
    EXPECT_TRUE(recorder->empty()) << qPrintable(recorder->prompts().join('\n'));
    EXPECT_EQ(GridLines(),
              (QStringList{L({"H", "0", "Channel", "2019", "2020"}), L({"H", "0", "", "Spend", "Spend"}),
                           L({"T", "-1", "", "10", "5"}), L({"D", "0", "Filtered Air", "10", "5"})}));
}

// A rebuilt grid starts at its top left, whatever the grid before showed: a detail
// list after a cross-tab with two header rows is not scrolled by a row.
TEST_F(CrossTabEdgeTest, RebuiltGridStartsAtItsTop) {
    const std::vector<enginetest::Column> columns = {
        {"CHANNEL", 'C', 4}, {"YEAR", 'N', 4}, {"SPEND", 'N', 8}};
    std::vector<std::vector<QVariant>> rows;
    for (int i = 0; i < 30; ++i)
        rows.push_back({QStringLiteral("C%1").arg(i, 2, 10, QLatin1Char('0')), 2019 + i % 3, 10 + i});
    ASSERT_TRUE(
        OpenAndBuild(Report(columns, rows,
                            {Dimension("CHANNEL", "Channel", "C", 4, "R", 1),
                             Dimension("YEAR", "Year", "N", 4, "C", 1), Measure("SPEND", "Spend", 8, 0, 1)},
                            "cross")));
    flexgrid::FlexGrid& g = frmMain::Default().VSFlexGrid1;
    ASSERT_EQ(g.FixedRows(), 2);
    g.SetTopRow(20);
    g.SetLeftCol(3);
    frmMain::Default().BuildReport();
    EXPECT_EQ(g.TopRow(), 2);
    EXPECT_EQ(g.LeftCol(), 1);

    const QString detail = folder("detail");
    enginetest::WriteData(detail + "/ADS.DBF", columns, rows);
    enginetest::WriteLayout(detail + "/ADS.DTR",
                            {enginetest::DetailField("CHANNEL", "Channel", "C", 4, 0, true, 1),
                             enginetest::DetailField("SPEND", "Spend", "N", 8, 0, true, 2)});
    ASSERT_TRUE(OpenAndBuild(detail + "/ADS.DTR"));
    EXPECT_TRUE(recorder->empty()) << qPrintable(recorder->prompts().join('\n'));
    EXPECT_EQ(g.FixedRows(), 1);
    EXPECT_EQ(g.TopRow(), 1);
}

// A grid beyond the memory there is (here a limit set for the test) is refused
// with a message; the program goes on and builds the next report.
TEST_F(CrossTabEdgeTest, GridBeyondTheMemoryIsRefused) {
    std::vector<std::vector<QVariant>> rows;
    for (int i = 0; i < 3000; ++i)
        rows.push_back({QStringLiteral("r%1").arg(i, 4, 10, QLatin1Char('0')),
                        QStringLiteral("c%1").arg(i % 1000, 3, 10, QLatin1Char('0')), 1});
    const QString wide =
        Report({{"ROWKEY", 'C', 5}, {"COLKEY", 'C', 4}, {"SPEND", 'N', 4}}, rows,
               {Dimension("ROWKEY", "Row", "C", 5, "R", 1), Dimension("COLKEY", "Col", "C", 4, "C", 1),
                Measure("SPEND", "Spend", 4, 0, 1)},
               "wide");
    flexgrid::FlexGrid::SetMemoryLimit(10 * 1024 * 1024);
    const bool built = OpenAndBuild(wide);
    flexgrid::FlexGrid::SetMemoryLimit(0);
    ASSERT_TRUE(built);
    ASSERT_EQ(recorder->boxes().size(), 1u);
    EXPECT_TRUE(recorder->last().prompt.startsWith(
        QStringLiteral("Out of memory: a grid of 3,002 rows and 1,003 columns")))
        << qPrintable(recorder->last().prompt);
    EXPECT_EQ(recorder->last().icon(), vb::vbCritical);
    EXPECT_EQ(frmMain::Default().VSFlexGrid1.Rows(), 0); // no empty rows of the refused grid

    recorder->clear();
    ASSERT_TRUE(
        OpenAndBuild(Report({{"CHANNEL", 'C', 4}, {"YEAR", 'N', 4}, {"SPEND", 'N', 8}}, {{"A", 2019, 10}},
                            {Dimension("CHANNEL", "Channel", "C", 4, "R", 1),
                             Dimension("YEAR", "Year", "N", 4, "C", 1), Measure("SPEND", "Spend", 8, 0, 1)},
                            "small")));
    EXPECT_TRUE(recorder->empty()) << qPrintable(recorder->prompts().join('\n'));
    EXPECT_EQ(GridLines().size(), 4);
}

// One table of an Access database, held in memory.
class AdsTable : public ado::AccessSource {
public:
    QStringList tableNames() override { return {QStringLiteral("Ads")}; }
    std::vector<Column> columns(const QString&) override {
        return {{QStringLiteral("CHANNEL"), ado::adVarChar, 10},
                {QStringLiteral("YEAR"), ado::adInteger, 4},
                {QStringLiteral("NET"), ado::adDouble, 8}};
    }
    void readRows(const QString&, const std::function<void(const std::vector<QVariant>&)>& row) override {
        row({QStringLiteral("Radio"), 2019LL, 12.5});
        row({QStringLiteral("TV"), 2019LL, 10.0});
        row({QStringLiteral("TV"), 2020LL, 4.0});
    }
};

// The measure goes by its caption, blanks as "_"; one that needs brackets (a "]"
// doubled inside) still names the page's measure column and binds the pivot.
TEST_F(CrossTabEdgeTest, AccessPagesBindTheMeasureByItsCaption) {
    OpenAccessTable(std::make_unique<AdsTable>(), QStringLiteral("Ads"));
    enginetest::DimSpec channel =
        enginetest::Dim(QStringLiteral("CHANNEL"), QStringLiteral("Channel"), QStringLiteral("C"), 10);
    channel.items = {QStringLiteral("Radio"), QStringLiteral("TV")};
    enginetest::DimSpec year = enginetest::Dim(QStringLiteral("YEAR"), QStringLiteral("Year"),
                                               QStringLiteral("N"), 4, 0, QStringLiteral("C"));
    year.items = {QStringLiteral("2019"), QStringLiteral("2020")};
    frmMain& report = frmMain::Default();
    const struct {
        const char* caption;
        const char* alias;
    } cases[] = {
        {"Net Spend", "Net_Spend"}, {"Net] Spend", "[Net]]_Spend]"}, {"Net [gross]", "[Net_[gross]]]"}};
    for (const auto& c : cases) {
        const QString caption = QString::fromUtf8(c.caption);
        enginetest::BuildLayout({channel, year}, {enginetest::Var(QStringLiteral("NET"), caption, 8, 1)},
                                gDimensions, gVariables, MDIForm1::Default().cmbField);
        gPage = 1;
        report.VSFlexGrid1.Clear();
        report.BuildSummarySql();
        EXPECT_EQ(gPageSql.value(1),
                  QStringLiteral("select CHANNEL, YEAR,  ROUND(SUM(NET),1) AS %1 from Ads WHERE "
                                 "1=1  group by CHANNEL, YEAR order by CHANNEL, YEAR")
                      .arg(QString::fromUtf8(c.alias)));
        report.BuildGrid();
        EXPECT_TRUE(recorder->empty()) << qPrintable(recorder->prompts().join('\n'));
        EXPECT_EQ(GridLines(),
                  (QStringList{L({"H", "0", "Channel", "2019", "2020"}), L({"H", "0", "", caption, caption}),
                               L({"T", "-1", "", "22.5", "4.0"}), L({"D", "0", "Radio", "12.5", ""}),
                               L({"D", "0", "TV", "10.0", "4.0"})}))
            << c.caption;
    }
}

} // namespace
