// The preview widget on a five-page document: paging, zoom, the pages it
// paints, the keys it hands on and the highlight frame it draws.

#include "platform/printer/PreviewWidget.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace printer;

namespace {

class PreviewTest : public ::testing::Test {
protected:
    PreviewTest() : doc(std::make_shared<FixedTextMetrics>()) {
        doc.SetMargins({200, 720, 200, 720});
        doc.StartDoc();
        for (int p = 1; p <= 5; ++p) {
            if (p > 1) doc.NewPage();
            doc.PrintText(QStringLiteral("Page %1").arg(p));
        }
        doc.EndDoc();
        view.resize(500, 700);
        view.SetDocument(&doc);
        view.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
    }

    PrintDocument doc;
    PreviewWidget view;
};

} // namespace

TEST_F(PreviewTest, PagesWithinTheDocument) {
    EXPECT_EQ(view.PageCount(), 5);
    EXPECT_EQ(view.CurrentPage(), 1);
    QSignalSpy changed(&view, &PreviewWidget::currentPageChanged);
    struct Step {
        int asked, shown;
    } steps[] = {{3, 3}, {0, 1}, {5, 5}, {99, 5}, {-4, 1}, {2, 2}};
    for (const auto& step : steps) {
        view.ShowPage(step.asked);
        EXPECT_EQ(view.CurrentPage(), step.shown) << step.asked;
        EXPECT_EQ(view.VisiblePages().first, step.shown) << step.asked;
    }
    EXPECT_EQ(changed.count(), 5); // 99 after 5 changes nothing
    EXPECT_EQ(changed.last().at(0).toInt(), 2);
}

TEST_F(PreviewTest, ZoomFitsThePageOrTheWidthOrShowsAPercentage) {
    const QSize viewport = view.viewport()->size();
    view.SetZoomMode(PreviewWidget::ZoomMode::FitPage);
    EXPECT_DOUBLE_EQ(view.Scale(),
                     std::min((viewport.width() - 24) / 11906.0, (viewport.height() - 24) / 16838.0));
    EXPECT_LE(11906 * view.Scale(), viewport.width() - 24 + 0.5); // the whole page in view
    EXPECT_LE(16838 * view.Scale(), viewport.height() - 24 + 0.5);

    view.SetZoomMode(PreviewWidget::ZoomMode::FitWidth);
    EXPECT_DOUBLE_EQ(view.Scale(), (viewport.width() - 24) / 11906.0);

    view.ShowPage(4);
    view.SetZoomPercent(100);
    EXPECT_EQ(view.Zoom(), PreviewWidget::ZoomMode::Percent);
    EXPECT_EQ(view.ZoomPercent(), 100);
    EXPECT_EQ(view.CurrentPage(), 4); // zooming keeps the page in view
    EXPECT_DOUBLE_EQ(view.Scale(), view.logicalDpiX() / 1440.0);
    view.SetZoomPercent(1000);
    EXPECT_EQ(view.ZoomPercent(), 400);
    view.SetZoomPercent(1);
    EXPECT_EQ(view.ZoomPercent(), 10);

    // A landscape document is laid out again on DocumentChanged.
    view.SetZoomMode(PreviewWidget::ZoomMode::FitWidth);
    doc.SetOrientation(Orientation::Landscape);
    view.DocumentChanged();
    EXPECT_DOUBLE_EQ(view.Scale(), (viewport.width() - 24) / 16838.0);
    EXPECT_EQ(view.CurrentPage(), 4);
}

TEST_F(PreviewTest, KeysAndMouseReleasesGoToTheOwner) {
    QSignalSpy keys(&view, &PreviewWidget::keyPressed);
    QSignalSpy releases(&view, &PreviewWidget::mouseReleased);
    QTest::keyClick(&view, Qt::Key_PageDown);
    QTest::keyClick(&view, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_GE(keys.count(), 2); // with the presses of Ctrl and Shift between
    EXPECT_EQ(keys.first().at(0).toInt(), int(Qt::Key_PageDown));
    EXPECT_EQ(keys.last().at(0).toInt(), int(Qt::Key_F));
    EXPECT_EQ(keys.last().at(1).value<Qt::KeyboardModifiers>(), Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(view.CurrentPage(), 1); // the widget itself does not page on keys
    QTest::mouseClick(view.viewport(), Qt::RightButton, Qt::NoModifier, QPoint(50, 50));
    ASSERT_EQ(releases.count(), 1);
    EXPECT_EQ(releases[0].at(0).value<Qt::MouseButton>(), Qt::RightButton);
}

TEST_F(PreviewTest, PaintsThePagesInViewAndTheHighlightFrame) {
    view.SetZoomMode(PreviewWidget::ZoomMode::FitPage);
    view.ShowPage(2);
    view.SetHighlightPen({0x0000C8, 50, PenStyle::Solid});
    view.SetHighlight(2, {2000, 4000, 8000, 6000});
    EXPECT_TRUE(view.HasHighlight(2));
    const QImage shot = view.viewport()->grab().toImage();
    const double s = view.Scale();
    const int left = (view.viewport()->width() - int(std::lround(11906 * s))) / 2;
    const int top = 12;
    EXPECT_EQ(shot.pixelColor(2, 2), QColor(128, 128, 128)); // the ground
    EXPECT_EQ(shot.pixelColor(left + int(5000 * s), top + int(3000 * s)),
              Qt::white); // an empty part of the page
    const QColor frame = shot.pixelColor(left + int(5000 * s), top + int(4000 * s));
    EXPECT_GT(frame.red(), 150);
    EXPECT_LT(frame.green(), 100);
    view.ClearHighlight(2);
    EXPECT_FALSE(view.HasHighlight(2));
    const QImage cleared = view.viewport()->grab().toImage();
    EXPECT_EQ(cleared.pixelColor(left + int(5000 * s), top + int(4000 * s)), Qt::white);
}
