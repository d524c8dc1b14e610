#pragma once
// The chart window's chart: its drill levels with their titles, the drill
// path, the hover label and the 3D hot cell, and the builds that turn the
// report grid into the chart a renderer shows. Display-free: the Qt window
// installs a renderer and a timer and forwards the charts' mouse reports.
//
// Items (series) and points count from 1 in the window's state (mHotRow,
// mHotCol) as the window has them, from 0 in the chart description.

#include "charts/ChartRenderer.h"
#include "platform/chart/ChartData.h"
#include "platform/chart/ChartHit.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <vector>

namespace flexgrid {
class FlexGrid;
}

namespace charts {

// One drill level: the title made for it, the label clicked on the level
// above to reach it (empty at level 1), and the user's header and footer.
struct ChartLevel {
    QString AutoTitle;
    QString Selection;
    QString Header;
    QString Footer;
};

enum class GraphMode { None, Chart2D, Chart3D };

// The hover label's state: the item it stands at and its text, kept while hidden.
struct HoverLabelState {
    int series = 0; // 0-based
    int point = 0;
    QString text;
    bool visible = false;
};

// A chart needs data rows below the grid's header; without them the build
// stops with this message.
bool HasDataRows(const flexgrid::FlexGrid* grid);
QString NoDataRowsMessage();

// The hover text of a value: a whole number with grouped thousands, empty
// for a value that rounds to 0.
QString HoverText(double value);

class ChartController {
public:
    ChartController();

    // The chart starts as the control of the mode does (bars, no labels).
    void SetMode(GraphMode mode);
    GraphMode Mode() const { return m_mode; }
    void SetReportGrid(const flexgrid::FlexGrid* grid) { m_grid = grid; }
    void SetColumnTotals(const std::vector<int>* totals) { m_columnTotals = totals; }
    // The renderer of the mode's chart (not owned; nullptr: none); it gets the
    // chart built so far at once.
    void SetRenderer(ChartRenderer* renderer);
    // Not owned; its Tick becomes Timer1_Timer.
    void SetTimer(HoverTimer* timer);
    HoverTimer* Timer() const { return m_timer; }
    // The toolbar's "labels" button.
    void SetLabelsPressed(bool pressed) { m_labelsPressed = pressed; }
    // Runs when a 3D build fails (the main toolbar's "graph3D" is released).
    std::function<void()> OnBuild3DFailed;

    // --- the window's state ---
    std::int16_t mLevel = 1;
    std::vector<ChartLevel> mLevels; // mLevels[0] is level 1, up to mLevel
    bool mHasOthers = false;
    chart::Palette mPalette;
    QColor mHighlightColor;
    bool mChanging = false;
    std::int32_t mHotRow = 0; // the 3D cell under the mouse: point and item from 1, 0 = none
    std::int32_t mHotCol = 0;

    // Level 1 with one empty record.
    void ResetLevels();
    void InitPalette();
    ChartLevel& CurrentLevel() { return mLevels[size_t(mLevel - 1)]; }
    // The labels clicked on levels 1 to mLevel - 1.
    QStringList DrillPath() const;
    bool RowMatchesDrillPath(int row) const;

    // --- builds ---
    // The build of the mode; an error stops it with a message (critical icon).
    void Build();
    void Build2DChart();
    void Build3DChart();
    // The hover label emptied; value labels as the "labels" button says.
    void ShowDataLabels2D();
    void ShowDataLabels3D();
    // The chart control's own settings, kept across builds.
    void SetKind(chart::ChartKind kind);
    void SetDepth(bool on);
    const chart::ChartData& Chart() const { return m_chart; }
    const HoverLabelState& HoverLabel() const { return m_hover; }

    // The hover timer's tick: the hover label hidden and the timer stopped;
    // in 3D while the view changes nothing at all.
    void Timer1_Timer();

    // --- the charts' events ---
    // A left click without a drag: drills into the item the hover label
    // shows (2D) or the hot cell's item (3D).
    void Chart2D1_Click();
    void Chart3D1_Click();
    // Right press: a title or footer for the current level on those regions;
    // the chart is rebuilt wherever it was.
    void Chart2D1_MouseDown(const chart::ChartMouse& mouse) { TitleEntry(mouse); }
    void Chart3D1_MouseDown(const chart::ChartMouse& mouse) { TitleEntry(mouse); }
    // Right release without shift, control or alt: one level up.
    void Chart2D1_MouseUp(const chart::ChartMouse& mouse) { DrillUp(mouse); }
    void Chart3D1_MouseUp(const chart::ChartMouse& mouse) { DrillUp(mouse); }
    void Chart2D1_MouseMove(const chart::ChartMouse& mouse);
    // A move over the 3D chart, or the graph's report of the item under the mouse.
    void Chart3D1_MouseMove(const chart::ChartHit& hit);
    void Chart3D1_InteractionStart();
    void Chart3D1_InteractionEnd();
    // After F4 has put the view back as it started.
    void Chart3D1_ViewReset() { ShowDataLabels3D(); }

private:
    void BuildChart();
    void SetChartTitles(chart::ChartData& data);
    void DrillDown(int item);
    void DrillUp(const chart::ChartMouse& mouse);
    void TitleEntry(const chart::ChartMouse& mouse);
    void ShowHover(int series, int point);
    void HideHover();
    void ArmTimer();

    GraphMode m_mode = GraphMode::None;
    const flexgrid::FlexGrid* m_grid = nullptr;
    const std::vector<int>* m_columnTotals = nullptr;
    ChartRenderer* m_renderer = nullptr;
    HoverTimer* m_timer = nullptr;
    bool m_labelsPressed = false;
    chart::ChartData m_chart;
    HoverLabelState m_hover;
};

} // namespace charts
