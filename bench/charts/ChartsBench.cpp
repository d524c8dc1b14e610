// The chart window on a cross-tab of the 1,000,000-record advertising table
// with 1,095 row items (rows Date with subtotals, then Media; Year across;
// Spots and Spend), in the program's real windows:
// - the time from the main toolbar's 2D and 3D buttons to the painted chart
//   (16 series: the 15 largest dates and "Others", 3 points), and of a drill
//   down from a date to its media (a hover on the first bar, then the click),
//   best of --runs, wall time;
// - the chart build alone (one pass over the grid's rows), thread CPU time;
// - the memory of a build on the grid cut to fewer and fewer rows: the peak
//   of what the build allocates while it runs (through operator new: the
//   items, their values, the chart description; texts are shared with the
//   grid) and what it keeps afterwards. Flat in the rows: it holds 16 series.
//
// Targets: button to painted chart and drill down at most 0.3 s each; the
// build's peak memory at the most rows at most 1.1 times that at the fewest.
// Exit status 1 when a target is missed.
//
//   xvfb-run -a -s "-screen 0 1280x1024x24" bench_charts [--records N] [--runs K]
//
// The 3D chart needs a display. The table is generated when missing (see bench/BenchTables.h).

#include "bench/BenchTables.h"
#include "bench/Measures.h"
#include "charts/ChartController.h"
#include "charts/frmGraph.h"
#include "frame/Startup.h"
#include "frame/frmMain.h"
#include "frame/ui/MainWindow.h"
#include "frame/ui/QtWindowHost.h"
#include "platform/chart/Chart2D.h"
#include "platform/flexgrid/FlexGrid.h"
#include "platform/vb/MsgBox.h"
#include "platform/vb/VbError.h"
#include "report/PublicModule.h"

#include <QAbstract3DGraph>
#include <QAction>
#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <new>

// --- what operator new hands out: now and at the most since the last reset ---
namespace {
std::atomic<long long> g_live{0};
std::atomic<long long> g_peak{0};

void* Allocate(std::size_t size) {
    void* p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    const long long live = g_live += (long long)malloc_usable_size(p);
    long long peak = g_peak.load();
    while (live > peak && !g_peak.compare_exchange_weak(peak, live)) {
    }
    return p;
}

void Release(void* p) noexcept {
    if (!p) return;
    g_live -= (long long)malloc_usable_size(p);
    std::free(p);
}
} // namespace

void* operator new(std::size_t size) {
    return Allocate(size);
}
void* operator new[](std::size_t size) {
    return Allocate(size);
}
void operator delete(void* p) noexcept {
    Release(p);
}
void operator delete[](void* p) noexcept {
    Release(p);
}
void operator delete(void* p, std::size_t) noexcept {
    Release(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    Release(p);
}

namespace {

QString ChartsLayout(const QString& folder) {
    return bench::BenchLayout(
        folder, QStringLiteral("CHARTS.STR"),
        {
            {"DATE", "Date", "D", 8, 0, "R", 1, true, false, 0, "Spots by Date and Media"},
            {"MEDIA", "Media", "C", 12, 0, "R", 2, false, false, 0, ""},
            {"YEAR", "Year", "N", 4, 0, "C", 1, true, false, 0, ""},
            {"SPOTS", "Spots", "N", 8, 0, "", 1, false, false, 0, ""},
            {"SPEND", "Spend", "N", 14, 2, "", 2, true, false, 0, ""},
        });
}

// Notes when a chart of the chart window is painted: the 2D chart's view, the
// 3D graph's window.
class PaintWatch : public QObject {
public:
    bool painted = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            for (QObject* o = watched; o; o = o->parent())
                if (qobject_cast<chart::Chart2D*>(o)) painted = true;
        } else if ((event->type() == QEvent::UpdateRequest || event->type() == QEvent::Expose) &&
                   qobject_cast<QAbstract3DGraph*>(watched)) {
            painted = true;
        }
        return false;
    }
};

struct Lap {
    double action = 0; // the handler itself: the build, the window, the controls
    double total = 0;  // until the chart is painted
};

// Runs `action`, then the event loop until a chart has been painted; seconds.
template <class Action> Lap UntilPainted(PaintWatch& watch, Action action) {
    watch.painted = false;
    QElapsedTimer timer;
    timer.start();
    action();
    Lap lap;
    lap.action = double(timer.nsecsElapsed()) / 1e9;
    while (!watch.painted && timer.elapsed() < 30000)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    lap.total = double(timer.nsecsElapsed()) / 1e9;
    return lap;
}

Lap Best(const Lap& a, const Lap& b) {
    return a.total <= b.total ? a : b;
}

struct Times {
    Lap open{1e9, 1e9};
    Lap drill{1e9, 1e9};
};

Times ChartTimes(ui::MainWindow& main, PaintWatch& watch, bool threeD, int runs) {
    Times best;
    const QString key = threeD ? QStringLiteral("graph3D") : QStringLiteral("graph2D");
    for (int run = 0; run < runs; ++run) {
        // "report" closes the chart window; its controls go as the event loop would let them.
        main.buttonAction(QStringLiteral("report"))->trigger();
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        best.open = Best(best.open, UntilPainted(watch, [&] { main.buttonAction(key)->trigger(); }));
        // Let the window settle, then hover the first item's bar and click it.
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        charts::ChartController& chart = frmGraph::Default().Controller();
        // The first item at a point where it has a value (a date falls in one year).
        const chart::ChartData& shown = chart.Chart();
        int point = 0;
        while (point + 1 < shown.pointCount() && !(shown.value(0, point) > 0))
            ++point;
        const chart::ChartHit onFirst{chart::ChartRegion::ChartArea, 0, point, 0};
        Lap drill;
        if (threeD) {
            chart.Chart3D1_MouseMove(onFirst);
            drill = UntilPainted(watch, [&] { chart.Chart3D1_Click(); });
        } else {
            chart::ChartMouse mouse;
            mouse.hit = onFirst;
            chart.Chart2D1_MouseMove(mouse);
            drill = UntilPainted(watch, [&] { chart.Chart2D1_Click(); });
        }
        if (chart.mLevel != 2)
            vb::Raise(vb::err::InvalidProcedureCall, QStringLiteral("the drill down did not happen"));
        best.drill = Best(best.drill, drill);
    }
    return best;
}

