#include "charts/frmGraph.h"

#include "output/ReportedEvent.h"
#include "output/frmPrint.h"
#include "platform/flexgrid/FlexGrid.h"
#include "platform/vb/MsgBox.h"
#include "platform/vb/VbError.h"
#include "report/PublicModule.h"
#include "report/WindowHost.h"

#include <QFileInfo>

namespace {
std::unique_ptr<frmGraph>& instance() {
    static std::unique_ptr<frmGraph> form;
    return form;
}

const QString k2D = QStringLiteral("2D");
const QString k3D = QStringLiteral("3D");
} // namespace

frmGraph::frmGraph() {
    m_chart.SetTimer(&m_ownTimer);
    connect(&Toolbar1, &charts::GraphToolbar::changed, this, &frmGraph::changed);
}

frmGraph::~frmGraph() {
    m_chart.SetTimer(nullptr);
}

frmGraph& frmGraph::Default() {
    if (!instance()) instance() = std::make_unique<frmGraph>();
    return *instance();
}

bool frmGraph::IsOpen() {
    return instance() && instance()->IsLoaded();
}

void frmGraph::ResetDefault() {
    if (instance() && instance()->IsLoaded()) instance()->Unload();
    instance().reset();
}

void frmGraph::SetReportGrid(flexgrid::FlexGrid* grid) {
    mReportGrid = grid;
    m_chart.SetReportGrid(grid);
}

charts::GraphMode frmGraph::Mode() const {
    if (mGraphType == k2D) return charts::GraphMode::Chart2D;
    if (mGraphType == k3D) return charts::GraphMode::Chart3D;
    return charts::GraphMode::None;
}

void frmGraph::RefreshGraph() {
    if (m_loaded) m_chart.Build();
}

void frmGraph::Load() {
    if (m_loaded) return;
    m_loaded = true;
    Forms::Add(this);
    Form_Load();
}

void frmGraph::Show() {
    if (!m_loaded) Load();
    m_shown = true;
    emit changed();
    CurrentWindowHost().ShowWindow(*this);
}

void frmGraph::Unload() {
    if (!m_loaded) return;
    Form_Unload();
    m_loaded = false;
    m_shown = false;
    Forms::Remove(this);
    SetRenderers(nullptr, nullptr);
    emit closed();
}

void frmGraph::Form_Load() {
    m_caption = mGraphType + QStringLiteral(" Chart [") + QString::number(mChartCount) +
                QStringLiteral("] of ") + ReportCaption;
    m_chart.ResetLevels();
    m_chart.InitPalette();
    m_chart.OnBuild3DFailed = [this] {
        if (ReleaseGraph3DButton) ReleaseGraph3DButton();
    };
    SetupGraphMode();
}

void frmGraph::Form_Unload() {
    m_chart.mLevels.clear();
}

void frmGraph::SetupGraphMode() {
    const charts::GraphMode mode = Mode();
    if (mode == charts::GraphMode::None) return;
    const bool threeD = mode == charts::GraphMode::Chart3D;
    Toolbar1.ShowMode(threeD);
    Chart2DVisible = !threeD;
    Chart3DVisible = threeD;
    m_chart.SetMode(mode);
    m_chart.SetLabelsPressed(Toolbar1.Value(QStringLiteral("labels")));
    InstallRenderer();
    emit changed();
    m_chart.ResetLevels();
    m_chart.Build();
}

void frmGraph::SetRenderers(charts::ChartRenderer* chart2D, charts::ChartRenderer* chart3D) {
    m_renderer2D = chart2D;
    m_renderer3D = chart3D;
    InstallRenderer();
}

void frmGraph::InstallRenderer() {
    m_chart.SetRenderer(VisibleRenderer());
}

charts::ChartRenderer* frmGraph::VisibleRenderer() const {
    switch (Mode()) {
    case charts::GraphMode::Chart2D:
        return m_renderer2D;
    case charts::GraphMode::Chart3D:
        return m_renderer3D;
    default:
        return nullptr;
    }
}

void frmGraph::SetHoverTimer(charts::HoverTimer* timer) {
    m_chart.SetTimer(timer ? timer : &m_ownTimer);
}

void frmGraph::ClickButton(const QString& key) {
    Toolbar1.Click(key);
    m_chart.SetLabelsPressed(Toolbar1.Value(QStringLiteral("labels")));
    Toolbar1_ButtonClick(key);
}

