// The grid model's cells, columns, rows, selection, editing and geometry.

#include "GridBuilders.h"

#include "platform/flexgrid/FlexGrid.h"
#include "platform/vb/Format.h"
#include "platform/vb/Rgb.h"
#include "platform/vb/VbError.h"

#include <QSignalSpy>
#include <gtest/gtest.h>
#include <limits>

using namespace flexgrid;
using gridtest::fill;
using gridtest::rowText;

namespace {

// Drives the grid model through its public calls and reads the result back as texts, values,
// looks, positions and signals, without showing a window. Most tests fill a small grid from
// tab-separated rows, change it step by step and check after each step, so later expectations rest
// on the earlier calls. Callbacks stand in for the handlers of a form and for the font measuring.
// The helper here sends a text through a grid of one cell, so that number reading is tested as
// callers meet it.
double valueOf(const QString& text) {
    FlexGrid g;
    g.SetRows(1);
    g.SetCols(1);
    g.SetTextMatrix(0, 0, text);
    return g.ValueMatrix(0, 0);
}

} // namespace

TEST(FlexGridCells, NumericReadingOfEveryTextForm) {
    // A text counts only as a whole: "12abc" reads 0, not 12. Parentheses negate, a percent sign
    // divides by 100, and True is -1 as in Visual Basic.
    struct Case {
        const char* text;
        double value;
    } cases[] = {
        {"", 0},
        {"0", 0},
        {"1,234", 1234},
        {"1,234,567.89", 1234567.89},
        {".50", 0.5},
        {"-.5", -0.5},
        {"+7", 7},
        {"1.234568E+07", 12345680},
        {"1.5E-07", 1.5e-7},
        {"1E+16", 1e16},
        {"12.50%", 0.125},
        {"(12)", -12},
        {"  42  ", 42},
        {"abc", 0},
        {"12abc", 0},
        {"1.2.3", 0},
        {"E5", 0},
        {"True", -1},
        {"false", 0},
        {"-1", -1},
        {"1.#INF", std::numeric_limits<double>::infinity()}, // a sum that overflowed
        {"-1.#INF", -std::numeric_limits<double>::infinity()},
    };
    // EXPECT_DOUBLE_EQ also accepts two infinities of the same sign, so those cases need no branch
    // of their own.
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(valueOf(QString::fromUtf8(c.text)), c.value) << c.text;
}

TEST(FlexGridCells, NumericReadingRoundTripsWhatTheFormatsWrite) {
    const double values[] = {0, 0.004, 0.4, 0.5, 12.5, 999.995, 1234.5, 1234567.891, 25000, -1234.56, 1e8};
    const char* masks[] = {"#,###", "#,###,###.00", ".00", "0.00", "###.00", "#,###.0", "###,###,###,###"};
    for (double v : values) {
        for (const char* m : masks) {
            const QString text = vb::Format(v, QString::fromLatin1(m));
            // Stays 0 when the mask writes nothing, as a mask without a 0 digit can do for the
            // value 0; an empty cell reads 0 as well.
            double expected = 0;
            if (!text.isEmpty()) {
                ASSERT_TRUE(vb::TryParseNumber(text, expected)) << qPrintable(text);
            }
            // The comparison is with the number in the text, not with v, because the mask rounds:
            // 1234567.891 under "#,###" is written 1,234,568.
            EXPECT_DOUBLE_EQ(valueOf(text), expected) << v << " " << m << " -> " << qPrintable(text);
        }
        // The text of a Single carries only a Single's digits, so it is compared as float, while
        // the text of a Double must give back the exact value.
        EXPECT_FLOAT_EQ(float(valueOf(vb::CStrSingle(float(v)))), float(v));
        EXPECT_DOUBLE_EQ(valueOf(vb::CStr(v)), v);
    }
}

