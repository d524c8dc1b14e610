// Column dimensions whose values are out of the ordinary, on tiny reports opened
// in process: values that read like total captions, months and weekdays out of
// range, a null number, filters that keep the "Others" of a month, and totals
// beyond the largest number.

#include "frame/MDIForm1.h"
#include "frame/frmMain.h"
#include "platform/ado/AccessSource.h"
#include "platform/ado/Connection.h"
#include "platform/flexgrid/FlexGrid.h"
#include "report/PublicModule.h"
#include "tests/engine/EngineTest.h"
#include "tests/engine/LayoutBuilder.h"

#include <gtest/gtest.h>

using enginetest::Dimension;
using enginetest::Measure;

namespace {

const auto L = enginetest::Line;

class ColumnValuesTest : public enginetest::EngineTest {
protected:
    void ExpectQuiet() { EXPECT_TRUE(recorder->empty()) << qPrintable(recorder->prompts().join('\n')); }
};

// A value may read "Total ...": its column holds its own records, and only the
// descriptor's total entries are totals.
TEST_F(ColumnValuesTest, ValuesThatReadLikeTotalCaptions) {
    ASSERT_TRUE(OpenAndBuild(
        Report({{"MEDIA", 'C', 6}, {"BRAND", 'C', 14}, {"SPEND", 'N', 8}},
               {{"TV", "Acme", 10},
                {"TV", "Total Brand", 5},
                {"Radio", "Grand Total Co", 7},
                {"Radio", "Total Care", 3}},
               {Dimension("MEDIA", "Media", "C", 6, "R", 1),
                Dimension("BRAND", "Brand", "C", 14, "C", 1, true), Measure("SPEND", "Spend", 8, 0, 1)})));
    ExpectQuiet();
    EXPECT_EQ(GridLines(), (QStringList{L({"H", "0", "Media", "Acme", "Grand Total Co", "Total Brand",
                                           "Total Care", "Total Brand"}),
                                        L({"H", "0", "", "Spend", "Spend", "Spend", "Spend", "Spend"}),
                                        L({"T", "-1", "", "10", "7", "5", "3", "25"}),
                                        L({"D", "0", "Radio", "", "7", "", "3", "10"}),
                                        L({"D", "0", "TV", "10", "", "5", "", "15"})}));
    // The build hands the total columns on by position (the chart window reads them).
    EXPECT_EQ(frmMain::Default().mColumnTotalLevels, (std::vector<int>{0, 0, 0, 0, 0, 0, 1}));

    // Nested: a region called "Total North" is an item, not a region total of one item.
    ASSERT_TRUE(OpenAndBuild(Report(
        {{"CHANNEL", 'C', 4}, {"YEAR", 'N', 4}, {"REGION", 'C', 12}, {"SPEND", 'N', 8}},
        {{"A", 2019, "East", 10}, {"A", 2019, "Total North", 5}, {"A", 2020, "East", 7}},
        {Dimension("CHANNEL", "Channel", "C", 4, "R", 1), Dimension("YEAR", "Year", "N", 4, "C", 1, true),
         Dimension("REGION", "Region", "C", 12, "C", 2, true), Measure("SPEND", "Spend", 8, 0, 1)},
        "nested")));
    ExpectQuiet();
    EXPECT_EQ(GridLines(),
              (QStringList{L({"H", "0", "Channel", "2019", "2019", "2019", "2020", "Total Year"}),
                           L({"H", "0", "", "East", "Total North", "Total Region", "East", ""}),
                           L({"H", "0", "", "Spend", "Spend", "Spend", "Spend", "Spend"}),
                           L({"T", "-1", "", "10", "5", "15", "7", "22"}),
                           L({"D", "0", "A", "10", "5", "15", "7", "22"})}));
}

// Months and weekdays out of range (and 0) all go to one "Others" column after the
// named ones; the totals hold every record, also under a nested column level.
TEST_F(ColumnValuesTest, MonthsAndWeekdaysOutOfRangeMakeOneOthersColumn) {
    const std::vector<enginetest::Column> columns = {
        {"MEDIA", 'C', 5}, {"MONTH", 'N', 2}, {"WEEKDAY", 'N', 1}, {"REGION", 'C', 4}, {"SPEND", 'N', 6}};
    const std::vector<std::vector<QVariant>> rows = {{"TV", 1, 2, "East", 1},   {"TV", 2, 0, "East", 2},
                                                     {"TV", 0, 8, "West", 4},   {"TV", 13, 9, "East", 8},
                                                     {"TV", 99, 2, "West", 16}, {"Radio", 2, 3, "West", 32}};
    ASSERT_TRUE(OpenAndBuild(
        Report(columns, rows,
               {Dimension("MEDIA", "Media", "C", 5, "R", 1),
                Dimension("MONTH", "Month", "N", 2, "C", 1, true), Measure("SPEND", "Spend", 6, 0, 1)},
               "month")));
    ExpectQuiet();
    const ValueList& months = MDIForm1::Default().cmbField(FindDimensionByName(QStringLiteral("MONTH")));
    EXPECT_EQ(months.Items(), (QStringList{"Month", "Others", "Jan", "Feb"}));
    EXPECT_EQ(GridLines(), (QStringList{L({"H", "0", "Media", "Jan", "Feb", "Others", "Total Month"}),
                                        L({"H", "0", "", "Spend", "Spend", "Spend", "Spend"}),
                                        L({"T", "-1", "", "1", "34", "28", "63"}),
                                        L({"D", "0", "Radio", "", "32", "", "32"}),
                                        L({"D", "0", "TV", "1", "2", "28", "31"})}));

    ASSERT_TRUE(OpenAndBuild(
        Report(columns, rows,
               {Dimension("MEDIA", "Media", "C", 5, "R", 1),
                Dimension("WEEKDAY", "Day", "N", 1, "C", 1, true), Measure("SPEND", "Spend", 6, 0, 1)},
               "weekday")));
    ExpectQuiet();
    EXPECT_EQ(GridLines(), (QStringList{L({"H", "0", "Media", "Mon", "Tue", "Others", "Total Day"}),
                                        L({"H", "0", "", "Spend", "Spend", "Spend", "Spend"}),
                                        L({"T", "-1", "", "17", "32", "14", "63"}),
                                        L({"D", "0", "Radio", "", "32", "", "32"}),
                                        L({"D", "0", "TV", "17", "", "14", "31"})}));

    ASSERT_TRUE(OpenAndBuild(Report(
        columns, rows,
        {Dimension("MEDIA", "Media", "C", 5, "R", 1), Dimension("MONTH", "Month", "N", 2, "C", 1, true),
         Dimension("REGION", "Region", "C", 4, "C", 2), Measure("SPEND", "Spend", 6, 0, 1)},
        "nested")));
    ExpectQuiet();
    const QStringList lines = GridLines();
    ASSERT_EQ(lines.size(), 6);
    EXPECT_EQ(lines[0], L({"H", "0", "Media", "Jan", "Feb", "Feb", "Others", "Others", "Total Month"}));
    EXPECT_EQ(lines[1], L({"H", "0", "", "East", "East", "West", "East", "West", ""}));
    EXPECT_EQ(lines[3], L({"T", "-1", "", "1", "2", "32", "8", "20", "63"}));
}

// A filter that keeps a month's "Others" keeps every month out of range: as a
// filter, and as the selection of an "Others" grouping.
TEST_F(ColumnValuesTest, FilterThatKeepsTheOthersOfAMonth) {
    const QString path =
        Report({{"MEDIA", 'C', 5}, {"MONTH", 'N', 2}, {"SPEND", 'N', 6}},
               {{"TV", 1, 1}, {"TV", 2, 2}, {"TV", 13, 4}, {"TV", 0, 8}},
               {Dimension("MEDIA", "Media", "C", 5, "R", 1),
                Dimension("MONTH", "Month", "N", 2, "C", 1, true), Measure("SPEND", "Spend", 6, 0, 1)},
               "filter");
    struct Case {
        const char* what;
        bool showOthers;
        QStringList values;
        QStringList captions;
        QStringList total;
    };
    const Case cases[] = {
        {"filter", false, {"Jan", "Others"}, {"Jan", "Others", "Total Month"}, {"1", "12", "13"}},
        {"Others grouping", true, {"Jan", "Others"}, {"Jan", "Others", "Total Month"}, {"1", "14", "15"}},
        {"only Others", false, {"Others"}, {"Others", "Total Month"}, {"12", "12"}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(Open(path)) << c.what;
        const int month = FindDimensionByName(QStringLiteral("MONTH"));
        SetValueFilter(MDIForm1::Default().cmbField(month), QStringLiteral("Month"), c.values);
        gDimensions(month).ShowOthers = c.showOthers;
        frmMain::Default().BuildReport();
        ExpectQuiet();
        const QStringList lines = GridLines();
        ASSERT_EQ(lines.size(), 4) << c.what;
        EXPECT_EQ(lines[0], L(QStringList{"H", "0", "Media"} + c.captions)) << c.what;
        EXPECT_EQ(lines[2], L(QStringList{"T", "-1", ""} + c.total)) << c.what;
    }
}

// An Access table, held in memory, with a null year.
class NullYears : public ado::AccessSource {
public:
    QStringList tableNames() override { return {QStringLiteral("Ads")}; }
    std::vector<Column> columns(const QString&) override {
        return {{QStringLiteral("CHANNEL"), ado::adVarChar, 10},
                {QStringLiteral("YEAR"), ado::adInteger, 4},
                {QStringLiteral("REGION"), ado::adVarChar, 10},
                {QStringLiteral("NET"), ado::adDouble, 8}};
    }
    void readRows(const QString&, const std::function<void(const std::vector<QVariant>&)>& row) override {
        row({QStringLiteral("Radio"), QVariant(), QStringLiteral("East"), 1.0});
        row({QStringLiteral("TV"), 2019LL, QStringLiteral("East"), 2.0});
        row({QStringLiteral("TV"), QVariant(), QStringLiteral("West"), 4.0});
    }
};

// A null number in a column dimension has its column ("_"), as a null text has,
// and counts in every total, also with a column level under it.
TEST_F(ColumnValuesTest, NullInANumberColumnDimension) {
    OpenAccessTable(std::make_unique<NullYears>(), QStringLiteral("Ads"));
    enginetest::DimSpec channel =
        enginetest::Dim(QStringLiteral("CHANNEL"), QStringLiteral("Channel"), QStringLiteral("C"), 10);
    channel.items = {QStringLiteral("Radio"), QStringLiteral("TV")};
    enginetest::DimSpec year = enginetest::Dim(QStringLiteral("YEAR"), QStringLiteral("Year"),
                                               QStringLiteral("N"), 4, 0, QStringLiteral("C"));
    year.items = {QString(), QStringLiteral("2019")}; // a null is listed first, as ""
    year.showTotal = true;
    enginetest::DimSpec region = enginetest::Dim(QStringLiteral("REGION"), QStringLiteral("Region"),
                                                 QStringLiteral("C"), 10, 0, QStringLiteral("C"), 2);
    region.items = {QStringLiteral("East"), QStringLiteral("West")};
    struct Case {
        const char* what;
        std::vector<enginetest::DimSpec> dims;
        QStringList years;
        QStringList total;
    };
    const Case cases[] = {
        {"one level", {channel, year}, {"_", "2019", "Total Year"}, {"5.0", "2.0", "7.0"}},
        {"a level under it",
         {channel, year, region},
         {"_", "_", "2019", "Total Year"},
         {"1.0", "4.0", "2.0", "7.0"}},
    };
    for (const Case& c : cases) {
        enginetest::BuildLayout(c.dims, {enginetest::Var(QStringLiteral("NET"), QStringLiteral("Net"), 8, 1)},
                                gDimensions, gVariables, MDIForm1::Default().cmbField);
        BuildCrossTab();
        ExpectQuiet();
        const QStringList lines = GridLines();
        ASSERT_GE(lines.size(), 3) << c.what;
        EXPECT_EQ(lines[0], L(QStringList{"H", "0", "Channel"} + c.years)) << c.what;
        EXPECT_EQ(lines.value(int(c.dims.size())), L(QStringList{"T", "-1", ""} + c.total)) << c.what;
    }
}

// A total beyond the largest number: one message that says so, and a complete grid.
TEST_F(ColumnValuesTest, TotalsThatOverflowAreReportedOnce) {
    ASSERT_TRUE(OpenAndBuild(
        Report({{"MEDIA", 'C', 5}, {"YEAR", 'N', 4}, {"SPEND", 'B', 8}},
               {{"TV", 2019, 1e308}, {"TV", 2020, 1e308}, {"Radio", 2019, 1e308}, {"Radio", 2020, 1e308}},
               {Dimension("MEDIA", "Media", "C", 5, "R", 1), Dimension("YEAR", "Year", "N", 4, "C", 1, true),
                Measure("SPEND", "Spend", 14, 0, 1, true)},
               "huge")));
    EXPECT_EQ(
        recorder->prompts(),
        QStringList{"The totals of Spend are beyond the largest number a total can hold: the cells whose "
                    "totals overflowed show 1.#INF."});
    const QStringList lines = GridLines();
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[0], L({"H", "0", "Media", "2019", "2019", "2020", "2020", "Total Year", "Total Year"}));
    EXPECT_EQ(lines[2], L({"T", "-1", "", "1.#INF", "100.00", "1.#INF", "100.00", "1.#INF", "100.00"}));
    EXPECT_EQ(lines[4].split('\t').value(7), QStringLiteral("1.#INF")); // TV, both years
    EXPECT_TRUE(frmMain::Default().VSFlexGrid1.MergeCol(1)); // the finishing passes ran to their end
}

} // namespace
