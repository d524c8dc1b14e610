#include "platform/chart/Chart2D.h"

#include "platform/chart/TitleLayout.h"

#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QGraphicsLayout>
#include <QGraphicsSimpleTextItem>
#include <QLegend>
#include <QPainter>
#include <QSet>
#include <QStackedBarSeries>
#include <QValueAxis>
#include <cmath>
#include <numbers>

namespace chart {

namespace {

// Stacking order of our items among the chart's own (background -1, plot area
// 0, shades 1, grid 2, axes 3, series 4, legend 5).
constexpr double kShadowZ = 3.5;
constexpr double kSeriesZ = 4;
constexpr double kLabelsZ = 6.5;
constexpr double kTitleZ = 6.6;
constexpr double kHoverZ = 7;

constexpr QPointF kShadowOffset(5, -5);
constexpr double kHoverOffset = 10;
constexpr double kLabelOffset = 5;

// The category axis refuses equal (and null) categories; equal point labels
// are made distinct by trailing zero-width spaces, which show nothing.
QStringList distinctCategories(const QStringList& labels) {
    QStringList categories;
    QSet<QString> seen;
    for (const QString& label : labels) {
        QString category = label.isNull() ? QStringLiteral("") : label;
        while (seen.contains(category))
            category += QChar(0x200B);
        seen.insert(category);
        categories.append(category);
    }
    return categories;
}

QPointF onCircle(QPointF centre, double radius, double degreesFromNoon) {
    const double a = degreesFromNoon * std::numbers::pi / 180.0;
    return QPointF(centre.x() + radius * std::sin(a), centre.y() - radius * std::cos(a));
}

} // namespace

// The legend: one entry per series, in the series' colours, down the right
// side. Our own, as the chart's legend would make one entry per slice of
// every pie and lays them all out on every change.
class Chart2D::LegendItem : public QGraphicsItem {
public:
    const Chart2D* owner = nullptr;
    QRectF box;

    static constexpr double kMarker = 10, kGap = 6, kPadding = 8;

    QSizeF sizeFor(const ChartData& data) const {
        if (!data.legend || data.series.empty()) return {};
        const QFontMetricsF metrics(data.legendFont);
        double text = 0;
        for (const ChartSeries& series : data.series)
            text = std::max(text, metrics.horizontalAdvance(series.name));
        return QSizeF(2 * kPadding + kMarker + kGap + text,
                      2 * kPadding + rowHeight(data) * data.seriesCount());
    }
    static double rowHeight(const ChartData& data) {
        return std::max(QFontMetricsF(data.legendFont).height(), kMarker) + 4;
    }
    void place(const QRectF& rect) {
        prepareGeometryChange();
        box = rect;
        update();
    }
    QRectF boundingRect() const override { return box; }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override {
        const ChartData& data = owner->m_data;
        if (box.isEmpty()) return;
        painter->save();
        painter->setFont(data.legendFont);
        const double row = rowHeight(data);
        const QFontMetricsF metrics(data.legendFont);
        for (int s = 0; s < data.seriesCount(); ++s) {
            const double top = box.top() + kPadding + s * row;
            const QRectF marker(box.left() + kPadding, top + (row - kMarker) / 2, kMarker, kMarker);
            painter->setPen(data.series[size_t(s)].color.darker(140));
            painter->setBrush(data.series[size_t(s)].color);
            painter->drawRect(marker);
            painter->setPen(Qt::black);
            painter->drawText(
                QPointF(marker.right() + kGap, top + (row + metrics.ascent() - metrics.descent()) / 2),
                data.series[size_t(s)].name);
        }
        painter->restore();
    }
};

// The pies. Qt Charts makes a legend marker for every slice of every pie and
// drops them one at a time, each drop going over all that are left: a rebuild
// of 1,000 pies of 16 slices took seconds. So the pies are drawn here, from
// the shapes the hit test uses.
class Chart2D::PieItem : public QGraphicsItem {
public:
    const Chart2D* owner = nullptr;

