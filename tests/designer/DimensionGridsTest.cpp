// The designer's dimension lists: filling them from the layout, moves within
// and between them, column blocks, refused selections and values, total
// checks, the drag start and the filter pop-up.

#include "frame/MDIForm1.h"
#include "platform/flexgrid/FlexGrid.h"
#include "report/PublicModule.h"
#include "report/ValueList.h"
#include "tests/designer/DesignerTestSupport.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

using namespace designertest;

// Drives the designer's grids directly, without windows. In the strings of Grids() the letters P,
// R and C stand for the lists fg[0], fg[1] and fg[2], a plus marks a ticked total, and brackets
// hold the fields nested under the head of a column block.
class DimensionGrids : public DesignerTest {};

TEST_F(DimensionGrids, LoadShowsPagesRowsInLevelOrderAndColumnBlocksInPageOrder) {
    // Rows given out of level order, blocks out of page-key order.
    std::vector<LayoutRow> layout = CrossTab(QStringLiteral("P: E F | R: A+ B | C: D(C) H"));
    // Counted from 0 the fields are E F A B D C H, so this puts B before A and the next swap puts
    // the block of H before that of D. The designer has to restore both orders.
    std::swap(layout[2], layout[3]);
    std::swap(layout[4], layout[6]);
    OpenReport(layout);
    Design();
    // C was given under D only, yet H shows it too: nested fields belong to every column block.
    EXPECT_EQ(Grids(), QStringLiteral("P: E F | R: A+ B | C: D(C) H(C)"));
    const frmDesign& d = frmDesign::Default();
    EXPECT_EQ(d.fg[0].Grid().TextMatrix(0, 1), QStringLiteral("Available"));
    EXPECT_EQ(d.fg[1].Grid().TextMatrix(0, 1), QStringLiteral("Row"));
    EXPECT_EQ(d.fg[2].Grid().TextMatrix(0, 2), QStringLiteral("Column"));
    // Filling the lists raises no change, so there is nothing to apply yet.
    EXPECT_FALSE(d.cmdApplyEnabled);
}

// One drag and the layout expected after it. Rows count from the heading, which is row 0, and a to
// b includes both ends. In Column each head and each nested field takes a row of its own, so A(B
// C) D fills rows 1 to 6 as A, B, C, D, B, C.
struct MoveCase {
    const char* what;
    const char* layout;
    int source, a, b; // the dragged rows
    int target, row;  // where they are dropped; -1: below the last row
    const char* after;
};

