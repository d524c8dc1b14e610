// The designer's measure lists: the measures of a cross-tab and the columns of
// a detail list, their ticks, Ctrl+Up and Ctrl+Down in "Selected", the drops,
// and what Apply writes of them.

#include "frame/frmMain.h"
#include "platform/flexgrid/FlexGrid.h"
#include "report/PublicModule.h"
#include "tests/designer/DesignerTestSupport.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

using namespace designertest;

constexpr int kUp = 38;
constexpr int kDown = 40;

class MeasureGrids : public DesignerTest {
protected:
    // A cross-tab with Spots and Spend shown and Secs (DURATION) not.
    void OpenCrossTab() {
        std::vector<LayoutRow> layout = CrossTab(QStringLiteral("R: A | C: D"));
        layout.back().ShowTotal = true; // Spend with its percentage column
        layout.push_back({"DURATION", "Secs", "N", 4, 0, "", 0, false, false, 0, ""});
        OpenReport(layout);
    }
    // The captions of the measures by level, "-" before the unused ones.
    static QString Levels() {
        QStringList out;
        for (const FieldInfo& v : gVariables)
            out << (v.Level == 0 ? QStringLiteral("-") : QString::number(v.Level)) + v.FDesc +
                       (v.ShowTotal ? QStringLiteral("%") : QString());
        return out.join(QLatin1Char(' '));
    }
    // The detail fields shown, in column order: caption, its group level after a ':'.
    static QString Columns() {
        QStringList out;
        for (int i : DetailColumnOrder(gDimensions))
            out << gDimensions(i).FDesc + (gDimensions(i).Level > 0
                                               ? QStringLiteral(":%1").arg(gDimensions(i).Level)
                                               : QString());
        return out.join(QLatin1Char(' '));
    }
    static void KeyUp(frmDesign& d, int key, int shift = flexgrid::MaskCtrl) {
        d.fgVars[1].Grid().RaiseKeyUp(key, shift);
    }
};

TEST_F(MeasureGrids, ACrossTabListsItsMeasuresShownInOrderAndTheOthers) {
    OpenCrossTab();
    const frmDesign& d = Design();
    EXPECT_EQ(Rows(d.fgVars[1]), (QStringList{QStringLiteral("Spots"), QStringLiteral("Spend+")}));
    EXPECT_EQ(Rows(d.fgVars[0]), QStringList{QStringLiteral("Secs")});
    EXPECT_TRUE(d.fgVars[0].Grid().ColHidden(0));
    EXPECT_FALSE(d.fgVars[1].Grid().ColHidden(0));
    for (int c = 2; c < 8; ++c)
        EXPECT_TRUE(d.fgVars[1].Grid().ColHidden(c)) << c;
    EXPECT_EQ(d.fgVars[1].Grid().TextMatrix(1, 2), QStringLiteral("SPOTS"));
    EXPECT_EQ(d.fgVars[1].Grid().TextMatrix(0, 5), QStringLiteral("Selected"));
    EXPECT_EQ(d.C1Tab1[1], QStringLiteral("&Variables"));
}

TEST_F(MeasureGrids, AppliedMeasuresAreNumberedInListOrder) {
    OpenCrossTab();
    frmDesign& d = Design();
    SelectRows(d.fgVars[0], {1});
    Drop(d.fgVars[0], d.fgVars[1], 1); // Secs to the top
    EXPECT_EQ(Rows(d.fgVars[1]),
              (QStringList{QStringLiteral("Secs"), QStringLiteral("Spots"), QStringLiteral("Spend+")}));
    EXPECT_TRUE(d.mVarsChanged);
    SelectRows(d.fgVars[1], {2});
    Drop(d.fgVars[1], d.fgVars[0], d.fgVars[0].RowCount()); // Spots out
    ASSERT_TRUE(d.Apply());
    EXPECT_EQ(Levels(), QStringLiteral("1Secs 2Spend% -Spots"));
    // The grid shows the new measures.
    const flexgrid::FlexGrid& grid = frmMain::Default().VSFlexGrid1;
    EXPECT_EQ(grid.TextMatrix(1, 2), QStringLiteral("Secs"));
    EXPECT_EQ(grid.TextMatrix(1, 3), QStringLiteral("Spend"));

    // A measure moved out with its tick comes back without it.
    SelectRows(d.fgVars[1], {2});
    Drop(d.fgVars[1], d.fgVars[0], d.fgVars[0].RowCount());
    ASSERT_TRUE(d.Apply());
    EXPECT_EQ(Levels(), QStringLiteral("1Secs -Spots -Spend")); // out of the list, out of the percentages
    SelectRows(d.fgVars[0], {2});
    Drop(d.fgVars[0], d.fgVars[1], d.fgVars[1].RowCount());
    EXPECT_EQ(Rows(d.fgVars[1]), (QStringList{QStringLiteral("Secs"), QStringLiteral("Spend")}));
}

