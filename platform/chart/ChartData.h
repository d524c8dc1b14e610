#pragma once
// The description of one chart, free of any display: what kind it is, its
// series and points, its titles, legend, value labels and fonts. The chart
// controls (Chart2D, Chart3D) draw it; the window logic above builds it from
// the report grid and never touches a chart library.
//
// Values are doubles and stay as they are given: only the labels round them,
// through the value label mask.

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>
#include <array>
#include <vector>

namespace chart {

enum class ChartKind {
    Bar,        // 2D: one bar per series and point, grouped by point
    StackedBar, // 2D: the series of a point stacked into one bar
    Pie,        // 2D: one pie per point in a row, one slice per series
    Bar3D,      // 3D: bars on a grid of series × points
    Surface3D,  // 3D: a surface over series × points (at least 2 × 2)
    Scatter3D,  // 3D: one marker per series and point
};

bool Is3D(ChartKind kind);

struct ChartSeries {
    QString name;
    QColor color;
    std::vector<double> values; // one per point label; missing ones count as 0
};

// A header or footer: its text, font, colour and horizontal alignment.
struct ChartTitle {
    QString text;
    QFont font;
    QColor color;
    Qt::Alignment alignment = Qt::AlignHCenter;
};

// Font and colours of a chart label (value labels, the hover label).
struct ChartLabelStyle {
    QFont font;
    QColor color;
    QColor background; // invalid: no background
};

struct ChartAxis {
    QString title;
    QFont font;      // the annotation (point labels, value ticks)
    QFont titleFont; // the caption
};

struct ChartData {
    ChartKind kind = ChartKind::Bar;
    QStringList pointLabels; // the x axis (2D), the point axis (3D), the pies' captions
    std::vector<ChartSeries> series;

    ChartTitle header;
    ChartTitle footer;

    bool legend = true;
    QFont legendFont;
    ChartAxis xAxis;
    ChartAxis yAxis;

    // Value labels: one per positive value, its text the value formatted with
    // the mask (vb::Format); a value whose text is empty shows no label.
    bool valueLabels = false;
    QString valueLabelMask = QStringLiteral("###,###,###,###");
    ChartLabelStyle valueLabel;
    ChartLabelStyle hoverLabel; // the label a hover shows next to its item

    // 2D: the chart area's depth effect (a drop shadow behind the bars and pies).
    bool depth = false;
    // 3D: the colour of the item under the mouse.
    QColor highlightColor;

    int pointCount() const { return int(pointLabels.size()); }
    int seriesCount() const { return int(series.size()); }
    // The value of (series, point); 0 outside the series' values.
    double value(int series, int point) const;
};

// The chart palette: series or item s takes entry s (0-based), for s up to 15.
using Palette = std::array<QColor, 16>;
const Palette& DefaultPalette();
QColor DefaultHighlightColor();

// A description with the fonts and colours the chart window starts from:
// Tahoma everywhere, axis captions bold, header bold 14 points red, footer
// bold 12 points blue, value and hover labels Tahoma 7.
ChartData DefaultChartData(ChartKind kind);

// The text of the value label of `value`: empty when there is none (0 or
// below, or a value the mask writes as nothing).
QString ValueLabelText(const ChartData& data, double value);

} // namespace chart
