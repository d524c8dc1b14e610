// Apply, OK and Cancel: what the designer writes back into the field arrays,
// the value lists and the criteria texts, the rebuild it asks for, and its
// failures.

#include "frame/MDIForm1.h"
#include "frame/frmMain.h"
#include "platform/flexgrid/FlexGrid.h"
#include "report/PublicModule.h"
#include "report/ValueList.h"
#include "tests/designer/DesignerTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace designertest;

class Apply : public DesignerTest {
protected:
    void SetUp() override {
        DesignerTest::SetUp();
        designer::SetGraphRefresh([this] { ++chartRedraws; });
    }
    // The sum of a measure over the grand total row's item columns.
    static double GrandTotal(const QString& measure) {
        const flexgrid::FlexGrid& g = frmMain::Default().VSFlexGrid1;
        const int totalRow = g.FixedRows();
        double sum = 0;
        for (int c = 1; c < g.Cols(); ++c) {
            if (g.TextMatrix(totalRow - 1, c) != measure ||
                g.TextMatrix(0, c).contains(QLatin1String("Total")))
                continue;
            QString text = g.TextMatrix(totalRow, c);
            sum += text.remove(QLatin1Char(',')).toDouble();
        }
        return sum;
    }

    int chartRedraws = 0;
};

TEST_F(Apply, PageFieldFiltersBecomeTheConditionOfEveryPageQuery) {
    OpenReport(CrossTab(QStringLiteral("P: E C | R: A | C: D")));
    EXPECT_EQ(GrandTotal(QStringLiteral("Spots")), 30);
    frmDesign& d = Design();
    FilterThrough(d, d.fg[0], QStringLiteral("E"), {QStringLiteral("Jan"), QStringLiteral("Others")});
    FilterThrough(d, d.fg[0], QStringLiteral("C"), {QStringLiteral("O'Hara")});
    EXPECT_TRUE(d.mFiltersChanged);
    EXPECT_EQ(gCriteriaSql, QString()); // nothing before Apply
    ASSERT_TRUE(d.Apply());
    EXPECT_EQ(gCriteriaSql,
              QStringLiteral(
                  " REGION in('O''Hara') AND (MONTH in(1) OR NOT MONTH in(1,2,3,4,5,6,7,8,9,10,11,12))"));
    EXPECT_EQ(gCriteriaText, QStringLiteral(" C in('O'Hara') AND E in('Jan','Others')"));
    // Records 7, 8, 15, 16 and 24 are O'Hara's in month 1 or 13.
    EXPECT_EQ(GrandTotal(QStringLiteral("Spots")), 5);
    EXPECT_EQ(GrandTotal(QStringLiteral("Spend")), 17 + 18 + 25 + 26 + 34);
    EXPECT_EQ(chartRedraws, 1);
    EXPECT_FALSE(d.mFiltersChanged);
    EXPECT_FALSE(d.cmdApplyEnabled);
    EXPECT_TRUE(recorder->empty()) << recorder->prompts().join(QLatin1Char('\n')).toStdString();
}

TEST_F(Apply, FiltersOfRowsAndColumnsLeaveTheCriteriaEmpty) {
    OpenReport(CrossTab(QStringLiteral("P: E | R: C A | C: D")));
    gCriteriaSql = QStringLiteral(" OLD in(1)"); // left by another layout
    frmDesign& d = Design();
    FilterThrough(d, d.fg[1], QStringLiteral("C"), {QStringLiteral("North")});
    ASSERT_TRUE(d.Apply());
    EXPECT_EQ(gCriteriaSql, QString());
    EXPECT_EQ(gCriteriaText, QString());
    EXPECT_EQ(GrandTotal(QStringLiteral("Spots")), 12);
}

TEST_F(Apply, WithNothingChangedNothingIsRebuilt) {
    OpenReport(CrossTab(QStringLiteral("P: E | R: A | C: D")));
    frmDesign& d = Design();
    frmMain::Default().VSFlexGrid1.SetTextMatrix(2, 1, QStringLiteral("marked"));
    d.cmdApplyEnabled = true;
    d.cmdApply_Click();
    EXPECT_FALSE(d.cmdApplyEnabled);
    EXPECT_EQ(frmMain::Default().VSFlexGrid1.TextMatrix(2, 1), QStringLiteral("marked"));
    EXPECT_EQ(chartRedraws, 0);
}

