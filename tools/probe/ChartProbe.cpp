#include "tools/probe/ChartProbe.h"

#include "charts/frmGraph.h"
#include "charts/ui/GraphWindow.h"
#include "frame/MDIForm1.h"
#include "frame/frmMain.h"
#include "report/WindowHost.h"
#include "tools/probe/GridDump.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <QWindow>
#include <cstdio>

namespace chartprobe {

namespace {

const QStringList k2DKinds{QStringLiteral("bar"), QStringLiteral("stack"), QStringLiteral("pie")};
const QStringList k3DKinds{QStringLiteral("3DBar"), QStringLiteral("3DSurface"), QStringLiteral("3DScatter")};

// Shows the chart window on its own and answers its save dialog with the file.
class ProbeHost : public NullWindowHost {
public:
    explicit ProbeHost(QString file) : m_file(std::move(file)) {}
    std::optional<QString> ShowSave(const FileDialogRequest&) override { return m_file; }
    void ShowWindow(Form& window) override {
        if (auto* graph = dynamic_cast<frmGraph*>(&window))
            m_window = charts::ui::ShowGraphWindow(*graph, nullptr);
    }
    charts::ui::GraphWindow* window() const { return m_window; }

private:
    QString m_file;
    QPointer<charts::ui::GraphWindow> m_window;
};

void printLine(const QStringList& fields) {
    std::fputs((griddump::FieldsLine(fields) + QLatin1Char('\n')).toUtf8().constData(), stdout);
}

void printChart(const QString& kind, const charts::ChartController& controller) {
    const chart::ChartData& chart = controller.Chart();
    std::printf("# chart kind=%s level=%d series=%d points=%d others=%d\n", qPrintable(kind),
                controller.mLevel, chart.seriesCount(), chart.pointCount(), controller.mHasOthers ? 1 : 0);
    printLine({QStringLiteral("# header"), chart.header.text});
    printLine({QStringLiteral("# footer"), chart.footer.text});
    printLine(QStringList{QStringLiteral("points")} + chart.pointLabels);
    for (const chart::ChartSeries& series : chart.series) {
        QStringList fields{series.name};
        for (double value : series.values)
            fields << QString::number(value, 'g', 15);
        printLine(fields);
    }
    std::fflush(stdout);
}

} // namespace

bool IsChartKind(const QString& kind) {
    return k2DKinds.contains(kind) || k3DKinds.contains(kind);
}

bool Is3DKind(const QString& kind) {
    return k3DKinds.contains(kind);
}

bool ExportChart(const QString& kind, const QString& jpegFile) {
    ProbeHost host(jpegFile);
    WindowHost* previous = SetWindowHost(&host);
    QFile::remove(jpegFile);
    RunEvent(
        [&] { frmMain::Default().ShowGraph(Is3DKind(kind) ? QStringLiteral("3D") : QStringLiteral("2D")); });
    bool done = false;
    if (frmGraph::IsOpen() && host.window()) {
        frmGraph& graph = frmGraph::Default();
        RunEvent([&] { graph.ClickButton(kind); });
        // The chart is painted once its window is on the screen, by an event
        // loop (which also deletes what the chart library let go).
        QElapsedTimer wait;
        wait.start();
        QEventLoop loop;
        while (!(host.window()->windowHandle() && host.window()->windowHandle()->isExposed()) &&
               wait.elapsed() < 10000) {
            QTimer::singleShot(20, &loop, &QEventLoop::quit);
            loop.exec();
        }
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
        RunEvent([&] { graph.ClickButton(QStringLiteral("export")); });
        printChart(kind, graph.Controller());
        done = QFileInfo(jpegFile).size() > 0;
        RunEvent([&] { graph.Unload(); });
    }
    SetWindowHost(previous);
    return done;
}

} // namespace chartprobe