TEST_F(DimensionGrids, MovesWithinAndBetweenTheLists) {
    // Rows go in ahead of the row they are dropped on, so A onto B changes nothing while B and C
    // onto A give B C A. Row and Column may not be emptied, but Available may. Moving a nested
    // field out takes it from every block, and moving a head out takes its block along. When the
    // only head leaves, the first nested field takes its place: A(B C) without A is B(C). On
    // Column's heading the first dropped field becomes a new head and a second one is nested: E
    // and H there give H(B E).
    const MoveCase cases[] = {
        {"the only row of Row stays", "P: E | R: A | C: D", 1, 1, 1, 0, 1, "P: E | R: A | C: D"},
        {"all of Column stays", "P: E | R: A | C: D(B)", 2, 1, 2, 0, 1, "P: E | R: A | C: D(B)"},
        {"the only page field to Row", "P: E | R: A | C: D", 0, 1, 1, 1, -1, "P:  | R: A E | C: D"},
        {"a row onto the row below it", "R: A B C | C: D", 1, 1, 1, 1, 2, "P:  | R: A B C | C: D"},
        {"a row onto itself", "R: A B C | C: D", 1, 2, 2, 1, 2, "P:  | R: A B C | C: D"},
        {"a row below the last", "R: A B C | C: D", 1, 1, 1, 1, -1, "P:  | R: B C A | C: D"},
        {"B and C onto C", "R: A B C H | C: D", 1, 2, 3, 1, 3, "P:  | R: A B C H | C: D"},
        {"B and C onto A", "R: A B C H | C: D", 1, 2, 3, 1, 1, "P:  | R: B C A H | C: D"},
        {"a heading drop on Row", "P: E | R: A | C: D", 0, 1, 1, 1, 0, "P: E | R: A | C: D"},
        {"Available onto itself", "P: E F | R: A | C: D", 0, 1, 1, 0, -1, "P: E F | R: A | C: D"},
        {"a selection from the heading row", "P: E F | R: A | C: D", 0, 0, 1, 1, -1, "P: E F | R: A | C: D"},
        {"a nested field to Row leaves every block", "R: H | C: A(B C) D", 2, 2, 2, 1, -1,
         "P:  | R: H B | C: A(C) D(C)"},
        {"a block head to Available takes its block", "R: H | C: A(B C) D", 2, 4, 4, 0, 1,
         "P: D | R: H | C: A(B C)"},
        {"the only head to Row", "R: H | C: A(B C)", 2, 1, 1, 1, -1, "P:  | R: H A | C: B(C)"},
        {"the only head with a nested field", "R: H | C: A(B C)", 2, 1, 2, 1, -1, "P:  | R: H A B | C: C"},
        {"a row field on a nested row of Column", "R: H E | C: A(B C) D", 1, 1, 1, 2, 3,
         "P:  | R: E | C: A(B C H) D(B C H)"},
        {"a row field on a head of Column", "R: H E | C: A(B C) D", 1, 1, 1, 2, 4,
         "P:  | R: E | C: A(B C H) D(B C H)"},
        {"a row field on Column's heading: a new block", "R: H E | C: A(B C) D", 1, 1, 1, 2, 0,
         "P:  | R: E | C: A(B C) D(B C) H(B C)"},
        {"two row fields on Column's heading", "R: H E F | C: A(B) D", 1, 1, 2, 2, 0,
         "P:  | R: F | C: A(B E) D(B E) H(B E)"},
        {"a nested field onto another", "R: H | C: A(B C) D", 2, 3, 3, 2, 2, "P:  | R: H | C: A(C B) D(C B)"},
        {"a nested field onto a head", "R: H | C: A(B C) D", 2, 3, 3, 2, 4, "P:  | R: H | C: A(C B) D(C B)"},
        {"a nested field below the last row", "R: H | C: A(B C) D", 2, 2, 2, 2, -1,
         "P:  | R: H | C: A(C B) D(C B)"},
        {"a page field into an empty Column", "P: E | R: A | C:", 0, 1, 1, 2, -1, "P:  | R: A | C: E"},
    };
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(c.what);
        OpenReport(CrossTab(QString::fromLatin1(c.layout)));
        frmDesign& d = Design();
        designer::ListGrid& target = d.fg[size_t(c.target)];
        Select(d.fg[size_t(c.source)], c.a, c.b);
        // RowCount() is one past the last row's index, which is how a drop below the rows is
        // expressed.
        Drop(d.fg[size_t(c.source)], target, c.row < 0 ? target.RowCount() : c.row);
        EXPECT_EQ(Grids(), QString::fromLatin1(c.after));
        // Moves that cannot be made are declined without a message, so even the cases that leave
        // the layout as it was must not prompt.
        EXPECT_TRUE(recorder->prompts().isEmpty())
            << recorder->prompts().join(QLatin1Char('\n')).toStdString();
        // The next case needs a designer filled from its own report, not one that still holds the
        // rows moved here.
        frmDesign::ResetDefault();
    }
}

TEST_F(DimensionGrids, ADropMarksTheDimensionsChangedOnlyWhenRowsMoved) {
    OpenReport(CrossTab(QStringLiteral("P: E | R: A B | C: D")));
    frmDesign& d = Design();
    // Taking both would leave Row empty, so nothing moves and neither flag may be set; the same
    // drop with B alone then sets both.
    Select(d.fg[1], 1, 2); // every row of Row
    Drop(d.fg[1], d.fg[0], 1);
    EXPECT_FALSE(d.mDimsChanged);
    EXPECT_FALSE(d.cmdApplyEnabled);
    Select(d.fg[1], 2, 2);
    Drop(d.fg[1], d.fg[0], 1);
    EXPECT_TRUE(d.mDimsChanged);
    EXPECT_TRUE(d.cmdApplyEnabled);
}

