#include "platform/chart/Chart2D.h"
#include "platform/chart/TitleLayout.h"
#include "platform/vb/VbError.h"
#include "tests/platform/chart/ChartTestUtil.h"

#include <QBarCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace chart;
using charttest::SmallChart;

namespace {

struct Shown {
    Chart2D chart;
    explicit Shown(const ChartData& data) { EXPECT_TRUE(charttest::ShowChart(chart, data)); }
    QWidget* viewport() { return chart.View()->viewport(); }
};

} // namespace

TEST(Chart2D, EveryKindPaintsThePaletteColours) {
    for (ChartKind kind : {ChartKind::Bar, ChartKind::StackedBar, ChartKind::Pie}) {
        SCOPED_TRACE(int(kind));
        Shown shown(SmallChart(kind));
        const QImage picture = shown.chart.Grab();
        charttest::SaveShot(picture, QStringLiteral("chart2d-%1").arg(int(kind)));
        ASSERT_EQ(picture.size(), QSize(800, 600));
        for (int s = 0; s < 3; ++s)
            EXPECT_GT(charttest::CountPixels(picture, DefaultPalette()[size_t(s)], 2), 200) << s;
        // The titles are painted in their colours.
        EXPECT_GT(charttest::CountPixels(picture, QColor(255, 0, 0), 40), 20);
        EXPECT_GT(charttest::CountPixels(picture, QColor(0, 0, 255), 40), 20);
    }
}

// The hit test's shapes are the ones Qt Charts paints: the pixel the control
// gives for an item shows that item's colour and hits that item.
TEST(Chart2D, HitTestFindsThePaintedItem) {
    for (ChartKind kind : {ChartKind::Bar, ChartKind::StackedBar, ChartKind::Pie}) {
        Shown shown(SmallChart(kind));
        const QImage picture = shown.chart.Grab();
        for (int s = 0; s < 3; ++s)
            for (int p = 0; p < 4; ++p) {
                SCOPED_TRACE(
                    QStringLiteral("kind %1 series %2 point %3").arg(int(kind)).arg(s).arg(p).toStdString());
                const QPoint at = shown.chart.ItemPoint(s, p).toPoint();
                EXPECT_EQ(picture.pixelColor(at), DefaultPalette()[size_t(s)]);
                const ChartHit hit = shown.chart.HitTest(at);
                EXPECT_EQ(hit.region, ChartRegion::ChartArea);
                EXPECT_EQ(hit.series, s);
                EXPECT_EQ(hit.point, p);
                EXPECT_EQ(hit.distance, 0);
            }
    }
}

TEST(Chart2D, HitTestNamesTitlesAndTheNearestBarsDistance) {
    Shown shown(SmallChart(ChartKind::Bar));
    const QRectF header = shown.chart.HeaderRect();
    const QRectF footer = shown.chart.FooterRect();
    ASSERT_FALSE(header.isEmpty());
    EXPECT_EQ(shown.chart.HitTest(header.center().toPoint()).region, ChartRegion::Header);
    EXPECT_EQ(shown.chart.HitTest(footer.center().toPoint()).region, ChartRegion::Footer);
    // Exact: just beside the centred text is no longer the header.
    EXPECT_NE(shown.chart.HitTest(QPoint(int(header.left()) - 3, int(header.center().y()))).region,
              ChartRegion::Header);
    EXPECT_NE(shown.chart.HitTest(QPoint(int(footer.right()) + 3, int(footer.center().y()))).region,
              ChartRegion::Footer);

    // 8 pixels above the top of the last bar of series 3: that bar, 8 pixels away.
    const QPointF centre = shown.chart.ItemPoint(2, 3);
    const QImage picture = shown.chart.Grab();
    int top = int(centre.y());
    while (picture.pixelColor(int(centre.x()), top - 1) == DefaultPalette()[2])
        --top;
    const ChartHit above = shown.chart.HitTest(QPoint(int(centre.x()), top - 9));
    EXPECT_EQ(above.region, ChartRegion::ChartArea);
    EXPECT_EQ(above.series, 2);
    EXPECT_EQ(above.point, 3);
    EXPECT_NEAR(above.distance, 8, 1.5);
}

TEST(Chart2D, EmptyTitleIsHitAcrossItsBand) {
    ChartData data = SmallChart(ChartKind::Bar);
    data.footer.text.clear();
    Shown shown(data);
    const QRectF footer = shown.chart.FooterRect();
    EXPECT_EQ(footer.width(), 800);
    EXPECT_EQ(shown.chart.HitTest(QPoint(20, int(footer.center().y()))).region, ChartRegion::Footer);
}

