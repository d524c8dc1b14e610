#pragma once
// What the 2D and the 3D chart controls have in common: they draw a
// ChartData, say what lies under a pixel, report the mouse with that, and give
// a picture of themselves for printing and the JPEG export. Pixels are the
// control's own.
//
// A left press and release without a drag between them is a click; the
// control reports the press, the release and the click, and leaves what they
// mean (drilling, titles) to its owner. The right button is never used by the
// control itself.

#include "platform/chart/ChartData.h"
#include "platform/chart/ChartHit.h"

#include <QImage>
#include <QWidget>
#include <optional>

namespace chart {

// Tells a click from a drag: a left press followed by a release that never
// moved further than the drag distance from the press.
class ClickTracker {
public:
    explicit ClickTracker(int dragDistance = 4) : m_dragDistance(dragDistance) {}
    void Press(QPoint pos);
    // True when this move turns the press into a drag (once per press).
    bool Move(QPoint pos);
    // True when the release ends a press that was not dragged.
    bool Release();
    bool Pressed() const { return m_pressed; }
    bool Dragging() const { return m_dragging; }

private:
    int m_dragDistance;
    QPoint m_pressPos;
    bool m_pressed = false;
    bool m_dragging = false;
};

class ChartControl : public QWidget {
    Q_OBJECT

public:
    using QWidget::QWidget;

    // Replaces everything the control shows.
    virtual void SetChart(const ChartData& data) = 0;
    const ChartData& Chart() const { return m_data; }

    // A change of kind within the control's family keeps data and labels.
    virtual void SetKind(ChartKind kind) = 0;
    virtual void SetValueLabels(bool on) = 0;
    virtual void SetHeader(const ChartTitle& title) = 0;
    virtual void SetFooter(const ChartTitle& title) = 0;

    virtual ChartHit HitTest(QPoint pos) const = 0;

    // The hover label: `text` next to item (series, point); an empty text
    // hides it. HideHoverLabel keeps the text and the item.
    virtual void ShowHoverLabel(int series, int point, const QString& text) = 0;
    virtual void HideHoverLabel() = 0;
    struct HoverLabel {
        int series = -1;
        int point = -1;
        QString text;
        bool visible = false;
    };
    const HoverLabel& HoverLabelState() const { return m_hover; }

    // The chart as the screen shows it, at the control's size.
    virtual QImage Grab() = 0;
    // Writes Grab() as a JPEG file at quality 100, replacing the file; raises
    // vb::VbError when it cannot be written.
    void ExportJpeg(const QString& fileName);

signals:
    void pressed(const chart::ChartMouse& mouse);
    void released(const chart::ChartMouse& mouse);
    void moved(const chart::ChartMouse& mouse);
    void clicked(const chart::ChartMouse& mouse);

protected:
    // The report of a mouse event at `pos` (control pixels), with HitTest(pos).
    ChartMouse MouseReport(const QMouseEvent* event, QPoint pos) const;
    // Emits pressed, moved or released for a mouse event at `pos`; the
    // release of a left click is returned, and emitted as clicked unless
    // `holdClick` (the caller emits it once it knows the item).
    std::optional<ChartMouse> ReportMouse(const QMouseEvent* event, QPoint pos, bool holdClick = false);
    // Reports a mouse press, move or release on `child`, a widget inside the
    // control, as ReportMouse does; other events are left alone.
    void ReportChildMouse(const QWidget* child, const QEvent* event);

    ChartData m_data;
    HoverLabel m_hover;
    ClickTracker m_click;
};

} // namespace chart