    QRectF boundingRect() const override { return owner->m_plotArea; }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override {
        const ChartData& data = owner->m_data;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(Qt::white, 1));
        for (const PieShape& pie : owner->m_pies) {
            const QRectF box(pie.centre.x() - pie.radius, pie.centre.y() - pie.radius, 2 * pie.radius,
                             2 * pie.radius);
            for (size_t s = 0; s < pie.slices.size(); ++s) {
                const PieSlice& slice = pie.slices[s];
                if (slice.span <= 0) continue;
                painter->setBrush(data.series[s].color);
                // QPainter counts sixteenths of a degree anticlockwise from 3 o'clock.
                if (slice.span >= 360)
                    painter->drawEllipse(box);
                else
                    painter->drawPie(box, int(std::lround((90 - slice.startAngle) * 16)),
                                     -int(std::lround(slice.span * 16)));
            }
        }
        painter->restore();
    }
    void changed() {
        prepareGeometryChange();
        update();
    }
};

// A header or footer band.
class Chart2D::TitleItem : public QGraphicsItem {
public:
    ChartTitle title;
    QRectF band;

    QRectF boundingRect() const override { return band; }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override {
        PaintTitle(*painter, title, band);
    }
    void setBand(const QRectF& rect) {
        prepareGeometryChange();
        band = rect;
        update();
    }
};

// The depth effect: a shadow behind every bar or pie.
class Chart2D::ShadowItem : public QGraphicsItem {
public:
    const Chart2D* owner = nullptr;

    QRectF boundingRect() const override { return owner->m_plotArea.adjusted(0, -20, 20, 0); }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override {
        painter->save();
        painter->setClipRect(owner->m_plotArea);
        painter->setPen(Qt::NoPen);
        painter->setBrush(QColor(0, 0, 0, 90));
        if (owner->m_data.kind == ChartKind::Pie) {
            for (const PieShape& pie : owner->m_pies)
                painter->drawEllipse(pie.centre + kShadowOffset, pie.radius, pie.radius);
        } else {
            for (const QRectF& bar : owner->m_bars)
                if (bar.height() > 0) painter->drawRect(bar.translated(kShadowOffset));
        }
        painter->restore();
    }
    void changed() {
        prepareGeometryChange();
        update();
    }
};

// The value labels, and the point captions under the pies.
class Chart2D::LabelsItem : public QGraphicsItem {
public:
    struct Label {
        QPointF anchor; // the middle of the text's bottom edge
        QString text;
    };
    std::vector<Label> values;
    std::vector<Label> captions;
    const Chart2D* owner = nullptr;

    QRectF boundingRect() const override { return owner->m_chart->rect(); }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override {
        const ChartData& data = owner->m_data;
        draw(*painter, captions, data.xAxis.font, QColor(Qt::black));
        draw(*painter, values, data.valueLabel.font,
             data.valueLabel.color.isValid() ? data.valueLabel.color : QColor(Qt::black));
    }
    void changed() {
        prepareGeometryChange();
        update();
    }

private:
    static void draw(QPainter& painter, const std::vector<Label>& labels, const QFont& font,
                     const QColor& color) {
        if (labels.empty()) return;
        painter.save();
        painter.setFont(font);
        painter.setPen(color);
        const QFontMetricsF metrics(font);
        for (const Label& label : labels) {
            const double width = metrics.horizontalAdvance(label.text);
            painter.drawText(QPointF(label.anchor.x() - width / 2, label.anchor.y() - metrics.descent()),
                             label.text);
        }
        painter.restore();
    }
};

