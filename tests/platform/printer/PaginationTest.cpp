// Pages of the document with fixed metrics: page breaks and their hooks, the
// page header and footer and their handlers. The printable area of these
// tests is 15,398 twips high (A4 less margins of 720), room for 85 rows of 180.

#include "PageReader.h"

#include "platform/printer/PrintDocument.h"
#include "platform/vb/VbError.h"

#include <gtest/gtest.h>

using namespace printer;
using namespace printtest;

namespace {

constexpr double kRow = 180;
constexpr double kTop = 720;
constexpr double kBottom = 16838 - 720;

class PaginationTest : public ::testing::Test {
protected:
    PaginationTest() : doc(std::make_shared<FixedTextMetrics>()) {
        doc.SetMargins({200, 720, 200, 720});
        row.SetColumns({2000, 1000});
        row.AddRow();
        head.SetColumns({3000});
        head.AddRow();
        head.Cell(0, 0).text = QStringLiteral("Head");
    }

    void PrintRow(const QString& label, double height = 0) {
        row.Cell(0, 0).text = label;
        row.Row(0).height = height;
        doc.PrintTable(row);
    }

    // Every page's text items whose text starts with `prefix`, page by page.
    std::vector<std::vector<PrintedText>> Printed(const QString& prefix) {
        std::vector<std::vector<PrintedText>> pages;
        for (int p = 1; p <= doc.PageCount(); ++p) {
            pages.emplace_back();
            for (auto& t : TextsOf(doc, p))
                if (t.text.startsWith(prefix)) pages.back().push_back(t);
        }
        return pages;
    }

    PrintDocument doc;
    Table row;
    Table head;
};

} // namespace

TEST_F(PaginationTest, RowsThatDoNotFitMoveToANewPageUnderTheRepeatedHead) {
    int closings = 0;
    std::vector<double> closedAt;
    doc.SetPageBreakHooks(
        [&](PrintDocument& d) {
            ++closings;
            closedAt.push_back(d.CurrentY());
            d.DrawLine(200, d.CurrentY(), 3200, d.CurrentY()); // a rule under the page's last row
        },
        [&](PrintDocument& d) { d.PrintTable(head); });
    doc.StartDoc();
    doc.PrintTable(head);
    for (int i = 1; i <= 200; ++i)
        PrintRow(QStringLiteral("Row %1").arg(i));
    doc.EndDoc();

    // A head and 84 rows fill a page: 200 rows take three.
    ASSERT_EQ(doc.PageCount(), 3);
    EXPECT_EQ(closings, 2);
    const auto heads = Printed("Head");
    const auto rows = Printed("Row ");
    int next = 1;
    for (int p = 0; p < 3; ++p) {
        ASSERT_EQ(heads[std::size_t(p)].size(), 1u) << "page " << p + 1;
        EXPECT_EQ(heads[std::size_t(p)][0].box.top, kTop);
        EXPECT_EQ(rows[std::size_t(p)].front().box.top, kTop + kRow) << "page " << p + 1;
        for (const auto& r : rows[std::size_t(p)]) {
            EXPECT_EQ(r.text, QStringLiteral("Row %1").arg(next++)); // every row once, in order
            EXPECT_LE(r.box.bottom, kBottom);
        }
    }
    EXPECT_EQ(next, 201);
    EXPECT_EQ(rows[0].size(), 84u);
    EXPECT_EQ(closedAt[0], kTop + 85 * kRow);
    EXPECT_EQ(ItemsOf(doc, 1, ItemKind::Line).size(), 1u);
    EXPECT_TRUE(ItemsOf(doc, 3, ItemKind::Line).empty()); // the end of the document runs no hook
}

