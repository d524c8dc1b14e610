#pragma once
// Where a header or footer stands in its band across the top or bottom of a
// chart, and how it is painted; the 2D and the 3D controls share it so that
// both place and hit-test their titles alike.

#include "platform/chart/ChartData.h"

#include <QRectF>

class QPainter;

namespace chart {

// The height of the band a title takes: one line of its font and a margin
// above and below, also when the text is empty (the band stays to be clicked).
double TitleBandHeight(const ChartTitle& title);

// The rectangle the title's text covers inside `band`, by its alignment; for
// an empty text the whole band, so that an empty title can still be hit.
QRectF TitleTextRect(const ChartTitle& title, const QRectF& band);

void PaintTitle(QPainter& painter, const ChartTitle& title, const QRectF& band);

} // namespace chart