TEST(Chart2D, TitlesFollowTheirAlignment) {
    ChartData data = SmallChart(ChartKind::Bar);
    data.header.alignment = Qt::AlignLeft;
    data.footer.alignment = Qt::AlignRight;
    Shown shown(data);
    EXPECT_LT(shown.chart.HeaderRect().left(), 10);
    EXPECT_GT(shown.chart.FooterRect().right(), 790);
}

TEST(Chart2D, ClickWithoutDragReportsTheItemADragDoesNot) {
    Shown shown(SmallChart(ChartKind::Bar));
    QSignalSpy clicks(&shown.chart, &ChartControl::clicked);
    QSignalSpy presses(&shown.chart, &ChartControl::pressed);
    QSignalSpy releases(&shown.chart, &ChartControl::released);
    const QPoint bar = shown.chart.ItemPoint(1, 2).toPoint();

    QTest::mousePress(shown.viewport(), Qt::LeftButton, {}, bar);
    QTest::mouseRelease(shown.viewport(), Qt::LeftButton, {}, bar);
    ASSERT_EQ(clicks.size(), 1);
    const auto click = clicks.at(0).at(0).value<ChartMouse>();
    EXPECT_EQ(click.pos, bar);
    EXPECT_EQ(click.hit.series, 1);
    EXPECT_EQ(click.hit.point, 2);

    QTest::mousePress(shown.viewport(), Qt::LeftButton, {}, bar);
    QTest::mouseMove(shown.viewport(), bar + QPoint(30, 0));
    QTest::mouseRelease(shown.viewport(), Qt::LeftButton, {}, bar + QPoint(30, 0));
    EXPECT_EQ(clicks.size(), 1);

    // The right button is reported, never a click.
    QTest::mousePress(shown.viewport(), Qt::RightButton, Qt::ShiftModifier, bar);
    QTest::mouseRelease(shown.viewport(), Qt::RightButton, Qt::ShiftModifier, bar);
    EXPECT_EQ(clicks.size(), 1);
    ASSERT_EQ(presses.size(), 3);
    ASSERT_EQ(releases.size(), 3);
    const auto right = releases.at(2).at(0).value<ChartMouse>();
    EXPECT_EQ(right.button, Qt::RightButton);
    EXPECT_EQ(right.modifiers, Qt::ShiftModifier);
    EXPECT_EQ(right.hit.series, 1);
}

TEST(Chart2D, MoveReportsTheItemUnderTheMouse) {
    Shown shown(SmallChart(ChartKind::Pie));
    QSignalSpy moves(&shown.chart, &ChartControl::moved);
    QTest::mouseMove(shown.viewport(), shown.chart.ItemPoint(2, 1).toPoint());
    ASSERT_GE(moves.size(), 1);
    const auto move = moves.last().at(0).value<ChartMouse>();
    EXPECT_EQ(move.hit.series, 2);
    EXPECT_EQ(move.hit.point, 1);
}

TEST(Chart2D, ValueLabelsShowPositiveValuesThroughTheMask) {
    ChartData data = SmallChart(ChartKind::Bar, 2, 3);
    data.series[0].values = {1234.4, 0, -5};
    data.series[1].values = {0.3, 12.6, 999999.5};
    data.valueLabels = true;
    Shown shown(data);
    // 0 and below get no label; 0.3 formats to nothing and shows none.
    EXPECT_EQ(shown.chart.ValueLabelTexts(), (QStringList{"1,234", "13", "1,000,000"}));
    shown.chart.SetValueLabels(false);
    EXPECT_TRUE(shown.chart.ValueLabelTexts().isEmpty());
    shown.chart.SetValueLabels(true);
    shown.chart.SetKind(ChartKind::Pie);
    EXPECT_EQ(shown.chart.ValueLabelTexts().size(), 3);
}

TEST(Chart2D, KindAndDepthChangesKeepTheData) {
    Shown shown(SmallChart(ChartKind::Bar));
    shown.chart.SetDepth(true);
    const QImage flat = Shown(SmallChart(ChartKind::Bar)).chart.Grab();
    const QImage deep = shown.chart.Grab();
    charttest::SaveShot(deep, QStringLiteral("chart2d-depth"));
    EXPECT_NE(flat, deep); // the shadow

    shown.chart.SetKind(ChartKind::StackedBar);
    shown.chart.SetKind(ChartKind::Bar3D); // not a 2D kind: ignored
    EXPECT_EQ(shown.chart.Chart().kind, ChartKind::StackedBar);
    EXPECT_EQ(shown.chart.Chart().seriesCount(), 3);
    // A new description keeps the depth switch as it was set.
    shown.chart.SetChart(SmallChart(ChartKind::Pie));
    EXPECT_TRUE(shown.chart.Depth());
    EXPECT_EQ(shown.chart.Chart().kind, ChartKind::Pie);
}

