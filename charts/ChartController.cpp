#include "charts/ChartController.h"

#include "charts/ChartBuilder.h"
#include "platform/flexgrid/FlexGrid.h"
#include "platform/vb/Cursor.h"
#include "platform/vb/Format.h"
#include "platform/vb/MsgBox.h"
#include "platform/vb/VbError.h"
#include "report/PublicModule.h"

namespace charts {

namespace {
constexpr int kHoverMs = 3000;
// A 2D hover shows the nearest item only this close (pixels).
constexpr double kHoverDistance = 5;
const QString kValueMask = QStringLiteral("###,###,###,###");
} // namespace

QString NoDataRowsMessage() {
    return QStringLiteral("Graph is not possible without data rows!");
}

bool HasDataRows(const flexgrid::FlexGrid* grid) {
    return grid && grid->Rows() > grid->FixedRows();
}

QString HoverText(double value) {
    return vb::Format(value, kValueMask);
}

ChartController::ChartController() {
    InitPalette();
    ResetLevels();
}

void ChartController::SetMode(GraphMode mode) {
    m_mode = mode;
    m_chart =
        chart::DefaultChartData(mode == GraphMode::Chart3D ? chart::ChartKind::Bar3D : chart::ChartKind::Bar);
    m_hover = {};
}

void ChartController::SetRenderer(ChartRenderer* renderer) {
    m_renderer = renderer;
    if (!m_renderer) return;
    RendererBatch batch(m_renderer);
    m_renderer->SetChart(m_chart);
    if (m_hover.visible) m_renderer->ShowHoverLabel(m_hover.series, m_hover.point, m_hover.text);
}

void ChartController::SetTimer(HoverTimer* timer) {
    if (m_timer) m_timer->Tick = nullptr;
    m_timer = timer;
    if (m_timer) m_timer->Tick = [this] { Timer1_Timer(); };
}

void ChartController::ResetLevels() {
    mLevel = 1;
    mLevels.assign(1, ChartLevel{});
}

void ChartController::InitPalette() {
    mPalette = chart::DefaultPalette();
    mHighlightColor = chart::DefaultHighlightColor();
}

QStringList ChartController::DrillPath() const {
    QStringList path;
    for (int level = 2; level <= mLevel; ++level)
        path.append(mLevels[size_t(level - 1)].Selection);
    return path;
}

bool ChartController::RowMatchesDrillPath(int row) const {
    return m_grid && charts::RowMatchesDrillPath(*m_grid, row, DrillPath());
}

void ChartController::Build() {
    if (m_mode == GraphMode::Chart2D)
        Build2DChart();
    else if (m_mode == GraphMode::Chart3D)
        Build3DChart();
}

void ChartController::Build2DChart() {
    BuildChart();
}

void ChartController::Build3DChart() {
    BuildChart();
}

void ChartController::BuildChart() {
    try {
        vb::HourglassGuard hourglass;
        if (!HasDataRows(m_grid)) vb::Raise(vb::ClassErrorBase, NoDataRowsMessage());
        // A rebuild after the layout changed may find fewer row levels than it drilled.
        const int deepest = std::max<int>(1, gDownLevels);
        if (mLevel > deepest) {
            mLevel = std::int16_t(deepest);
            mLevels.resize(size_t(deepest));
        }
        RendererBatch batch(m_renderer);
        chart::ChartData data = chart::DefaultChartData(m_chart.kind);
        SetChartTitles(data);
        const ChartSeriesSet set =
            BuildChartSeries(*m_grid, gDownLevels, gVariables, mLevel, DrillPath(), m_columnTotals);
        mHasOthers = set.hasOthers;
        data.pointLabels = set.pointLabels;
        data.series.reserve(set.items.size());
        for (size_t s = 0; s < set.items.size(); ++s)
            data.series.push_back({set.items[s].label, mPalette[s], set.items[s].values});
        data.depth = m_chart.depth;
        data.highlightColor = mHighlightColor;
        data.valueLabels = m_labelsPressed;
        m_chart = std::move(data);
        m_hover = {};
        if (m_renderer) m_renderer->SetChart(m_chart);
        if (m_mode == GraphMode::Chart3D)
            ShowDataLabels3D();
        else
            ShowDataLabels2D();
    } catch (const vb::VbError& e) {
        vb::MsgBox(e.Description, vb::vbCritical);
        if (m_mode == GraphMode::Chart3D && OnBuild3DFailed) OnBuild3DFailed();
    }
}

void ChartController::SetChartTitles(chart::ChartData& data) {
    ChartLevel& level = CurrentLevel();
    if (level.AutoTitle.isEmpty())
        level.AutoTitle = QStringLiteral(" \"") + HeaderText(*m_grid, 1, gDownLevels + 1) +
                          QStringLiteral("\" by ") + HeaderText(*m_grid, 0, mLevel) +
                          QStringLiteral(" (across ") + gAcrossNames.value(1) + QLatin1Char(')');
    data.header.text = level.Header.isEmpty() ? level.AutoTitle : level.Header;
    if (mLevel == 1 || !level.Footer.isEmpty())
        data.footer.text = level.Footer;
    else
        data.footer.text = QStringLiteral("for ") + DrillPath().join(QStringLiteral(" - "));
}

void ChartController::ShowDataLabels2D() {
    RendererBatch batch(m_renderer);
    m_hover = {};
    m_chart.valueLabels = m_labelsPressed;
    if (!m_renderer) return;
    m_renderer->HideHoverLabel();
    m_renderer->SetValueLabels(m_labelsPressed);
}

void ChartController::ShowDataLabels3D() {
    if (mChanging) return;
    ShowDataLabels2D();
}

void ChartController::SetKind(chart::ChartKind kind) {
    m_chart.kind = kind;
    if (m_renderer) m_renderer->SetKind(kind);
}

void ChartController::SetDepth(bool on) {
    m_chart.depth = on;
    if (m_renderer) m_renderer->SetDepth(on);
}

void ChartController::ShowHover(int series, int point) {
    m_hover.series = series;
    m_hover.point = point;
    m_hover.text = HoverText(m_chart.value(series, point));
    m_hover.visible = !m_hover.text.isEmpty();
    if (!m_renderer) return;
    if (m_hover.visible)
        m_renderer->ShowHoverLabel(series, point, m_hover.text);
    else
        m_renderer->HideHoverLabel();
}

void ChartController::HideHover() {
    m_hover.visible = false;
    if (m_renderer) m_renderer->HideHoverLabel();
}

void ChartController::ArmTimer() {
    if (!m_timer) return;
    m_timer->Stop();
    m_timer->Start(kHoverMs);
}

void ChartController::Timer1_Timer() {
    if (m_mode == GraphMode::Chart3D && mChanging) return;
    if (m_mode != GraphMode::None) HideHover();
    if (m_timer) m_timer->Stop();
}

void ChartController::DrillDown(int item) {
    const int items = m_chart.seriesCount();
    if (item < 0 || item >= items || m_hover.text.isEmpty() || mLevel >= gDownLevels) return;
    if (mHasOthers && item == kNamedItems) return;
    // The label the user clicked is the new level's element of the drill path.
    const QString label = m_chart.series[size_t(item)].name;
    ++mLevel;
    mLevels.push_back(ChartLevel{});
    CurrentLevel().Selection = label;
    Timer1_Timer();
    Build();
}

void ChartController::Chart2D1_Click() {
    DrillDown(m_hover.series);
}

void ChartController::Chart3D1_Click() {
    DrillDown(mHotCol - 1);
}

void ChartController::DrillUp(const chart::ChartMouse& mouse) {
    if (mouse.button != Qt::RightButton || mouse.modifiers != Qt::NoModifier || mLevel <= 1) return;
    --mLevel;
    mLevels.resize(size_t(mLevel));
    Timer1_Timer();
    Build();
}

void ChartController::TitleEntry(const chart::ChartMouse& mouse) {
    if (mouse.button != Qt::RightButton) return;
    if (mouse.hit.region == chart::ChartRegion::Header) {
        const QString text = vb::InputBox(QStringLiteral("Enter graph title "));
        if (!text.isEmpty()) CurrentLevel().Header = text;
    } else if (mouse.hit.region == chart::ChartRegion::Footer) {
        const QString text = vb::InputBox(QStringLiteral("Enter graph footer "));
        if (!text.isEmpty()) CurrentLevel().Footer = text;
    }
    Build();
}

void ChartController::Chart2D1_MouseMove(const chart::ChartMouse& mouse) {
    const chart::ChartHit& hit = mouse.hit;
    if (hit.region != chart::ChartRegion::ChartArea || hit.series < 0 || hit.point < 0 ||
        !(hit.distance < kHoverDistance))
        return;
    if (m_timer && m_timer->IsRunning() && m_hover.series == hit.series && m_hover.point == hit.point) {
        ArmTimer();
        return;
    }
    ShowHover(hit.series, hit.point);
    ArmTimer();
}

void ChartController::Chart3D1_MouseMove(const chart::ChartHit& hit) {
    if (mChanging) return;
    if (hit.region == chart::ChartRegion::ChartArea && hit.onItem()) {
        // The graph highlights the item under the mouse itself.
        mHotRow = hit.point + 1;
        mHotCol = hit.series + 1;
    } else {
        mHotRow = mHotCol = 0;
        HideHover();
    }
    if (mHotRow == 0 || mHotCol == 0) return;
    ShowHover(mHotCol - 1, mHotRow - 1);
    ArmTimer();
}

void ChartController::Chart3D1_InteractionStart() {
    mChanging = true;
    if (!m_labelsPressed || !m_renderer) return;
    m_renderer->HideHoverLabel();
    m_renderer->SetValueLabels(false);
}

void ChartController::Chart3D1_InteractionEnd() {
    mChanging = false;
    if (m_labelsPressed) ShowDataLabels3D();
}

} // namespace charts
