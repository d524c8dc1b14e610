// The cost of a chart of the largest size the chart window draws: 16 series
// (15 items and "Others") of 1,000 points, for every kind: the time to build
// the control's chart from its description (SetChart) and to paint it the
// first time (the control's picture at its size: the 2D scene rendered, the 3D
// graph rendered through OpenGL), best of --runs runs, and the same with the
// value labels on. The 3D kinds need a display (run under xvfb-run).
//
//   bench_chart [--series N] [--points N] [--runs K] [--size WxH] [--labels off|on|both] [--kind
//   bar|stack|pie|3DBar|3DSurface|3DScatter]

#include "platform/chart/Chart2D.h"
#include "platform/chart/Chart3D.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <limits>
#include <memory>

using namespace chart;

namespace {

ChartData makeChart(ChartKind kind, int series, int points) {
    ChartData data = DefaultChartData(kind);
    for (int p = 0; p < points; ++p)
        data.pointLabels.append(QStringLiteral("Item %1").arg(p + 1));
    for (int s = 0; s < series; ++s) {
        ChartSeries item;
        item.name = s == 15 ? QStringLiteral("Others") : QStringLiteral("Series %1").arg(s + 1);
        item.color = DefaultPalette()[size_t(s % 16)];
        item.values.reserve(size_t(points));
        for (int p = 0; p < points; ++p)
            item.values.push_back(1000.0 + ((s * 7919 + p * 104729) % 9000) + 0.25);
        data.series.push_back(std::move(item));
    }
    data.header.text = QStringLiteral(" \"Amount\" by Brand (across Month)");
    return data;
}

struct Timing {
    double build = std::numeric_limits<double>::infinity();
    double paint = std::numeric_limits<double>::infinity();
};

Timing measure(ChartControl& control, const ChartData& data, int runs) {
    Timing best;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        control.SetChart(data);
        const double built = timer.nsecsElapsed() / 1e9;
        const QImage picture = control.Grab();
        const double painted = timer.nsecsElapsed() / 1e9 - built;
        if (picture.isNull()) std::fprintf(stderr, "no picture\n");
        best.build = std::min(best.build, built);
        best.paint = std::min(best.paint, painted);
        QCoreApplication::processEvents();
    }
    return best;
}

struct KindName {
    ChartKind kind;
    const char* key;
    const char* name;
};
constexpr KindName kKinds[] = {
    {ChartKind::Bar, "bar", "2D bar"},
    {ChartKind::StackedBar, "stack", "2D stacked bar"},
    {ChartKind::Pie, "pie", "2D pie"},
    {ChartKind::Bar3D, "3DBar", "3D bar"},
    {ChartKind::Surface3D, "3DSurface", "3D surface"},
    {ChartKind::Scatter3D, "3DScatter", "3D scatter"},
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    QCommandLineOption seriesOption("series", "Series.", "N", "16");
    QCommandLineOption pointsOption("points", "Points per series.", "N", "1000");
    QCommandLineOption runsOption("runs", "Runs; the best counts.", "K", "3");
    QCommandLineOption sizeOption("size", "Control size.", "WxH", "1200x800");
    QCommandLineOption kindOption("kind", "Only this kind.", "KIND");
    QCommandLineOption labelsOption("labels", "Value labels: off, on or both.", "WHICH", "both");
    parser.addOptions({seriesOption, pointsOption, runsOption, sizeOption, kindOption, labelsOption});
    parser.process(app);
    const int series = parser.value(seriesOption).toInt();
    const int points = parser.value(pointsOption).toInt();
    const int runs = std::max(1, parser.value(runsOption).toInt());
    const QStringList size = parser.value(sizeOption).split(QLatin1Char('x'));
    const QSize controlSize(size.value(0).toInt(), size.value(1).toInt());

    std::printf("%d series x %d points, %dx%d pixels, best of %d\n", series, points, controlSize.width(),
                controlSize.height(), runs);
    std::printf("%-16s %-7s %10s %10s %10s\n", "kind", "labels", "build s", "paint s", "total s");
    for (const KindName& entry : kKinds) {
        if (parser.isSet(kindOption) && parser.value(kindOption) != QLatin1String(entry.key)) continue;
        const ChartKind kind = entry.kind;
        for (bool labels : {false, true}) {
            if (parser.value(labelsOption) != QLatin1String("both") &&
                (parser.value(labelsOption) == QLatin1String("on")) != labels)
                continue;
            std::unique_ptr<ChartControl> control;
            if (Is3D(kind))
                control = std::make_unique<Chart3D>();
            else
                control = std::make_unique<Chart2D>();
            control->resize(controlSize);
            control->show();
            if (!QTest::qWaitForWindowExposed(control.get()))
                std::fprintf(stderr, "the control was never shown\n");
            ChartData data = makeChart(kind, series, points);
            data.valueLabels = labels;
            const Timing t = measure(*control, data, runs);
            std::printf("%-16s %-7s %10.3f %10.3f %10.3f\n", entry.name, labels ? "on" : "off", t.build,
                        t.paint, t.build + t.paint);
            std::fflush(stdout);
        }
    }
    return 0;
}