TEST_F(Apply, TheListsGiveTheAxesLevelsPageKeysAndTotals) {
    OpenReport(CrossTab(QStringLiteral("P: E F | R: A+ B | C: D")));
    frmDesign& d = Design();
    // Rows B, A; blocks D (F) and E (F); F's total ticked.
    Select(d.fg[1], 1, 1);
    Drop(d.fg[1], d.fg[1], d.fg[1].RowCount());
    Select(d.fg[0], RowOf(d.fg[0], "E"), RowOf(d.fg[0], "E"));
    Drop(d.fg[0], d.fg[2], 0);
    Select(d.fg[0], 1, 1);
    Drop(d.fg[0], d.fg[2], 1);
    d.fg[2].Grid().ToggleCheck(2, 1);
    ASSERT_EQ(Grids(), QStringLiteral("P:  | R: B A+ | C: D(F+) E(F+)"));
    ASSERT_TRUE(d.Apply());
    auto field = [](const char* caption) {
        return gDimensions(FindDimensionByDesc(QString::fromLatin1(caption)));
    };
    const struct {
        const char* caption;
        const char* layout;
        int level, pageKey;
        bool total;
    } expected[] = {
        {"B", "R", 1, 0, false}, {"A", "R", 2, 0, true}, {"D", "C", 1, 0, false},
        {"E", "C", 1, 2, false}, {"F", "C", 2, 0, true},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.caption);
        const FieldInfo f = field(e.caption);
        EXPECT_EQ(f.Layout, QString::fromLatin1(e.layout));
        EXPECT_EQ(f.Level, e.level);
        EXPECT_EQ(f.FDec, e.pageKey);
        EXPECT_EQ(f.ShowTotal, e.total);
    }
    EXPECT_EQ(gDownLevels, 2);
    EXPECT_EQ(gAcrossLevels, 2);
    EXPECT_EQ(gPageSql.size(), 3); // a page per block
    EXPECT_EQ(frmMain::Default().VSFlexGrid1.TextMatrix(0, 1), QStringLiteral("B"));
}

TEST_F(Apply, TheSecondBlockGetsPageKeyTwoAndTheNestedFieldsTheirLevels) {
    OpenReport(CrossTab(QStringLiteral("P: E | R: H | C: A(B C) D")));
    frmDesign& d = Design();
    Select(d.fg[0], 1, 1);
    Drop(d.fg[0], d.fg[1], d.fg[1].RowCount());
    ASSERT_EQ(Grids(), QStringLiteral("P:  | R: H E | C: A(B C) D(B C)"));
    EXPECT_EQ(d.CountAcrossDims(), 3);
    ASSERT_TRUE(d.Apply());
    const struct {
        const char* caption;
        int level, pageKey;
    } expected[] = {{"A", 1, 0}, {"B", 2, 0}, {"C", 3, 0}, {"D", 1, 2}};
    for (const auto& e : expected) {
        SCOPED_TRACE(e.caption);
        const FieldInfo& f = gDimensions(FindDimensionByDesc(QString::fromLatin1(e.caption)));
        EXPECT_EQ(f.Layout, QStringLiteral("C"));
        EXPECT_EQ(f.Level, e.level);
        EXPECT_EQ(f.FDec, e.pageKey);
    }
    EXPECT_EQ(gAcrossLevels, 3);
}

TEST_F(Apply, TheToolbarShowsAFreshDesignerEachTime) {
    OpenReport(CrossTab(QStringLiteral("P: E | R: A | C: D")));
    QStringList seen;
    host.scripts[QStringLiteral("frmDesign")] = [&](Dialog& dialog) {
        auto& d = static_cast<frmDesign&>(dialog);
        seen << Grids() + (d.mDimsChanged ? QStringLiteral(" changed") : QString());
        Select(d.fg[0], 1, 1);
        Drop(d.fg[0], d.fg[1], 1);
        d.cmdCancel_Click();
    };
    MDIForm1::Default().ClickButton(QStringLiteral("layout"));
    MDIForm1::Default().ClickButton(QStringLiteral("layout"));
    EXPECT_EQ(host.shown, (std::vector<QString>{QStringLiteral("frmDesign"), QStringLiteral("frmDesign")}));
    EXPECT_EQ(seen,
              (QStringList{QStringLiteral("P: E | R: A | C: D"), QStringLiteral("P: E | R: A | C: D")}));
    EXPECT_EQ(Forms::IndexOf(&frmDesign::Default()), -1);
}