TEST(FlexGridCells, SizeAndIndexChecks) {
    FlexGrid g;
    EXPECT_EQ(g.Rows(), 0);
    EXPECT_EQ(g.Row(), -1);
    g.SetRows(5);
    g.SetCols(3);
    g.SetFixedRows(1);
    g.SetFixedCols(1);
    // The current row goes from -1, no row, to 0 once there are rows.
    EXPECT_EQ(g.Row(), 0);
    EXPECT_TRUE(g.TextMatrix(4, 2).isEmpty());
    try {
        // Five rows are numbered 0 to 4, so 5 is the first index outside.
        g.TextMatrix(5, 0);
        FAIL() << "no error";
    } catch (const vb::VbError& e) {
        EXPECT_EQ(e.Number, ErrInvalidIndex);
    }
    EXPECT_THROW(g.SetTextMatrix(0, 3, QStringLiteral("x")), vb::VbError);
    EXPECT_THROW(g.SetRow(-1), vb::VbError);

    g.SetTextMatrix(4, 2, QStringLiteral("last"));
    g.SetRows(4);
    g.SetRows(5); // a row that comes back comes empty
    EXPECT_TRUE(g.TextMatrix(4, 2).isEmpty());
    g.SetFixedRows(7); // more fixed rows than rows adds rows
    EXPECT_EQ(g.Rows(), 7);
    // The other way round, fewer rows lower the number of fixed rows, here from 7 to 2, so that it
    // never exceeds the rows.
    g.SetRows(2);
    EXPECT_EQ(g.FixedRows(), 2);
}

// A shape whose cells would not fit in memory is refused, and the grid keeps its
// shape; a small grid never asks the system.
TEST(FlexGridCells, ShapeBeyondTheMemoryIsRefused) {
    // The limit belongs to the class, not to one grid. It is set back to 0 at the end, or the
    // grids of later tests would be held to it.
    FlexGrid::SetMemoryLimit(100 * 1024 * 1024);
    FlexGrid g;
    g.SetRows(100000);
    g.SetCols(10);
    try {
        // 100,000 rows by 10 columns make a million cells and fit; by 2,000 columns they make 200
        // million, which leaves about half a byte for each.
        g.SetCols(2000);
        // ADD_FAILURE lets the test run on, where FAIL would return and leave the memory limit
        // set.
        ADD_FAILURE() << "no error";
    } catch (const vb::VbError& e) {
        EXPECT_EQ(e.Number, 7);
        EXPECT_TRUE(e.Description.startsWith(
            QStringLiteral("Out of memory: a grid of 100,000 rows and 2,000 columns")))
            << qPrintable(e.Description);
    }
    EXPECT_EQ(g.Cols(), 10);
    // Rows are checked like columns: with 10 columns, ten million rows make 100 million cells.
    g.SetRows(10);
    EXPECT_THROW(g.SetRows(10000000), vb::VbError);
    EXPECT_EQ(g.Rows(), 10);
    // The column count refused above is accepted with 10 rows, since the product counts: 20,000
    // cells.
    g.SetCols(2000);
    FlexGrid::SetMemoryLimit(0);
}

// Many cells at once, the columns on threads of their own: every cell gets its
// text, the other columns keep theirs, and a failure of one column is raised.
TEST(FlexGridCells, FillColumnsWritesEveryCellOfTheColumns) {
    FlexGrid g;
    g.SetRows(2001);
    g.SetCols(6);
    g.SetFixedRows(1);
    g.SetTextMatrix(5, 3, QStringLiteral("kept"));
    // The callback returns a reference, so each text must outlive its call. With one buffer for
    // each column, sized before the threads start, no two threads write the same string.
    std::vector<QString> texts[6];
    for (int c = 0; c < 6; ++c)
        texts[c].resize(1);
    g.FillColumns(1, 2000, {1, 2, 4, 5}, [&](int row, int col) -> const QString& {
        texts[col][0] = QStringLiteral("%1:%2").arg(row).arg(col);
        return texts[col][0];
    });
    for (int r : {1, 999, 2000})
        for (int c : {1, 2, 4, 5})
            EXPECT_EQ(g.TextMatrix(r, c), QStringLiteral("%1:%2").arg(r).arg(c));
    EXPECT_EQ(g.TextMatrix(5, 3), QStringLiteral("kept"));
    EXPECT_TRUE(g.TextMatrix(0, 1).isEmpty());
    EXPECT_THROW(g.FillColumns(1, 2000, {1, 2},
                               [&](int row, int col) -> const QString& {
                                   // The error arises on the thread of column 2, in the middle of
                                   // its rows, and still has to reach the caller of FillColumns.
                                   if (col == 2 && row == 1500) vb::Raise(vb::err::TypeMismatch);
                                   return texts[col][0];
                               }),
                 vb::VbError);
    EXPECT_THROW(g.FillColumns(1, 2001, {1}, [&](int, int) -> const QString& { return texts[1][0]; }),
                 vb::VbError); // a row outside the grid
}

