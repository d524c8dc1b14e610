// The chart data builder on report grids written in the test.

#include "charts/ChartBuilder.h"
#include "platform/flexgrid/FlexGrid.h"
#include "platform/vb/VbError.h"
#include "tests/charts/ChartTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace charttest;
using charts::BuildChartSeries;
using charts::ChartSeriesSet;

class ChartBuilder : public testsupport::ProgramTest {
protected:
    flexgrid::FlexGrid grid;

    ChartSeriesSet build(int level = 1, const QStringList& path = {}) {
        return BuildChartSeries(grid, gDownLevels, gVariables, level, path);
    }
    static QStringList labels(const ChartSeriesSet& set) {
        QStringList out;
        for (const auto& item : set.items)
            out << item.label;
        return out;
    }
};

QStringList itemNames(std::initializer_list<int> numbers) {
    QStringList out;
    for (int n : numbers)
        out << QStringLiteral("Item %1").arg(n);
    return out;
}

// Region over City, two column items and their total; "North" and "north"
// are two regions.
std::vector<GridRow> regionsAndCities() {
    return {
        {"H", {"", "Region", "City", "2003", "2004", "Total Year"}},
        {"H", {"", "", "", "Amount", "Amount", "Amount"}},
        {"T", {"", "", "", "60", "40", "100"}},
        {"S1", {"", "North", "", "30", "20", "50"}},
        {"D", {"", "North", "Paris", "10", "5", "15"}},
        {"D", {"", "North", "Lyon", "20", "15", "35"}},
        {"S1", {"", "north", "", "25", "15", "40"}},
        {"D", {"", "north", "Nice", "25", "15", "40"}},
        {"S1", {"", "South", "", "5", "5", "10"}},
        {"D", {"", "South", "Rome", "5", "5", "10"}},
    };
}

TEST_F(ChartBuilder, FifteenItemsStandInGridOrderAndMoreAreRankedWithOthers) {
    // Item i has the values i and 2i: the later the item, the larger it is.
    const auto value = [](int item, int point) { return double((item + 1) * (point + 1)); };
    struct Case {
        int items;
        QStringList named;
        std::vector<double> others; // empty: no "Others"
    };
    const Case cases[] = {
        {15, itemNames({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}), {}},
        {16, itemNames({16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2}), {1, 2}},
        {40, itemNames({40, 39, 38, 37, 36, 35, 34, 33, 32, 31, 30, 29, 28, 27, 26}), {325, 650}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.items);
        FillItemGrid(grid, c.items, 2, value);
        const ChartSeriesSet set = build();
        EXPECT_EQ(set.pointLabels, (QStringList{"P1", "P2"}));
        EXPECT_EQ(set.hasOthers, !c.others.empty());
        QStringList expected = c.named;
        if (!c.others.empty()) expected << "Others";
        EXPECT_EQ(labels(set), expected);
        const int first = c.named.first().mid(5).toInt();
        EXPECT_EQ(set.items.front().values, (std::vector<double>{double(first), 2.0 * first}));
        if (!c.others.empty()) {
            EXPECT_EQ(set.items.back().values, c.others);
        }
    }
}

TEST_F(ChartBuilder, RankingNeedsNoTotalBlockAndKeepsGridOrderForEqualSums) {
    // No total columns at all; every item sums to 10.
    std::vector<GridRow> rows{
        {"H", {"", "Item", "Jan", "Feb"}}, {"H", {"", "", "Amount", "Amount"}}, {"T", {"", "", "85", "85"}}};
    for (int i = 1; i <= 17; ++i)
        rows.push_back({"D", {"", QStringLiteral("Item %1").arg(i), "5", "5"}});
    FillGrid(grid, rows);
    SetReport(1, {{"Amount"}});
    const ChartSeriesSet set = build();
    ASSERT_TRUE(set.hasOthers);
    EXPECT_EQ(labels(set),
              itemNames({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}) + QStringList{"Others"});
    EXPECT_EQ(set.items.back().values, (std::vector<double>{10, 10}));
}

