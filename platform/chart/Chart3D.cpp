/*
 * Draws bar, surface and scatter graphs from one chart record, m_data, and turns mouse and key
 * input into rotation, zoom, hover and click reports. SetChart computes the shared value axis in
 * buildGraphs, refills the graphs made so far, and then shows the page of the current kind, which
 * makes its graph on first use. Labels are custom items inside the current graph, so they are
 * rebuilt after a change of data or kind. Picking is asynchronous: the input handler posts a query
 * position, the graph resolves it while rendering, and selectionDone reads the selected element to
 * answer a waiting click and update the hover state.
 */
#include "platform/chart/Chart3D.h"

#include "platform/chart/ChartGeometry.h"
#include "platform/chart/TitleLayout.h"

#include <Q3DBars>
#include <Q3DCamera>
#include <Q3DScatter>
#include <Q3DScene>
#include <Q3DSurface>
#include <Q3DTheme>
#include <QAbstract3DInputHandler>
#include <QBar3DSeries>
#include <QBarDataProxy>
#include <QCategory3DAxis>
#include <QCustom3DLabel>
#include <QKeyEvent>
#include <QPainter>
#include <QScatter3DSeries>
#include <QScatterDataProxy>
#include <QStackedWidget>
#include <QSurface3DSeries>
#include <QSurfaceDataProxy>
#include <QVBoxLayout>
#include <QValue3DAxis>
#include <QValue3DAxisFormatter>
#include <algorithm>
#include <cmath>