TEST(FlexGridCells, SelectionAndClipText) {
    FlexGrid g;
    fill(g, {"\th1\th2\th3", "\ta\tb\tc", "\td\te\tf"});
    g.Select(1, 1, 2, 3);
    // Tabs separate the columns and a carriage return the rows, with none after the last row.
    EXPECT_EQ(g.Clip(), QStringLiteral("a\tb\tc\rd\te\tf"));
    g.Select(2, 3, 1, 1); // corners in any order
    EXPECT_EQ(g.Clip(), QStringLiteral("a\tb\tc\rd\te\tf"));
    // Row keeps the corner given first and ColSel the one given last; only the copied text is put
    // in order.
    EXPECT_EQ(g.Row(), 2);
    EXPECT_EQ(g.ColSel(), 1);
    // With a range of its own the call reads those cells, here fixed ones, whatever is selected.
    EXPECT_EQ(g.Cell(cpText, 0, 1, 0, 3).toString(), QStringLiteral("h1\th2\th3"));
    g.SetRow(1); // setting the row or column collapses the selection
    g.SetCol(2);
    EXPECT_EQ(g.RowSel(), 1);
    EXPECT_EQ(g.Clip(), QStringLiteral("b"));
}

TEST(FlexGridCells, ListBoxSelection) {
    FlexGrid g;
    fill(g, {"h", "a", "b", "c", "d"}, 1, 0);
    g.SetSelectionMode(SelectionListBox);
    g.SetIsSelected(2, true);
    g.SetIsSelected(4, true);
    EXPECT_EQ(g.SelectedRows(), 2);
    EXPECT_EQ(g.SelectedRow(0), 2);
    EXPECT_EQ(g.SelectedRow(1), 4);
    // An index past the last selected row gives -1 instead of an error.
    EXPECT_EQ(g.SelectedRow(2), -1);
    EXPECT_EQ(g.DraggedRows(), (std::vector<int>{2, 4}));
    // Row -1 stands for every row, so this clears the whole selection.
    g.SetIsSelected(-1, false);
    EXPECT_EQ(g.SelectedRows(), 0);
    g.SetSelectionMode(SelectionByRow);
    // Outside list box mode the dragged rows are those of the selected range, in ascending order
    // although the selection runs upwards.
    g.Select(3, 0, 1, 0);
    EXPECT_EQ(g.DraggedRows(), (std::vector<int>{1, 2, 3}));
}

TEST(FlexGridCells, CellLookFallsBackFromCellToRowStyleToGrid) {
    FlexGrid g;
    fill(g, {"\thead", "\ta", "\tb"});
    g.SetCell(cpForeColor, vb::RGB(1, 2, 3), 1, 1);
    EXPECT_EQ(g.CellForeColor(1, 1), vb::RGB(1, 2, 3));
    EXPECT_EQ(g.CellForeColor(2, 1), g.ForeColor());
    // A fixed cell without a colour of its own takes the grid's colour for fixed cells, not the
    // general one.
    EXPECT_EQ(g.CellBackColor(0, 1), g.BackColorFixed());
    g.SetCell(cpForeColor, QVariant(), 1, 1); // null removes the cell's own setting
    EXPECT_EQ(g.CellForeColor(1, 1), g.ForeColor());

    // FillRepeat: a setting without range covers the selection, as the header format does
    g.Select(0, 0, 2, 1);
    g.SetFillStyle(FillRepeat);
    g.SetCell(cpFontBold, true);
    g.SetCell(cpAlignment, int(AlignCenterCenter));
    g.SetFillStyle(FillSingle);
    EXPECT_TRUE(g.CellFontBold(2, 1));
    EXPECT_EQ(g.CellAlignment(0, 0), AlignCenterCenter);
    // Setting the row and the column shrinks the selection to cell (1, 1), so the next setting
    // without a range leaves the bold of (2, 1) alone.
    g.SetRow(1);
    g.SetCol(1);
    g.SetCell(cpFontBold, false); // single cell again
    EXPECT_FALSE(g.CellFontBold(1, 1));
    EXPECT_TRUE(g.CellFontBold(2, 1));
    EXPECT_EQ(g.CellFontName(1, 1), QStringLiteral("Tahoma"));
}

