// Runs on a real display (Xvfb): the graphs render with OpenGL.
#include "platform/chart/Chart3D.h"
#include "tests/platform/chart/ChartTestUtil.h"

#include <Q3DBars>
#include <Q3DCamera>
#include <Q3DScatter>
#include <Q3DScene>
#include <Q3DSurface>
#include <QBar3DSeries>
#include <QCustom3DLabel>
#include <QSignalSpy>
#include <QSurface3DSeries>
#include <QSurfaceDataProxy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace chart;
using charttest::SmallChart;

namespace {

class Chart3DTest : public ::testing::Test {
protected:
    Chart3D chart;

    void show(const ChartData& data) {
        ASSERT_TRUE(charttest::ShowChart(chart, data));
        QTest::qWait(50);
    }
    QWindow* graphWindow() { return chart.Graph(); }
    // A pixel of the graph window (its own coordinates) that shows `color`.
    QPoint graphPixelOf(const QColor& color, int tolerance) {
        // The graph alone: the header's red is not a bar's.
        const QImage graph = chart.Grab().copy(chart.GraphRect());
        return charttest::CentreOfPixels(graph, color, tolerance);
    }
};

// Strong colours, so that the lit faces of the bars are easy to find.
ChartData brightChart(ChartKind kind) {
    ChartData data = SmallChart(kind, 3, 2);
    data.series[0].color = QColor(255, 0, 0);
    data.series[1].color = QColor(0, 255, 0);
    data.series[2].color = QColor(0, 0, 255);
    return data;
}

} // namespace

TEST_F(Chart3DTest, EveryKindPaintsThePaletteColours) {
    show(SmallChart(ChartKind::Bar3D));
    for (ChartKind kind : {ChartKind::Bar3D, ChartKind::Surface3D, ChartKind::Scatter3D}) {
        SCOPED_TRACE(int(kind));
        chart.SetKind(kind);
        QTest::qWait(50);
        const QImage picture = chart.Grab();
        charttest::SaveShot(picture, QStringLiteral("chart3d-%1").arg(int(kind)));
        ASSERT_EQ(picture.size(), QSize(800, 600));
        // Lit faces: near the colour, not on it.
        for (int s = 0; s < 3; ++s)
            EXPECT_GT(charttest::CountPixels(picture, DefaultPalette()[size_t(s)], 40), 100) << s;
        EXPECT_GT(charttest::CountPixels(picture, QColor(255, 0, 0), 40), 20); // header
        EXPECT_GT(charttest::CountPixels(picture, QColor(0, 0, 255), 40), 20); // footer
    }
}

TEST_F(Chart3DTest, ClickWithoutDragReportsTheItemUnderTheMouse) {
    show(brightChart(ChartKind::Bar3D));
    QSignalSpy clicks(&chart, &ChartControl::clicked);
    QSignalSpy hovers(&chart, &Chart3D::hoverChanged);
    for (int s = 0; s < 3; ++s) {
        SCOPED_TRACE(s);
        const QPoint at = graphPixelOf(chart.Chart().series[size_t(s)].color, 120);
        ASSERT_GE(at.x(), 0);
        QTest::mouseMove(graphWindow(), at);
        QTest::mouseClick(graphWindow(), Qt::LeftButton, {}, at);
        ASSERT_TRUE(clicks.wait(3000) || !clicks.isEmpty());
        const auto click = clicks.takeLast().at(0).value<ChartMouse>();
        EXPECT_EQ(click.hit.region, ChartRegion::ChartArea);
        EXPECT_EQ(click.hit.series, s);
        EXPECT_EQ(click.hit.distance, 0);
        EXPECT_EQ(click.pos, at + chart.GraphRect().topLeft());
        EXPECT_EQ(chart.HotItem().series, s);
    }
    EXPECT_FALSE(hovers.isEmpty());
}

TEST_F(Chart3DTest, DragRotatesAndIsNoClick) {
    show(brightChart(ChartKind::Bar3D));
    QSignalSpy clicks(&chart, &ChartControl::clicked);
    QSignalSpy started(&chart, &Chart3D::viewChangeStarted);
    QSignalSpy finished(&chart, &Chart3D::viewChangeFinished);
    Q3DCamera* camera = chart.Bars()->scene()->activeCamera();
    const float rotation = camera->xRotation();
    const QPoint at = graphPixelOf(QColor(0, 255, 0), 120);

    QTest::mousePress(graphWindow(), Qt::LeftButton, {}, at);
    for (int i = 1; i <= 5; ++i)
        QTest::mouseMove(graphWindow(), at + QPoint(10 * i, 0));
    EXPECT_TRUE(chart.Changing());
    QTest::mouseRelease(graphWindow(), Qt::LeftButton, {}, at + QPoint(50, 0));
    QTest::qWait(200);
    EXPECT_TRUE(clicks.isEmpty());
    EXPECT_EQ(started.size(), 1);
    EXPECT_EQ(finished.size(), 1);
    EXPECT_FALSE(chart.Changing());
    EXPECT_NE(camera->xRotation(), rotation);

    // F4 puts the view back as it started.
    QSignalSpy resets(&chart, &Chart3D::viewReset);
    QTest::keyClick(graphWindow(), Qt::Key_F4, Qt::ShiftModifier);
    EXPECT_EQ(resets.size(), 1);
    EXPECT_EQ(camera->xRotation(), rotation);
}

