#pragma once
// The chart window as a model: an MDI child of the main window that draws the
// report grid as one 2D chart (bar, stacked bar, pie) or one 3D chart (bar,
// surface, scatter), with its toolbar, caption, JPEG export and print preview.
// Its chart and the charts' events are the ChartController's; the Qt window
// (charts/ui) shows both and installs the renderers.
//
// At most one chart window exists: ShowGraph makes a fresh one each time.

#include "charts/ChartController.h"
#include "charts/GraphToolbar.h"
#include "charts/QtHoverTimer.h"
#include "report/Forms.h"

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

namespace flexgrid {
class FlexGrid;
}

class frmGraph : public QObject, public Form {
    Q_OBJECT

public:
    frmGraph();
    ~frmGraph() override;

    // The default instance, created on first use.
    static frmGraph& Default();
    // Whether a default instance exists and is loaded (creates none).
    static bool IsOpen();
    // Drops the default instance; the next use makes a fresh one.
    static void ResetDefault();

    QString FormName() const override { return QStringLiteral("frmGraph"); }
    QSize SizeTwips() const override { return {Width, Height}; }

    // --- the window's public interface ---
    // Redraws an open window's chart from the report grid at its drill level,
    // keeping the drill path and the user's titles; a closed window does nothing.
    void RefreshGraph();
    void SetReportGrid(flexgrid::FlexGrid* grid);
    // The grid build's total levels per column of the report grid (kept by the
    // report window, renewed by every build); null for a grid no build made.
    void SetColumnTotals(const std::vector<int>* totals) { m_chart.SetColumnTotals(totals); }
    QString GraphType() const { return mGraphType; }
    void SetGraphType(const QString& type) { mGraphType = type.toUpper(); }
    std::int16_t ChartCount() const { return mChartCount; }
    void SetChartCount(std::int16_t count) { mChartCount = count; }
    // Also handed over by ShowGraph: the report window's caption, which ends
    // this window's caption, the report criteria its print shows, and what
    // releases the main toolbar's "graph3D" button when a 3D build fails.
    QString ReportCaption;
    std::function<QString()> ReportCriteria;
    std::function<void()> ReleaseGraph3DButton;

    // --- the window ---
    enum class State { Normal, Minimized, Maximized };
    QString Caption() const { return m_caption; }
    // Position and size in twips, in the main window's client area.
    int Left = 0;
    int Top = 0;
    int Width = 9600;
    int Height = 7200;
    State WindowState = State::Normal;
    // Which chart control shows; the one of the window's type.
    bool Chart2DVisible = false;
    bool Chart3DVisible = false;

    bool IsLoaded() const { return m_loaded; }
    bool IsShown() const { return m_shown; }
    // Load: the Load event builds the chart.
    void Load();
    // Shows the loaded window, not modally, in front.
    void Show();
    void Unload() override;
    void Form_Load();
    void Form_Unload();

    charts::GraphToolbar Toolbar1;
    // A click on a toolbar button: the toolbar takes it, then the handler runs.
    void ClickButton(const QString& key);
    void Toolbar1_ButtonClick(const QString& key);

    // Lays the window out for its type and builds the chart at level 1.
    void SetupGraphMode();
    // The 2D chart's depth effect on for 1, off otherwise.
    void Set2DDepth(int value);
    void Timer1_Timer() { m_chart.Timer1_Timer(); }
    void Build2DChart() { m_chart.Build2DChart(); }
    void Build3DChart() { m_chart.Build3DChart(); }
    void ShowDataLabels2D();
    void ShowDataLabels3D();
    // Writes the visible chart to a JPEG file the user names.
    void ExportToJPG();
    // The visible chart with the report criteria in the print preview.
    void PrintPreviewChart();

    // The chart, its state and the charts' events.
    charts::ChartController& Controller() { return m_chart; }
    // The Qt window's renderers of the two charts (not owned; nullptr when it goes).
    void SetRenderers(charts::ChartRenderer* chart2D, charts::ChartRenderer* chart3D);
    // Replaces the window's own hover timer (not owned; nullptr: its own again).
    void SetHoverTimer(charts::HoverTimer* timer);

signals:
    // Caption, size, toolbar layout or the visible chart changed.
    void changed();
    // The window unloaded; its Qt window closes.
    void closed();

private:
    charts::GraphMode Mode() const;
    charts::ChartRenderer* VisibleRenderer() const;
    void InstallRenderer();

    QString mGraphType;
    std::int16_t mChartCount = 0;
    flexgrid::FlexGrid* mReportGrid = nullptr;
    QString m_caption;
    bool m_loaded = false;
    bool m_shown = false;
    charts::ChartController m_chart;
    charts::QtHoverTimer m_ownTimer;
    charts::ChartRenderer* m_renderer2D = nullptr;
    charts::ChartRenderer* m_renderer3D = nullptr;
};

namespace charts {

// What the report window's ShowGraph hands to the chart window.
struct GraphRequest {
    QString graphType; // "2D" or "3D"
    flexgrid::FlexGrid* grid = nullptr;
    QString reportCaption;
    std::function<QString()> reportCriteria;
    int clientWidth = 0; // the main window's client area, twips
    int clientHeight = 0;
    std::function<void()> releaseGraph3D;
    const std::vector<int>* columnTotals = nullptr; // ReportGrid::mColumnTotalLevels
};

// ShowGraph: closes an open chart window and opens a fresh one of the type,
// numbered per type for its caption (both numbers start again once no chart
// window is open), over the main window's client area. A grid without data
// rows is refused with a message; the result is then false and nothing opens.
bool ShowGraph(const GraphRequest& request);
// A fresh program: the numbers start again.
void ResetGraphCounters();

} // namespace charts