TEST(Chart2D, LegendShowsEverySeriesOnceBesideThePlotArea) {
    for (ChartKind kind : {ChartKind::Bar, ChartKind::Pie}) {
        ChartData data = SmallChart(kind, 3, 4);
        Shown shown(data);
        const QRectF legend = shown.chart.LegendRect();
        const double row = legend.height() / 3; // pies too: one entry per series, not per slice
        EXPECT_GT(row, 10);
        EXPECT_LT(row, 30);
        EXPECT_GE(legend.left(), shown.chart.PlotArea().right());
        EXPECT_LE(legend.right(), 800);
        data.legend = false;
        shown.chart.SetChart(data);
        EXPECT_TRUE(shown.chart.LegendRect().isEmpty());
        EXPECT_GT(shown.chart.PlotArea().right(), legend.left());
    }
}

TEST(Chart2D, EqualAndEmptyPointLabelsKeepEveryPoint) {
    ChartData data = SmallChart(ChartKind::Bar, 2, 4);
    data.pointLabels = {"Jan", "Jan", "", ""};
    Shown shown(data);
    auto* axis = qobject_cast<QBarCategoryAxis*>(shown.chart.QtChart()->axes(Qt::Horizontal).value(0));
    ASSERT_NE(axis, nullptr);
    EXPECT_EQ(axis->count(), 4);
    const QImage picture = shown.chart.Grab();
    EXPECT_EQ(picture.pixelColor(shown.chart.ItemPoint(1, 3).toPoint()), DefaultPalette()[1]);
}

TEST(Chart2D, ChartWithoutSeriesOrPoints) {
    for (auto [series, points] : {std::pair{0, 4}, std::pair{3, 0}, std::pair{0, 0}}) {
        for (ChartKind kind : {ChartKind::Bar, ChartKind::Pie}) {
            Shown shown(SmallChart(kind, series, points));
            EXPECT_FALSE(shown.chart.Grab().isNull());
            const ChartHit hit = shown.chart.HitTest(shown.chart.PlotArea().center().toPoint());
            EXPECT_EQ(hit.series, -1);
        }
    }
}

TEST(Chart2D, HoverLabelStandsAtItsItem) {
    Shown shown(SmallChart(ChartKind::Bar));
    shown.chart.ShowHoverLabel(0, 1, QStringLiteral("12"));
    EXPECT_TRUE(shown.chart.HoverLabelState().visible);
    shown.chart.ShowHoverLabel(0, 1, QString());
    EXPECT_FALSE(shown.chart.HoverLabelState().visible);
    shown.chart.ShowHoverLabel(2, 3, QStringLiteral("43"));
    shown.chart.HideHoverLabel();
    EXPECT_EQ(shown.chart.HoverLabelState().series, 2);
    EXPECT_EQ(shown.chart.HoverLabelState().text, QStringLiteral("43"));
    EXPECT_FALSE(shown.chart.HoverLabelState().visible);
    // A new chart starts without one.
    shown.chart.SetChart(SmallChart(ChartKind::Bar));
    EXPECT_EQ(shown.chart.HoverLabelState().series, -1);
}

TEST(Chart2D, JpegExportWritesThePictureAtTheWidgetsSize) {
    QTemporaryDir dir;
    Shown shown(SmallChart(ChartKind::Bar));
    const QString file = dir.filePath(QStringLiteral("chart2d.jpg"));
    QFile old(file);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("not a picture");
    old.close();
    shown.chart.ExportJpeg(file); // replaces without asking
    EXPECT_EQ(charttest::Identify(file), QStringLiteral("800 600 JPEG"));
    const QImage read(file);
    EXPECT_EQ(read.pixelColor(shown.chart.ItemPoint(0, 0).toPoint()).red(), DefaultPalette()[0].red());

    try {
        shown.chart.ExportJpeg(dir.filePath(QStringLiteral("missing/folder/x.jpg")));
        ADD_FAILURE() << "no error";
    } catch (const vb::VbError& e) {
        EXPECT_TRUE(e.Description.contains(QStringLiteral("x.jpg")));
    }
}
