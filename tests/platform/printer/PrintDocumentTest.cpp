// The document model with fixed metrics: an 8-point character is 80 twips
// wide, a line 160 high, so an automatic table row is 180 high.

#include "PageReader.h"

#include "platform/printer/PrintDocument.h"
#include "platform/vb/VbError.h"

#include <gtest/gtest.h>

using namespace printer;
using namespace printtest;

namespace {

constexpr double kRow = 180; // 160 + 2 x 10 padding

class DocumentTest : public ::testing::Test {
protected:
    DocumentTest() : doc(std::make_shared<FixedTextMetrics>()) {
        doc.SetMargins({200, 720, 200, 720});
        doc.SetFont({QStringLiteral("Tahoma"), 8});
    }

    // A table of one row with these column widths and texts.
    Table OneRow(std::vector<double> widths, const std::vector<QString>& texts) {
        Table t;
        t.SetColumns(std::move(widths));
        const int r = t.AddRow();
        for (int c = 0; c < int(texts.size()); ++c)
            t.Cell(r, c).text = texts[std::size_t(c)];
        return t;
    }

    PrintDocument doc;
};

} // namespace

TEST_F(DocumentTest, PageSetUpGivesA4AndThePrintableAreaInsideTheMargins) {
    EXPECT_EQ(doc.PageWidth(), 11906);
    EXPECT_EQ(doc.PageHeight(), 16838);
    EXPECT_EQ(doc.PageRect(), (RectTwips{200, 720, 11706, 16118}));
    doc.SetOrientation(Orientation::Landscape);
    EXPECT_EQ(doc.PageWidth(), 16838);
    EXPECT_EQ(doc.PageRect(), (RectTwips{200, 720, 16638, 11186}));

    doc.StartDoc();
    EXPECT_EQ(doc.PageCount(), 1);
    EXPECT_EQ(doc.CurrentX(), 200);
    EXPECT_EQ(doc.CurrentY(), 720);
    EXPECT_THROW(doc.SetOrientation(Orientation::Portrait), vb::VbError);
    doc.EndDoc();
    doc.SetOrientation(Orientation::Portrait); // a closed document may change
    EXPECT_EQ(doc.PageCount(), 1);
    doc.Clear();
    EXPECT_EQ(doc.PageCount(), 0);
}

TEST(AlignmentCodes, ReadAsTheReportItemsWriteThem) {
    EXPECT_EQ(AlignFromCode(6), Align::Left);
    EXPECT_EQ(AlignFromCode(7), Align::Center);
    EXPECT_EQ(AlignFromCode(8), Align::Right);
    EXPECT_EQ(AlignFromCode(0), Align::Left);
    EXPECT_EQ(PenStyleFromCode(2), PenStyle::Dot);
    EXPECT_EQ(PenStyleFromCode(5), PenStyle::Transparent);
    EXPECT_EQ(PenStyleFromCode(6), PenStyle::Solid);
    EXPECT_EQ(PenStyleFromCode(-1), PenStyle::Solid);
}

TEST(WrapText, BreaksAtLineBreaksAndBetweenWords) {
    const FixedTextMetrics metrics;
    const FontSpec font{QStringLiteral("Tahoma"), 10}; // 100 twips a character
    struct Case {
        const char* text;
        double width;
        std::vector<const char*> lines;
    } cases[] = {
        {"one two three", 700, {"one two", "three"}},
        {"one two three", 1300, {"one two three"}},
        {"one two three", 0, {"one two three"}}, // no room given: no wrapping
        {"a\r\nb\rc\nd", 1000, {"a", "b", "c", "d"}},
        {"a\r\n", 1000, {"a", ""}},
        {"", 1000, {""}},
        {"verylongword ab", 500, {"verylongword", "ab"}}, // a word wider than the box keeps its line
        {"ab    cd", 300, {"ab", "cd"}},                  // blanks at the break are dropped
        {"  ab cd", 500, {"  ab", "cd"}},                 // leading blanks stay
    };
    std::vector<QStringView> lines;
    for (const auto& c : cases) {
        const QString text = QString::fromLatin1(c.text);
        WrapText(text, c.width, font, metrics, lines);
        std::vector<QString> got;
        for (QStringView line : lines)
            got.push_back(line.toString());
        std::vector<QString> want(c.lines.begin(), c.lines.end());
        EXPECT_EQ(got, want) << c.text << " in " << c.width;
    }
}