TEST_F(DimensionGrids, ASelectionOfTwoBlockHeadsIsRefused) {
    OpenReport(CrossTab(QStringLiteral("R: H | C: A(B C) D")));
    frmDesign& d = Design();
    // Rows 3 and 4 are C, nested under A, and the head D. C leaves every block and D leaves with
    // its own, so A(B) remains.
    Select(d.fg[2], 3, 4);
    Drop(d.fg[2], d.fg[1], d.fg[1].RowCount());
    EXPECT_TRUE(recorder->empty()); // C and the head D: one head, allowed
    EXPECT_EQ(Grids(), QStringLiteral("P:  | R: H C D | C: A(B)"));

    OpenReport(CrossTab(QStringLiteral("R: H | C: A(B C) D")));
    Design();
    frmDesign& e = frmDesign::Default();
    // Rows 1 to 4 hold two heads, A and D. This is refused with a message, unlike the moves above
    // that are declined silently.
    Select(e.fg[2], 1, 4);
    Drop(e.fg[2], e.fg[0], 1);
    ASSERT_EQ(recorder->prompts(), QStringList{QStringLiteral("Invalid selection")});
    EXPECT_EQ(recorder->last().icon(), vb::vbCritical);
    EXPECT_EQ(Grids(), QStringLiteral("P:  | R: H | C: A(B C) D(B C)"));
    EXPECT_FALSE(e.mDimsChanged);
}

TEST_F(DimensionGrids, FieldsWithValuesUnfitForTheAxisStayWhereTheyAre) {
    // The texts are compared exactly: the one for the double quote has no blank before its line
    // break, while the other four have one.
    const struct {
        const char* field;
        int target;
        const char* message; // "" when the field may go there
    } cases[] = {
        {"Comma", 2, "Dimension unfit for column \r\ncontaining invalid character (,)"},
        {"Semicolon", 2, "Dimension unfit for column \r\ncontaining invalid character (;)"},
        {"Colon", 2, "Dimension unfit for column \r\ncontaining invalid character (:)"},
        {"Bar", 2, "Dimension unfit for column \r\ncontaining invalid character (|)"},
        {"Quote", 2, "Dimension unfit for column\r\ncontaining invalid character (\")"},
        {"Quote", 1, ""}, // a row dimension without a filter checks nothing
        {"Comma", 1, ""},
        {"Bar", 1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " to " + (c.target == 1 ? "Row" : "Column"));
        const QString field = QString::fromLatin1(c.field);
        OpenReport(CrossTab(QStringLiteral("P: E ") + field + QStringLiteral(" | R: A | C: D")));
        frmDesign& d = Design();
        // Drops prompts left from opening the report, so that only those of the move are compared.
        recorder->clear();
        const int row = RowOf(d.fg[0], field);
        Select(d.fg[0], row, row);
        Drop(d.fg[0], d.fg[size_t(c.target)], d.fg[size_t(c.target)].RowCount());
        if (*c.message) {
            EXPECT_EQ(recorder->prompts(), QStringList{QString::fromLatin1(c.message)});
            // The part for Available is read back from the list, so the order of E and the field
            // is not fixed here. The size check below is what proves that the field stayed.
            EXPECT_EQ(Grids(), QStringLiteral("P: ") + Rows(d.fg[0]).join(QLatin1Char(' ')) +
                                   QStringLiteral(" | R: A | C: D"));
            EXPECT_EQ(Rows(d.fg[0]).size(), 2);
            EXPECT_FALSE(d.mDimsChanged);
        } else {
            EXPECT_TRUE(recorder->empty());
            EXPECT_EQ(Grids(), QStringLiteral("P: E | R: A ") + field + QStringLiteral(" | C: D"));
        }
        frmDesign::ResetDefault();
    }
}