TEST(FlexGridCells, PicturesAndCellDataAreReturnedAsStored) {
    FlexGrid g;
    fill(g, {"\th", "\tr1"});
    QImage clip(8, 8, QImage::Format_ARGB32);
    clip.fill(Qt::red);
    g.SetCellPicture(1, 1, clip, PicAlignRightCenter);
    g.SetCellData(1, 0, QStringLiteral("/data/clip 1.pdf"));
    // Equal cache keys show that the grid hands back the same image data, not a converted or
    // redrawn picture.
    EXPECT_EQ(g.CellPicture(1, 1).cacheKey(), clip.cacheKey());
    EXPECT_EQ(g.CellPictureAlignment(1, 1), PicAlignRightCenter);
    EXPECT_EQ(g.CellData(1, 0).toString(), QStringLiteral("/data/clip 1.pdf"));
    EXPECT_EQ(g.TextMatrix(1, 1), QStringLiteral("r1")); // the cell keeps its text
    g.SetCellData(0, 0, QVariant::fromValue(clip));      // a picture kept as cell data
    EXPECT_EQ(g.Cell(cpData, 0, 0).value<QImage>().cacheKey(), clip.cacheKey());
    EXPECT_TRUE(g.CellPicture(0, 1).isNull());
}

TEST(FlexGridCells, ColumnsMoveAndGoWithTheirSettings) {
    FlexGrid g;
    fill(g, {"\tA\tB\tC\tD", "\ta\tb\tc\td"});
    // Tag and width both follow from the original number, so a column can be recognised after it
    // has moved.
    for (int c = 1; c <= 4; ++c) {
        g.SetColData(c, QStringLiteral("tag%1").arg(c));
        g.SetColWidth(c, 100 * c);
    }
    g.SetColAlignment(3, AlignRightCenter);
    // Old column 3 moves to index 2 and must bring its text, tag, width of 300 and alignment
    // along.
    g.RemoveCol(2);
    EXPECT_EQ(g.Cols(), 4);
    EXPECT_EQ(rowText(g, 1), QStringLiteral("\ta\tc\td"));
    EXPECT_EQ(g.ColData(2), QStringLiteral("tag3"));
    EXPECT_EQ(g.ColWidth(2), 300);
    EXPECT_EQ(g.ColAlignment(2), AlignRightCenter);
    // The column is taken out and put in at the new index, and those between move up by one: A C D
    // becomes C D A. The reverse call further down restores the order.
    g.SetColPosition(1, 3);
    EXPECT_EQ(rowText(g, 0), QStringLiteral("\tC\tD\tA"));
    EXPECT_EQ(g.ColData(3), QStringLiteral("tag1"));
    g.SetColPosition(3, 1);
    EXPECT_EQ(rowText(g, 1), QStringLiteral("\ta\tc\td"));

    // Column -1 stands for all columns.
    g.SetColHidden(-1, true);
    EXPECT_TRUE(g.ColHidden(0) && g.ColHidden(3));
    g.SetColHidden(-1, false);
    EXPECT_FALSE(g.ColHidden(2));

    // a column added after a removal starts empty with default settings
    g.SetCols(5);
    // Before the removal index 4 was column D, with a text, the tag "tag4" and a width of 400;
    // none of that may come back.
    EXPECT_TRUE(g.TextMatrix(1, 4).isEmpty());
    EXPECT_TRUE(g.ColData(4).isEmpty());
    EXPECT_EQ(g.ColWidth(4), kDefaultColWidth);
}