Chart2D::Chart2D(QWidget* parent) : ChartControl(parent) {
    m_data = DefaultChartData(ChartKind::Bar);

    m_chart = new QChart();
    m_chart->setBackgroundRoundness(0);
    m_chart->setAnimationOptions(QChart::NoAnimation);
    m_chart->legend()->hide();

    m_view = new QChartView(m_chart, this);
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setRenderHint(QPainter::Antialiasing, false);
    m_view->viewport()->setMouseTracking(true);
    m_view->viewport()->installEventFilter(this);
    m_view->setContextMenuPolicy(Qt::NoContextMenu);

    m_shadow = new ShadowItem;
    m_shadow->owner = this;
    m_shadow->setZValue(kShadowZ);
    m_shadow->setParentItem(m_chart);
    m_shadow->setVisible(false);
    m_labels = new LabelsItem;
    m_labels->owner = this;
    m_labels->setZValue(kLabelsZ);
    m_labels->setParentItem(m_chart);
    m_header = new TitleItem;
    m_header->setZValue(kTitleZ);
    m_header->setParentItem(m_chart);
    m_footer = new TitleItem;
    m_footer->setZValue(kTitleZ);
    m_footer->setParentItem(m_chart);
    m_pieItem = new PieItem;
    m_pieItem->owner = this;
    m_pieItem->setZValue(kSeriesZ);
    m_pieItem->setParentItem(m_chart);
    m_legend = new LegendItem;
    m_legend->owner = this;
    m_legend->setZValue(kTitleZ);
    m_legend->setParentItem(m_chart);
    m_hoverItem = new QGraphicsSimpleTextItem(m_chart);
    m_hoverItem->setZValue(kHoverZ);
    m_hoverItem->setVisible(false);

    connect(m_chart, &QChart::plotAreaChanged, this, [this] { layoutOverlays(); });
    SetChart(m_data);
}

Chart2D::~Chart2D() = default;

void Chart2D::SetChart(const ChartData& data) {
    const bool depth = m_data.depth;
    const ChartKind kind = m_data.kind;
    m_data = data;
    m_data.depth = depth;
    if (Is3D(m_data.kind)) m_data.kind = kind;
    m_hover = {};
    m_hoverItem->setVisible(false);
    m_header->title = m_data.header;
    m_footer->title = m_data.footer;
    m_shadow->setVisible(m_data.depth);
    buildSeries();
}

void Chart2D::SetKind(ChartKind kind) {
    if (Is3D(kind) || kind == m_data.kind) return;
    m_data.kind = kind;
    buildSeries();
    placeHoverLabel();
}

void Chart2D::SetValueLabels(bool on) {
    m_data.valueLabels = on;
    layoutOverlays();
}

void Chart2D::SetHeader(const ChartTitle& title) {
    m_data.header = m_header->title = title;
    layoutOverlays();
}

void Chart2D::SetFooter(const ChartTitle& title) {
    m_data.footer = m_footer->title = title;
    layoutOverlays();
}

void Chart2D::SetDepth(bool on) {
    m_data.depth = on;
    m_shadow->setVisible(on);
}

void Chart2D::buildSeries() {
    m_chart->removeAllSeries();
    for (QAbstractAxis* axis : m_chart->axes()) {
        m_chart->removeAxis(axis);
        delete axis;
    }
    const int points = m_data.pointCount();

    m_pieItem->setVisible(m_data.kind == ChartKind::Pie);
    if (m_data.kind != ChartKind::Pie) {
        QAbstractBarSeries* bars = m_data.kind == ChartKind::StackedBar
                                       ? static_cast<QAbstractBarSeries*>(new QStackedBarSeries)
                                       : static_cast<QAbstractBarSeries*>(new QBarSeries);
        bars->setBarWidth(kBarWidth);
        for (int s = 0; s < m_data.seriesCount(); ++s) {
            const ChartSeries& series = m_data.series[size_t(s)];
            auto* set = new QBarSet(series.name);
            QList<qreal> values(points);
            for (int p = 0; p < points; ++p)
                values[p] = m_data.value(s, p);
            set->append(values);
            set->setColor(series.color);
            set->setBorderColor(series.color.darker(140));
            bars->append(set);
        }
        m_chart->addSeries(bars);

        auto* x = new QBarCategoryAxis;
        x->append(distinctCategories(m_data.pointLabels));
        x->setLabelsFont(m_data.xAxis.font);
        x->setTitleFont(m_data.xAxis.titleFont);
        x->setTitleText(m_data.xAxis.title);
        x->setGridLineVisible(false);
        auto* y = new QValueAxis;
        const ValueRange range = ChartValueRange(m_data, m_data.kind == ChartKind::StackedBar);
        y->setRange(range.min, range.max);
        y->applyNiceNumbers();
        y->setLabelsFont(m_data.yAxis.font);
        y->setTitleFont(m_data.yAxis.titleFont);
        y->setTitleText(m_data.yAxis.title);
        y->setLabelFormat(QStringLiteral("%.10g"));
        m_chart->addAxis(x, Qt::AlignBottom);
        m_chart->addAxis(y, Qt::AlignLeft);
        bars->attachAxis(x);
        bars->attachAxis(y);
    }
    layoutOverlays();
}