TEST_F(PaginationTest, CallersAskWhetherARowWouldBreakThePage) {
    // The same rules as the breaks PrintTable makes: a page with nothing on it
    // yet does not break, and neither does a hook's page.
    EXPECT_FALSE(doc.WouldBreakPage(kRow)); // no document
    doc.StartDoc();
    EXPECT_FALSE(doc.WouldBreakPage(100000));
    PrintRow(QStringLiteral("Row 1"));
    EXPECT_FALSE(doc.WouldBreakPage(kBottom - doc.CurrentY()));
    EXPECT_TRUE(doc.WouldBreakPage(kBottom - doc.CurrentY() + 1));
    bool inHook = true;
    doc.SetPageBreakHooks([&](PrintDocument& d) { inHook = d.WouldBreakPage(100000); }, {});
    doc.NewPage();
    EXPECT_FALSE(inHook);
}

TEST_F(PaginationTest, BreakReserveKeepsRoomAboveTheBottom) {
    doc.SetBreakReserve(1000);
    doc.StartDoc();
    for (int i = 1; i <= 100; ++i)
        PrintRow(QStringLiteral("Row %1").arg(i));
    const auto rows = Printed("Row ");
    // (15,398 - 1,000) / 180 = 79.99: 79 rows on the first page.
    EXPECT_EQ(rows[0].size(), 79u);
    EXPECT_LE(rows[0].back().box.bottom, kBottom - 1000);
}

TEST_F(PaginationTest, RowsTallerThanAPagePrintOnAFreshPageWithoutEnd) {
    doc.StartDoc();
    PrintRow(QStringLiteral("Row 1"));
    PrintRow(QStringLiteral("Row tall"), 20000);
    PrintRow(QStringLiteral("Row 3"));
    doc.EndDoc();
    ASSERT_EQ(doc.PageCount(), 3);
    const auto rows = Printed("Row ");
    EXPECT_EQ(rows[1].size(), 1u);
    EXPECT_EQ(rows[1][0].box.top, kTop); // alone, at the top of its page
    EXPECT_EQ(rows[2][0].text, "Row 3");

    // A tall row as the first thing on a page stays there.
    doc.StartDoc();
    PrintRow(QStringLiteral("Row tall"), 20000);
    EXPECT_EQ(doc.PageCount(), 1);
}

TEST_F(PaginationTest, AHeadTallerThanAPageNeitherRecursesNorLoops) {
    // A head of two parts, 18,000 high together: the second part would not
    // fit under the first.
    head.Row(0).height = 9000;
    int openings = 0;
    const auto printHead = [&](PrintDocument& d) {
        d.PrintTable(head);
        d.PrintTable(head);
    };
    doc.SetPageBreakHooks({}, [&](PrintDocument& d) {
        ++openings;
        printHead(d);
    });
    doc.StartDoc();
    printHead(doc); // on the first page the second part breaks the page once
    for (int i = 1; i <= 3; ++i)
        PrintRow(QStringLiteral("Row %1").arg(i));
    doc.EndDoc();
    // Each row gets a page of its own under its head, without a second test.
    EXPECT_EQ(doc.PageCount(), 5);
    EXPECT_EQ(openings, 4);
    const auto rows = Printed("Row ");
    EXPECT_TRUE(rows[0].empty());
    EXPECT_TRUE(rows[1].empty());
    for (int p = 2; p <= 4; ++p) {
        ASSERT_EQ(rows[std::size_t(p)].size(), 1u);
        EXPECT_EQ(rows[std::size_t(p)][0].box.top, kTop + 18000);
    }
}

TEST_F(PaginationTest, RowsJoinedByARowSpanMoveTogether) {
    doc.StartDoc();
    doc.SetCurrentY(kBottom - 300);
    Table pair;
    pair.SetColumns({1000, 1000});
    pair.AddRow();
    pair.AddRow();
    pair.Cell(0, 0).text = QStringLiteral("Span");
    pair.Cell(0, 0).rowSpan = 2;
    pair.Cell(0, 1).text = QStringLiteral("first");
    pair.Cell(1, 1).text = QStringLiteral("second");
    doc.PrintTable(pair); // 180 would fit, 360 do not
    ASSERT_EQ(doc.PageCount(), 2);
    const auto texts = TextsOf(doc, 2);
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(Find(texts, "Span")->box, (RectTwips{200, kTop, 1200, kTop + 2 * kRow}));
    EXPECT_EQ(Find(texts, "second")->box.top, kTop + kRow);
}

