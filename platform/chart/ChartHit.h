#pragma once
// What lies under a pixel of a chart control, and the mouse reports the
// controls send with it. Pixels are the control's own (0, 0 at its top left).

#include <QPoint>
#include <Qt>

namespace chart {

enum class ChartRegion {
    None,      // margins, axes, legend, outside the control
    ChartArea, // the plot area (bars, pies, the 3D graph)
    Header,
    Footer,
};

struct ChartHit {
    ChartRegion region = ChartRegion::None;
    // The nearest item of the plot area: series and point index (0-based), -1
    // when the chart has none; distance in pixels from the pixel to its shape,
    // 0 on it.
    int series = -1;
    int point = -1;
    double distance = -1;

    bool onItem() const { return series >= 0 && point >= 0 && distance == 0; }
    bool operator==(const ChartHit&) const = default;
};

struct ChartMouse {
    Qt::MouseButton button = Qt::NoButton; // the button pressed or released (none for a move)
    Qt::MouseButtons buttons;              // the buttons held
    Qt::KeyboardModifiers modifiers;
    QPoint pos;
    ChartHit hit;
};

} // namespace chart

Q_DECLARE_METATYPE(chart::ChartHit)
Q_DECLARE_METATYPE(chart::ChartMouse)