TEST_F(MeasureGrids, SelectedIsNeverEmptiedAndAppliesWithNothingShownGiveLevelZero) {
    OpenCrossTab();
    frmDesign& d = Design();
    SelectRows(d.fgVars[1], {1, 2});
    Drop(d.fgVars[1], d.fgVars[0], 1);
    EXPECT_EQ(Rows(d.fgVars[1]).size(), 2);
    EXPECT_FALSE(d.mVarsChanged);
    SelectRows(d.fgVars[0], {0}); // from the heading row
    Drop(d.fgVars[0], d.fgVars[1], 1);
    EXPECT_EQ(Rows(d.fgVars[1]).size(), 2);

    std::vector<LayoutRow> layout = CrossTab(QStringLiteral("R: A | C: D"));
    for (LayoutRow& row : layout)
        if (row.Layout.isEmpty()) row.Level = 0;
    OpenReport(layout);
    frmDesign& e = Design();
    EXPECT_TRUE(Rows(e.fgVars[1]).isEmpty());
    KeyUp(e, 'C');
    ASSERT_TRUE(e.mVarsChanged);
    e.Apply();
    EXPECT_EQ(Levels(), QStringLiteral("-Spend -Spots")); // as the layout lists them
}

TEST_F(MeasureGrids, CtrlUpAndDownReorderOneSelectedRow) {
    OpenCrossTab();
    frmDesign& d = Design();
    flexgrid::FlexGrid& selected = d.fgVars[1].Grid();
    int key = kUp, shift = flexgrid::MaskCtrl;
    selected.RaiseKeyDown(key, shift);
    EXPECT_EQ(key, 0); // the grid does not see it

    SelectRows(d.fgVars[1], {1, 2});
    KeyUp(d, kUp);
    EXPECT_FALSE(d.mVarsChanged); // two rows selected: nothing at all
    EXPECT_FALSE(d.cmdApplyEnabled);
    SelectRows(d.fgVars[1], {2});
    KeyUp(d, kUp, 0); // without Ctrl
    EXPECT_FALSE(d.mVarsChanged);
    KeyUp(d, kDown); // the last row stays
    EXPECT_EQ(Rows(d.fgVars[1]), (QStringList{QStringLiteral("Spots"), QStringLiteral("Spend+")}));
    EXPECT_TRUE(d.mVarsChanged); // any key released with Ctrl counts
    KeyUp(d, kUp);
    EXPECT_EQ(Rows(d.fgVars[1]), (QStringList{QStringLiteral("Spend+"), QStringLiteral("Spots")}));
    EXPECT_TRUE(selected.IsSelected(1)); // the moved row stays selected
    KeyUp(d, kUp);                       // the first row stays
    EXPECT_EQ(Rows(d.fgVars[1]).first(), QStringLiteral("Spend+"));

    d.mVarsChanged = d.cmdApplyEnabled = false;
    KeyUp(d, 'C'); // Ctrl+C with one row selected
    EXPECT_TRUE(d.mVarsChanged);
    EXPECT_TRUE(d.cmdApplyEnabled);
}