TEST_F(PaginationTest, WithoutAutomaticBreaksRowsPrintWhereTheyAre) {
    doc.StartDoc();
    doc.SetCurrentY(kBottom - 100);
    PrintRow(QStringLiteral("Row over"));
    doc.PrintTable(row, PrintDocument::BreakMode::None);
    EXPECT_EQ(doc.PageCount(), 2); // the first row broke the page, the second did not
    doc.SetCurrentY(kBottom - 100);
    doc.PrintText(u"line", PrintDocument::BreakMode::None);
    EXPECT_EQ(doc.PageCount(), 2);
    doc.PrintText(u"next line");
    EXPECT_EQ(doc.PageCount(), 3);
}

TEST_F(PaginationTest, NewPageRunsTheHooksButNotFromInsideThem) {
    std::vector<int> events;
    doc.SetPageBreakHooks([&](PrintDocument& d) { events.push_back(-d.PageCount()); },
                          [&](PrintDocument& d) { events.push_back(d.PageCount()); });
    EXPECT_THROW(doc.NewPage(), vb::VbError); // no document
    doc.StartDoc();
    doc.NewPage();
    doc.NewPage();
    doc.EndDoc();
    EXPECT_EQ(events, (std::vector<int>{-1, 2, -2, 3}));

    doc.SetPageBreakHooks({}, [](PrintDocument& d) { d.NewPage(); });
    doc.StartDoc();
    try {
        doc.NewPage();
        ADD_FAILURE() << "a hook broke the page";
    } catch (const vb::VbError& e) {
        EXPECT_EQ(e.Number, vb::err::InvalidProcedureCall);
    }
}

TEST(BarText, SplitsIntoLeftCentreAndRight) {
    struct Case {
        const char* text;
        const char *left, *center, *right;
    } cases[] = {
        {"Sales", "Sales", "", ""},
        {"Sales||", "Sales", "", ""},
        {"|Sales|", "", "Sales", ""},
        {"||Sales", "", "", "Sales"},
        {"Kelvora|Corvex|05-03-2024    Page :3", "Kelvora", "Corvex", "05-03-2024    Page :3"},
        {"a|b", "a", "b", ""},
        {"a|b|c|d", "a", "b", "c|d"}, // a bar beyond the second stays in the right part
        {"", "", "", ""},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromLatin1(c.text);
        const BarParts parts = SplitBarText(text);
        EXPECT_EQ(parts.left, QLatin1String(c.left)) << c.text;
        EXPECT_EQ(parts.center, QLatin1String(c.center)) << c.text;
        EXPECT_EQ(parts.right, QLatin1String(c.right)) << c.text;
    }
}

TEST_F(PaginationTest, HeaderAndFooterPrintTheirPartsInTheMargins) {
    doc.SetHeaderText(QStringLiteral("Left|Centre|Right|more"));
    doc.SetHeaderFont({QStringLiteral("Tahoma"), 10, true});
    doc.SetHeaderColor(0x0000FF);
    doc.SetFooterText(QStringLiteral("||Page"));
    doc.StartDoc();
    EXPECT_EQ(doc.CurrentY(), kTop); // the header takes no room of the page
    doc.NewPage();
    doc.EndDoc();

    for (int p = 1; p <= 2; ++p) {
        const auto texts = TextsOf(doc, p);
        ASSERT_EQ(texts.size(), 4u) << "page " << p;
        // A 10-point line is 200 high: centred in the top margin of 720 and the bottom one.
        const RectTwips band{200, 260, 11706, 460};
        EXPECT_EQ(texts[0].text, "Left");
        EXPECT_EQ(texts[0].align, Align::Left);
        EXPECT_EQ(texts[1].text, "Centre");
        EXPECT_EQ(texts[1].align, Align::Center);
        EXPECT_EQ(texts[2].text, "Right|more");
        EXPECT_EQ(texts[2].align, Align::Right);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(texts[std::size_t(i)].box, band);
            EXPECT_TRUE(texts[std::size_t(i)].font.bold);
            EXPECT_EQ(texts[std::size_t(i)].color, 0x0000FFu);
        }
        EXPECT_EQ(texts[3].text, "Page");
        EXPECT_EQ(texts[3].align, Align::Right);
        EXPECT_EQ(texts[3].box, (RectTwips{200, kBottom + 280, 11706, kBottom + 440}));
    }
}

