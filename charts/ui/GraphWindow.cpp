#include "charts/ui/GraphWindow.h"

#include "charts/frmGraph.h"
#include "platform/chart/Chart2D.h"
#include "platform/chart/Chart3D.h"
#include "platform/winui/Twips.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QToolBar>
#include <QVBoxLayout>

namespace charts::ui {

namespace {

// A chart control as the model's renderer.
class ControlRenderer : public ChartRenderer {
public:
    explicit ControlRenderer(chart::ChartControl& control) : m_control(control) {}

    void SetChart(const chart::ChartData& data) override {
        m_control.SetChart(data);
        SetDepth(data.depth);
    }
    void SetKind(chart::ChartKind kind) override { m_control.SetKind(kind); }
    void SetDepth(bool on) override {
        if (auto* chart2D = qobject_cast<chart::Chart2D*>(&m_control)) chart2D->SetDepth(on);
    }
    void SetValueLabels(bool on) override { m_control.SetValueLabels(on); }
    void SetBatch(bool on) override {
        m_batch += on ? 1 : -1;
        m_control.setUpdatesEnabled(m_batch == 0);
    }
    void ShowHoverLabel(int series, int point, const QString& text) override {
        m_control.ShowHoverLabel(series, point, text);
    }
    void HideHoverLabel() override { m_control.HideHoverLabel(); }
    QImage Grab() override { return m_control.Grab(); }
    void ExportJpeg(const QString& fileName) override { m_control.ExportJpeg(fileName); }

private:
    chart::ChartControl& m_control;
    int m_batch = 0;
};

QPointer<GraphWindow>& shownWindow() {
    static QPointer<GraphWindow> window;
    return window;
}

} // namespace

GraphWindow::GraphWindow(frmGraph& model, QWidget* parent) : QWidget(parent), m_model(&model) {
    setObjectName(QStringLiteral("frmGraph"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_toolbar = new QToolBar(QStringLiteral("Toolbar1"), this);
    m_toolbar->setObjectName(QStringLiteral("Toolbar1"));
    m_toolbar->setIconSize(QSize(22, 22));
    layout->addWidget(m_toolbar);
    // A window keeps its type: it makes the chart control of that type only
    // (the 3D one needs OpenGL).
    if (model.GraphType() == QLatin1String("2D")) {
        m_chart2D = new chart::Chart2D(this);
        m_chart2D->setObjectName(QStringLiteral("Chart2D1"));
        layout->addWidget(m_chart2D, 1);
        m_renderer2D = std::make_unique<ControlRenderer>(*m_chart2D);
    } else if (model.GraphType() == QLatin1String("3D")) {
        m_chart3D = new chart::Chart3D(this);
        m_chart3D->setObjectName(QStringLiteral("Chart3D1"));
        layout->addWidget(m_chart3D, 1);
        m_renderer3D = std::make_unique<ControlRenderer>(*m_chart3D);
    } else {
        layout->addStretch(1);
    }
    buildToolbar();
    connectCharts();
    connect(&model, &frmGraph::changed, this, [this] { sync(); });
    connect(&model, &frmGraph::closed, this, [this] { detach(); });
    sync();
    model.SetRenderers(m_renderer2D.get(), m_renderer3D.get());
}

GraphWindow::~GraphWindow() {
    if (m_model) m_model->SetRenderers(nullptr, nullptr);
}

void GraphWindow::buildToolbar() {
    auto* types2D = new QActionGroup(this);
    auto* types3D = new QActionGroup(this);
    const GraphToolbar& tb = m_model->Toolbar1;
    for (int i = 0; i < tb.Count(); ++i) {
        const GraphButton& b = tb.Button(i);
        QAction* action = nullptr;
        if (b.Kind == GraphButton::Style::Separator) {
            action = m_toolbar->addSeparator();
        } else {
            action =
                m_toolbar->addAction(GraphButtonIcon(b.Key), b.ToolTipText.isEmpty() ? b.Key : b.ToolTipText);
            action->setToolTip(b.ToolTipText);
            action->setObjectName(b.Key);
            action->setCheckable(b.Kind != GraphButton::Style::Button);
            if (b.Kind == GraphButton::Style::TypeOption2D) types2D->addAction(action);
            if (b.Kind == GraphButton::Style::TypeOption3D) types3D->addAction(action);
            const QString key = b.Key;
            connect(action, &QAction::triggered, this, [this, key] {
                if (QPointer<frmGraph> model = m_model) {
                    RunEvent([&] { model->ClickButton(key); });
                    if (m_model) syncToolbar();
                }
            });
        }
        m_actions[b.Key] = action;
    }
}

frmGraph* GraphWindow::model() const {
    return m_model;
}

QAction* GraphWindow::buttonAction(const QString& key) const {
    auto it = m_actions.find(key);
    return it == m_actions.end() ? nullptr : it->second;
}

void GraphWindow::connectCharts() {
    // Each report reaches the model's chart while the model is there.
    auto forward = [this](auto handler) {
        return [this, handler](auto&&... args) {
            if (!m_model) return;
            RunEvent([&] { handler(m_model->Controller(), args...); });
        };
    };
    if (m_chart2D) connect2D(forward);
    if (m_chart3D) connect3D(forward);
}

template <class Forward> void GraphWindow::connect2D(Forward forward) {
    using chart::ChartControl;
    using chart::ChartMouse;
    connect(m_chart2D, &ChartControl::clicked, this,
            forward([](ChartController& c, const ChartMouse&) { c.Chart2D1_Click(); }));
    connect(m_chart2D, &ChartControl::pressed, this,
            forward([](ChartController& c, const ChartMouse& m) { c.Chart2D1_MouseDown(m); }));
    connect(m_chart2D, &ChartControl::released, this,
            forward([](ChartController& c, const ChartMouse& m) { c.Chart2D1_MouseUp(m); }));
    connect(m_chart2D, &ChartControl::moved, this,
            forward([](ChartController& c, const ChartMouse& m) { c.Chart2D1_MouseMove(m); }));
}

template <class Forward> void GraphWindow::connect3D(Forward forward) {
    using chart::ChartControl;
    using chart::ChartMouse;
    connect(m_chart3D, &ChartControl::clicked, this,
            forward([](ChartController& c, const ChartMouse&) { c.Chart3D1_Click(); }));
    connect(m_chart3D, &ChartControl::pressed, this,
            forward([](ChartController& c, const ChartMouse& m) { c.Chart3D1_MouseDown(m); }));
    connect(m_chart3D, &ChartControl::released, this,
            forward([](ChartController& c, const ChartMouse& m) { c.Chart3D1_MouseUp(m); }));
    connect(m_chart3D, &ChartControl::moved, this,
            forward([](ChartController& c, const ChartMouse& m) { c.Chart3D1_MouseMove(m.hit); }));
    connect(m_chart3D, &chart::Chart3D::hoverChanged, this,
            forward([](ChartController& c, const chart::ChartHit& hit) { c.Chart3D1_MouseMove(hit); }));
    connect(m_chart3D, &chart::Chart3D::viewChangeStarted, this,
            forward([](ChartController& c) { c.Chart3D1_InteractionStart(); }));
    connect(m_chart3D, &chart::Chart3D::viewChangeFinished, this,
            forward([](ChartController& c) { c.Chart3D1_InteractionEnd(); }));
    connect(m_chart3D, &chart::Chart3D::viewReset, this,
            forward([](ChartController& c) { c.Chart3D1_ViewReset(); }));
}

void GraphWindow::setSubWindow(QMdiSubWindow* sub) {
    m_sub = sub;
    m_sub->installEventFilter(this);
    sync();
}

void GraphWindow::sync() {
    if (!m_model) return;
    m_syncing = true;
    QWidget* frame = m_sub ? static_cast<QWidget*>(m_sub) : this;
    frame->setWindowTitle(m_model->Caption());
    if (m_model->WindowState == frmGraph::State::Normal)
        frame->setGeometry(winui::TwipsToPixelsX(m_model->Left), winui::TwipsToPixelsY(m_model->Top),
                           winui::TwipsToPixelsX(m_model->Width), winui::TwipsToPixelsY(m_model->Height));
    if (m_chart2D) m_chart2D->setVisible(m_model->Chart2DVisible);
    if (m_chart3D) m_chart3D->setVisible(m_model->Chart3DVisible);
    syncToolbar();
    m_syncing = false;
}

void GraphWindow::syncToolbar() {
    const GraphToolbar& tb = m_model->Toolbar1;
    for (int i = 0; i < tb.Count(); ++i) {
        const GraphButton& b = tb.Button(i);
        QAction* action = m_actions[b.Key];
        action->setVisible(b.Visible);
        if (action->isCheckable() && action->isChecked() != b.Value) action->setChecked(b.Value);
    }
}

void GraphWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (m_syncing || !m_model) return;
    const QWidget* frame = m_sub ? static_cast<QWidget*>(m_sub) : this;
    m_model->Width = int(winui::PixelsToTwipsX(frame->width()));
    m_model->Height = int(winui::PixelsToTwipsY(frame->height()));
}

void GraphWindow::detach() {
    if (m_model) disconnect(m_model, nullptr, this, nullptr);
    m_model = nullptr;
    m_renderer2D.reset();
    m_renderer3D.reset();
    if (m_sub)
        m_sub->deleteLater();
    else
        deleteLater();
}

// The user closes the window: the model unloads, which closes it.
void GraphWindow::closeEvent(QCloseEvent* event) {
    if (QPointer<frmGraph> model = m_model) RunEvent([&] { model->Unload(); });
    event->accept();
}

bool GraphWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_sub && event->type() == QEvent::Close) {
        if (QPointer<frmGraph> model = m_model) RunEvent([&] { model->Unload(); });
        return false;
    }
    return QWidget::eventFilter(watched, event);
}

GraphWindow* ShowGraphWindow(frmGraph& model, QMdiArea* area) {
    QPointer<GraphWindow>& window = shownWindow();
    if (!window || window->model() != &model) {
        window = new GraphWindow(model);
        if (area) {
            QMdiSubWindow* sub = area->addSubWindow(window);
            sub->setAttribute(Qt::WA_DeleteOnClose);
            window->setSubWindow(sub);
        }
    }
    QWidget* frame = window->parentWidget() ? window->parentWidget() : window.data();
    frame->show();
    frame->raise();
    if (auto* sub = qobject_cast<QMdiSubWindow*>(frame)) sub->mdiArea()->setActiveSubWindow(sub);
    window->sync();
    return window;
}

} // namespace charts::ui