TEST_F(Apply, MeasuresAndDimensionsChangedTogetherBuildTheReportOnce) {
    OpenReport(CrossTab(QStringLiteral("P: E | R: A | C: D")));
    frmDesign& d = Design();
    Select(d.fg[0], 1, 1);
    Drop(d.fg[0], d.fg[1], d.fg[1].RowCount());
    SelectRows(d.fgVars[1], {2});
    Drop(d.fgVars[1], d.fgVars[1], 1);
    ASSERT_TRUE(d.mDimsChanged && d.mVarsChanged);
    d.cmdOk_Click();
    EXPECT_FALSE(d.IsLoaded());
    EXPECT_EQ(chartRedraws, 1);
    const flexgrid::FlexGrid& g = frmMain::Default().VSFlexGrid1;
    EXPECT_EQ(g.TextMatrix(0, 2), QStringLiteral("E"));
    EXPECT_EQ(g.TextMatrix(1, 3), QStringLiteral("Spend"));
    EXPECT_EQ(gVariables(1).FDesc, QStringLiteral("Spend"));
}

TEST_F(Apply, ADetailFilterRebuildsTheListAndLeavesTheCriteria) {
    OpenReport(Detail(QStringLiteral("S: A B | A: C")), true);
    gCriteriaSql = QStringLiteral(" KEPT in(1)");
    frmDesign& d = Design();
    FilterThrough(d, d.fgVars[0], QStringLiteral("C"), {QStringLiteral("South")});
    ASSERT_TRUE(d.mFiltersChanged);
    ASSERT_TRUE(d.Apply());
    EXPECT_EQ(gCriteriaSql, QStringLiteral(" KEPT in(1)"));
    EXPECT_EQ(frmMain::Default().VSFlexGrid1.Rows(), 1 + 9); // South's nine records
    EXPECT_EQ(chartRedraws, 0);
}

TEST_F(Apply, AFailureShowsItsNumberAndChangesNothing) {
    OpenReport(CrossTab(QStringLiteral("P: E | R: A B | C: D")));
    frmDesign& d = Design();
    const FieldArray before = gDimensions;
    Select(d.fg[0], 1, 1);
    Drop(d.fg[0], d.fg[1], 1);                                   // E to the top of Row: written first
    d.fg[1].Grid().SetCellData(3, 1, QStringLiteral("Nothing")); // a row that names no field
    ASSERT_FALSE(d.Apply());
    ASSERT_EQ(recorder->prompts(), QStringList{QStringLiteral("Error 9\r\nSubscript out of range")});
    EXPECT_EQ(recorder->last().icon(), 0);
    for (int i = 1; i <= before.Count(); ++i) {
        EXPECT_EQ(gDimensions(i).Layout, before(i).Layout) << i;
        EXPECT_EQ(gDimensions(i).Level, before(i).Level) << i;
    }
    EXPECT_TRUE(d.mDimsChanged); // the user can mend the layout and apply again
    EXPECT_TRUE(d.cmdApplyEnabled);
    EXPECT_EQ(chartRedraws, 0);
    d.fg[1].Grid().SetCellData(3, 1, QStringLiteral("B"));
    EXPECT_TRUE(d.Apply());
    EXPECT_EQ(gDimensions(FindDimensionByDesc(QStringLiteral("E"))).Layout, QStringLiteral("R"));
}

TEST_F(Apply, CancelAndTheCloseBoxWriteNothing) {
    OpenReport(CrossTab(QStringLiteral("P: E | R: A | C: D")));
    for (bool closeBox : {false, true}) {
        frmDesign& d = Design();
        Select(d.fg[0], 1, 1);
        Drop(d.fg[0], d.fg[1], 1);
        if (closeBox)
            d.CloseBox();
        else
            d.cmdCancel_Click();
        EXPECT_FALSE(d.IsLoaded());
        EXPECT_EQ(gDimensions(FindDimensionByDesc(QStringLiteral("E"))).Layout, QStringLiteral("P"));
    }
    EXPECT_EQ(chartRedraws, 0);
}

} // namespace