TEST_F(Chart3DTest, RightButtonIsReportedAndLeavesTheView) {
    show(brightChart(ChartKind::Scatter3D));
    QSignalSpy presses(&chart, &ChartControl::pressed);
    QSignalSpy releases(&chart, &ChartControl::released);
    QSignalSpy clicks(&chart, &ChartControl::clicked);
    Q3DCamera* camera = chart.Scatter()->scene()->activeCamera();
    const float rotation = camera->xRotation();
    const QPoint at(100, 100);
    QTest::mousePress(graphWindow(), Qt::RightButton, {}, at);
    QTest::mouseMove(graphWindow(), at + QPoint(60, 20));
    QTest::mouseRelease(graphWindow(), Qt::RightButton, {}, at + QPoint(60, 20));
    ASSERT_EQ(presses.size(), 1);
    ASSERT_EQ(releases.size(), 1);
    EXPECT_EQ(releases.at(0).at(0).value<ChartMouse>().button, Qt::RightButton);
    EXPECT_EQ(camera->xRotation(), rotation);
    QTest::qWait(100);
    EXPECT_TRUE(clicks.isEmpty());
}

TEST_F(Chart3DTest, TitlesAreHitExactlyAndReported) {
    show(SmallChart(ChartKind::Bar3D));
    const QRectF header = chart.HeaderRect();
    const QRectF footer = chart.FooterRect();
    EXPECT_EQ(chart.HitTest(header.center().toPoint()).region, ChartRegion::Header);
    EXPECT_EQ(chart.HitTest(footer.center().toPoint()).region, ChartRegion::Footer);
    EXPECT_EQ(chart.HitTest(QPoint(int(header.left()) - 3, int(header.center().y()))).region,
              ChartRegion::None);
    EXPECT_EQ(chart.HitTest(chart.GraphRect().center()).region, ChartRegion::ChartArea);

    QSignalSpy presses(&chart, &ChartControl::pressed);
    QWidget* bar = chart.childAt(footer.center().toPoint());
    ASSERT_NE(bar, nullptr);
    QTest::mousePress(bar, Qt::RightButton, {}, bar->mapFrom(&chart, footer.center().toPoint()));
    ASSERT_EQ(presses.size(), 1);
    EXPECT_EQ(presses.at(0).at(0).value<ChartMouse>().hit.region, ChartRegion::Footer);
    EXPECT_EQ(presses.at(0).at(0).value<ChartMouse>().pos, footer.center().toPoint());
}

TEST_F(Chart3DTest, SurfaceNeedsTwoByTwo) {
    show(SmallChart(ChartKind::Surface3D, 1, 4));
    EXPECT_EQ(chart.Surface()->seriesList().value(0)->dataProxy()->rowCount(), 0);
    EXPECT_FALSE(chart.Grab().isNull());
    chart.SetChart(SmallChart(ChartKind::Surface3D, 2, 2));
    EXPECT_EQ(chart.Surface()->seriesList().value(0)->dataProxy()->rowCount(), 2);
}

TEST_F(Chart3DTest, ValueLabelsAndKindChangesKeepTheData) {
    ChartData data = SmallChart(ChartKind::Bar3D, 2, 3);
    data.series[0].values = {1234.4, 0, -5};
    data.valueLabels = true;
    show(data);
    EXPECT_EQ(chart.ValueLabelCount(), 4); // 0 and below get none
    charttest::SaveShot(chart.Grab(), QStringLiteral("chart3d-bar-labels"));
    chart.SetKind(ChartKind::Scatter3D);
    EXPECT_EQ(chart.ValueLabelCount(), 4);
    chart.ShowHoverLabel(1, 2, QStringLiteral("33"));
    EXPECT_EQ(chart.ValueLabelCount(), 4);
    EXPECT_TRUE(chart.HoverLabelState().visible);
    charttest::SaveShot(chart.Grab(), QStringLiteral("chart3d-labels"));
    chart.SetValueLabels(false);
    EXPECT_EQ(chart.ValueLabelCount(), 0);
    chart.SetKind(ChartKind::Pie); // not a 3D kind: ignored
    EXPECT_EQ(chart.Chart().kind, ChartKind::Scatter3D);
}

TEST_F(Chart3DTest, ManyValuesLabelOnlyTheLargest) {
    ChartData data = SmallChart(ChartKind::Bar3D, 16, 20);
    data.valueLabels = true;
    show(data);
    ASSERT_EQ(chart.ValueLabelCount(), Chart3D::kMaxValueLabels);
    std::vector<double> values;
    for (const auto& series : data.series)
        values.insert(values.end(), series.values.begin(), series.values.end());
    std::sort(values.begin(), values.end(), std::greater<>());
    double smallest = 1e9;
    for (QCustom3DItem* item : chart.Graph()->customItems())
        if (auto* label = qobject_cast<QCustom3DLabel*>(item))
            smallest = std::min(smallest, label->text().toDouble());
    EXPECT_EQ(smallest, ValueLabelText(data, values[Chart3D::kMaxValueLabels - 1]).toDouble());
}

TEST_F(Chart3DTest, JpegExportWritesThePictureAtTheWidgetsSize) {
    QTemporaryDir dir;
    show(SmallChart(ChartKind::Bar3D));
    const QString file = dir.filePath(QStringLiteral("chart3d.jpg"));
    chart.ExportJpeg(file);
    EXPECT_EQ(charttest::Identify(file), QStringLiteral("800 600 JPEG"));
}