void frmGraph::Toolbar1_ButtonClick(const QString& key) {
    using chart::ChartKind;
    const bool is2D = Mode() == charts::GraphMode::Chart2D;
    const bool is3D = Mode() == charts::GraphMode::Chart3D;
    if (key == QLatin1String("preview")) {
        PrintPreviewChart();
    } else if (key == QLatin1String("export")) {
        ExportToJPG();
    } else if (key == QLatin1String("bar") || key == QLatin1String("stack") || key == QLatin1String("pie")) {
        if (!is2D) return;
        m_chart.SetKind(key == QLatin1String("bar")     ? ChartKind::Bar
                        : key == QLatin1String("stack") ? ChartKind::StackedBar
                                                        : ChartKind::Pie);
    } else if (key == QLatin1String("3d")) {
        Set2DDepth(Toolbar1.Value(key) ? 1 : 0);
    } else if (key == QLatin1String("labels")) {
        if (is2D) ShowDataLabels2D();
        if (is3D) ShowDataLabels3D();
    } else if (key == QLatin1String("3DBar") || key == QLatin1String("3DSurface") ||
               key == QLatin1String("3DScatter")) {
        if (!is3D) return;
        m_chart.SetKind(key == QLatin1String("3DBar")       ? ChartKind::Bar3D
                        : key == QLatin1String("3DSurface") ? ChartKind::Surface3D
                                                            : ChartKind::Scatter3D);
        ShowDataLabels3D();
    }
}

void frmGraph::Set2DDepth(int value) {
    if (Mode() == charts::GraphMode::Chart2D) m_chart.SetDepth(value == 1);
}

void frmGraph::ShowDataLabels2D() {
    m_chart.SetLabelsPressed(Toolbar1.Value(QStringLiteral("labels")));
    m_chart.ShowDataLabels2D();
}

void frmGraph::ShowDataLabels3D() {
    m_chart.SetLabelsPressed(Toolbar1.Value(QStringLiteral("labels")));
    m_chart.ShowDataLabels3D();
}

void frmGraph::ExportToJPG() {
    try {
        FileDialogRequest request;
        request.filter = QStringLiteral("JPEG Files (*.jpg)|*.jpg");
        request.defaultExtension = QStringLiteral("jpg");
        request.fileName = m_caption + QStringLiteral(".jpg");
        const std::optional<QString> chosen = CurrentWindowHost().ShowSave(request);
        if (!chosen) vb::Raise(vb::err::CancelError, CancelErrorDescription());
        if (chosen->isEmpty()) return;
        QString fileName = *chosen;
        if (QFileInfo(fileName).suffix().isEmpty()) fileName += QLatin1Char('.') + request.defaultExtension;
        if (charts::ChartRenderer* renderer = VisibleRenderer()) renderer->ExportJpeg(fileName);
    } catch (const vb::VbError& e) {
        vb::MsgBox(e.Description, vb::vbCritical);
    }
}

void frmGraph::PrintPreviewChart() {
    if (!charts::HasDataRows(mReportGrid) || gDataTable.isEmpty()) return;
    // A failure before the preview shows (its chart print among them) is
    // reported as the grid preview reports its own, and the preview is released.
    RunReported([this] {
        ReleaseDefaultOnExit<frmPrint> release;
        frmPrint& preview = frmPrint::Default();
        SetUpGridPreview(preview, *mReportGrid, ReportCriteria ? ReportCriteria() : QString());
        if (Mode() != charts::GraphMode::None) {
            charts::ChartRenderer* renderer = VisibleRenderer();
            preview.RenderChart(renderer ? renderer->Grab() : QImage());
        }
        preview.ShowModal();
    });
}

namespace charts {

namespace {
std::int16_t g_charts2D = 0;
std::int16_t g_charts3D = 0;
} // namespace

void ResetGraphCounters() {
    g_charts2D = g_charts3D = 0;
}

bool ShowGraph(const GraphRequest& request) {
    if (!HasDataRows(request.grid)) {
        vb::MsgBox(NoDataRowsMessage(), vb::vbInformation);
        return false;
    }
    if (!frmGraph::IsOpen()) ResetGraphCounters();
    if (request.graphType == k2D) ++g_charts2D;
    if (request.graphType == k3D) ++g_charts3D;
    frmGraph::ResetDefault(); // closes an open window; the next one starts afresh
    frmGraph& graph = frmGraph::Default();
    graph.SetReportGrid(request.grid);
    graph.SetColumnTotals(request.columnTotals);
    graph.SetGraphType(request.graphType);
    graph.SetChartCount(request.graphType == k2D ? g_charts2D : g_charts3D);
    graph.ReportCaption = request.reportCaption;
    graph.ReportCriteria = request.reportCriteria;
    graph.ReleaseGraph3DButton = request.releaseGraph3D;
    graph.Load();
    if (graph.WindowState == frmGraph::State::Normal) {
        graph.Left = 0;
        graph.Top = 0;
        graph.Width = request.clientWidth;
        graph.Height = request.clientHeight;
    }
    graph.Show();
    return true;
}

} // namespace charts
