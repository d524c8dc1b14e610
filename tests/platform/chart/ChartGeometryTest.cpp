#include "platform/chart/ChartGeometry.h"

#include <gtest/gtest.h>

using namespace chart;

namespace {

ChartData twoByTwo(ChartKind kind, std::vector<double> first, std::vector<double> second) {
    ChartData data;
    data.kind = kind;
    data.pointLabels = {"A", "B"};
    data.series = {{"one", Qt::red, std::move(first)}, {"two", Qt::blue, std::move(second)}};
    return data;
}

const QRectF kPlot(100, 50, 400, 200); // 2 categories of 200 pixels; y 0..100 over 200 pixels

} // namespace

TEST(ChartGeometry, ValueRangeIncludesZeroAndStacks) {
    struct Case {
        ChartKind kind;
        std::vector<double> first, second;
        double min, max;
    };
    const Case cases[] = {
        {ChartKind::Bar, {10, 20}, {5, 30}, 0, 30},
        {ChartKind::Bar, {-10, 20}, {5, 3}, -10, 20},
        {ChartKind::StackedBar, {10, 20}, {5, 30}, 0, 50},
        {ChartKind::StackedBar, {-10, 20}, {-5, 30}, -15, 50},
        {ChartKind::Bar, {0, 0}, {0, 0}, 0, 1},
    };
    for (const Case& c : cases) {
        const ValueRange range =
            ChartValueRange(twoByTwo(c.kind, c.first, c.second), c.kind == ChartKind::StackedBar);
        EXPECT_EQ(range.min, c.min);
        EXPECT_EQ(range.max, c.max);
    }
}

TEST(ChartGeometry, BarsShareHalfTheirCategory) {
    const auto rects = BarRects(twoByTwo(ChartKind::Bar, {50, 100}, {25, 0}), kPlot, 0, 100);
    ASSERT_EQ(rects.size(), 4u);
    // Category A spans 100..300; its bars take the middle half, 150..250.
    EXPECT_EQ(rects[0], QRectF(150, 150, 50, 100)); // one, A: 50 of 100
    EXPECT_EQ(rects[2], QRectF(200, 200, 50, 50));  // two, A: 25
    EXPECT_EQ(rects[1], QRectF(350, 50, 50, 200));  // one, B: 100
    EXPECT_EQ(rects[3], QRectF(400, 250, 50, 0));   // two, B: 0
}

TEST(ChartGeometry, StackedBarsStandOnEachOther) {
    const auto rects = BarRects(twoByTwo(ChartKind::StackedBar, {50, 20}, {25, -10}), kPlot, -20, 80);
    // y = 0 is at 250 - 20 * 2 = 210.
    EXPECT_EQ(rects[0], QRectF(150, 110, 100, 100)); // 0..50
    EXPECT_EQ(rects[2], QRectF(150, 60, 100, 50));   // 50..75
    EXPECT_EQ(rects[3], QRectF(350, 210, 100, 20));  // 0..-10, below the axis
}

TEST(ChartGeometry, HitBarsGivesTheNearestBarAndItsDistance) {
    const auto rects = BarRects(twoByTwo(ChartKind::Bar, {50, 100}, {25, 0}), kPlot, 0, 100);
    struct Case {
        QPointF pos;
        ChartRegion region;
        int series, point;
        double distance;
    };
    const Case cases[] = {
        {{175, 200}, ChartRegion::ChartArea, 0, 0, 0},  // inside
        {{225, 190}, ChartRegion::ChartArea, 1, 0, 10}, // above the shorter bar
        {{420, 240}, ChartRegion::ChartArea, 1, 1, 10}, // above a bar of 0
        {{175, 20}, ChartRegion::None, 0, 0, 130},      // above the plot area
    };
    for (const Case& c : cases) {
        const ChartHit hit = HitBars(rects, 2, kPlot, c.pos);
        EXPECT_EQ(hit.region, c.region);
        EXPECT_EQ(hit.series, c.series);
        EXPECT_EQ(hit.point, c.point);
        EXPECT_DOUBLE_EQ(hit.distance, c.distance);
    }
    EXPECT_EQ(HitBars({}, 0, kPlot, {175, 200}).series, -1);
}