TEST_F(DimensionGrids, AFilteredFieldIsCheckedByItsSelectedValues) {
    OpenReport(CrossTab(QStringLiteral("P: Comma Quote | R: A | C: D")));
    ValueLists& lists = MDIForm1::Default().cmbField;
    // Filtered to the value without a comma, the field may head columns; one with
    // a double quote may not label rows.
    SetValueFilter(lists(FindDimensionByDesc(QStringLiteral("Comma"))), QStringLiteral("Comma"),
                   {QStringLiteral("c")});
    SetValueFilter(lists(FindDimensionByDesc(QStringLiteral("Quote"))), QStringLiteral("Quote"),
                   {QStringLiteral("c"), QStringLiteral("a\"b")});
    frmDesign& d = Design();
    int row = RowOf(d.fg[0], QStringLiteral("Comma"));
    Select(d.fg[0], row, row);
    // Row 0 is the heading, so Comma becomes a block of its own after D.
    Drop(d.fg[0], d.fg[2], 0);
    EXPECT_TRUE(recorder->empty());
    row = RowOf(d.fg[0], QStringLiteral("Quote"));
    Select(d.fg[0], row, row);
    Drop(d.fg[0], d.fg[1], 1);
    EXPECT_EQ(recorder->prompts(),
              QStringList{QStringLiteral("Dimension unfit for row\r\ncontaining invalid character (\")")});
    // Grids() gives the bare names, although the cells of filtered fields show them with a prefix.
    EXPECT_EQ(Grids(), QStringLiteral("P: Quote | R: A | C: D Comma"));
}

TEST_F(DimensionGrids, DropsFromElsewhereAreRefused) {
    OpenReport(CrossTab(QStringLiteral("P: E | R: A | C: D")));
    frmDesign& d = Design();
    // A measure row, and rows of a grid that is not the designer's.
    SelectRows(d.fgVars[1], {1});
    Drop(d.fgVars[1], d.fg[1], 1);
    // Drop() works on the designer's own lists, so a grid from outside is passed by raising the
    // event directly. It has a row 1 like the designer's lists, which leaves its origin as the
    // reason for refusal.
    flexgrid::FlexGrid foreign;
    foreign.SetRows(2);
    foreign.SetCols(2);
    flexgrid::DropInfo drop;
    drop.source = &foreign;
    drop.row = 1;
    d.fg[1].Grid().RaiseOLEDragDrop(drop);
    drop.source = nullptr; // from another program
    d.fg[1].Grid().RaiseOLEDragDrop(drop);
    EXPECT_EQ(Grids(), QStringLiteral("P: E | R: A | C: D"));
    EXPECT_FALSE(d.mDimsChanged);
}

TEST_F(DimensionGrids, ANestedFieldHasOneTotalCheckInEveryBlock) {
    OpenReport(CrossTab(QStringLiteral("R: H | C: A(B C) D")));
    frmDesign& d = Design();
    designer::ListGrid& columns = d.fg[2];
    // Column keeps its check in column 1. Row 6 is C in the second block, and its tick has to
    // appear on the C of the first block, row 3, as well. A head has no twin, so row 4 changes
    // alone.
    EXPECT_TRUE(columns.Grid().ToggleCheck(6, 1)); // C under D
    EXPECT_EQ(Grids(), QStringLiteral("P:  | R: H | C: A(B C+) D(B C+)"));
    EXPECT_TRUE(columns.Grid().ToggleCheck(4, 1)); // the head D alone
    EXPECT_EQ(Grids(), QStringLiteral("P:  | R: H | C: A(B C+) D+(B C+)"));
    EXPECT_TRUE(d.mDimsChanged);
}

TEST_F(DimensionGrids, OnlyTheCheckIsEditedAndNothingIsTyped) {
    OpenReport(CrossTab(QStringLiteral("P: E | R: A | C: D")));
    frmDesign& d = Design();
    flexgrid::FlexGrid& rows = d.fg[1].Grid();
    EXPECT_FALSE(rows.StartEdit(1, 1)); // the caption
    EXPECT_FALSE(d.mDimsChanged);
    EXPECT_TRUE(d.cmdApplyEnabled); // a refused edit enables Apply all the same
    // Column 0 of the Row list is the check, the one cell that may be edited.
    ASSERT_TRUE(rows.StartEdit(1, 0));
    int key = 'x';
    // The key goes in by reference, and setting it to 0 swallows it. Enter, 13, has to come
    // through unchanged.
    rows.RaiseKeyPressEdit(key);
    EXPECT_EQ(key, 0);
    key = 13;
    rows.RaiseKeyPressEdit(key);
    EXPECT_EQ(key, 13);
    EXPECT_TRUE(d.mDimsChanged);
}