TEST_F(MeasureGrids, OnlyTheTicksOfACrossTabAreEditedAndNoMenuOpens) {
    OpenCrossTab();
    frmDesign& d = Design();
    flexgrid::FlexGrid& selected = d.fgVars[1].Grid();
    EXPECT_FALSE(selected.StartEdit(1, 1));
    EXPECT_TRUE(selected.ToggleCheck(1, 0));
    EXPECT_EQ(Rows(d.fgVars[1]), (QStringList{QStringLiteral("Spots+"), QStringLiteral("Spend+")}));
    EXPECT_TRUE(d.mVarsChanged);
    QSignalSpy popups(&d, &frmDesign::popupRequested);
    selected.SetMouseCell(1, 1);
    selected.RaiseMouseDown(flexgrid::ButtonRight, 0, 100, 100);
    EXPECT_EQ(popups.size(), 0);
}

TEST_F(MeasureGrids, ADetailLayoutListsItsColumnsInOrderWithoutTheClipField) {
    OpenReport(Detail(QStringLiteral("S: A+ B Day D | A: E Clip")), true);
    const frmDesign& d = Design();
    EXPECT_EQ(Rows(d.fgVars[1]), (QStringList{QStringLiteral("A+"), QStringLiteral("B"),
                                              QStringLiteral("Day"), QStringLiteral("D")}));
    EXPECT_EQ(Rows(d.fgVars[0]), QStringList{QStringLiteral("E")});
    const flexgrid::FlexGrid& g = d.fgVars[1].Grid();
    EXPECT_EQ(g.FixedRows(), 2);
    EXPECT_EQ(g.TextMatrix(1, 1), QStringLiteral("Name"));
    EXPECT_EQ(g.TextMatrix(1, 3), QStringLiteral("Width"));
    EXPECT_EQ(g.TextMatrix(2, 2), QStringLiteral("Char"));
    EXPECT_EQ(g.TextMatrix(4, 2), QStringLiteral("Date"));
    EXPECT_EQ(g.TextMatrix(5, 2), QStringLiteral("Num"));
    EXPECT_EQ(g.TextMatrix(5, 3), QStringLiteral("4"));
    EXPECT_FALSE(g.ColHidden(3));
    EXPECT_EQ(d.C1Tab1[1], QStringLiteral("&Fields"));
    EXPECT_FALSE(d.DimensionPageEnabled);
}