void Chart2D::resizeEvent(QResizeEvent* event) {
    ChartControl::resizeEvent(event);
    m_view->setGeometry(rect());
    ensureLayout();
}

// Places the titles (and the chart's margins that leave room for them), then
// the shapes of the series and everything drawn from them.
void Chart2D::layoutOverlays() {
    const QRectF area = m_chart->rect();
    const double headerHeight = TitleBandHeight(m_data.header);
    const double footerHeight = TitleBandHeight(m_data.footer);
    const QSizeF legend = m_legend->sizeFor(m_data);
    const QMargins margins(8, int(std::ceil(headerHeight)), 8 + int(std::ceil(legend.width())),
                           int(std::ceil(footerHeight)));
    if (m_chart->margins() != margins) m_chart->setMargins(margins); // lays out again: plotAreaChanged
    m_header->setBand(QRectF(area.left(), area.top(), area.width(), headerHeight));
    m_footer->setBand(QRectF(area.left(), area.bottom() - footerHeight, area.width(), footerHeight));
    const double middle = (headerHeight + area.height() - footerHeight) / 2;
    m_legend->place(QRectF(QPointF(area.right() - 4 - legend.width(), middle - legend.height() / 2), legend));

    m_plotArea = m_chart->plotArea();
    m_bars.clear();
    m_pies.clear();
    m_labels->values.clear();
    m_labels->captions.clear();
    const int points = m_data.pointCount();
    const double labelHeight = QFontMetricsF(m_data.valueLabel.font).height();

    if (m_data.kind == ChartKind::Pie) {
        m_pies = PieShapes(m_data, m_plotArea);
        const QFontMetricsF captionMetrics(m_data.xAxis.font);
        for (int p = 0; p < points; ++p) {
            const PieShape& shape = m_pies[size_t(p)];
            m_labels->captions.push_back(
                {shape.centre + QPointF(0, shape.radius + 4 + captionMetrics.height()),
                 m_data.pointLabels[p]});
            if (!m_data.valueLabels) continue;
            for (int s = 0; s < m_data.seriesCount(); ++s) {
                const QString text = ValueLabelText(m_data, m_data.value(s, p));
                if (text.isEmpty()) continue;
                const PieSlice& slice = shape.slices[size_t(s)];
                const QPointF at =
                    onCircle(shape.centre, shape.radius + kLabelOffset, slice.startAngle + slice.span / 2);
                m_labels->values.push_back({at + QPointF(0, labelHeight / 2), text});
            }
        }
    } else if (auto* y = qobject_cast<QValueAxis*>(m_chart->axes(Qt::Vertical).value(0))) {
        m_bars = BarRects(m_data, m_plotArea, y->min(), y->max());
        if (m_data.valueLabels) {
            const bool stacked = m_data.kind == ChartKind::StackedBar;
            for (int s = 0; s < m_data.seriesCount(); ++s)
                for (int p = 0; p < points; ++p) {
                    const QString text = ValueLabelText(m_data, m_data.value(s, p));
                    if (text.isEmpty()) continue;
                    const QRectF& bar = m_bars[size_t(s) * size_t(points) + size_t(p)];
                    const QPointF at = stacked ? QPointF(bar.center().x(), bar.center().y() + labelHeight / 2)
                                               : QPointF(bar.center().x(), bar.top() - kLabelOffset);
                    m_labels->values.push_back({at, text});
                }
        }
    }
    m_labels->changed();
    m_shadow->changed();
    m_pieItem->changed();
    placeHoverLabel();
}

void Chart2D::ShowHoverLabel(int series, int point, const QString& text) {
    m_hover = {series, point, text, !text.isEmpty()};
    placeHoverLabel();
}

void Chart2D::HideHoverLabel() {
    m_hover.visible = false;
    m_hoverItem->setVisible(false);
}