TEST_F(DocumentTest, TableRowPrintsItsCellsSideBySideAtThePrintPosition) {
    doc.StartDoc();
    doc.SetCurrentX(1000);
    Table t = OneRow({2000, 1000, 1500}, {"Label", "12", "Mid"});
    t.Cell(0, 1).align = Align::Right;
    t.Cell(0, 2).align = Align::Center;
    doc.PrintTable(t);

    EXPECT_EQ(doc.CurrentY(), 720 + kRow);
    EXPECT_EQ(doc.CurrentX(), 1000);
    const auto texts = TextsOf(doc, 1);
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0].box, (RectTwips{1000, 720, 3000, 900}));
    EXPECT_EQ(texts[1].box, (RectTwips{3000, 720, 4000, 900}));
    EXPECT_EQ(texts[2].box, (RectTwips{4000, 720, 5500, 900}));

    // Where the lines are drawn: inside the padding, by alignment, vertically centred.
    std::vector<PrintDocument::TextLine> lines;
    const Page& page = doc.GetPage(1);
    struct Want {
        double left, width;
    } want[] = {{1050, 400}, {4000 - 50 - 160, 160}, {4000 + (1500 - 240) / 2, 240}};
    for (int i = 0; i < 3; ++i) {
        doc.TextLines(page, page.items[std::size_t(i)], lines);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].left, want[i].left) << i;
        EXPECT_EQ(lines[0].width, want[i].width) << i;
        EXPECT_EQ(lines[0].top, 730) << i;
    }
}

TEST_F(DocumentTest, CellLookComesFromTheCellElseFromTheDocument) {
    doc.SetTextColor(0x112233);
    doc.StartDoc();
    Table t = OneRow({1000, 1000, 1000}, {"plain", "bold", "shaded"});
    t.Cell(0, 1).font.bold = true;
    t.Cell(0, 1).font.name = QStringLiteral("Arial");
    t.Cell(0, 1).foreColor = 0xFF0000;
    t.Cell(0, 2).backColor = 0xAAAAFF;
    t.Cell(0, 2).font.size = 10;
    doc.PrintTable(t);

    const auto texts = TextsOf(doc, 1);
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0].font, (FontSpec{QStringLiteral("Tahoma"), 8}));
    EXPECT_EQ(texts[0].color, 0x112233u); // fore colour 0: the document's
    EXPECT_EQ(texts[1].font, (FontSpec{QStringLiteral("Arial"), 8, true}));
    EXPECT_EQ(texts[1].color, 0xFF0000u);
    EXPECT_EQ(texts[2].font.size, 10);
    EXPECT_EQ(doc.CurrentY(), 720 + 200 + 20); // the 10-point cell sets the row's height

    // The shade is a filled rectangle under the text, without an outline; no
    // other cell has one (back colour 0 is none).
    const auto rects = ItemsOf(doc, 1, ItemKind::Rectangle);
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(BoxOf(rects[0]), (RectTwips{2200, 720, 3200, 940}));
    EXPECT_EQ(rects[0].color, 0xAAAAFFu);
    EXPECT_EQ(rects[0].style, kNoPen);
    const auto& items = doc.GetPage(1).items;
    EXPECT_LT(std::find_if(items.begin(), items.end(), [](auto& i) { return i.kind == ItemKind::Rectangle; }),
              std::find_if(items.begin(), items.end(), [&](auto& i) {
                  return i.kind == ItemKind::Text && doc.GetPage(1).TextOf(i) == u"shaded";
              }));
}

TEST_F(DocumentTest, RowHeightFollowsTheTextsUnlessTheRowSetsOne) {
    struct Case {
        const char* text;
        double height, minHeight;
        double printed;
        bool multiLine, clipped;
    } cases[] = {
        {"short", 0, 0, kRow, false, false},
        {"", 0, 0, kRow, false, false},                   // an empty row is a line high
        {"two words", 0, 0, 2 * 160 + 20, true, false},   // 720 twips of text in 500 wraps
        {"a\nb\nc", 0, 0, 3 * 160 + 20, true, false},     // line breaks
        {"short", 0, 270, 270, false, false},             // at least the minimum
        {"two words", 0, 270, 2 * 160 + 20, true, false}, // the texts need more
        {"two words", 200, 0, 200, true, true},           // its own height: clipped
        {"short", 100, 0, 100, false, true},              // lower than a line
        {"unbreakableword", 0, 0, kRow, false, true},     // too wide, one word
    };
    for (const auto& c : cases) {
        doc.StartDoc();
        Table t = OneRow({600}, {QString::fromLatin1(c.text)});
        t.Row(0).height = c.height;
        t.Row(0).minHeight = c.minHeight;
        EXPECT_EQ(doc.RowHeight(t, 0), c.printed) << c.text;
        doc.PrintTable(t);
        EXPECT_EQ(doc.CurrentY(), 720 + c.printed) << c.text;
        const auto texts = TextsOf(doc, 1);
        if (*c.text == 0) {
            EXPECT_TRUE(texts.empty());
            continue;
        }
        ASSERT_EQ(texts.size(), 1u) << c.text;
        EXPECT_EQ(bool(texts[0].bits & textflag::MultiLine), c.multiLine) << c.text;
        EXPECT_EQ(bool(texts[0].bits & textflag::Clip), c.clipped) << c.text;
    }
}