TEST(FlexGridCells, ManyColumnRemovalsKeepTheCells) {
    FlexGrid g;
    g.SetRows(50);
    g.SetCols(60);
    // Every third cell is left empty, so a removal that shifts texts but not gaps would be
    // noticed.
    for (int r = 0; r < 50; ++r)
        for (int c = 0; c < 60; ++c)
            if ((r + c) % 3) g.SetTextMatrix(r, c, QStringLiteral("%1/%2").arg(r).arg(c));
    g.SetCellData(7, 59, 42);
    // Going from right to left keeps the smaller indexes valid. The 29 even columns from 58 to 2
    // go and 31 remain.
    for (int c = 58; c >= 1; c -= 2)
        g.RemoveCol(c); // odd original columns stay
    ASSERT_EQ(g.Cols(), 31);
    for (int r = 0; r < 50; ++r)
        for (int k = 0; k < 31; ++k) {
            // Column 0 stays first and the odd ones follow: k = 1 was column 1, k = 2 was column
            // 3, and k = 30 was column 59, where the cell data was put.
            const int c = k == 0 ? 0 : 2 * k - 1; // the original column
            const QString expected = (r + c) % 3 ? QStringLiteral("%1/%2").arg(r).arg(c) : QString();
            ASSERT_EQ(g.TextMatrix(r, k), expected) << r << "," << k;
        }
    EXPECT_EQ(g.CellData(7, 30).toInt(), 42);
}

TEST(FlexGridCells, RowsAddFindMoveAndRemove) {
    FlexGrid g;
    fill(g, {"Available", "alpha", "beta", "gamma"}, 1, 0);
    // The new row takes index 2 and moves beta and gamma down, which is why gamma is found at 4.
    g.AddItem(QStringLiteral("delta"), 2);
    EXPECT_EQ(g.TextMatrix(2, 0), QStringLiteral("delta"));
    EXPECT_EQ(g.FindRow(QStringLiteral("gamma")), 4);
    EXPECT_EQ(g.FindRow(QStringLiteral("Available")), -1); // the search starts below the fixed rows
    EXPECT_EQ(g.FindRow(QStringLiteral("nothing")), -1);
    g.SetRowData(4, QStringLiteral("key"));
    // The row moves with its data, and the rows it passes go down by one.
    g.SetRowPosition(4, 1);
    EXPECT_EQ(g.TextMatrix(1, 0), QStringLiteral("gamma"));
    EXPECT_EQ(g.RowData(1).toString(), QStringLiteral("key"));
    g.RemoveItem(1);
    EXPECT_EQ(g.Rows(), 4);
    EXPECT_EQ(g.ClipRange(1, 0, 3, 0), QStringLiteral("alpha\rdelta\rbeta"));
}

TEST(FlexGridCells, ClearEverythingOrTheSelection) {
    FlexGrid g;
    fill(g, {"\th1\th2", "\ta\t1", "\tb\t2"});
    // The group column -1 gives a single total row for everything. It is put at row 1, right below
    // the header, so the rows of a and b become 2 and 3.
    g.Subtotal(SubtotalSum, -1, 2);
    g.SetCellData(2, 0, 5);
    g.SetCell(cpBackColor, vb::RGB(9, 9, 9), 2, 1);
    g.SetRowHidden(3, true);
    g.Select(2, 1, 3, 1);
    g.Clear(ClearSelection);
    EXPECT_TRUE(g.TextMatrix(2, 1).isEmpty() && g.TextMatrix(3, 1).isEmpty());
    EXPECT_EQ(g.TextMatrix(2, 2), QStringLiteral("1"));
    EXPECT_EQ(g.CellBackColor(2, 1), g.BackColor());
    EXPECT_EQ(g.CellData(2, 0).toInt(), 5); // outside the selection

    // Without an argument texts, looks, cell data, subtotal marks, outline levels and hidden flags
    // all go, the header included, but the number of rows stays.
    g.Clear();
    EXPECT_EQ(g.Rows(), 4);
    for (int r = 0; r < 4; ++r) {
        EXPECT_FALSE(g.IsSubtotal(r));
        EXPECT_EQ(g.RowOutlineLevel(r), 0);
        EXPECT_FALSE(g.RowHidden(r));
        EXPECT_TRUE(gridtest::rowText(g, r) == QStringLiteral("\t\t"));
    }
    EXPECT_FALSE(g.CellData(2, 0).isValid());
    EXPECT_EQ(g.CellForeColor(1, 1), g.ForeColor());
}