namespace chart {

namespace {

// These index m_graphs and m_containers. They are not indexes into the stacked widget, whose order
// is the order in which the graphs were first made, so showPage selects by widget pointer.
constexpr int kBarsPage = 0;
constexpr int kSurfacePage = 1;
constexpr int kScatterPage = 2;

constexpr Q3DCamera::CameraPreset kInitialPreset = Q3DCamera::CameraPresetIsometricRight;
constexpr float kInitialZoom = 100.0f;
// Degrees the camera turns per pixel of a left drag, zoom steps per wheel notch.
constexpr float kRotationPerPixel = 0.4f;
constexpr float kZoomStep = 1.1f;
// Labels: their size in the graph, and how far above its item (a share of the
// value range) a label stands.
const QVector3D kLabelScaling(2, 2, 2);
// With values from 0 to 100 a label stands 6 units above its value.
constexpr double kLabelLift = 0.06;
// The axis of items or points shows at most this many captions.
constexpr int kMaxAxisLabels = 40;

// Any kind that is neither surface nor scatter lands on the bars page. SetChart and SetKind keep
// 2D kinds out of m_data.kind.
int pageOf(ChartKind kind) {
    return kind == ChartKind::Surface3D   ? kSurfacePage
           : kind == ChartKind::Scatter3D ? kScatterPage
                                          : kBarsPage;
}

// Every label an axis shows costs the graph a texture: a long axis shows
// every step-th caption, at most kMaxAxisLabels of them.
int labelStep(int count) {
    // Division rounded up: 40 captions give step 1, 41 give step 2, and 100 give step 3, which
    // shows 34 of them. A count of 0 would give 0, which would stall the loop in recalculate and
    // divide by zero in a modulo, hence the floor of 1.
    return std::max(1, (count + kMaxAxisLabels - 1) / kMaxAxisLabels);
}

QStringList thinnedLabels(const QStringList& labels) {
    const int step = labelStep(int(labels.size()));
    if (step == 1) return labels;
    QStringList thinned;
    thinned.reserve(labels.size());
    // Skipped captions become empty strings instead of being dropped, so the list keeps one entry
    // per column and each remaining caption stays at its own column.
    for (int i = 0; i < labels.size(); ++i)
        thinned.append(i % step == 0 ? labels[i] : QString());
    return thinned;
}

// The top of a value axis from 0: the smallest of 1, 2, 2.5 and 5 times a
// power of ten at or above `value`, with the segments that give round ticks.
struct NiceTop {
    // The defaults, an axis from 0 to 1 in five parts, are what NiceAxisTop returns for a value
    // that is zero, negative or NaN.
    double value = 1;
    int segments = 5;
};
NiceTop NiceAxisTop(double value) {
    // Written as a negation so that NaN is caught too; log10 below needs a positive value.
    if (!(value > 0)) return {};
    const double power = std::pow(10.0, std::floor(std::log10(value)));
    // For 112 the power is 100: 1 × 100 is too low, so 2 × 100 gives a top of 200 in 4 segments of
    // 50. For 730 only the last step fits, giving 1000 in 5 segments of 200. The small tolerance
    // keeps a value that rounding pushed just over a step from jumping to the next one.
    for (const NiceTop step : {NiceTop{1, 5}, NiceTop{2, 4}, NiceTop{2.5, 5}, NiceTop{5, 5}, NiceTop{10, 5}})
        if (step.value * power >= value * (1 - 1e-12)) return {step.value * power, step.segments};
    return {10 * power, 5};
}

// A value axis that shows captions at its whole-number positions: the item
// or point at that index.
class CategoryFormatter : public QValue3DAxisFormatter {
public:
    explicit CategoryFormatter(QStringList labels = {}) : m_labels(std::move(labels)) {}

protected:
    // Qt Data Visualization works on copies of a formatter, made by this method and filled by
    // populateCopy. A new member must be copied there as well, or the copy that is drawn from
    // would lack it.
    QValue3DAxisFormatter* createNewInstance() const override { return new CategoryFormatter; }
    void populateCopy(QValue3DAxisFormatter& copy) const override {
        QValue3DAxisFormatter::populateCopy(copy);
        static_cast<CategoryFormatter&>(copy).m_labels = m_labels;
    }
    // Replaces the base class's segment-based ticks entirely. Positions are fractions of the axis
    // length: with three captions on a range of -0.5 to 2.5, index 1 lies at 1.5 / 3 = 0.5. Label
    // positions and strings must be appended in pairs, since they are matched by index.
    void recalculate() override {
        gridPositions().clear();
        subGridPositions().clear();
        labelPositions().clear();
        labelStrings().clear();
        const double min = axis()->min(), max = axis()->max();
        // An empty range would make the division below fail.
        if (max <= min) return;
        const int count = int(m_labels.size());
        const int step = labelStep(count);
        for (int i = 0; i < count; i += step) {
            if (i < min || i > max) continue;
            const float position = float((i - min) / (max - min));
            gridPositions().append(position);
            labelPositions().append(position);
            labelStrings().append(m_labels[i]);
        }
    }

private:
    QStringList m_labels;
};

// The axis takes ownership of the formatter. Half a unit of margin on both sides keeps the first
// and last items off the edge: three labels give -0.5 to 2.5. Without labels the upper end is held
// at 0.5, so the range never collapses or inverts.
void setCategoryAxis(QValue3DAxis* axis, const QStringList& labels, const QString& title) {
    axis->setFormatter(new CategoryFormatter(labels));
    axis->setRange(-0.5f, std::max<float>(float(labels.size()) - 0.5f, 0.5f));
    axis->setTitle(title);
    axis->setTitleVisible(!title.isEmpty());
}

QStringList seriesNames(const ChartData& data) {
    QStringList names;
    for (const ChartSeries& series : data.series)
        names.append(series.name);
    return names;
}

// The surface's texture: one vertical stripe per series, centred on the
// series' column of the grid (the texture spans the first to the last one).
QImage stripeTexture(const ChartData& data) {
    // At least one stripe, so that a chart without series still yields a valid image, filled with
    // grey.
    const int count = std::max(data.seriesCount(), 1);
    constexpr int kStripeWidth = 16;
    QImage texture(count * kStripeWidth, 2, QImage::Format_RGB32);
    for (int x = 0; x < texture.width(); ++x) {
        // The outer stripes come out half as wide, because the first and last series lie on the
        // very edges of the surface. With three series the texture is 48 pixels wide: columns 0 to
        // 11 take series 0, 12 to 35 series 1, and 36 to 47 series 2.
        const double u = (x + 0.5) / texture.width();
        const int s = std::clamp(int(std::lround(u * (count - 1))), 0, count - 1);
        const QColor color = s < data.seriesCount() ? data.series[size_t(s)].color : QColor(Qt::gray);
        for (int y = 0; y < texture.height(); ++y)
            texture.setPixelColor(x, y, color);
    }
    return texture;
}

} // namespace

// A header or footer band above or below the graph.
class Chart3D::TitleBar : public QWidget {
public:
    explicit TitleBar(QWidget* parent) : QWidget(parent) {
        // Without this the widget would not paint the white Window colour set below.
        setAutoFillBackground(true);
        QPalette colours = palette();
        colours.setColor(QPalette::Window, Qt::white);
        setPalette(colours);
    }
    ChartTitle title;

