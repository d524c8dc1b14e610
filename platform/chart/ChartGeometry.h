#pragma once
// Where a 2D chart puts its bars and pies inside its plot area, in pixels,
// and which of them lies nearest a pixel. The Qt Charts view lays its series
// out the same way (the categories of a bar chart share the width evenly, a
// point's bars share half its category; pies are circles of the given size in
// a row), so the hit tests, value labels and shadows drawn from these shapes
// sit on the bars Qt Charts paints.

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
    double horizontalPosition = 0.5; // the centre as a share of the plot area's width
    std::vector<PieSlice> slices;    // one per series; a value of 0 or below spans nothing
};

// The share of the plot area's smaller side that one pie's diameter takes
// when `points` pies stand in a row.
double PieSizeFactor(const QRectF& plotArea, int points);
// One pie per point, in a row across the plot area, slices = series.
std::vector<PieShape> PieShapes(const ChartData& data, const QRectF& plotArea);

// The item nearest `pos` and its distance; ChartRegion::ChartArea when `pos`
// lies in the plot area, else None.
ChartHit HitBars(const std::vector<QRectF>& rects, int points, const QRectF& plotArea, QPointF pos);
ChartHit HitPies(const std::vector<PieShape>& pies, const QRectF& plotArea, QPointF pos);

} // namespace chart