TEST(ChartGeometry, PiesStandInARowWithSlicesClockwise) {
    const auto pies = PieShapes(twoByTwo(ChartKind::Pie, {30, 10}, {10, -4}), kPlot);
    ASSERT_EQ(pies.size(), 2u);
    EXPECT_EQ(pies[0].centre, QPointF(200, 150));
    EXPECT_EQ(pies[1].centre, QPointF(400, 150));
    EXPECT_DOUBLE_EQ(pies[0].radius, 80); // 80% of the height
    EXPECT_DOUBLE_EQ(pies[0].slices[0].span, 270);
    EXPECT_DOUBLE_EQ(pies[0].slices[1].startAngle, 270);
    EXPECT_DOUBLE_EQ(pies[1].slices[0].span, 360); // a negative value spans nothing
    EXPECT_DOUBLE_EQ(pies[1].slices[1].span, 0);

    struct Case {
        QPointF pos;
        int series, point;
        double distance;
    };
    const Case cases[] = {
        {{250, 150}, 0, 0, 0},  // 3 o'clock of pie A: the first slice
        {{150, 140}, 1, 0, 0},  // 9 o'clock, just above: the last quarter
        {{200, 60}, 0, 0, 10},  // 10 pixels above 12 o'clock, where the first slice starts
        {{390, 150}, 0, 1, 0},  // pie B has one slice
        {{500, 150}, 0, 1, 20}, // right of pie B
    };
    for (const Case& c : cases) {
        const ChartHit hit = HitPies(pies, kPlot, c.pos);
        EXPECT_EQ(hit.series, c.series) << c.pos.x() << "," << c.pos.y();
        EXPECT_EQ(hit.point, c.point);
        EXPECT_NEAR(hit.distance, c.distance, 1e-9);
    }
}

TEST(ChartGeometry, ManyPiesShrinkToTheirShare) {
    ChartData data = twoByTwo(ChartKind::Pie, {1, 1}, {1, 1});
    data.pointLabels = {"A", "B", "C", "D", "E", "F", "G", "H"};
    const auto pies = PieShapes(data, kPlot);
    ASSERT_EQ(pies.size(), 8u);
    EXPECT_DOUBLE_EQ(pies[0].radius, 400.0 / 8 * 0.9 / 2);
    EXPECT_DOUBLE_EQ(pies[7].centre.x(), 100 + 400 * 7.5 / 8);
    // Points without values: slices of nothing, never hit.
    EXPECT_EQ(HitPies(pies, kPlot, pies[5].centre).series, -1);
}

TEST(ChartData, ValueLabelTextRoundsOnlyForDisplay) {
    ChartData data = DefaultChartData(ChartKind::Bar);
    data.series = {{"a", Qt::red, {12.6, 0.3, 0, -2, 1234.4}}};
    const char* expected[] = {"13", "", "", "", "1,234"};
    for (int p = 0; p < 5; ++p)
        EXPECT_EQ(ValueLabelText(data, data.value(0, p)), QString::fromLatin1(expected[p]));
    EXPECT_EQ(data.value(0, 0), 12.6);
    EXPECT_EQ(data.value(0, 9), 0);
    EXPECT_EQ(data.value(3, 0), 0);
    data.valueLabelMask = QStringLiteral("###.00%");
    EXPECT_EQ(ValueLabelText(data, 0.25), QStringLiteral("25.00%"));
}

TEST(ChartData, PaletteStartsAndEndsAsGiven) {
    EXPECT_EQ(DefaultPalette()[0], QColor(204, 204, 153));
    EXPECT_EQ(DefaultPalette()[4], QColor(153, 153, 31));
    EXPECT_EQ(DefaultPalette()[15], QColor(204, 0, 0));
    EXPECT_EQ(DefaultHighlightColor(), QColor(32, 178, 170));
}