TEST(FlexGridCells, EditCycleWithRefusals) {
    FlexGrid g;
    fill(g, {"\tcheck\tname", "\t\tx", "\tTrue\ty"});
    g.SetColDataType(1, DataTypeBoolean);
    std::vector<QString> log;
    bool refuseBefore = false, refuseValidate = false;
    // The handlers get cancel by reference; the two flags let the steps below refuse at either
    // stage.
    g.OnBeforeEdit = [&](int r, int c, bool& cancel) {
        log.push_back(QStringLiteral("before %1,%2").arg(r).arg(c));
        cancel = refuseBefore;
    };
    g.OnValidateEdit = [&](int r, int c, bool& cancel) {
        // the cell still holds the old value; the proposed one is EditText
        log.push_back(
            QStringLiteral("validate %1,%2 %3->%4").arg(r).arg(c).arg(g.TextMatrix(r, c), g.EditText()));
        cancel = refuseValidate;
    };
    g.OnAfterEdit = [&](int r, int c) { log.push_back(QStringLiteral("after %1,%2").arg(r).arg(c)); };

    EXPECT_FALSE(g.ToggleCheck(1, 1)); // not editable
    g.SetEditable(EditKeyboardMouse);
    // An empty check cell counts as unchecked, so the first toggle writes True, which reads as -1.
    EXPECT_TRUE(g.ToggleCheck(1, 1));
    EXPECT_EQ(g.ValueMatrix(1, 1), -1);
    EXPECT_TRUE(g.ToggleCheck(2, 1));
    EXPECT_EQ(g.ValueMatrix(2, 1), 0);
    // A refusal at validation keeps the old text and suppresses the after event.
    refuseValidate = true;
    EXPECT_FALSE(g.ToggleCheck(1, 1));
    EXPECT_EQ(g.ValueMatrix(1, 1), -1);
    refuseBefore = true;
    EXPECT_FALSE(g.ToggleCheck(1, 1));
    EXPECT_FALSE(g.ToggleCheck(1, 2)); // not a check column
    EXPECT_FALSE(g.StartEdit(0, 1));   // fixed cells never
    // The log proves the order before, validate, after, and where a refusal ends it. The toggle
    // while the grid was not editable, the one outside the check column and the edit of a fixed
    // cell leave no entry: they are refused before any handler runs.
    EXPECT_EQ(log, (std::vector<QString>{"before 1,1", "validate 1,1 ->True", "after 1,1", "before 2,1",
                                         "validate 2,1 True->False", "after 2,1", "before 1,1",
                                         "validate 1,1 True->False", "before 1,1"}));

    // typing into an editor: the handler discards every key but Enter and Escape
    refuseBefore = refuseValidate = false;
    // A handler discards a key by setting it to 0. RaiseKeyPressEdit returns true for a discarded
    // key and false for one that goes through.
    g.OnKeyPressEdit = [](int, int, int& key) {
        if (key != 13 && key != 27) key = 0;
    };
    ASSERT_TRUE(g.StartEdit(1, 2));
    int key = 'a';
    EXPECT_TRUE(g.RaiseKeyPressEdit(key));
    key = 13;
    EXPECT_FALSE(g.RaiseKeyPressEdit(key));
    // The new text is only a proposal until FinishEdit(true) writes it to the cell.
    g.SetEditText(QStringLiteral("new"));
    EXPECT_TRUE(g.FinishEdit(true));
    EXPECT_EQ(g.TextMatrix(1, 2), QStringLiteral("new"));
}