struct Memory {
    int rows = 0;
    int items = 0; // at level 1
    double peak = 0;
    double kept = 0;
    double cpu = 0;
};

// One build of the 2D chart on the report grid cut to `rows` data rows.
Memory BuildOn(flexgrid::FlexGrid& grid, int rows) {
    grid.SetRows(grid.FixedRows() + rows);
    Memory m;
    m.rows = rows;
    for (int r = grid.FixedRows(); r < grid.Rows(); ++r)
        if (grid.IsSubtotal(r) && grid.RowOutlineLevel(r) == 1) ++m.items;
    auto chart = std::make_unique<charts::ChartController>();
    chart->SetMode(charts::GraphMode::Chart2D);
    chart->SetReportGrid(&grid);
    const long long before = g_live;
    g_peak = before;
    const double start = bench::CpuSeconds();
    chart->Build2DChart();
    m.cpu = bench::CpuSeconds() - start;
    m.peak = double(g_peak - before);
    m.kept = double(g_live - before);
    return m;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "bench_charts: the 3D chart needs a display (run under xvfb-run)\n");
        return 2;
    }
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption records(QStringLiteral("records"), QStringLiteral("Table records."),
                                     QStringLiteral("N"), QStringLiteral("1000000"));
    const QCommandLineOption runs(QStringLiteral("runs"), QStringLiteral("Runs of each chart."),
                                  QStringLiteral("K"), QStringLiteral("3"));
    parser.addOptions({records, runs});
    parser.process(app);
    const int k = std::max(1, parser.value(runs).toInt());

    vb::SetProgramTitle(QStringLiteral("Corvex Report"));
    vb::StderrMessageSink sink;
    vb::SetMessageSink(&sink);
    const QString scratch = bench::BenchCache() + QStringLiteral("/charts-tmp");
    QDir().mkpath(scratch);
    qputenv("TMPDIR", scratch.toUtf8());
    bool met = true;
    ui::QtWindowHost host;
    SetWindowHost(&host);
    try {
        const QString layout = ChartsLayout(bench::AdsFolder(parser.value(records).toUInt()));
        ResetProgram();
        RunEvent([&] { Main(layout); });
        QElapsedTimer wait;
        wait.start();
        while (frmMain::Default().mFirstActivate && wait.elapsed() < 120000)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        if (!IsReportOpen()) vb::Raise(vb::err::FileNotFound, QStringLiteral("Cannot open ") + layout);
        ui::MainWindow& main = *host.mainWindow();
        main.resize(1200, 900);
        QApplication::processEvents();
        flexgrid::FlexGrid& grid = frmMain::Default().VSFlexGrid1;
        const int gridRows = grid.Rows() - grid.FixedRows();

        PaintWatch watch;
        app.installEventFilter(&watch);
        const Times times2D = ChartTimes(main, watch, false, k);
        const Times times3D = ChartTimes(main, watch, true, k);
        app.removeEventFilter(&watch);
        main.buttonAction(QStringLiteral("report"))->trigger();
        QApplication::processEvents();

        std::vector<Memory> memory;
        // Largest first: cutting the grid drops its last rows for good.
        for (int rows : {gridRows, gridRows / 2, gridRows / 4, gridRows / 8})
            memory.insert(memory.begin(), BuildOn(grid, rows));

        std::printf("grid: %d rows below its header, %d row items at level 1\n", gridRows,
                    memory.back().items);
        const auto lapLine = [](const char* what, const Lap& in2D, const Lap& in3D) {
            std::printf("%s: 2D %.3f s (the click %.3f s), 3D %.3f s (the click %.3f s) (target <= 0.3)\n",
                        what, in2D.total, in2D.action, in3D.total, in3D.action);
        };
        lapLine("button to painted chart", times2D.open, times3D.open);
        lapLine("drill down to painted chart", times2D.drill, times3D.drill);
        std::printf("the build alone, by grid rows:\n");
        for (const Memory& m : memory)
            std::printf("  %6d rows, %5d items: %6.2f ms CPU, peak %8.0f bytes, kept %8.0f bytes\n", m.rows,
                        m.items, m.cpu * 1e3, m.peak, m.kept);
        const double growth = memory.back().peak / memory.front().peak;
        std::printf("peak at %d rows / at %d rows = %.2f (target <= 1.1)\n", memory.back().rows,
                    memory.front().rows, growth);
        met = times2D.open.total <= 0.3 && times3D.open.total <= 0.3 && times2D.drill.total <= 0.3 &&
              times3D.drill.total <= 0.3 && growth <= 1.1;
    } catch (const vb::VbError& e) {
        std::fprintf(stderr, "bench_charts: %s\n", qPrintable(e.Description));
        met = false;
    }
    ResetProgram();
    SetWindowHost(nullptr);
    ReleaseWorkingCopies();
    QDir(scratch).removeRecursively();
    return met ? 0 : 1;
}
