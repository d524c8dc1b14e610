#pragma once
// The 3D chart control: bar, surface and scatter graphs of Qt Data
// Visualization in one stacked widget, fed from the same ChartData, between a
// header and a footer band of our own.
//
// Items are the series, points their values: the bars stand in one row of
// the graph per series (each row in its series' colour), the surface runs
// across the series (coloured by a texture of vertical stripes in the
// series' colours) and needs at least 2 series × 2 points, else it stays
// empty; the scatter has one marker per value in its series' colour.
//
// Our own input handler drives the graphs: a left drag rotates, the wheel
// zooms, a left click without a drag is reported as a click on the item
// under the mouse, the right button is only reported, F4 resets the view.
// The graph finds the item under the mouse while it renders, so hovers and
// clicks are reported once that render has run (hoverChanged, clicked).

#include "platform/chart/ChartControl.h"
#include "platform/chart/ChartGeometry.h"

#include <QPointer>
#include <array>

class QStackedWidget;
class QAbstract3DGraph;
class Q3DBars;
class Q3DSurface;
class Q3DScatter;
class QCustom3DLabel;

namespace chart {

class Chart3D : public ChartControl {
    Q_OBJECT

public:
    explicit Chart3D(QWidget* parent = nullptr);
    ~Chart3D() override;

    void SetChart(const ChartData& data) override;
    // Bar3D, Surface3D or Scatter3D; a 2D kind is ignored.
    void SetKind(ChartKind kind) override;
    // Every value label is an item of the graph with a texture of its own (a
    // few milliseconds each): a chart shows those of its largest values only,
    // at most this many.
    static constexpr int kMaxValueLabels = 200;
    void SetValueLabels(bool on) override;
    void SetHeader(const ChartTitle& title) override;
    void SetFooter(const ChartTitle& title) override;

    // Header and footer as in 2D; in the graph, the item the last finished
    // hover found under the mouse (distance 0), or none.
    ChartHit HitTest(QPoint pos) const override;
    void ShowHoverLabel(int series, int point, const QString& text) override;
    void HideHoverLabel() override;
    // The header, the graph rendered offscreen and the footer.
    QImage Grab() override;

    // The view as it started: camera, zoom and target.
    void ResetView();
    // Whether the user is rotating (left drag) the graph now.
    bool Changing() const { return m_changing; }

    QAbstract3DGraph* Graph() const; // the graph of the current kind
    // Each graph once its kind has shown (nullptr before).
    Q3DBars* Bars() const { return m_bars; }
    Q3DSurface* Surface() const { return m_surface; }
    Q3DScatter* Scatter() const { return m_scatter; }
    // The graph's area and the title texts, in control pixels.
    QRect GraphRect() const;
    QRectF HeaderRect() const;
    QRectF FooterRect() const;
    // The item the last finished hover found under the mouse.
    ChartHit HotItem() const { return m_hot; }
    int ValueLabelCount() const;

signals:
    // The item under the mouse changed (region ChartArea, or None off the graph).
    void hoverChanged(const chart::ChartHit& hit);
    void viewChangeStarted();
    void viewChangeFinished();
    void viewReset();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    class TitleBar;
    class InputHandler;
    friend class InputHandler;

    void buildGraphs();
    void makeGraph(int page);
    void fillGraph(int page);
    void showPage(int page);
    void fillBars();
    void fillSurface();
    void fillScatter();
    void showValueLabels();
    QVector3D labelPosition(int series, int point) const;
    void selectionDone();
    ChartHit selectedItem() const;
    void styleGraph(QAbstract3DGraph* graph);

    // From the input handler, in control pixels.
    void graphPressed(QMouseEvent* event, QPoint pos);
    void graphMoved(QMouseEvent* event, QPoint pos, QPoint delta);
    void graphReleased(QMouseEvent* event, QPoint pos);
    void graphWheel(int delta);
    void queryAt(QPoint graphPos);

    TitleBar* m_headerBar = nullptr;
    TitleBar* m_footerBar = nullptr;
    QStackedWidget* m_stack = nullptr;
    Q3DBars* m_bars = nullptr;
    Q3DSurface* m_surface = nullptr;
    Q3DScatter* m_scatter = nullptr;
    std::array<QAbstract3DGraph*, 3> m_graphs{}; // by page: bars, surface, scatter
    std::array<QWidget*, 3> m_containers{};
    ValueRange m_valueRange;
    double m_axisTop = 1;
    int m_axisSegments = 5;

    bool m_changing = false;
    bool m_clickPending = false;
    ChartMouse m_pendingClick;
    ChartHit m_hot;
    double m_labelLift = 0; // how far above its value a label stands
    QPointer<QCustom3DLabel> m_hoverItem;
};

} // namespace chart