TEST_F(DimensionGrids, FindMarkedRowAndTheColumnLevels) {
    OpenReport(CrossTab(QStringLiteral("R: H | C: A(B C) D")));
    frmDesign& d = Design();
    // Searches down from the given row for the next head. From row 2 that is D in row 4; from row
    // 5, and from row 9 past the end, there is none. The answer 0 cannot be mistaken for a hit, as
    // row 0 is the heading.
    EXPECT_EQ(frmDesign::FindMarkedRow(d.fg[2], 2, 1), 4);
    EXPECT_EQ(frmDesign::FindMarkedRow(d.fg[2], 5, 1), 0);
    EXPECT_EQ(frmDesign::FindMarkedRow(d.fg[2], 9, 1), 0);
    // Counts the levels of one block, not its fields over all blocks: a head and two nested fields
    // make 3, whether there are two blocks or one.
    EXPECT_EQ(d.CountAcrossDims(), 3);
    Select(d.fg[2], 4, 4);
    Drop(d.fg[2], d.fg[0], 1);
    EXPECT_EQ(d.CountAcrossDims(), 3); // one block, the head and two nested rows

    OpenReport(CrossTab(QStringLiteral("R: H | C:")));
    // An empty Column still counts as one level.
    EXPECT_EQ(Design().CountAcrossDims(), 1);
}

TEST_F(DimensionGrids, APressOnTheStripAtThreeThousandTwipsStartsNoDrag) {
    OpenReport(CrossTab(QStringLiteral("P: E | R: A B | C: D")));
    frmDesign& d = Design();
    flexgrid::FlexGrid& rows = d.fg[1].Grid();
    // Both ends belong to the strip: 3000 and 3150 start nothing, while 2999 and 3151, one twip
    // outside, do.
    for (const auto& [x, armed] :
         {std::pair{2999.0, true}, {3000.0, false}, {3150.0, false}, {3151.0, true}}) {
        SCOPED_TRACE(x);
        Select(d.fg[1], 1, 1);
        rows.SetMouseCell(1, 1);
        // An armed press holds the grid's own handling back.
        EXPECT_EQ(rows.RaiseBeforeMouseDown(flexgrid::ButtonLeft, 0, x, 100), armed);
        // Ends the press, so that one case's armed drag is not carried into the next.
        rows.RaiseMouseUp(flexgrid::ButtonLeft, 0, x, 100);
    }
}

TEST_F(DimensionGrids, TheRightButtonOpensTheFilterMenuForTheRowsKey) {
    OpenReport(CrossTab(QStringLiteral("P: E | R: A B | C: D")));
    SetValueFilter(MDIForm1::Default().cmbField(FindDimensionByDesc(QStringLiteral("B"))),
                   QStringLiteral("B"), {QStringLiteral("ALPHA")});
    frmDesign& d = Design();
    QSignalSpy popups(&d, &frmDesign::popupRequested);
    flexgrid::FlexGrid& rows = d.fg[1].Grid();
    // The cell shows the prefix, but the menu must be given the plain name B, under which the
    // field is found.
    EXPECT_EQ(rows.TextMatrix(2, 1), QStringLiteral("Filtered B"));
    rows.SetMouseCell(2, 1);
    rows.RaiseMouseDown(flexgrid::ButtonRight, 0, 500, 300);
    ASSERT_EQ(popups.size(), 1);
    EXPECT_EQ(d.mPopupCaption, QStringLiteral("B"));
    EXPECT_EQ(d.mCurrentGrid, &d.fg[1]);
    EXPECT_EQ(rows.Row(), 2);
    EXPECT_EQ(popups[0][1].toDouble(), 500);
    // The menu's x is the pointer's, but its y comes from the bottom edge of the row and not from
    // the pointer's 300.
    EXPECT_EQ(popups[0][2].toDouble(), rows.CellTop(2, 1) + rows.CellHeight(2, 1)); // just below the row

    rows.SetMouseCell(0, 1); // the heading row
    rows.RaiseMouseDown(flexgrid::ButtonRight, 0, 500, 100);
    rows.SetMouseCell(1, 1);
    rows.RaiseMouseDown(flexgrid::ButtonLeft, 0, 500, 300);
    // Neither the heading row nor the left button may add a request, so the count stays at the one
    // from above.
    EXPECT_EQ(popups.size(), 1);
    gDbKind = QStringLiteral("Access"); // no value filters there
    rows.RaiseMouseDown(flexgrid::ButtonRight, 0, 500, 300);
    EXPECT_EQ(popups.size(), 1);
}

} // namespace
