// The search over the laid-out text of a three-page document (fixed metrics:
// 80 twips a character, rows of 180 from y 720).

#include "PageReader.h"

#include "platform/printer/PrintDocument.h"

#include <gtest/gtest.h>

using namespace printer;
using namespace printtest;

namespace {

class SearchTest : public ::testing::Test {
protected:
    SearchTest() : doc(std::make_shared<FixedTextMetrics>()) {
        doc.SetMargins({200, 720, 200, 720});
        doc.SetFooterText(QStringLiteral("X"));
        doc.SetBeforeFooter(
            [](PrintDocument& d) { d.SetFooterText(QStringLiteral("||Page :%1").arg(d.PageCount())); });
        doc.StartDoc();
        // Page 1: rows 0..11; "Total" on rows 3 (twice) and 10, and inside a right-aligned cell on row 11.
        for (int r = 0; r < 12; ++r) {
            QString label = QStringLiteral("Row %1").arg(r), value;
            if (r == 3) label = QStringLiteral("Total Spots"), value = QStringLiteral("Total Spend");
            if (r == 10) label = QStringLiteral("Grand Total");
            if (r == 11) value = QStringLiteral("1,234 total");
            Print(label, value, r == 11 ? Align::Right : Align::Left);
        }
        doc.NewPage();
        Print(QStringLiteral("nothing here"), {});
        doc.NewPage();
        Print(QStringLiteral("Row"), {});
        Print(QStringLiteral("alpha totals"), {}, Align::Left, 600); // wraps: "alpha" / "totals"
        doc.EndDoc();
    }

    void Print(const QString& label, const QString& value, Align valueAlign = Align::Left,
               double labelWidth = 2000) {
        Table t;
        t.SetColumns({labelWidth, 1500});
        t.AddRow();
        t.Cell(0, 0).text = label;
        t.Cell(0, 1).text = value;
        t.Cell(0, 1).align = valueAlign;
        doc.PrintTable(t);
    }

    PrintDocument doc;
};

double RowTop(int row) {
    return 720 + row * 180;
}

} // namespace

TEST_F(SearchTest, FindsEachHitBelowTheLastThenOnTheNextPagesThenNothing) {
    ASSERT_EQ(doc.PageCount(), 3);
    struct Step {
        int page;
        RectTwips rect;
    } steps[] = {
        {1, {250, RowTop(3) + 10, 650, RowTop(3) + 170}}, // "Total Spots"; "Total Spend" on its row is passed
        {1, {730, RowTop(10) + 10, 1130, RowTop(10) + 170}},         // "Grand Total"
        {1, {3250, RowTop(11) + 10, 3650, RowTop(11) + 170}},        // right-aligned "1,234 total"
        {3, {250, RowTop(1) + 10 + 160, 650, RowTop(1) + 10 + 320}}, // the second line of "alpha totals"
        {0, {}},
    };
    int page = 0;
    double y = 0;
    for (const auto& step : steps) {
        const auto hit = doc.FindText(u"TOTAL", page, y);
        EXPECT_EQ(hit.page, step.page) << "after page " << page << " y " << y;
        if (step.page != 0) {
            EXPECT_EQ(hit.rect, step.rect) << "page " << step.page;
        }
        page = hit.page;
        y = hit.rect.bottom;
    }
    // From the start again.
    EXPECT_EQ(doc.FindText(u"total", 0, 0).rect.top, RowTop(3) + 10);
}

TEST_F(SearchTest, SearchesTheFootersAndStartsWherePageAndHeightSay) {
    const auto footer = doc.FindText(u"page :2", 1, 0);
    EXPECT_EQ(footer.page, 2);
    EXPECT_GT(footer.rect.top, 16838 - 720);

    EXPECT_EQ(doc.FindText(u"Row", 3, 0).page, 3);            // from the top of page 3
    EXPECT_EQ(doc.FindText(u"Row", 3, RowTop(1)).page, 0);    // below its only "Row"
    EXPECT_EQ(doc.FindText(u"Grand", 1, RowTop(11)).page, 0); // above the start on page 1, none after
    EXPECT_EQ(doc.FindText(u"Spend", 0, 0).rect.left, 2250 + 6 * 80);
    EXPECT_EQ(doc.FindText(u"Total", 4, 0).page, 0);
    EXPECT_EQ(doc.FindText(u"", 0, 0).page, 0);
    EXPECT_EQ(doc.FindText(u"absent", 0, 0).page, 0);
}
