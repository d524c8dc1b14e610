#pragma once
// The 2D chart control: bar, stacked bar and pie charts of a ChartData on a Qt
// Charts view. A pie chart shows one pie per point in a row (slices are the
// series) with the legend once. The bars are Qt Charts series; the pies, the
// header and footer, the legend, the value labels, the hover label and the
// depth effect are items of our own on the chart's scene, drawn from the same
// shapes the hit test uses. Qt Charts has no 3D depth: the
// depth switch draws a drop shadow behind the bars and pies.

#include "platform/chart/ChartControl.h"
#include "platform/chart/ChartGeometry.h"

#include <QRectF>
#include <vector>

class QChart;
class QChartView;
class QGraphicsSimpleTextItem;

namespace chart {

class Chart2D : public ChartControl {
    Q_OBJECT

public:
    explicit Chart2D(QWidget* parent = nullptr);
    ~Chart2D() override;

    void SetChart(const ChartData& data) override;
    // Bar, StackedBar or Pie; a 3D kind is ignored.
    void SetKind(ChartKind kind) override;
    void SetValueLabels(bool on) override;
    void SetHeader(const ChartTitle& title) override;
    void SetFooter(const ChartTitle& title) override;
    // The depth effect; kept as set across SetChart and SetKind.
    void SetDepth(bool on);
    bool Depth() const { return m_data.depth; }

    ChartHit HitTest(QPoint pos) const override;
    void ShowHoverLabel(int series, int point, const QString& text) override;
    void HideHoverLabel() override;
    QImage Grab() override;

    // Shapes in control pixels after the current layout: the plot area, the
    // title texts (their bands while empty), and a pixel well inside item
    // (series, point) (the middle of a bar, of a slice's radius).
    QRectF PlotArea() const;
    QRectF HeaderRect() const;
    QRectF FooterRect() const;
    QPointF ItemPoint(int series, int point) const;
    // The legend's box (empty without one).
    QRectF LegendRect() const;
    // The texts of the value labels shown, in drawing order.
    QStringList ValueLabelTexts() const;

    QChart* QtChart() const { return m_chart; }
    QChartView* View() const { return m_view; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class TitleItem;
    class ShadowItem;
    class LabelsItem;
    class LegendItem;
    class PieItem;

    void buildSeries();
    void layoutOverlays();
    void ensureLayout() const;
    void placeHoverLabel();

    QChartView* m_view = nullptr;
    QChart* m_chart = nullptr;
    TitleItem* m_header = nullptr;
    TitleItem* m_footer = nullptr;
    ShadowItem* m_shadow = nullptr;
    LabelsItem* m_labels = nullptr;
    LegendItem* m_legend = nullptr;
    PieItem* m_pieItem = nullptr;
    QGraphicsSimpleTextItem* m_hoverItem = nullptr;

    // The layout of the series, in chart coordinates.
    QRectF m_plotArea;
    std::vector<QRectF> m_bars;
    std::vector<PieShape> m_pies;
};

} // namespace chart