TEST_F(MeasureGrids, ColumnNumbersWithGapsOrRepeatsLoseNoColumn) {
    const struct {
        const char* what;
        std::vector<int> divisors; // of A, B, C
        const char* selected;
    } cases[] = {
        {"a gap", {1, 2, 4}, "A B C"},
        {"a repeat", {1, 2, 2}, "A B C"},
        {"out of order", {3, 1, 2}, "B C A"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        OpenReport(Detail(QStringLiteral("S: A B C | A: E")), true);
        for (int k = 0; k < 3; ++k)
            gDimensions(k + 1).Divisor = std::int16_t(c.divisors[size_t(k)]);
        frmDesign& d = Design();
        EXPECT_EQ(Rows(d.fgVars[1]).join(QLatin1Char(' ')), QString::fromLatin1(c.selected));
        KeyUp(d, 'X');
        ASSERT_TRUE(d.Apply());
        // Numbered afresh in the order shown.
        QStringList divisors;
        for (const QString& caption : QString::fromLatin1(c.selected).split(QLatin1Char(' ')))
            divisors << QString::number(gDimensions(FindDimensionByDesc(caption)).Divisor);
        EXPECT_EQ(divisors.join(QLatin1Char(' ')), QStringLiteral("1 2 3"));
        frmDesign::ResetDefault();
    }
}

TEST_F(MeasureGrids, TheGroupTicksOfADetailListStayALeadingBlock) {
    const struct {
        const char* what;
        int row; // data row, from 1
        bool allowed;
    } cases[] = {
        {"ticking the fourth", 4, false},
        {"unticking the first", 1, false},
        {"unticking the second", 2, true},
        {"ticking the third", 3, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        OpenReport(Detail(QStringLiteral("S: A+ B+ C D | A: E")), true);
        frmDesign& d = Design();
        const QStringList before = Rows(d.fgVars[1]);
        EXPECT_EQ(d.fgVars[1].Grid().ToggleCheck(1 + c.row, 0), c.allowed);
        EXPECT_EQ(Rows(d.fgVars[1]) != before, c.allowed);
        EXPECT_EQ(d.mVarsChanged, c.allowed);
        frmDesign::ResetDefault();
    }
    OpenReport(Detail(QStringLiteral("S: A+ B+ | A: E")), true);
    frmDesign& d = Design();
    EXPECT_TRUE(d.fgVars[1].Grid().ToggleCheck(3, 0)); // the last row may always be unticked
}

TEST_F(MeasureGrids, MovesInADetailListKeepTheTicksLeading) {
    OpenReport(Detail(QStringLiteral("S: A+ B+ C D | A: E")), true);
    frmDesign& d = Design();
    designer::ListGrid& selected = d.fgVars[1];
    SelectRows(selected, {4}); // C, right below the ticked block
    KeyUp(d, kUp);
    EXPECT_EQ(Rows(selected).join(QLatin1Char(' ')), QStringLiteral("A+ C+ B+ D"));
    SelectRows(selected, {4}); // B, now the last ticked row
    KeyUp(d, kDown);
    EXPECT_EQ(Rows(selected).join(QLatin1Char(' ')), QStringLiteral("A+ C+ D B"));

    SelectRows(d.fgVars[0], {2}); // E, unticked, to the top
    Drop(d.fgVars[0], selected, 2);
    EXPECT_EQ(Rows(selected).join(QLatin1Char(' ')), QStringLiteral("E+ A+ C+ D B"));
    SelectRows(selected, {3}); // A, ticked, below the unticked B
    Drop(selected, selected, selected.RowCount());
    EXPECT_EQ(Rows(selected).join(QLatin1Char(' ')), QStringLiteral("E+ C+ D B A"));

    // Nothing reaches the field array before Apply.
    EXPECT_EQ(Columns(), QStringLiteral("A:1 B:2 C D"));
    EXPECT_FALSE(gDimensions(FindDimensionByDesc(QStringLiteral("E"))).Displayed);
    ASSERT_TRUE(d.Apply());
    EXPECT_EQ(Columns(), QStringLiteral("E:1 C:2 D B A"));
}

TEST_F(MeasureGrids, ApplyTurnsTheTicksIntoGroupLevels) {
    OpenReport(Detail(QStringLiteral("S: A B C D | A: E")), true);
    frmDesign& d = Design();
    for (int row : {2, 3, 5}) // data rows 1, 2 and 4
        d.fgVars[1].SetChecked(row, true);
    d.mVarsChanged = true;
    ASSERT_TRUE(d.Apply());
    EXPECT_EQ(Columns(), QStringLiteral("A:1 B:2 C D:1"));
}

TEST_F(MeasureGrids, CancelLeavesTheDetailColumnsAsTheyWere) {
    OpenReport(Detail(QStringLiteral("S: A+ B C | A: E")), true);
    frmDesign& d = Design();
    SelectRows(d.fgVars[1], {3});
    Drop(d.fgVars[1], d.fgVars[0], d.fgVars[0].RowCount());
    SelectRows(d.fgVars[0], {2});
    Drop(d.fgVars[0], d.fgVars[1], 2);
    SelectRows(d.fgVars[1], {3});
    KeyUp(d, kDown);
    d.cmdCancel_Click();
    EXPECT_FALSE(d.IsLoaded());
    EXPECT_EQ(Columns(), QStringLiteral("A:1 B C"));
    EXPECT_FALSE(gDimensions(FindDimensionByDesc(QStringLiteral("E"))).Displayed);
    EXPECT_EQ(gDimensions(FindDimensionByDesc(QStringLiteral("E"))).Divisor, 0);
}

TEST_F(MeasureGrids, ACaptionThatBeginsWithFilteredIsAFieldLikeAnyOther) {
    std::vector<LayoutRow> layout = Detail(QStringLiteral("S: A B | A: E"));
    layout[1].FDesc = QStringLiteral("Filtered Brand");
    OpenReport(layout, true);
    frmDesign& d = Design();
    EXPECT_EQ(Rows(d.fgVars[1]).last(), QStringLiteral("Filtered Brand"));
    SelectRows(d.fgVars[1], {3});
    KeyUp(d, kUp);
    ASSERT_TRUE(d.Apply()) << recorder->prompts().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(Columns(), QStringLiteral("Filtered Brand A"));
}

} // namespace