TEST_F(DocumentTest, SpanningCellsPrintInTheBoxOfAllTheirCellsAndCoverTheOthers) {
    // A two-row head: the first cell spans both rows, "Jan" two columns.
    doc.StartDoc();
    Table t;
    t.SetColumns({1000, 500, 500, 500});
    t.AddRow();
    t.AddRow();
    t.Cell(0, 0).text = QStringLiteral("Label");
    t.Cell(0, 0).align = Align::Center;
    t.Cell(0, 0).rowSpan = 2;
    t.Cell(1, 0).text = QStringLiteral("covered");
    t.Cell(0, 1).text = QStringLiteral("Jan");
    t.Cell(0, 1).colSpan = 2;
    t.Cell(0, 2).text = QStringLiteral("Jan");
    t.Cell(0, 3).text = QStringLiteral("Feb");
    t.Cell(1, 1).text = QStringLiteral("A");
    t.Cell(1, 2).text = QStringLiteral("B");
    t.Cell(1, 3).text = QStringLiteral("C");
    t.Row(1).height = 300;
    doc.PrintTable(t);

    const auto texts = TextsOf(doc, 1);
    std::vector<QString> printed;
    for (const auto& x : texts)
        printed.push_back(x.text);
    EXPECT_EQ(printed, (std::vector<QString>{"Label", "Jan", "Feb", "A", "B", "C"}));
    EXPECT_EQ(Find(texts, "Label")->box, (RectTwips{200, 720, 1200, 720 + kRow + 300}));
    EXPECT_EQ(Find(texts, "Jan")->box, (RectTwips{1200, 720, 2200, 720 + kRow}));
    EXPECT_EQ(Find(texts, "Feb")->box, (RectTwips{2200, 720, 2700, 720 + kRow}));
    EXPECT_EQ(Find(texts, "B")->box, (RectTwips{1700, 900, 2200, 1200}));
    EXPECT_EQ(doc.CurrentY(), 720 + kRow + 300);

    // A span past the table's edge stops at it.
    doc.StartDoc();
    Table wide = OneRow({500, 500}, {"x"});
    wide.Cell(0, 0).colSpan = 5;
    doc.PrintTable(wide);
    EXPECT_EQ(TextsOf(doc, 1)[0].box.right, 1200);
}

TEST_F(DocumentTest, HiddenRowsTakeNoRoomAndPrintNothing) {
    Table t;
    t.SetColumns({1000});
    for (const char* text : {"one", "hidden", "three"})
        t.Cell(t.AddRow(), 0).text = QString::fromLatin1(text);
    t.Row(1).hidden = true;
    t.Cell(1, 0).backColor = 0xFF;

    // Measuring with hidden rows needs no document.
    Table measured = OneRow({1000}, {"measure me"});
    measured.Row(0).hidden = true;
    EXPECT_NO_THROW(doc.PrintTable(measured));
    EXPECT_EQ(doc.RowHeight(measured, 0), kRow);
    try {
        doc.PrintTable(t);
        ADD_FAILURE() << "printed without a document";
    } catch (const vb::VbError& e) {
        EXPECT_EQ(e.Number, vb::err::InvalidProcedureCall);
    }

    doc.StartDoc();
    doc.PrintTable(t);
    const auto texts = TextsOf(doc, 1);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[1].text, "three");
    EXPECT_EQ(texts[1].box.top, 720 + kRow);
    EXPECT_TRUE(ItemsOf(doc, 1, ItemKind::Rectangle).empty());
    EXPECT_EQ(doc.CurrentY(), 720 + 2 * kRow);
}

TEST_F(DocumentTest, BordersFrameEveryPrintedCellWithTheDocumentsPen) {
    doc.StartDoc();
    doc.SetPen({0x00FF00, 15, PenStyle::Solid});
    Table t = OneRow({1000, 1000, 1000}, {"a", "", "c"});
    t.Cell(0, 1).colSpan = 2;
    t.SetBorders(true);
    doc.PrintTable(t);
    const auto rects = ItemsOf(doc, 1, ItemKind::Rectangle);
    ASSERT_EQ(rects.size(), 2u); // the covered cell has none
    EXPECT_EQ(BoxOf(rects[1]), (RectTwips{1200, 720, 3200, 900}));
    EXPECT_EQ(BrushStyle(rects[0].bits), BrushStyle::Transparent);
    EXPECT_EQ(doc.PenAt(rects[0].style), (Pen{0x00FF00, 15, PenStyle::Solid}));
}

