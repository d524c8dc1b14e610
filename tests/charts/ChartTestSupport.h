#pragma once
// What the chart window's tests share: report grids written cell by cell in
// the layout the grid builder leaves, the field arrays and globals that go
// with them, and a renderer and a timer that record what the logic asks.

#include "charts/ChartRenderer.h"
#include "platform/chart/ChartHit.h"
#include "report/PublicModule.h"
#include "tests/support/ProgramTest.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace flexgrid {
class FlexGrid;
}

namespace charttest {

// One grid row: its kind ("H" a header row, "T" the grand total, "S1", "S2"
// ... a subtotal row of that level, "D" a data row) and its cells from column 0.
struct GridRow {
    QString kind;
    QStringList cells;
};
void FillGrid(flexgrid::FlexGrid& grid, const std::vector<GridRow>& rows);

// The globals of a cross-tab with `downLevels` row levels, one column
// dimension and these measures (caption, percent column), in Level order.
struct Measure {
    QString caption;
    bool percent = false;
};
void SetReport(int downLevels, const std::vector<Measure>& measures,
               const QString& across = QStringLiteral("Year"));

// One row level "Item" over `points` column items "P1".. with one measure
// "Amount", a total block, and `items` data rows "Item 1".. whose values come
// from value(item, point) (both from 0); the globals set to match.
void FillItemGrid(flexgrid::FlexGrid& grid, int items, int points,
                  const std::function<double(int item, int point)>& value);

// Records the renderer calls; the chart it was last given.
class RecordingRenderer : public charts::ChartRenderer {
public:
    chart::ChartData chart;
    int setCharts = 0;
    int batch = 0; // batch depth: 0 when every batch has ended
    bool hoverShown = false;
    int hoverSeries = -1, hoverPoint = -1;
    QString hoverText;
    QStringList exported;

    void SetChart(const chart::ChartData& data) override {
        chart = data;
        ++setCharts;
        hoverShown = false;
    }
    void SetKind(chart::ChartKind kind) override { chart.kind = kind; }
    void SetDepth(bool on) override { chart.depth = on; }
    void SetValueLabels(bool on) override { chart.valueLabels = on; }
    void SetBatch(bool on) override { batch += on ? 1 : -1; }
    void ShowHoverLabel(int series, int point, const QString& text) override {
        hoverShown = true;
        hoverSeries = series;
        hoverPoint = point;
        hoverText = text;
    }
    void HideHoverLabel() override { hoverShown = false; }
    QImage Grab() override { return QImage(40, 30, QImage::Format_RGB32); }
    void ExportJpeg(const QString& fileName) override { exported << fileName; }
};

class ManualTimer : public charts::HoverTimer {
public:
    int interval = 0;
    bool running = false;
    void Start(int intervalMs) override {
        interval = intervalMs;
        running = true;
    }
    void Stop() override { running = false; }
    bool IsRunning() const override { return running; }
    void tick() {
        if (running && Tick) Tick();
    }
};

// A mouse report of the chart controls.
chart::ChartMouse Mouse(Qt::MouseButton button, chart::ChartRegion region = chart::ChartRegion::ChartArea,
                        int series = -1, int point = -1, double distance = -1,
                        Qt::KeyboardModifiers modifiers = Qt::NoModifier);

} // namespace charttest
