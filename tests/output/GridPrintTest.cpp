// The grid print on small grids with fixed text metrics: the row texts by
// position, indentation, zero blanking, alignments, style cells, rules, the
// column head with its spans, the criteria block, the landscape threshold,
// pagination and rows or heads taller than a page.

#include "platform/vb/Cursor.h"
#include "platform/vb/Rgb.h"
#include "tests/output/PreviewTestSupport.h"

#include <algorithm>

namespace {

using namespace previewtest;
using printer::Align;
using printer::ItemKind;

// Media and Brand as labels, two months with two measures each.
std::unique_ptr<flexgrid::FlexGrid> MonthsGrid() {
    return MakeGrid(2, 2,
                    {
                        {0, {"Media", "Brand", "Jan", "Jan", "Feb", "Feb"}},
                        {0, {"", "", "Spots", "Spend", "Spots", "Spend"}},
                        {-1, {"", "", "1,234", "0", "0.00", "(5)"}},
                        {1, {"TV", "", "0.50", "12", "", "7"}},
                        {0, {"TV", "Alpha", "a|b", "-0", "x", "1"}},
                        {0, {"TV", "Beta", "1", "2", "3", "4"}, true},
                        {0, {"TV", "", "", "", "", ""}},
                    });
}

const printtest::PrintedText* FindText(const std::vector<printtest::PrintedText>& texts,
                                       const QString& text) {
    return printtest::Find(texts, text);
}

class GridPrint : public PreviewTest {};

TEST_F(GridPrint, RowTextsAreLaidOutByPosition) {
    auto grid = MonthsGrid();
    frmPrint& p = load(*grid);
    ASSERT_EQ(p.MaxOutlineLevel, 1);
    const std::vector<std::pair<int, QStringList>> cases = {
        {0, {"Media/Brand", "Jan", "Jan", "Feb", "Feb"}},
        {1, {"X", "Spots", "Spend", "Spots", "Spend"}}, // label columns empty in a second header row
        {2, {"Grand Total", "1,234", "", "", "(5)"}},   // zeros blank; "(5)" is minus five
        {3, {"TV", "0.50", "12", "", "7"}},             // a level-1 total: no indent
        {4, {"    Alpha", "a|b", "", "x", "1"}},        // "TV" belongs to the total above
        {5, {}},                                        // hidden
        {6, {"    ", "", "", "", ""}},                  // blank label, empty values: still five cells
    };
    std::vector<QString> cells;
    for (const auto& [row, expected] : cases) {
        p.BuildRowText(row, cells);
        EXPECT_EQ(QStringList(cells.begin(), cells.end()), expected) << "row " << row;
    }
    EXPECT_EQ(p.TableFormat, QStringLiteral("^+980|^+1000|^+1000|^+1000|^+1000")); // "Grand Total" + 100
    EXPECT_DOUBLE_EQ(p.MeasureTableFormat(p.TableFormat), 4980);
}

TEST_F(GridPrint, WithoutLabelColumnsColumnOneTakesTheLabelPlace) {
    auto grid = MakeGrid(1, 0,
                         {
                             {0, {"Date", "Brand", "Spend", "Clip"}},
                             {0, {"", "Alpha", "10.00", "c1"}},
                             {0, {"01/02/2024", "", "0", "c2"}},
                         });
    grid->SetColHidden(4, true);
    frmPrint& p = load(*grid);
    std::vector<QString> cells;
    p.BuildRowText(1, cells);
    EXPECT_EQ(QStringList(cells.begin(), cells.end()), (QStringList{"", "Alpha", "10.00"}));
    p.BuildRowText(2, cells);
    EXPECT_EQ(QStringList(cells.begin(), cells.end()), (QStringList{"01/02/2024", "", ""}));
    EXPECT_DOUBLE_EQ(p.RowLabelWidth, 900); // the widest column-1 text + 100
    // Each text prints in its own column, whatever the cells before it hold.
    const auto page = texts(1);
    const double left = p.PageRect.left;
    const struct {
        const char* text;
        double columnLeft;
    } expected[] = {
        {"Alpha", left + 900}, {"10.00", left + 1900}, {"01/02/2024", left}, {"Brand", left + 900}};
    for (const auto& e : expected) {
        const auto* t = FindText(page, QString::fromLatin1(e.text));
        ASSERT_NE(t, nullptr) << e.text;
        EXPECT_DOUBLE_EQ(t->box.left, e.columnLeft) << e.text;
    }
    EXPECT_EQ(FindText(page, QStringLiteral("c1")), nullptr); // the hidden column
}

TEST_F(GridPrint, LabelsAreIndentedByOutlineLevel) {
    const std::vector<GridRow> rows = {
        {0, {"Media", "Brand", "Ad", "Spend"}},
        {-1, {"", "", "", "100"}},
        {1, {"TV", "", "", "100"}},
        {2, {"TV", "Alpha", "", "100"}},
        {3, {"TV", "Alpha", "Spot", "100"}},
        {0, {"TV", "Alpha", "Spot", "100"}},
    };
    auto grid = MakeGrid(1, 3, rows);
    frmPrint& p = load(*grid);
    const QStringList expected = {"Grand Total", "TV", "    Alpha", "        Spot", QString(12, u' ')};
    std::vector<QString> cells;
    for (int r = 1; r <= 5; ++r) {
        p.BuildRowText(r, cells);
        ASSERT_FALSE(cells.empty());
        EXPECT_EQ(cells[0], expected[r - 1]) << "row " << r;
    }

    // Collapsed to the level-1 totals: only they and the grand total print,
    // none indented, one right under the other.
    frmPrint::ResetDefault();
    for (int r = 3; r <= 5; ++r)
        grid->SetRowHidden(r, true);
    frmPrint& collapsed = load(*grid);
    EXPECT_EQ(collapsed.MaxOutlineLevel, 1);
    const QStringList body = lines(1);
    ASSERT_EQ(body.size(), 4) << body.join('\n').toStdString(); // criteria, head, two rows
    EXPECT_EQ(body[2], QStringLiteral("Grand Total|100"));
    EXPECT_EQ(body[3], QStringLiteral("TV|100"));
    const auto page = texts(1);
    EXPECT_DOUBLE_EQ(FindText(page, QStringLiteral("TV"))->box.top,
                     FindText(page, QStringLiteral("Grand Total"))->box.top + 270);
}

TEST_F(GridPrint, MaxOutlineLevelCountsVisibleRowsOnly) {
    auto grid =
        MakeGrid(1, 1, {{0, {"Media", "Spend"}}, {-1, {"", "3"}}, {2, {"TV", "3"}}, {0, {"TV", "3"}}});
    EXPECT_EQ(load(*grid).MaxOutlineLevel, 2);
    frmPrint::ResetDefault();
    grid->SetRowHidden(2, true);
    EXPECT_EQ(load(*grid).MaxOutlineLevel, 0);
}

TEST_F(GridPrint, RowsTakeTheLookOfTheirGrid) {
    auto grid = MonthsGrid();
    const std::uint32_t red = vb::RGB(200, 0, 0), blue = vb::RGB(0, 0, 200);
    grid->SetCell(flexgrid::cpForeColor, red, 2, 1); // grand total: column 1
    grid->SetCell(flexgrid::cpFontBold, true, 2, 1);
    grid->SetCell(flexgrid::cpForeColor, blue, 3, 1); // level 1: column 1
    grid->SetCell(flexgrid::cpFontName, QStringLiteral("Arial"), 3, 1);
    grid->SetCell(flexgrid::cpForeColor, blue, 4, 2); // a data row's look comes from column 0
    frmPrint& p = load(*grid);
    const auto page = texts(1);

    const struct {
        const char* text;
        Align align;
        std::uint32_t color;
        bool bold;
        const char* font;
    } expected[] = {
        {"Grand Total", Align::Left, red, true, "Tahoma"}, {"1,234", Align::Right, red, true, "Tahoma"},
        {"(5)", Align::Right, red, true, "Tahoma"},        {"0.50", Align::Right, blue, false, "Arial"},
        {"    Alpha", Align::Left, 0, false, "Tahoma"},    {"a|b", Align::Left, 0, false, "Tahoma"},
    };
    for (const auto& e : expected) {
        const auto* t = FindText(page, QString::fromLatin1(e.text));
        ASSERT_NE(t, nullptr) << e.text;
        EXPECT_EQ(t->align, e.align) << e.text;
        EXPECT_EQ(t->color, e.color) << e.text;
        EXPECT_EQ(t->font.bold, e.bold) << e.text;
        EXPECT_EQ(t->font.name, QString::fromLatin1(e.font)) << e.text;
    }

    // The column head: shaded, centred, the label cell over both header rows,
    // equal captions of the first row joined.
    const auto* corner = FindText(page, QStringLiteral("Media/Brand"));
    ASSERT_NE(corner, nullptr);
    EXPECT_EQ(corner->align, Align::Center);
    EXPECT_DOUBLE_EQ(corner->box.Height(), 540);
    for (const char* month : {"Jan", "Feb"}) {
        const auto hits =
            std::count_if(page.begin(), page.end(), [&](const auto& t) { return t.text == month; });
        EXPECT_EQ(hits, 1) << month;
        EXPECT_DOUBLE_EQ(FindText(page, QString::fromLatin1(month))->box.Width(), 2000) << month;
    }
    EXPECT_DOUBLE_EQ(FindText(page, QStringLiteral("Spots"))->box.Width(), 1000);
    const auto shades = printtest::ItemsOf(p.VP, 1, ItemKind::Rectangle);
    const auto shaded = std::count_if(shades.begin(), shades.end(),
                                      [&](const printer::PageItem& r) { return r.color == p.HeaderShade; });
    EXPECT_EQ(shaded, 7); // 5 + 5 cells less the corner's second row and the joined months
    EXPECT_EQ(p.HeaderShade, vb::RGB(255, 170, 170));
}

TEST_F(GridPrint, RulesAreSolidWhereTheLevelChanges) {
    auto grid = MonthsGrid();
    frmPrint& p = load(*grid);
    const auto page = texts(1);
    const auto ruleAt = [&](double y) -> const printer::Pen* {
        for (const printer::PageItem& line : printtest::ItemsOf(p.VP, 1, ItemKind::Line))
            if (line.h == 0 && line.y == int(y) && line.x == int(p.PageRect.left))
                return &p.VP.PenAt(line.style);
        return nullptr;
    };
    const struct {
        const char* row;
        printer::PenStyle style;
        double width;
    } expected[] = {
        {"Grand Total", printer::PenStyle::Solid, 15}, // header row (level 0) to level -1
        {"TV", printer::PenStyle::Solid, 15},
        {"    Alpha", printer::PenStyle::Solid, 15},
        {"    ", printer::PenStyle::Dot, 0}, // the hidden row between is passed over
    };
    for (const auto& e : expected) {
        const auto* t = FindText(page, QString::fromLatin1(e.row));
        ASSERT_NE(t, nullptr) << e.row;
        const printer::Pen* pen = ruleAt(t->box.top);
        ASSERT_NE(pen, nullptr) << e.row;
        EXPECT_EQ(pen->style, e.style) << e.row;
        EXPECT_DOUBLE_EQ(pen->width, e.width) << e.row;
    }
    // The rules span the table.
    for (const printer::PageItem& line : printtest::ItemsOf(p.VP, 1, ItemKind::Line))
        if (line.h == 0) {
            EXPECT_EQ(line.w, int(p.ContentWidth));
        }
}

TEST_F(GridPrint, CriteriaBlockPrintsTheSubTitleAsItStands) {
    auto grid = MakeGrid(1, 1, {{0, {"Media", "Spend"}}, {0, {"TV", "3"}}});
    const struct {
        const char* tag;
        QStringList lines;
        Align align;
    } cases[] = {
        {"Brand in('A;B', 'C|D')    Sales", {"Brand in('A;B', 'CD')    Sales"}, Align::Left},
        {"|Centred|", {"Centred"}, Align::Center},
        {"||Right", {"Right"}, Align::Right},
        {"Month in(Jan)\rSales", {"Month in(Jan)    Sales"}, Align::Left}, // one line

        {"", {}, Align::Left},
    };
    for (const auto& c : cases) {
        frmPrint::ResetDefault();
        frmPrint& p = load(*grid, QString::fromLatin1(c.tag));
        const auto page = texts(1);
        double y = p.PageRect.top;
        for (const QString& line : c.lines) {
            const auto* t = FindText(page, line);
            ASSERT_NE(t, nullptr) << c.tag << " / " << line.toStdString();
            EXPECT_EQ(t->align, c.align) << c.tag;
            EXPECT_DOUBLE_EQ(t->box.top, y) << c.tag;
            EXPECT_DOUBLE_EQ(t->box.Width(), p.PageRect.Width()) << c.tag;
            EXPECT_EQ(t->font.size, 9) << c.tag;
            y = t->box.bottom;
        }
        // The column head starts right under the block (at the top without one).
        EXPECT_DOUBLE_EQ(p.TableOrigin.Y, y) << c.tag;
        EXPECT_DOUBLE_EQ(FindText(page, QStringLiteral("Media"))->box.top, y) << c.tag;
    }
}

TEST_F(GridPrint, TooWideForPortraitStartsAgainInLandscape) {
    // The labels take 260 twips ("AB" + 100); the page inside the margins is
    // 11506 wide upright and 16438 across.
    const struct {
        int valueWidth;
        printer::Orientation orientation;
    } cases[] = {
        {11506 - 260, printer::Orientation::Portrait},
        {11507 - 260, printer::Orientation::Landscape},
        {20000, printer::Orientation::Landscape}, // wider than landscape too: printed as it is
    };
    for (const auto& c : cases) {
        frmPrint::ResetDefault();
        auto grid = MakeGrid(1, 1, {{0, {"", "Spend"}}, {0, {"AB", "3"}}}, c.valueWidth);
        frmPrint& p = load(*grid);
        EXPECT_EQ(p.VP.GetOrientation(), c.orientation) << c.valueWidth;
        EXPECT_DOUBLE_EQ(p.ContentWidth, 260 + c.valueWidth);
        EXPECT_EQ(p.VP.PageCount(), 1);
        EXPECT_EQ(lines(1).size(), 3); // criteria, head, the row: the first start left nothing
    }
}

TEST_F(GridPrint, PagesRepeatTheHeadAndNoRowCrossesTheBottom) {
    std::vector<GridRow> rows = {{0, {"Media", "Jan", "Jan"}}, {0, {"", "Spots", "Spend"}}};
    for (int i = 1; i <= 130; ++i)
        rows.push_back({0, {QStringLiteral("Row %1").arg(i), "1", "2"}});
    auto grid = MakeGrid(2, 1, rows);
    frmPrint& p = load(*grid);
    ASSERT_EQ(p.VP.PageCount(), 3);
    int printedRows = 0;
    for (int page = 1; page <= p.VP.PageCount(); ++page) {
        const QStringList body = lines(page);
        ASSERT_GE(body.size(), 3);
        EXPECT_EQ(body[0], QStringLiteral("Month in(Jan)")) << page;
        EXPECT_EQ(body[1], QStringLiteral("Media|Jan")) << page;
        EXPECT_EQ(body[2], QStringLiteral("Spots|Spend")) << page;
        printedRows += int(body.size()) - 3;
        double lowest = 0;
        for (const auto& t : texts(page))
            if (t.box.top < p.PageRect.bottom) lowest = std::max(lowest, t.box.bottom);
        EXPECT_LE(lowest, p.PageRect.bottom) << page;
        // The page ends with the left rule down to its last row and a thin bottom rule.
        bool left = false, bottom = false;
        for (const printer::PageItem& line : printtest::ItemsOf(p.VP, page, ItemKind::Line)) {
            if (line.w == 0 && line.x == int(p.PageRect.left) && line.y + line.h == int(lowest)) left = true;
            const printer::Pen& pen = p.VP.PenAt(line.style);
            if (line.h == 0 && line.y == int(lowest) && pen.width == 0 &&
                pen.style == printer::PenStyle::Solid)
                bottom = true;
        }
        EXPECT_TRUE(left) << page;
        EXPECT_TRUE(bottom) << page;
    }
    EXPECT_EQ(printedRows, 130);
}

TEST_F(GridPrint, RowsAndHeadsTallerThanAPagePrintOnAFreshPage) {
    std::vector<GridRow> rows = {{0, {"Media", "Spend"}}};
    for (const char* label : {"first", "tall", "after"})
        rows.push_back({0, {label, "1"}});
    auto grid = MakeGrid(1, 1, rows);
    grid->SetRowHeight(2, 20000);
    frmPrint& p = load(*grid);
    ASSERT_EQ(p.VP.PageCount(), 3);
    EXPECT_EQ(lines(1).last(), QStringLiteral("first|1"));
    const auto tall = texts(2);
    EXPECT_DOUBLE_EQ(FindText(tall, QStringLiteral("tall"))->box.top, p.TableOrigin.Y + 270 + 0)
        << "under the head";
    EXPECT_EQ(lines(3).last(), QStringLiteral("after|1"));

    // A head taller than a page: every page has its head and one row.
    frmPrint::ResetDefault();
    grid->SetRowHeight(2, 270);
    grid->SetRowHeight(0, 20000);
    frmPrint& high = load(*grid);
    EXPECT_EQ(high.VP.PageCount(), 3);
    EXPECT_TRUE(recorder->empty());
}

TEST_F(GridPrint, AllRowsHiddenLeavesThePageHead) {
    auto grid =
        MakeGrid(1, 1, {{0, {"Media", "Spend"}}, {0, {"TV", "3", ""}, true}, {0, {"Radio", "4"}, true}});
    frmPrint& p = load(*grid);
    EXPECT_EQ(p.VP.PageCount(), 1);
    EXPECT_EQ(lines(1), (QStringList{"Month in(Jan)", "Media|Spend"}));
    EXPECT_FALSE(p.VP.IsOpen());
}

TEST_F(GridPrint, AFailureIsReportedAndTheDocumentKept) {
    auto grid = MonthsGrid();
    frmPrint& p = load(*grid);
    ASSERT_TRUE(recorder->empty());
    p.ReportGrid = nullptr;
    vb::ShowHourglass();
    p.PrintGrid();
    ASSERT_EQ(recorder->boxes().size(), 1u);
    EXPECT_EQ(recorder->last().prompt,
              QStringLiteral("Error 91\r\nObject variable or With block variable not set"));
    EXPECT_EQ(recorder->last().style, int(vb::vbOKOnly));
    EXPECT_FALSE(vb::IsHourglassShown());
    EXPECT_EQ(p.VP.PageCount(), 1);
}

} // namespace