TEST_F(ChartBuilder, PointsAreTheFirstMeasuresColumnsWithoutPercentOrTotals) {
    // Spots with its percent column, then Spend; two items captioned alike.
    FillGrid(grid, {
                       {"H",
                        {"", "Media", "Jan", "Jan", "Jan", "Jan", "Jan", "Jan", "Total Month", "Total Month",
                         "Total Month"}},
                       {"H",
                        {"", "", "Spots", "Spots%", "Spend", "spots", "Spots%", "Spend", "Spots", "Spots%",
                         "Spend"}},
                       {"T", {"", "", "3", "100", "9", "4", "100", "8", "7", "100", "17"}},
                       {"D", {"", "TV", "1", "33", "5", "3", "75", "6", "4", "57", "11"}},
                       {"D", {"", "Radio", "2", "67", "4", "1", "25", "2", "3", "43", "6"}},
                   });
    SetReport(1, {{"Spots", true}, {"Spend"}});
    EXPECT_EQ(charts::PointColumns(grid, 1, gVariables), (std::vector<int>{2, 5}));
    const ChartSeriesSet set = build();
    EXPECT_EQ(set.pointLabels, (QStringList{"Jan", "Jan"}));
    EXPECT_EQ(labels(set), (QStringList{"TV", "Radio"}));
    EXPECT_EQ(set.items[0].values, (std::vector<double>{1, 3}));
    EXPECT_EQ(set.items[1].values, (std::vector<double>{2, 1}));
}

TEST_F(ChartBuilder, TheBuildsTotalColumnsNotTheirCaptionsTellTheTotalBlocks) {
    // A brand named "Total Brand" is an item; the build says column 4 is the total.
    FillGrid(grid, {
                       {"H", {"", "Media", "Acme", "Total Brand", "Total Brand"}},
                       {"H", {"", "", "Spend", "Spend", "Spend"}},
                       {"T", {"", "", "10", "5", "15"}},
                       {"D", {"", "TV", "10", "5", "15"}},
                   });
    SetReport(1, {{"Spend"}});
    const std::vector<int> totals = {0, 0, 0, 0, 1};
    EXPECT_EQ(charts::PointColumns(grid, 1, gVariables, &totals), (std::vector<int>{2, 3}));
    EXPECT_EQ(charts::BuildChartSeries(grid, 1, gVariables, 1, {}, &totals).pointLabels,
              (QStringList{"Acme", "Total Brand"}));
    // Totals of another shape (a grid changed since its build) are not trusted.
    const std::vector<int> stale = {0, 0, 1};
    EXPECT_EQ(charts::PointColumns(grid, 1, gVariables, &stale), (std::vector<int>{2}));
}

TEST_F(ChartBuilder, CellValuesStayAsTheGridWritesThem) {
    struct Case {
        const char* text;
        double value;
    };
    for (const Case& c : {Case{"", 0}, Case{"0", 0}, Case{" 0 ", 0}, Case{"12.6", 12.6},
                          Case{"1,234.5", 1234.5}, Case{"0.3", 0.3}})
        EXPECT_EQ(charts::CellValue(QString::fromLatin1(c.text)), c.value) << c.text;
    EXPECT_THROW(charts::CellValue(QStringLiteral("n/a")), vb::VbError);

    // Nothing plotted is rounded, also among the ranked items and in "Others".
    FillItemGrid(grid, 17, 1, [](int item, int) { return item == 0 ? 12.6 : 100.0 + item; });
    const ChartSeriesSet set = build();
    ASSERT_TRUE(set.hasOthers);
    EXPECT_EQ(set.items.back().values, (std::vector<double>{12.6 + 101}));
}

TEST_F(ChartBuilder, LevelsFollowSubtotalRowsAndTheExactDrillPath) {
    FillGrid(grid, regionsAndCities());
    SetReport(2, {{"Amount"}});
    EXPECT_EQ(labels(build(1)), (QStringList{"North", "north", "South"}));
    EXPECT_EQ(build(1).items[0].values, (std::vector<double>{30, 20}));
    struct Case {
        const char* path;
        QStringList items;
    };
    for (const Case& c : {Case{"North", {"Paris", "Lyon"}}, Case{"north", {"Nice"}}, Case{"South", {"Rome"}},
                          Case{"NORTH", {}}, Case{"North ", {}}}) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(labels(build(2, {QString::fromLatin1(c.path)})), c.items);
    }
    // A first row level without subtotal rows gives level 1 no items.
    std::vector<GridRow> rows = regionsAndCities();
    std::erase_if(rows, [](const GridRow& row) { return row.kind == QLatin1String("S1"); });
    FillGrid(grid, rows);
    EXPECT_TRUE(build(1).items.empty());
    EXPECT_EQ(build(1).pointLabels, (QStringList{"2003", "2004"}));
}

} // namespace
