// The toolbar's Print Preview as the frame runs it: the criteria it hands
// over, the margins, and the failures of a preview that cannot load.

#include "frame/MDIForm1.h"
#include "frame/frmMain.h"
#include "output/ReportCriteria.h"
#include "output/frmPrint.h"
#include "platform/flexgrid/FlexGrid.h"
#include "platform/printer/TextMetrics.h"
#include "platform/vb/Cursor.h"
#include "report/PublicModule.h"
#include "tests/frame/FrameTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace frametest;

TEST(ReportCriteria, FilterTextAndTitle) {
    const struct {
        const char* criteriaText;
        const char* title;
        const char* criteria;
        const char* oneLine;
    } cases[] = {
        {"", "Spend by Media", "Spend by Media", "Spend by Media"},
        {" Month in('Jan')", "Spend", "Month in('Jan')\rSpend", "Month in('Jan')    Spend"},
        {" Month in('Jan')", "", "Month in('Jan')\r", "Month in('Jan')    "},
        {" A in('x')\rB in('y')", "T", "A in('x')\rB in('y')\rT", "A in('x')    B in('y')    T"},
    };
    for (const auto& c : cases) {
        const QString criteria =
            GetReportCriteria(QString::fromLatin1(c.criteriaText), QString::fromLatin1(c.title));
        EXPECT_EQ(criteria, QString::fromLatin1(c.criteria));
        EXPECT_EQ(CriteriaOnOneLine(criteria), QString::fromLatin1(c.oneLine));
    }
}

// Surroundings whose report caption cannot be read: the preview fails while it loads.
struct BrokenSurroundings : PreviewSurroundings {
    QString ReportCaption() const override {
        vb::Raise(vb::err::ObjectRequired, QStringLiteral("Object required"));
    }
    QRect ReportWindowRect() const override { return {}; }
    bool HelpButtonVisible() const override { return true; }
};

class PreviewCommand : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        frmPrint::SetTextMetrics(std::make_shared<printer::FixedTextMetrics>());
    }
    void TearDown() override {
        frmPrint::SetTextMetrics(nullptr);
        FrameTest::TearDown();
    }
    void clickPreview() {
        RunEvent([] { MDIForm1::Default().ClickButton(QStringLiteral("preview")); });
    }
};

TEST_F(PreviewCommand, HandsTheGridCriteriaAndMarginsToAFreshPreview) {
    const QString dir = adsFolder(QStringLiteral("data"), {{QStringLiteral("x.str"), adsCrossTab()}});
    ASSERT_TRUE(open(dir + "/x.str"));
    frmMain::Default().BuildReport();
    gCriteriaText = QStringLiteral(" Month in(Jan)");
    int previews = 0;
    host.scripts[QStringLiteral("frmPrint")] = [&](Dialog& d) {
        auto& p = static_cast<frmPrint&>(d);
        ++previews;
        EXPECT_EQ(p.ReportGrid, &frmMain::Default().VSFlexGrid1);
        EXPECT_EQ(p.ReportCriteria, QStringLiteral("Month in(Jan)    Spend by Media"));
        EXPECT_EQ(p.MarginTop, 720);
        EXPECT_EQ(p.MarginBottom, 720);
        EXPECT_EQ(p.MarginLeft, 200);
        EXPECT_EQ(p.MarginRight, 200);
        EXPECT_EQ(p.Data, nullptr);
        EXPECT_GE(p.VP.PageCount(), 1);
        EXPECT_TRUE(p.FindState.Text.isEmpty());
        p.FindState.Text = QStringLiteral("left over");
    };
    clickPreview();
    clickPreview();
    EXPECT_EQ(previews, 2);
    EXPECT_TRUE(recorder->empty()) << prompts().join('|').toStdString();
    EXPECT_EQ(Forms::Count(), 2); // released after each use

    // A grid without data rows shows nothing.
    frmMain::Default().VSFlexGrid1.SetRows(frmMain::Default().VSFlexGrid1.FixedRows());
    clickPreview();
    EXPECT_EQ(previews, 2);
}

TEST_F(PreviewCommand, APreviewThatCannotLoadIsReported) {
    const QString dir = adsFolder(QStringLiteral("data"), {{QStringLiteral("x.str"), adsCrossTab()}});
    ASSERT_TRUE(open(dir + "/x.str"));
    frmMain::Default().BuildReport();
    BrokenSurroundings broken;
    SetPreviewSurroundings(&broken);
    vb::ShowHourglass();
    clickPreview();
    SetPreviewSurroundings(nullptr);
    EXPECT_EQ(prompts(), QStringList{"Error 424\r\nObject required"});
    EXPECT_EQ(recorder->last().style, int(vb::vbOKOnly));
    EXPECT_FALSE(vb::IsHourglassShown());
    EXPECT_TRUE(host.shown.empty());
    EXPECT_EQ(Forms::Count(), 2);
}

} // namespace