TEST_F(PaginationTest, HandlersMakeEachPagesHeaderAndFooter) {
    std::vector<int> headers;
    doc.SetHeaderText(QStringLiteral("Title"));
    doc.SetBeforeHeader([&](PrintDocument& d) {
        headers.push_back(d.PageCount());
        d.SetHeaderFont({QStringLiteral("Arial"), 12, false, true});
    });
    doc.SetFooterText(QStringLiteral("X")); // a placeholder: the handler writes the text
    doc.SetBeforeFooter([](PrintDocument& d) {
        d.SetFooterText(QStringLiteral("Kelvora|Corvex|01-07-2024    Page :%1").arg(d.PageCount()));
        d.SetFooterFont({QStringLiteral("Times New Roman"), 9});
        d.SetFooterColor(0xFF0000);
    });
    doc.StartDoc();
    for (int i = 0; i < 200; ++i)
        PrintRow(QStringLiteral("Row %1").arg(i));
    doc.EndDoc();
    ASSERT_EQ(doc.PageCount(), 3);
    EXPECT_EQ(headers, (std::vector<int>{1, 2, 3}));
    for (int p = 1; p <= 3; ++p) {
        const auto texts = TextsOf(doc, p);
        EXPECT_EQ(texts.front().text, "Title");
        EXPECT_TRUE(texts.front().font.italic);
        const PrintedText* footer = Find(texts, QStringLiteral("01-07-2024    Page :%1").arg(p));
        ASSERT_NE(footer, nullptr) << "page " << p;
        EXPECT_EQ(footer->font, (FontSpec{QStringLiteral("Times New Roman"), 9}));
        EXPECT_EQ(footer->color, 0xFF0000u);
        EXPECT_NE(Find(texts, "Corvex"), nullptr);
    }

    // An empty text draws nothing and calls no handler.
    headers.clear();
    doc.SetHeaderText({});
    doc.SetFooterText({});
    doc.StartDoc();
    doc.EndDoc();
    EXPECT_TRUE(headers.empty());
    EXPECT_TRUE(TextsOf(doc, 1).empty());

    // A handler that empties the text leaves the page without it.
    doc.SetHeaderText(QStringLiteral("Title"));
    doc.SetBeforeHeader([](PrintDocument& d) { d.SetHeaderText({}); });
    doc.StartDoc();
    EXPECT_TRUE(TextsOf(doc, 1).empty());
}

TEST_F(PaginationTest, HandlersMayPrintButNeverBreakThePage) {
    doc.SetHeaderText(QStringLiteral("Title"));
    doc.SetBeforeHeader([](PrintDocument& d) {
        Table tall;
        tall.SetColumns({1000});
        tall.AddRow();
        tall.Cell(0, 0).text = QStringLiteral("in handler");
        tall.Row(0).height = 30000;
        d.PrintTable(tall); // untested for room
    });
    doc.StartDoc();
    EXPECT_EQ(doc.CurrentY(), kTop + 30000);
    PrintRow(QStringLiteral("Row 1")); // the body starts under what the handler printed
    EXPECT_EQ(doc.PageCount(), 1);
    doc.SetBeforeFooter([](PrintDocument& d) { d.NewPage(); });
    doc.SetFooterText(QStringLiteral("x"));
    EXPECT_THROW(doc.EndDoc(), vb::VbError);
}