void Chart2D::placeHoverLabel() {
    const int points = m_data.pointCount();
    const bool onItem = m_hover.series >= 0 && m_hover.series < m_data.seriesCount() && m_hover.point >= 0 &&
                        m_hover.point < points;
    if (!m_hover.visible || !onItem) {
        m_hoverItem->setVisible(false);
        return;
    }
    m_hoverItem->setText(m_hover.text);
    m_hoverItem->setFont(m_data.hoverLabel.font);
    m_hoverItem->setBrush(m_data.hoverLabel.color);
    const QRectF box = m_hoverItem->boundingRect();
    QPointF anchor; // the middle of the label's bottom edge
    if (m_data.kind == ChartKind::Pie) {
        const PieShape& pie = m_pies[size_t(m_hover.point)];
        const PieSlice& slice = pie.slices[size_t(m_hover.series)];
        anchor = onCircle(pie.centre, pie.radius + kHoverOffset, slice.startAngle + slice.span / 2);
    } else {
        const QRectF& bar = m_bars[size_t(m_hover.series) * size_t(points) + size_t(m_hover.point)];
        anchor = QPointF(bar.center().x(), bar.top() - kHoverOffset);
    }
    m_hoverItem->setPos(anchor - QPointF(box.width() / 2, box.height()));
    m_hoverItem->setVisible(true);
}

// The chart fills the control and the view shows its scene from the origin,
// one scene unit to a pixel (as the chart view itself keeps it when shown);
// set here too, so that a hidden control hit-tests and paints at its size.
// Qt Charts lays out on a posted request; hit tests and pictures need it now.
void Chart2D::ensureLayout() const {
    const QSizeF size = QSizeF(this->size());
    if (m_chart->size() != size) {
        m_chart->resize(size);
        m_view->scene()->setSceneRect(QRectF(QPointF(0, 0), size));
    }
    QCoreApplication::sendPostedEvents(m_chart, QEvent::LayoutRequest);
    if (m_chart->layout()) m_chart->layout()->activate();
    if (m_plotArea != m_chart->plotArea()) const_cast<Chart2D*>(this)->layoutOverlays();
}

ChartHit Chart2D::HitTest(QPoint pos) const {
    ensureLayout();
    const QPointF at(pos);
    ChartHit hit = m_data.kind == ChartKind::Pie ? HitPies(m_pies, m_plotArea, at)
                                                 : HitBars(m_bars, m_data.pointCount(), m_plotArea, at);
    if (TitleTextRect(m_header->title, m_header->band).contains(at))
        hit.region = ChartRegion::Header;
    else if (TitleTextRect(m_footer->title, m_footer->band).contains(at))
        hit.region = ChartRegion::Footer;
    return hit;
}

QImage Chart2D::Grab() {
    ensureLayout();
    QImage picture(size(), QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    m_view->scene()->render(&painter, QRectF(picture.rect()), QRectF(picture.rect()));
    return picture;
}

QRectF Chart2D::PlotArea() const {
    ensureLayout();
    return m_plotArea;
}

QRectF Chart2D::HeaderRect() const {
    ensureLayout();
    return TitleTextRect(m_header->title, m_header->band);
}

QRectF Chart2D::FooterRect() const {
    ensureLayout();
    return TitleTextRect(m_footer->title, m_footer->band);
}

QPointF Chart2D::ItemPoint(int series, int point) const {
    ensureLayout();
    if (series < 0 || series >= m_data.seriesCount() || point < 0 || point >= m_data.pointCount()) return {};
    if (m_data.kind == ChartKind::Pie) {
        const PieShape& pie = m_pies[size_t(point)];
        const PieSlice& slice = pie.slices[size_t(series)];
        return onCircle(pie.centre, pie.radius / 2, slice.startAngle + slice.span / 2);
    }
    return m_bars[size_t(series) * size_t(m_data.pointCount()) + size_t(point)].center();
}

QRectF Chart2D::LegendRect() const {
    ensureLayout();
    return m_legend->box;
}

QStringList Chart2D::ValueLabelTexts() const {
    ensureLayout();
    QStringList texts;
    for (const auto& label : m_labels->values)
        texts.append(label.text);
    return texts;
}

bool Chart2D::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_view->viewport()) ReportChildMouse(m_view->viewport(), event);
    return ChartControl::eventFilter(watched, event);
}

} // namespace chart