TEST(FlexGridCells, GeometryFollowsHiddenCellsAndScrolling) {
    FlexGrid g;
    fill(g, {"\tA\tB\tC", "\ta\tb\tc", "\td\te\tf", "\tg\th\ti"});
    g.SetColWidth(0, 250);
    g.SetColWidth(1, 1000);
    g.SetColWidth(2, 2000);
    g.SetColWidth(3, 500);
    for (int r = 0; r < 4; ++r)
        g.SetRowHeight(r, 300);
    // The left edge is the sum of the columns before it: 250 + 1000 + 2000.
    EXPECT_DOUBLE_EQ(g.CellLeft(1, 3), 3250);
    EXPECT_DOUBLE_EQ(g.CellWidth(1, 2), 2000);
    g.SetColHidden(2, true);
    EXPECT_DOUBLE_EQ(g.CellLeft(1, 3), 1250);
    g.SetLeftCol(3); // scrolled: column 3 right after the fixed column
    EXPECT_DOUBLE_EQ(g.CellLeft(1, 3), 250);
    // Scrolling moves the columns left by the 1000 of column 1, so its own edge goes from 250 to
    // -750.
    EXPECT_DOUBLE_EQ(g.CellLeft(1, 1), -750);
    g.SetLeftCol(1);
    g.SetRowHidden(2, true);
    // Only rows 0 and 1 count above row 3, as row 2 is hidden: 2 * 300.
    EXPECT_DOUBLE_EQ(g.CellTop(3, 1), 600);
    int row = 0, col = 0;
    // With column 2 and row 2 hidden, column 3 spans 1250 to 1750 and row 3 spans 600 to 900. The
    // misses below lie just outside these ranges.
    EXPECT_TRUE(g.HitTest(1300, 650, row, col));
    EXPECT_EQ(row, 3);
    EXPECT_EQ(col, 3);
    EXPECT_FALSE(g.HitTest(1800, 100, row, col)); // right of the last column
    EXPECT_EQ(row, -1);
    EXPECT_FALSE(g.HitTest(100, 1000, row, col)); // below the last row

    // a merged cell measures as its whole range
    g.SetMergeCells(MergeFree);
    g.SetColHidden(2, false);
    g.SetMergeRow(1, true);
    // Equal neighbouring texts merge in this row: columns 1 and 2 both hold "a", so together they
    // measure 1000 + 2000 and start at the left edge of column 1.
    g.SetTextMatrix(1, 2, QStringLiteral("a"));
    EXPECT_DOUBLE_EQ(g.CellWidth(1, 2), 3000);
    EXPECT_DOUBLE_EQ(g.CellLeft(1, 2), 250);
}

TEST(FlexGridCells, AutoSizeMeasuresEveryRowWithItsFont) {
    FlexGrid g;
    fill(g, {"\tCaption\tx", "\tabc\t", "\tabcdefghij\t"});
    std::vector<bool> boldSeen;
    // With a fixed width for each character, larger for bold, the resulting column width tells
    // which row and which font decided it.
    g.SetTextMeasure([&](const QString& t, const QString&, double, bool bold, bool) {
        boldSeen.push_back(bold);
        return double(t.size()) * (bold ? 150 : 100);
    });
    g.SetRowHidden(2, true); // hidden rows count too
    g.AutoSize(1);
    // The longest text, ten characters, is in the hidden row; 120 is the margin added to the
    // measured text.
    EXPECT_EQ(g.ColWidth(1), 10 * 100 + 120);
    g.SetCell(cpFontBold, true, 0, 1);
    g.AutoSize(1, 2, false, 30);
    // In bold the caption's 7 * 150 = 1050 beats the ten plain characters at 1000, so each cell
    // must be measured in its own font. The last argument adds another 30.
    EXPECT_EQ(g.ColWidth(1), 7 * 150 + 120 + 30);
    EXPECT_EQ(g.ColWidth(2), 100 + 120 + 30);
    // With true, all columns of the range get the width of the widest.
    g.AutoSize(1, 2, true);
    EXPECT_EQ(g.ColWidth(2), g.ColWidth(1));
    EXPECT_NE(std::find(boldSeen.begin(), boldSeen.end(), true), boldSeen.end());
}

TEST(FlexGridCells, RedrawOffGivesOneResetAtTheEnd) {
    FlexGrid g;
    g.SetRows(100);
    g.SetCols(10);
    QSignalSpy contents(&g, &FlexGrid::contentsChanged);
    QSignalSpy structure(&g, &FlexGrid::structureChanged);
    // While redraw is off, a thousand cell writes, a resize and a subtotal must send no signal at
    // all.
    g.SetRedraw(false);
    for (int r = 0; r < 100; ++r)
        for (int c = 0; c < 10; ++c)
            g.SetTextMatrix(r, c, QStringLiteral("x"));
    g.SetRows(200);
    g.Subtotal(SubtotalSum, -1, 3);
    EXPECT_EQ(contents.count(), 0);
    EXPECT_EQ(structure.count(), 0);
    g.SetRedraw(true);
    EXPECT_EQ(structure.count(), 1);
    g.SetTextMatrix(0, 0, QStringLiteral("y"));
    // The count of 1 comes from this single write, so the reset above was sent as a structure
    // change alone.
    EXPECT_EQ(contents.count(), 1);
}
