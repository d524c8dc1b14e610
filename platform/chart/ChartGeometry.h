#pragma once
// Where a 2D chart puts its bars and pies inside its plot area, in pixels,
// and which of them lies nearest a pixel. The bars are where the Qt Charts
// view paints them (the categories share the width evenly, a point's bars
// share half its category), so the hit tests, value labels and shadows drawn
// from these shapes sit on them; the pies are drawn from these shapes.

#include "platform/chart/ChartData.h"
#include "platform/chart/ChartHit.h"

#include <QPointF>
#include <QRectF>
#include <vector>

namespace chart {

// The share of a category that a point's bars take together.
constexpr double kBarWidth = 0.5;

// The range of the value axis before it is rounded to nice numbers: from the
// lowest to the highest value (stacked bars: the lowest and highest stack),
// always including 0; 0..1 when there is nothing to show.
struct ValueRange {
    double min = 0;
    double max = 1;
};
ValueRange ChartValueRange(const ChartData& data, bool stacked);

// The bars of a bar or stacked bar chart, indexed series * points + point.
// The y axis runs from yMin (the plot area's bottom) to yMax (its top).
std::vector<QRectF> BarRects(const ChartData& data, const QRectF& plotArea, double yMin, double yMax);

struct PieSlice {
    double startAngle = 0; // degrees clockwise from 12 o'clock
    double span = 0;
};

struct PieShape {
    QPointF centre;
    double radius = 0;
    std::vector<PieSlice> slices; // one per series; a value of 0 or below spans nothing
};

// One pie per point, in a row across the plot area, slices = series. Each
// takes at most 90% of its share of the width and 80% of the height, leaving
// room for its caption below it.
std::vector<PieShape> PieShapes(const ChartData& data, const QRectF& plotArea);

// The item nearest `pos` and its distance; ChartRegion::ChartArea when `pos`
// lies in the plot area, else None.
ChartHit HitBars(const std::vector<QRectF>& rects, int points, const QRectF& plotArea, QPointF pos);
ChartHit HitPies(const std::vector<PieShape>& pies, const QRectF& plotArea, QPointF pos);

} // namespace chart
