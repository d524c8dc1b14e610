// The chart print: the criteria lines at the top of one page and the chart's
// picture in its blue frame, centred where it fits, else to the margins.

#include "output/frmPrint.h"
#include "platform/vb/Cursor.h"
#include "platform/vb/Rgb.h"
#include "platform/vb/VbError.h"
#include "tests/output/PreviewTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace previewtest;
using printer::ItemKind;
using printer::RectTwips;

// A picture of width × height pixels at 96 dots per inch: 15 twips a pixel.
QImage Picture(int width, int height) {
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(Qt::green);
    // 96 / 0.0254 is 3779.5 dots a metre and the setter takes whole numbers, hence 3780. A pixel
    // is then a hair under 15 twips, so the expected sizes below come from PictureSize and not
    // from a multiplication.
    picture.setDotsPerMeterX(3780);
    picture.setDotsPerMeterY(3780);
    return picture;
}

class ChartPrint : public PreviewTest {
protected:
    std::unique_ptr<flexgrid::FlexGrid> grid =
        MakeGrid(2, 1, {{0, {"Media", "2003"}}, {0, {"", "Spots"}}, {-1, {"", "10"}}, {0, {"TV", "10"}}});

    // Margins and criteria are set before RenderChart, because the layout is made during that
    // call. The default form is reused from call to call, so a test that renders more than once
    // resets it in between.
    frmPrint& render(const QImage& chart, double left = 200, double right = 200,
                     const QString& criteria = QStringLiteral("Spend by Media")) {
        frmPrint& p = frmPrint::Default();
        SetUpGridPreview(p, *grid, criteria);
        p.MarginLeft = left;
        p.MarginRight = right;
        p.RenderChart(chart);
        return p;
    }
    // Returns a value, so it cannot use gtest's ASSERT macros, which need a void function. With no
    // item it records the failure and gives a zero box instead of indexing an empty list.
    RectTwips only(ItemKind kind) {
        const auto items = printtest::ItemsOf(preview().VP, 1, kind);
        EXPECT_EQ(items.size(), 1u);
        return items.empty() ? RectTwips{} : printtest::BoxOf(items[0]);
    }
};

TEST_F(ChartPrint, PictureCentredWhereItFitsElseToTheMargins) {
    const double W = frmPrint::Default().VP.PageWidth(), H = frmPrint::Default().VP.PageHeight();
    const double w400 = std::nearbyint(printer::PrintDocument::PictureSize(Picture(400, 300)).width);
    const double h300 = std::nearbyint(printer::PrintDocument::PictureSize(Picture(400, 300)).height);
    struct Case {
        const char* name;
        int width, height;
        double left, right; // margins
        RectTwips frame;
    };
    // At about 15 twips a pixel, 1000 pixels are some 15,000 twips and overrun the room between
    // margins of 200, so the frame runs from 200 to W - 200. The "as wide" case picks its right
    // margin so that the room left is exactly w400. A picture of 1200 pixels, some 18,000 twips,
    // is held 720 from the top and bottom edges while its width stays centred.
    const Case cases[] = {
        {"fits", 400, 300, 200, 200, {(W - w400) / 2, (H - h300) / 2, (W + w400) / 2, (H + h300) / 2}},
        {"wider", 1000, 300, 200, 200, {200, (H - h300) / 2, W - 200, (H + h300) / 2}},
        // Exactly as wide as the room does not fit (the test is strict): at the margins, same width.
        {"as wide", 400, 300, 2000, W - 2000 - w400, {2000, (H - h300) / 2, 2000 + w400, (H + h300) / 2}},
        {"taller", 400, 1200, 200, 200, {(W - w400) / 2, 720, (W + w400) / 2, H - 720}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        frmPrint& p = render(Picture(c.width, c.height), c.left, c.right);
        EXPECT_TRUE(p.ChartMode);
        EXPECT_EQ(p.VP.PageCount(), 1);
        const RectTwips frame = only(ItemKind::Rectangle);
        EXPECT_NEAR(frame.left, c.frame.left, 1);
        EXPECT_NEAR(frame.top, c.frame.top, 1);
        EXPECT_NEAR(frame.right, c.frame.right, 1);
        EXPECT_NEAR(frame.bottom, c.frame.bottom, 1);
        // The picture fills its frame.
        const RectTwips picture = only(ItemKind::Picture);
        EXPECT_NEAR(picture.left, frame.left, 1);
        EXPECT_NEAR(picture.right, frame.right, 1);
        EXPECT_NEAR(picture.top, frame.top, 1);
        EXPECT_NEAR(picture.bottom, frame.bottom, 1);
        // The next case starts from a new form, without this case's page, margins or chart mode.
        frmPrint::ResetDefault();
    }
}

TEST_F(ChartPrint, CriteriaLinesAtTheTopAndABlueHollowFrame) {
    // One criteria string holds both texts; the run of four spaces is where it breaks into two
    // printed lines.
    frmPrint& p = render(Picture(300, 200), 200, 200, QStringLiteral("Month in('Jan')    Spend by Media"));
    EXPECT_EQ(lines(1), (QStringList{"Month in('Jan')", "Spend by Media"}));
    const auto frames = printtest::ItemsOf(p.VP, 1, ItemKind::Rectangle);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(p.VP.PenAt(frames[0].style), (printer::Pen{vb::RGB(0, 0, 255), 100, printer::PenStyle::Solid}));
    EXPECT_EQ(frames[0].bits, std::uint8_t(printer::BrushStyle::Transparent));
    // No grid print, no page header or footer.
    EXPECT_EQ(p.VP.HeaderText(), QString());
    EXPECT_FALSE(vb::IsHourglassShown());
}

TEST_F(ChartPrint, AChartWithoutPictureFailsToItsCaller) {
    // Caught by hand so that the error's number can be checked too: 481 is Visual Basic's "Invalid
    // picture".
    try {
        render(QImage());
        FAIL() << "no error";
    } catch (const vb::VbError& e) {
        EXPECT_EQ(e.Number, 481);
    }
    // The wait cursor has to be taken down on the error path as well, not just after a finished
    // render.
    EXPECT_FALSE(vb::IsHourglassShown());
}

} // namespace
