#pragma once
// Small descriptions and picture checks shared by the chart control tests.

#include "platform/chart/ChartControl.h"
#include "platform/chart/ChartData.h"

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QString>

namespace charttest {

// `series` series × `points` points in the default palette's colours, every
// value positive and different: value(s, p) = 10 * (s + 1) + p + 0.5.
chart::ChartData SmallChart(chart::ChartKind kind, int series = 3, int points = 4);

// Shows `control` at 800 × 600 with `data`; false when it never came on screen.
bool ShowChart(chart::ChartControl& control, const chart::ChartData& data);

// Pixels whose channels all lie within `tolerance` of `color`.
int CountPixels(const QImage& image, const QColor& color, int tolerance = 6);
// The centre of those pixels (-1, -1 when there are none).
QPoint CentreOfPixels(const QImage& image, const QColor& color, int tolerance = 6);

// Saves `image` as NAME.png into $TALLYON_CHART_SHOTS when it is set (to look at).
void SaveShot(const QImage& image, const QString& name);

// What `identify` reads of an image file: "WIDTH HEIGHT FORMAT", or "" when it cannot.
QString Identify(const QString& fileName);

} // namespace charttest