    void setTitle(const ChartTitle& value) {
        title = value;
        // Rounded up so the band is never shorter than its title needs. The fixed height makes the
        // layout hand the remaining space to the graph.
        setFixedHeight(int(std::ceil(TitleBandHeight(title))));
        update();
    }
    QRectF textRect() const { return TitleTextRect(title, QRectF(rect())); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        PaintTitle(painter, title, QRectF(rect()));
    }
};

// Turns the graph's mouse input into our rotation, zoom and reports.
class Chart3D::InputHandler : public QAbstract3DInputHandler {
public:
    // Both pointers are borrowed. Positions arrive in container pixels: they are mapped to the
    // control for the owner's reports, but passed unmapped to queryAt, which needs graph
    // coordinates.
    InputHandler(Chart3D* owner, QWidget* container) : m_owner(owner), m_container(container) {}

    void mousePressEvent(QMouseEvent* event, const QPoint& pos) override {
        m_last = pos;
        m_owner->graphPressed(event, m_container->mapTo(m_owner, pos));
    }
    void mouseMoveEvent(QMouseEvent* event, const QPoint& pos) override {
        // Must be taken before m_last is overwritten, or the drag would never move.
        const QPoint delta = pos - m_last;
        m_last = pos;
        // No picking while the left button is held, so the hovered item stays put during a
        // rotation.
        if (!(event->buttons() & Qt::LeftButton)) m_owner->queryAt(pos);
        m_owner->graphMoved(event, m_container->mapTo(m_owner, pos), delta);
    }
    void mouseReleaseEvent(QMouseEvent* event, const QPoint& pos) override {
        // The release goes first so that a click is already marked as pending when the query below
        // is answered. After a drag the same query refreshes the hovered item.
        m_owner->graphReleased(event, m_container->mapTo(m_owner, pos));
        if (event->button() == Qt::LeftButton) m_owner->queryAt(pos);
    }
    void wheelEvent(QWheelEvent* event) override { m_owner->graphWheel(event->angleDelta().y()); }

private:
    Chart3D* m_owner;
    QWidget* m_container;
    QPoint m_last;
};

Chart3D::Chart3D(QWidget* parent) : ChartControl(parent) {
    // Gives m_data a 3D kind before SetChart runs, which relies on the previous kind as its
    // fallback.
    m_data = DefaultChartData(ChartKind::Bar3D);
    setFocusPolicy(Qt::StrongFocus);

    m_headerBar = new TitleBar(this);
    m_footerBar = new TitleBar(this);
    m_stack = new QStackedWidget(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_headerBar);
    layout->addWidget(m_stack, 1);
    layout->addWidget(m_footerBar);
    for (QWidget* bar : {static_cast<QWidget*>(m_headerBar), static_cast<QWidget*>(m_footerBar)}) {
        // Tracking delivers moves without a pressed button, and the filter lets eventFilter report
        // the bars' mouse events as the control's own.
        bar->setMouseTracking(true);
        bar->installEventFilter(this);
    }

    SetChart(m_data);
}

// A graph costs an OpenGL window of its own (a tenth of a second and more
// with a software renderer): each is made when its kind first shows, and is
// then fed with every chart.
void Chart3D::makeGraph(int page) {
    if (m_graphs[size_t(page)]) return;
    QAbstract3DGraph* graph = nullptr;
    if (page == kSurfacePage) {
        m_surface = new Q3DSurface;
        // The surface and bar graphs keep this one series for life and only get new data. The
        // scatter graph starts without any, because fillScatter makes one per chart series.
        m_surface->addSeries(new QSurface3DSeries);
        graph = m_surface;
    } else if (page == kScatterPage) {
        graph = m_scatter = new Q3DScatter;
    } else {
        m_bars = new Q3DBars;
        m_bars->addSeries(new QBar3DSeries);
        graph = m_bars;
    }
    m_graphs[size_t(page)] = graph;
    // The container takes ownership of the graph window and is itself a child of the stack, so no
    // graph is deleted by hand.
    QWidget* container = QWidget::createWindowContainer(graph, m_stack);
    m_containers[size_t(page)] = container;
    container->setFocusPolicy(Qt::StrongFocus);
    m_stack->addWidget(container);
    styleGraph(graph);
    // Takes the place of the graph's default handler, which would rotate and zoom by its own
    // rules. The graph owns the handler.
    graph->setActiveInputHandler(new InputHandler(this, container));
    // Uses the range and axis top in the members, so buildGraphs has to compute them before the
    // first showPage.
    fillGraph(page);
}

void Chart3D::fillGraph(int page) {
    QValue3DAxis* axis = page == kSurfacePage   ? m_surface->axisY()
                         : page == kScatterPage ? m_scatter->axisY()
                                                : m_bars->valueAxis();
    axis->setRange(float(m_valueRange.min), float(m_axisTop));
    axis->setSegmentCount(m_axisSegments);
    axis->setLabelFormat(QStringLiteral("%.10g"));
    if (page == kSurfacePage)
        fillSurface();
    else if (page == kScatterPage)
        fillScatter();
    else
        fillBars();
}

void Chart3D::showPage(int page) {
    makeGraph(page);
    m_stack->setCurrentWidget(m_containers[size_t(page)]);
}

Chart3D::~Chart3D() = default;

void Chart3D::styleGraph(QAbstract3DGraph* graph) {
    Q3DTheme* theme = graph->activeTheme();
    // Has to come first: choosing a predefined theme resets the other theme properties and would
    // undo the settings below.
    theme->setType(Q3DTheme::ThemeQt);
    theme->setBackgroundColor(Qt::white);
    theme->setWindowColor(Qt::white);
    theme->setLabelBackgroundEnabled(false);
    // Enough ambient light that the lit faces show the palette's colours.
    theme->setAmbientLightStrength(0.9f);
    theme->setLightStrength(2.0f);
    theme->setFont(QFont(QStringLiteral("Tahoma"), 24));
    graph->setShadowQuality(QAbstract3DGraph::ShadowQualityNone);
    graph->setOptimizationHints(QAbstract3DGraph::OptimizationStatic);
    // Item selection is what makes the graph answer queries with a single bar, point or marker,
    // which selectedItem reads back.
    graph->setSelectionMode(QAbstract3DGraph::SelectionItem);
    graph->scene()->activeCamera()->setCameraPreset(kInitialPreset);
    // The graph is a window of its own, so its key and leave events do not reach this widget's
    // handlers directly.
    graph->installEventFilter(this);
    connect(graph, &QAbstract3DGraph::selectedElementChanged, this, [this, graph] {
        // All graphs are connected, but only the one of the current kind may change the hover
        // state or answer a click.
        if (graph == Graph()) selectionDone();
    });
}

QAbstract3DGraph* Chart3D::Graph() const {
    return m_graphs[size_t(pageOf(m_data.kind))];
}

void Chart3D::SetChart(const ChartData& data) {
    // Saved before the assignment, so that data carrying a 2D kind keeps the 3D kind shown so far.
    // The stored hover label is dropped because its indexes refer to the old data.
    const ChartKind kind = m_data.kind;
    m_data = data;
    if (!Is3D(m_data.kind)) m_data.kind = kind;
    m_hover = {};
    m_headerBar->setTitle(m_data.header);
    m_footerBar->setTitle(m_data.footer);
    buildGraphs();
}

void Chart3D::SetKind(ChartKind kind) {
    if (!Is3D(kind) || kind == m_data.kind) return;
    m_data.kind = kind;
    // The graph must exist before showValueLabels runs, as that adds items to Graph(). No refill
    // is needed here: existing graphs follow each SetChart, and a new one is filled when made.
    showPage(pageOf(kind));
    m_hot = {};
    showValueLabels();
}

void Chart3D::SetValueLabels(bool on) {
    m_data.valueLabels = on;
    showValueLabels();
}

void Chart3D::SetHeader(const ChartTitle& title) {
    m_data.header = title;
    m_headerBar->setTitle(title);
}

void Chart3D::SetFooter(const ChartTitle& title) {
    m_data.footer = title;
    m_footerBar->setTitle(title);
}

void Chart3D::buildGraphs() {
    // Every value axis starts at 0 and leaves room above the highest value for its label
    // (a label outside the axis range is not drawn).
    m_valueRange = ChartValueRange(m_data, false);
    m_labelLift = (m_valueRange.max - m_valueRange.min) * kLabelLift;
    // Twice the lift leaves room above the label's anchor. A range of 0 to 100 has a lift of 6, so
    // the axis must reach 112 and ends at 200.
    const NiceTop top = NiceAxisTop(m_valueRange.max + 2 * m_labelLift);
    m_axisTop = top.value;
    // The segment count from NiceAxisTop gives round ticks only on an axis that starts at 0.
    m_axisSegments = m_valueRange.min == 0 ? top.segments : 5;
    // Hidden graphs are refilled as well, so that SetKind can switch to them without touching
    // their data.
    for (int page = 0; page < int(m_graphs.size()); ++page)
        if (m_graphs[size_t(page)]) fillGraph(page);
    showPage(pageOf(m_data.kind));
    showValueLabels();
}

void Chart3D::fillBars() {
    QBar3DSeries* series = m_bars->seriesList().value(0);
    // The proxy takes ownership of the array and its rows, so each refill allocates new ones and
    // frees nothing here.
    auto* array = new QBarDataArray;
    array->reserve(m_data.seriesCount());
    QList<QColor> rowColors;
    for (int s = 0; s < m_data.seriesCount(); ++s) {
        auto* row = new QBarDataRow(m_data.pointCount());
        for (int p = 0; p < m_data.pointCount(); ++p)
            (*row)[p].setValue(float(m_data.value(s, p)));
        array->append(row);
        rowColors.append(m_data.series[size_t(s)].color);
    }
    // Rows are series and columns are points; selectedItem and labelPosition depend on this order.
    series->dataProxy()->resetArray(array, seriesNames(m_data), thinnedLabels(m_data.pointLabels));
    series->setColorStyle(Q3DTheme::ColorStyleUniform);
    series->setRowColors(rowColors);
    series->setSingleHighlightColor(m_data.highlightColor);
    series->setItemLabelVisible(false);
    m_bars->rowAxis()->setTitle(m_data.yAxis.title);
    m_bars->columnAxis()->setTitle(m_data.xAxis.title);
    m_bars->rowAxis()->setTitleVisible(!m_data.yAxis.title.isEmpty());
    m_bars->columnAxis()->setTitleVisible(!m_data.xAxis.title.isEmpty());
}

void Chart3D::fillSurface() {
    QSurface3DSeries* series = m_surface->seriesList().value(0);
    auto* array = new QSurfaceDataArray;
    const int items = m_data.seriesCount(), points = m_data.pointCount();
    // With fewer items or points the array stays empty, and resetting to it clears any earlier
    // surface.
    if (items >= 2 && points >= 2) {
        array->reserve(points);
        // Here the rows are points and the columns series, the reverse of the bars. Both
        // coordinates rise with their index, as a surface grid requires.
        for (int p = 0; p < points; ++p) {
            auto* row = new QSurfaceDataRow(items);
            for (int s = 0; s < items; ++s)
                (*row)[s].setPosition(QVector3D(float(s), float(m_data.value(s, p)), float(p)));
            array->append(row);
        }
    }
    series->dataProxy()->resetArray(array);
    series->setDrawMode(QSurface3DSeries::DrawSurface);
    series->setTexture(stripeTexture(m_data));
    series->setSingleHighlightColor(m_data.highlightColor);
    series->setItemLabelVisible(false);
    setCategoryAxis(m_surface->axisX(), seriesNames(m_data), m_data.yAxis.title);
    setCategoryAxis(m_surface->axisZ(), m_data.pointLabels, m_data.xAxis.title);
}

void Chart3D::fillScatter() {
    const QList<QScatter3DSeries*> old = m_scatter->seriesList();
    for (QScatter3DSeries* series : old) {
        m_scatter->removeSeries(series);
        // Removing a series only detaches it, so it is deleted here; otherwise every refill would
        // leave a set behind.
        delete series;
    }
    // Series are added in data order with one marker per point, so selectedItem can use list and
    // marker indexes directly as series and point.
    for (int s = 0; s < m_data.seriesCount(); ++s) {
        auto* series = new QScatter3DSeries;
        auto* array = new QScatterDataArray(m_data.pointCount());
        for (int p = 0; p < m_data.pointCount(); ++p)
            (*array)[p].setPosition(QVector3D(float(s), float(m_data.value(s, p)), float(p)));
        series->dataProxy()->resetArray(array);
        series->setName(m_data.series[size_t(s)].name);
        series->setColorStyle(Q3DTheme::ColorStyleUniform);
        series->setBaseColor(m_data.series[size_t(s)].color);
        series->setSingleHighlightColor(m_data.highlightColor);
        series->setItemLabelVisible(false);
        series->setMesh(QAbstract3DSeries::MeshSphere);
        m_scatter->addSeries(series);
    }
    setCategoryAxis(m_scatter->axisX(), seriesNames(m_data), m_data.yAxis.title);
    setCategoryAxis(m_scatter->axisZ(), m_data.pointLabels, m_data.xAxis.title);
}

// Where the label of item (series, point) stands in the graph's data
// coordinates: just above the item's value.
QVector3D Chart3D::labelPosition(int series, int point) const {
    // Bars have points along x and series along z, the other graphs the reverse. Series 1, point 3
    // is at x 3, z 1 among the bars, but at x 1, z 3 in the surface and scatter.
    const float value = float(m_data.value(series, point) + m_labelLift);
    if (m_data.kind == ChartKind::Bar3D) return QVector3D(float(point), value, float(series));
    return QVector3D(float(series), value, float(point));
}

// Rebuilds all labels from scratch. Removing custom items deletes them, the hover label included,
// so its pointer is cleared and the label is made again at the end if it was showing. Every graph
// is cleared, which leaves no old labels on a hidden page.
void Chart3D::showValueLabels() {
    for (QAbstract3DGraph* graph : m_graphs)
        if (graph) graph->removeCustomItems();
    m_hoverItem = nullptr;
    QAbstract3DGraph* graph = Graph();
    const bool emptySurface =
        m_data.kind == ChartKind::Surface3D && (m_data.seriesCount() < 2 || m_data.pointCount() < 2);
    if (m_data.valueLabels && !emptySurface) {
        struct Labelled {
            double value;
            int series, point;
            QString text;
        };
        std::vector<Labelled> labels;
        for (int s = 0; s < m_data.seriesCount(); ++s)
            for (int p = 0; p < m_data.pointCount(); ++p) {
                const double value = m_data.value(s, p);
                QString text = ValueLabelText(m_data, value);
                if (!text.isEmpty()) labels.push_back({value, s, p, std::move(text)});
            }
        // Moves the 200 largest values to the front without sorting the rest; their order among
        // themselves does not matter. The size check also keeps the middle iterator within the
        // vector.
        if (labels.size() > size_t(kMaxValueLabels)) {
            std::nth_element(labels.begin(), labels.begin() + kMaxValueLabels, labels.end(),
                             [](const Labelled& a, const Labelled& b) { return a.value > b.value; });
            labels.resize(size_t(kMaxValueLabels));
        }
        for (const Labelled& l : labels) {
            auto* label = new QCustom3DLabel(l.text, m_data.valueLabel.font, labelPosition(l.series, l.point),
                                             kLabelScaling, QQuaternion());
            label->setFacingCamera(true);
            label->setTextColor(m_data.valueLabel.color);
            label->setBackgroundEnabled(false);
            label->setBorderEnabled(false);
            // The graph takes ownership of the label, which lives until the next
            // removeCustomItems.
            graph->addCustomItem(label);
        }
    }
    if (m_hover.visible) ShowHoverLabel(m_hover.series, m_hover.point, m_hover.text);
}

int Chart3D::ValueLabelCount() const {
    int count = 0;
    for (QCustom3DItem* item : Graph()->customItems())
        if (item != m_hoverItem) ++count;
    return count;
}

void Chart3D::ShowHoverLabel(int series, int point, const QString& text) {
    // The request is stored even if it names no item, so that showValueLabels can repeat it after
    // a rebuild. An empty text counts as hidden. When called from there, text refers to
    // m_hover.text itself, which this assignment leaves with the same content.
    m_hover = {series, point, text, !text.isEmpty()};
    const bool onItem =
        series >= 0 && series < m_data.seriesCount() && point >= 0 && point < m_data.pointCount();
    if (!m_hover.visible || !onItem) {
        if (m_hoverItem) m_hoverItem->setVisible(false);
        return;
    }
    // Made once per rebuild and afterwards only moved, changed or hidden. Since showValueLabels
    // clears the pointer on a change of kind, the label belongs to the current graph.
    if (!m_hoverItem) {
        m_hoverItem = new QCustom3DLabel;
        m_hoverItem->setFacingCamera(true);
        m_hoverItem->setBorderEnabled(false);
        Graph()->addCustomItem(m_hoverItem);
    }
    m_hoverItem->setText(text);
    m_hoverItem->setFont(m_data.hoverLabel.font);
    m_hoverItem->setTextColor(m_data.hoverLabel.color);
    // An invalid background colour stands for no background at all.
    m_hoverItem->setBackgroundEnabled(m_data.hoverLabel.background.isValid());
    if (m_data.hoverLabel.background.isValid()) m_hoverItem->setBackgroundColor(m_data.hoverLabel.background);
    m_hoverItem->setPosition(labelPosition(series, point));
    m_hoverItem->setScaling(kLabelScaling);
    m_hoverItem->setVisible(true);
}

void Chart3D::HideHoverLabel() {
    m_hover.visible = false;
    if (m_hoverItem) m_hoverItem->setVisible(false);
}

// Covers hidden graphs too, so a later change of kind also starts from the initial view. The
// preset sets the angles; zoom and target have to be restored separately.
void Chart3D::ResetView() {
    for (QAbstract3DGraph* graph : m_graphs) {
        if (!graph) continue;
        Q3DCamera* camera = graph->scene()->activeCamera();
        camera->setCameraPreset(kInitialPreset);
        camera->setZoomLevel(kInitialZoom);
        camera->setTarget(QVector3D(0, 0, 0));
    }
    emit viewReset();
}

ChartHit Chart3D::selectedItem() const {
    ChartHit hit;
    hit.region = ChartRegion::ChartArea;
    auto onItem = [&hit](int series, int point) {
        hit.series = series;
        hit.point = point;
        hit.distance = 0;
    };
    switch (m_data.kind) {
    case ChartKind::Surface3D: {
        // The cell is (row, column), and surface rows are points: cell (3, 1) means series 1,
        // point 3. Without a selection both parts are negative.
        const QPoint cell = m_surface->seriesList().value(0)->selectedPoint();
        if (cell.x() >= 0 && cell.y() >= 0) onItem(cell.y(), cell.x());
        break;
    }
    case ChartKind::Scatter3D: {
        const QList<QScatter3DSeries*> all = m_scatter->seriesList();
        for (int s = 0; s < all.size(); ++s)
            if (all[s]->selectedItem() >= 0) onItem(s, all[s]->selectedItem());
        break;
    }
    default: {
        // Bar rows are series, so here the cell is used in its own order: (1, 3) means series 1,
        // point 3.
        const QPoint cell = m_bars->seriesList().value(0)->selectedBar();
        if (cell.x() >= 0 && cell.y() >= 0) onItem(cell.x(), cell.y());
        break;
    }
    }
    return hit;
}

void Chart3D::selectionDone() {
    const ChartHit hit = selectedItem();
    // The click kept by graphReleased goes out first, completed with the item found. The flag is
    // cleared before the signal, so a slot that causes another selection cannot report the same
    // click twice.
    if (m_clickPending) {
        m_clickPending = false;
        m_pendingClick.hit = hit;
        emit clicked(m_pendingClick);
    }
    if (hit != m_hot) {
        m_hot = hit;
        emit hoverChanged(hit);
    }
}

void Chart3D::queryAt(QPoint graphPos) {
    // Only posts the position, in graph coordinates. The result comes later through
    // selectedElementChanged.
    Graph()->scene()->setSelectionQueryPosition(graphPos);
}

void Chart3D::graphPressed(QMouseEvent* event, QPoint pos) {
    ReportMouse(event, pos);
}

void Chart3D::graphMoved(QMouseEvent* event, QPoint pos, QPoint delta) {
    // Read before ReportMouse, which may turn the press into a drag; comparing both states finds
    // the one move that starts it. That move already rotates by its own delta, while earlier small
    // moves are not made up for.
    const bool dragging = m_click.Dragging();
    ReportMouse(event, pos);
    if (!dragging && m_click.Dragging()) {
        m_changing = true;
        emit viewChangeStarted();
    }
    if (m_changing) {
        Q3DCamera* camera = Graph()->scene()->activeCamera();
        // A drag of 10 pixels turns the camera by 4 degrees.
        camera->setXRotation(camera->xRotation() + delta.x() * kRotationPerPixel);
        camera->setYRotation(camera->yRotation() + delta.y() * kRotationPerPixel);
    }
}

void Chart3D::graphReleased(QMouseEvent* event, QPoint pos) {
    if (const auto click = ReportMouse(event, pos, true)) {
        // The item under the click is known once the graph has rendered the query.
        m_pendingClick = *click;
        m_clickPending = true;
    } else if (event->button() == Qt::LeftButton && m_changing) {
        m_changing = false;
        emit viewChangeFinished();
    }
}

// Only the sign of the delta counts: one event up takes a zoom of 100 to 110, and one down divides
// by the same factor. A purely horizontal scroll has a delta of 0 and is ignored. Each event is
// reported as a complete view change, without setting m_changing.
void Chart3D::graphWheel(int delta) {
    if (delta == 0) return;
    Q3DCamera* camera = Graph()->scene()->activeCamera();
    const float zoom = delta > 0 ? camera->zoomLevel() * kZoomStep : camera->zoomLevel() / kZoomStep;
    emit viewChangeStarted();
    camera->setZoomLevel(std::clamp(zoom, camera->minZoomLevel(), camera->maxZoomLevel()));
    emit viewChangeFinished();
}

ChartHit Chart3D::HitTest(QPoint pos) const {
    if (m_headerBar->textRect().contains(m_headerBar->mapFrom(this, pos))) return {ChartRegion::Header};
    if (m_footerBar->textRect().contains(m_footerBar->mapFrom(this, pos))) return {ChartRegion::Footer};
    if (GraphRect().contains(pos)) {
        // The position decides only the region here. The item is the last one the graph resolved,
        // as an immediate pick is not possible.
        ChartHit hit = m_hot;
        hit.region = ChartRegion::ChartArea;
        return hit;
    }
    return {};
}

QRect Chart3D::GraphRect() const {
    return QRect(m_stack->mapTo(this, QPoint(0, 0)), m_stack->size());
}

QRectF Chart3D::HeaderRect() const {
    return m_headerBar->textRect().translated(m_headerBar->mapTo(this, QPoint(0, 0)));
}

QRectF Chart3D::FooterRect() const {
    return m_footerBar->textRect().translated(m_footerBar->mapTo(this, QPoint(0, 0)));
}

QImage Chart3D::Grab() {
    // Applies pending geometry first, so that a control not yet shown is drawn with its proper
    // sizes.
    if (layout()) layout()->activate();
    QImage picture(size(), QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    m_headerBar->render(&painter, m_headerBar->mapTo(this, QPoint(0, 0)));
    m_footerBar->render(&painter, m_footerBar->mapTo(this, QPoint(0, 0)));
    const QRect area = GraphRect();
    // The graph draws in its own window, which rendering the widget would not capture, so it
    // renders its own image. An empty area is skipped.
    if (!area.isEmpty()) painter.drawImage(area.topLeft(), Graph()->renderToImage(0, area.size()));
    return picture;
}

bool Chart3D::eventFilter(QObject* watched, QEvent* event) {
    // Catches F4 while a graph window has the focus; keyPressEvent handles it when the control
    // itself does. Returning true keeps the key from being handled twice.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F4) {
        ResetView();
        return true;
    }
    if (watched == Graph() && event->type() == QEvent::Leave) {
        // Off the graph nothing is under the mouse.
        for (QAbstract3DGraph* graph : m_graphs)
            if (graph) graph->clearSelection();
        // Reported only if an item was hovered, so leaving from empty space sends no signal.
        if (m_hot.series >= 0) {
            m_hot = {ChartRegion::None};
            emit hoverChanged(m_hot);
        }
    }
    if (watched == m_headerBar || watched == m_footerBar)
        ReportChildMouse(static_cast<QWidget*>(watched), event);
    return ChartControl::eventFilter(watched, event);
}

void Chart3D::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F4) {
        ResetView();
        return;
    }
    ChartControl::keyPressEvent(event);
}

} // namespace chart
