// The drag detection of the designer's and the filter dialog's lists: which
// presses may start a drag, when the pointer's movement makes one, and what a
// click leaves selected. Without a screen a pixel is 15 twips.

#include "designer/FGDrag.h"
#include "platform/flexgrid/FlexGrid.h"

#include <gtest/gtest.h>

namespace {

using designer::FGDrag;
using namespace flexgrid;

// Moves are given to the detector in twips, while the threshold passed to Press() counts pixels;
// the tests write pixels and multiply by this.
constexpr double kPixel = 15; // twips

// Rows "heading", "a", "b", "c"; two columns, the first fixed when asked.
void fill(FlexGrid& g, SelectionModeSetting mode, int fixedCols = 0) {
    g.SetCols(2);
    g.SetRows(4);
    g.SetFixedRows(1);
    g.SetFixedCols(fixedCols);
    const char* const texts[] = {"heading", "a", "b", "c"};
    for (int r = 0; r < 4; ++r)
        g.SetTextMatrix(r, 1, QString::fromLatin1(texts[r]));
    g.SetSelectionMode(mode);
}

// row and col name the cell under the mouse. What is selected depends on the mode: row 2 alone in
// a list box, rows 1 to 2 in the other two.
struct PressCase {
    const char* what;
    int button;
    int shift;
    int row, col;
    SelectionModeSetting mode;
    bool armed;
};

TEST(FGDrag, OnlyALeftPressAloneOnTheSelectionMayStartADrag) {
    const PressCase cases[] = {
        {"left press on a selected row", ButtonLeft, 0, 2, 1, SelectionListBox, true},
        {"right button", ButtonRight, 0, 2, 1, SelectionListBox, false},
        {"middle button", ButtonMiddle, 0, 2, 1, SelectionListBox, false},
        {"with Shift", ButtonLeft, MaskShift, 2, 1, SelectionListBox, false},
        {"with Ctrl", ButtonLeft, MaskCtrl, 2, 1, SelectionListBox, false},
        {"with Alt", ButtonLeft, MaskAlt, 2, 1, SelectionListBox, false},
        {"on the heading row", ButtonLeft, 0, 0, 1, SelectionListBox, false},
        {"on the heading column", ButtonLeft, 0, 2, 0, SelectionByRow, false},
        {"on an unselected row", ButtonLeft, 0, 1, 1, SelectionListBox, false},
        {"below the selected rows", ButtonLeft, 0, 3, 1, SelectionByRow, false},
        {"on a selected row", ButtonLeft, 0, 2, 1, SelectionByRow, true},
        {"outside the selected block", ButtonLeft, 0, 3, 1, SelectionFree, false},
        {"inside the selected block", ButtonLeft, 0, 2, 1, SelectionFree, true},
        {"beside the cells", ButtonLeft, 0, -1, -1, SelectionListBox, false},
    };
    for (const PressCase& c : cases) {
        SCOPED_TRACE(c.what);
        FlexGrid g;
        // Only the by-row cases get a fixed column, so that column 0 is a heading there; in the
        // others it is an ordinary column.
        fill(g, c.mode, c.mode == SelectionByRow ? 1 : 0);
        if (c.mode == SelectionListBox)
            g.SetIsSelected(2, true);
        else
            g.Select(1, 1, 2, 1);
        const CellRange before = g.Selection();
        g.SetMouseCell(c.row, c.col);
        FGDrag drag;
        EXPECT_EQ(drag.Press(g, c.button, c.shift, 5), c.armed);
        EXPECT_EQ(drag.IsArmed(), c.armed);
        if (!c.armed) { // nothing changes: the grid handles the press itself
            EXPECT_EQ(g.Selection(), before);
            // A release with no armed press reports false, which leaves the click to the grid.
            EXPECT_FALSE(drag.Release());
        }
    }
}

// The distance is the sum of across and down from the first move, and it must exceed 5: from (10,
// 10), (13, 12) gives 3 + 2 = 5 and no drag, (13, 13) gives 6 and a drag. It is not added up along
// the way: 4 right, back, then 4 left and 1 down never exceeds 5.
TEST(FGDrag, ADragNeedsMoreThanTheThresholdFromTheFirstMove) {
    struct Moves {
        const char* what;
        std::vector<std::pair<int, int>> pixels; // after the press
        bool drag;
    };
    const Moves cases[] = {
        {"3 across and 2 down: exactly 5", {{10, 10}, {13, 12}}, false},
        {"6 in all", {{10, 10}, {13, 13}}, true},
        {"6 straight up", {{10, 10}, {10, 4}}, true},
        {"the first move only sets the reference", {{40, 40}}, false},
        {"left out of the window", {{2, 10}, {-5, 10}}, true},
        {"back and forth within the threshold", {{10, 10}, {14, 10}, {10, 10}, {6, 11}}, false},
    };
    for (const Moves& c : cases) {
        SCOPED_TRACE(c.what);
        FlexGrid g;
        fill(g, SelectionListBox);
        g.SetIsSelected(1, true);
        g.SetMouseCell(1, 1);
        FGDrag drag;
        ASSERT_TRUE(drag.Press(g, ButtonLeft, 0, 5));
        bool started = false;
        // Stops sending moves once the drag has started, as the detector is idle from then on.
        for (auto [x, y] : c.pixels)
            started = started || drag.Move(x * kPixel, y * kPixel);
        EXPECT_EQ(started, c.drag);
        EXPECT_EQ(drag.IsArmed(), !c.drag); // a started drag leaves the detector idle
    }
}

TEST(FGDrag, AReleaseWithoutADragIsAClickOnThePressedRowOrCell) {
    FlexGrid list;
    fill(list, SelectionListBox);
    for (int r : {1, 2, 3})
        list.SetIsSelected(r, true);
    list.SetMouseCell(2, 1);
    FGDrag drag;
    ASSERT_TRUE(drag.Press(list, ButtonLeft, 0, 5));
    // A single move only sets the reference, however far it is from the press, so the release
    // still counts as a click. It reduces the three selected rows to the pressed one.
    drag.Move(5 * kPixel, 5 * kPixel);
    EXPECT_TRUE(drag.Release());
    EXPECT_EQ(list.SelectedRows(), 1);
    EXPECT_EQ(list.SelectedRow(0), 2);
    EXPECT_FALSE(drag.IsArmed());

    FlexGrid block;
    fill(block, SelectionByRow, 1);
    block.Select(1, 1, 3, 1);
    block.SetMouseCell(3, 1);
    // The detector was left idle by the last release, so it can be used again on another grid.
    ASSERT_TRUE(drag.Press(block, ButtonLeft, 0, 5));
    EXPECT_TRUE(drag.Release());
    EXPECT_EQ(block.Selection(), (CellRange{3, 1, 3, 1}));
}

TEST(FGDrag, AClickOnACheckTicksItAsThePressWould) {
    FlexGrid g;
    fill(g, SelectionByRow);
    g.SetColDataType(0, DataTypeBoolean);
    g.SetEditable(EditKeyboardMouse);
    // The row has to be selected for the press to arm; on an unselected row the grid would handle
    // the press itself.
    g.Select(2, 0, 2, 1);
    g.SetMouseCell(2, 0);
    FGDrag drag;
    ASSERT_TRUE(drag.Press(g, ButtonLeft, 0, 5));
    EXPECT_EQ(g.ValueMatrix(2, 0), 0); // held back until the release
    drag.Release();
    EXPECT_NE(g.ValueMatrix(2, 0), 0);

    // a drag does not tick it
    g.SetMouseCell(2, 0);
    ASSERT_TRUE(drag.Press(g, ButtonLeft, 0, 5));
    drag.Move(0, 0);
    // Ten pixels from the reference set at (0, 0), twice the threshold.
    EXPECT_TRUE(drag.Move(10 * kPixel, 0));
    EXPECT_FALSE(drag.Release());
    // Still ticked from the click before: had the drag's end counted as a click too, the check
    // would have been cleared again.
    EXPECT_NE(g.ValueMatrix(2, 0), 0);
}

} // namespace