TEST_F(DocumentTest, LinesRectanglesAndPicturesKeepTheirPensAndShareWhatRepeats) {
    doc.StartDoc();
    doc.SetPen({0, 15, PenStyle::Solid});
    doc.DrawLine(200, 1000, 5200, 1000);
    doc.SetPen({0, 0, PenStyle::Dot});
    doc.DrawLine(200, 1200, 200, 900);
    doc.SetPen({0, 15, PenStyle::Solid});
    doc.DrawLine(200, 1400, 5200, 1400);
    doc.SetPen({0, 0, PenStyle::Transparent});
    doc.DrawLine(0, 0, 100, 100); // draws nothing

    const auto lines = ItemsOf(doc, 1, ItemKind::Line);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].style, lines[2].style); // one pen for both solid lines
    EXPECT_EQ(doc.PenAt(lines[1].style).style, PenStyle::Dot);
    EXPECT_EQ(lines[1].h, -300);

    // A frame without a fill, as the chart print draws it.
    doc.SetPen({0xFF0000, 100, PenStyle::Solid});
    doc.SetBrush({0, BrushStyle::Transparent});
    doc.DrawRectangle(5000, 6000, 1000, 2000);
    const auto rects = ItemsOf(doc, 1, ItemKind::Rectangle);
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(BoxOf(rects[0]), (RectTwips{1000, 2000, 5000, 6000}));
    EXPECT_EQ(BrushStyle(rects[0].bits), BrushStyle::Transparent);

    QImage logo(96, 48, QImage::Format_RGB32);
    logo.fill(Qt::red);
    logo.setDotsPerMeterX(3780); // 96 dpi
    logo.setDotsPerMeterY(3780);
    EXPECT_NEAR(PrintDocument::PictureSize(logo).width, 1440, 1); // 96 dpi
    EXPECT_NEAR(PrintDocument::PictureSize(logo).height, 720, 1);
    logo.setDotsPerMeterX(7559); // 192 dpi
    EXPECT_NEAR(PrintDocument::PictureSize(logo).width, 720, 1);
    doc.DrawPicture(logo, {200, 720, 1640, 1440});
    doc.NewPage();
    doc.DrawPicture(logo, {200, 720, 2000, 2000});
    doc.DrawPicture(QImage(), {0, 0, 10, 10}); // nothing to draw
    const auto pictures = ItemsOf(doc, 2, ItemKind::Picture);
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_EQ(pictures[0].offset, ItemsOf(doc, 1, ItemKind::Picture)[0].offset); // kept once
    EXPECT_EQ(doc.PictureAt(pictures[0].offset).cacheKey(), logo.cacheKey());
}

TEST_F(DocumentTest, ParagraphsPrintLineByLineAndTextBoxesLeaveThePositionAlone) {
    doc.StartDoc();
    doc.SetCurrentX(11706 - 800); // room for ten characters
    doc.SetTextAlign(Align::Right);
    doc.PrintText(u"Filter 'A'    Title one two\r\nlast");
    const auto texts = TextsOf(doc, 1);
    std::vector<QString> lines;
    for (const auto& t : texts)
        lines.push_back(t.text);
    EXPECT_EQ(lines, (std::vector<QString>{"Filter 'A'", "Title one", "two", "last"}));
    EXPECT_EQ(texts[1].box, (RectTwips{10906, 880, 11706, 1040}));
    EXPECT_EQ(texts[1].align, Align::Right);
    EXPECT_EQ(doc.CurrentX(), 200);
    EXPECT_EQ(doc.CurrentY(), 720 + 4 * 160);

    doc.DrawText(u"boxed", {3000, 5000, 4000, 6000}, Align::Center);
    EXPECT_EQ(doc.CurrentY(), 720 + 4 * 160);
    std::vector<PrintDocument::TextLine> boxLines;
    doc.TextLines(doc.GetPage(1), doc.GetPage(1).items.back(), boxLines);
    ASSERT_EQ(boxLines.size(), 1u);
    EXPECT_EQ(boxLines[0].left, 3300);
    EXPECT_EQ(boxLines[0].top, 5420);
    EXPECT_EQ(doc.TextWidth(u"ab\r\nabcd"), 320);
    EXPECT_EQ(doc.TextHeight(u"ab\r\nabcd\n"), 3 * 160);
}

TEST_F(DocumentTest, CellsAreAddressedByPosition) {
    // A "|" inside a cell's text stays one cell; an empty cell keeps its place.
    doc.StartDoc();
    doc.PrintTable(OneRow({1000, 1000, 1000}, {"", "a|b", "c"}));
    const auto texts = TextsOf(doc, 1);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].text, "a|b");
    EXPECT_EQ(texts[0].box.left, 1200);
    EXPECT_EQ(texts[1].box.left, 2200);
    Table t;
    t.SetColumns({100});
    EXPECT_THROW(t.Cell(0, 0), vb::VbError);
    t.AddRow();
    EXPECT_THROW(t.Cell(0, 1), vb::VbError);
}
