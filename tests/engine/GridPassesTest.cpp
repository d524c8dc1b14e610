// The finishing passes of a cross-tab build on grids set up cell by cell, and
// the build's failure paths on real reports opened in process.

#include "engine/GridBuild.h"
#include "frame/frmMain.h"
#include "platform/flexgrid/FlexGrid.h"
#include "platform/vb/VbError.h"
#include "report/PublicModule.h"
#include "tests/engine/EngineTest.h"

#include <gtest/gtest.h>

using enginetest::Dimension;
using enginetest::Measure;

namespace {

class GridPassesTest : public enginetest::EngineTest {
protected:
    flexgrid::FlexGrid& Grid() { return frmMain::Default().VSFlexGrid1; }

    // A grid of `fixed` header rows and the given rows of cell texts (column 0 included).
    void SetGrid(int fixed, const std::vector<QStringList>& rows) {
        flexgrid::FlexGrid& g = Grid();
        g.SetRows(int(rows.size()));
        g.SetCols(int(rows.front().size()));
        g.SetFixedRows(fixed);
        g.SetFixedCols(1);
        for (int r = 0; r < int(rows.size()); ++r)
            for (int c = 0; c < int(rows[size_t(r)].size()); ++c)
                g.SetTextMatrix(r, c, rows[size_t(r)][c]);
    }
    std::vector<QStringList> Texts() {
        std::vector<QStringList> rows;
        for (int r = 0; r < Grid().Rows(); ++r) {
            QStringList row;
            for (int c = 0; c < Grid().Cols(); ++c)
                row << Grid().TextMatrix(r, c);
            rows.push_back(row);
        }
        return rows;
    }
    void SetVariables(const std::vector<bool>& percent) {
        gVariables.Erase();
        for (size_t k = 0; k < percent.size(); ++k) {
            FieldInfo v;
            v.FName = QStringLiteral("V%1").arg(k + 1);
            v.FDesc = v.FName;
            v.Level = std::int16_t(k + 1);
            v.ShowTotal = percent[k];
            v.Layout = QStringLiteral("#,###");
            gVariables.Append(v);
        }
    }
};

TEST_F(GridPassesTest, PercentColumnsPerBlockFromWhatTheBuildRecorded) {
    gDownLevels = 1;
    gAcrossLevels = 1;
    gPageSql = QStringList{QString(), QStringLiteral("page 1"), QStringLiteral("page 2")};
    SetVariables({true});
    // Page 1: two items (columns 2-3, 4-5); page 2: one item (6-7). "keep" marks
    // cells the pass must not touch.
    SetGrid(2, {
                   {"", "Media", "2019", "2019", "2020", "2020", "2021", "2021"},
                   {"", "", "V1", "V1%", "V1", "V1%", "V1", "V1%"},
                   {"", "", "8", "keep", "", "keep", "0", "keep"},
                   {"", "TV", "1", "keep", "5", "keep", "3", "keep"},
                   {"", "Radio", ".04", "keep", "", "keep", "", "keep"},
                   {"", "Press", "", "keep", "", "keep", "", "keep"},
               });
    frmMain::Default().mBlockStartCols = {0, 2, 6};
    engine::GridBuild build(frmMain::Default());
    build.PageFieldCounts() = {0, 3, 2};
    // No page is bound to the pivot: the pass needs no page query.
    build.FillPercentColumns(1);
    auto texts = Texts();
    EXPECT_EQ(texts[2][3], QStringLiteral("100.00"));
    EXPECT_EQ(texts[3][3], QStringLiteral("12.50"));
    EXPECT_EQ(texts[4][3], QStringLiteral(".50"));
    EXPECT_EQ(texts[5][3], QStringLiteral("keep")); // its value cell is empty
    // An empty grand total reads 0: the block's percent cells stay, no failure.
    EXPECT_EQ(texts[3][5], QStringLiteral("keep"));
    // A grand total of 0 leaves page 2's percent column as it was.
    EXPECT_EQ(texts[2][7], QStringLiteral("keep"));
    EXPECT_EQ(texts[3][7], QStringLiteral("keep"));
    EXPECT_EQ(gPage, 3);

    Grid().SetTextMatrix(2, 2, QStringLiteral("n/a"));
    EXPECT_THROW(build.FillPercentColumns(1), vb::VbError);
}

TEST_F(GridPassesTest, EmptyRowsAreThoseThatCarryNothing) {
    gDownLevels = 1;
    SetGrid(2, {
                   {"", "Media", "V1", "V2", "V3"},
                   {"", "", "", "", ""},
                   {"", "", "10", "", ""},
                   {"", "TV", "", "", ""},
                   {"", "", "0.00", "", ""},
                   {"", "", "", "", "5"},
                   {"", "", ".50", "", ""},
                   {"", "", "", "", ""},
               });
    engine::GridBuild(frmMain::Default()).RemoveEmptyRows();
    auto texts = Texts();
    ASSERT_EQ(texts.size(), 6u);
    EXPECT_EQ(texts[2][2], QStringLiteral("10")); // the grand total row
    EXPECT_EQ(texts[3][1], QStringLiteral("TV"));
    EXPECT_EQ(texts[4][4], QStringLiteral("5")); // a value beyond the first value column keeps the row
    EXPECT_EQ(texts[5][2], QStringLiteral(".50"));

    // Without value columns nothing is read past the last column.
    SetGrid(1, {{"", "Media"}, {"", "TV"}, {"", ""}});
    engine::GridBuild(frmMain::Default()).RemoveEmptyRows();
    EXPECT_EQ(Grid().Rows(), 2);
}

TEST_F(GridPassesTest, ColumnSweeps) {
    gDownLevels = 1;
    gAcrossLevels = 1;
    SetGrid(2, {
                   {"", "Media", "a", "b", "c", "d", "e"},
                   {"", "", "V1", "V1", "V1", "V1", "V1"},
                   {"", "", "5", "", "0", "-3", "1,234"},
               });
    Grid().SetColData(6, QStringLiteral("tag"));
    engine::GridBuild sweep(frmMain::Default());
    sweep.RemoveEmptyColumns();
    EXPECT_EQ(Texts()[0], (QStringList{"", "Media", "a", "e"}));
    EXPECT_EQ(Grid().ColData(3), QStringLiteral("tag"));
    Grid().SetTextMatrix(2, 3, QStringLiteral("abc"));
    EXPECT_THROW(sweep.RemoveEmptyColumns(), vb::VbError);

    // Nested level totals that total a single column go; the count runs on across pages.
    // The total columns are those the build recorded, not those whose caption reads
    // "Total ...": a region may be called so.
    gAcrossLevels = 2;
    SetGrid(3, {
                   {"", "Channel", "2019", "2019", "2020", "2020", "2020", "2020", "Total Year"},
                   {"", "", "East", "Total Region", "East", "West", "Total Care", "Total Region", ""},
                   {"", "", "V1", "V1", "V1", "V1", "V1", "V1", "V1"},
               });
    engine::GridBuild nested(frmMain::Default());
    nested.ColumnTotalLevels() = {0, 0, 0, 2, 0, 0, 0, 2, 1};
    nested.RemoveSingleItemTotals();
    EXPECT_EQ(Texts()[1], (QStringList{"", "", "East", "East", "West", "Total Care", "Total Region", ""}));
    EXPECT_EQ(nested.ColumnTotalLevels(), (std::vector<int>{0, 0, 0, 0, 0, 0, 2, 1}));
}

TEST_F(GridPassesTest, FailingPageLeavesAnEmptyPageAndBrokenMeasureIsShownOnce) {
    const QString data = folder("report");
    enginetest::WriteData(data + "/ADS.DBF",
                          {{"CHANNEL", 'C', 4}, {"YEAR", 'N', 4}, {"REGION", 'C', 6}, {"SPEND", 'N', 8}},
                          {{"A", 2019, "East", 10}, {"B", 2020, "West", 20}, {"C", 2020, "East", 5}});
    enginetest::WriteLayout(data + "/ADS.STR", {Dimension("CHANNEL", "Channel", "C", 4, "R", 1),
                                                Dimension("YEAR", "Year", "N", 4, "C", 1, true),
                                                Dimension("REGION", "Region", "C", 6, "C", 1, true, 2),
                                                Measure("SPEND", "Spend", 8, 0, 1),
                                                Measure("SHARE", "Share", 8, 0, 2, false, "type=N")});
    ASSERT_TRUE(OpenAndBuild(data + "/ADS.STR"));
    // The broken definition ("type=N" without an expression) is shown once for
    // all its cells over both pages.
    EXPECT_EQ(recorder->prompts(), QStringList{"The calculated measure Share has no expression line"});
    flexgrid::FlexGrid& g = Grid();
    const int fullCols = g.Cols();

    // Page 2's statement fails: its message, and no columns for it (not the
    // columns of page 1 a second time).
    recorder->clear();
    frmMain& report = frmMain::Default();
    g.Clear();
    report.BuildSummarySql();
    gPageSql[2] = QStringLiteral("select NOSUCH from ADS.DBF");
    gPage = 1;
    report.BuildGrid();
    ASSERT_EQ(recorder->boxes().size(), 2u) << qPrintable(recorder->prompts().join('\n'));
    EXPECT_EQ(recorder->boxes()[1].icon(), vb::vbCritical);
    EXPECT_LT(g.Cols(), fullCols);
    for (int c = 2; c < g.Cols(); ++c)
        EXPECT_NE(g.TextMatrix(0, c), QStringLiteral("East")) << c;
    EXPECT_EQ(g.TextMatrix(0, g.Cols() - 1), QStringLiteral("Total Year"));
    EXPECT_EQ(gPage, 2);
}

} // namespace
