// The grid preview: from the report grid to the complete document (every page
// laid out), as the preview window builds it at load, with the program's
// fonts. Two real grids of the sample generator's tables:
// - a cross-tab of the 1,000,000-record advertising table (rows Media with
//   subtotals, Brand and Date; Year across; Spots and Spend), the layout
//   PREVIEW.STR written beside the table;
// - the detail list Ad_Details.DTR of the 100,000-record table.
// Each grid is cut to --large and then --small data rows (100,000 and 10,000
// by default) and previewed at each size: the time per grid row (best of
// --runs, thread CPU time), the pages, and the memory the document holds per cell
// laid out (table cells of every printed row and page head). Then the time
// until the preview widget shows the first page of the large document, which
// paints only the pages in view.
//
// Targets: at most 1 s per 10,000 rows, the large grid's time per row at most
// 1.1 times the small one's (100,000 rows within 11 times 10,000), at most 300
// bytes per cell. Exit status 1 when a target is missed.
//
//   bench_preview [--records N] [--detail-records M] [--small S] [--large L] [--runs K]
//
// The tables are those of the grid engine's benchmark (engine_bench.py),
// generated when missing into ${XDG_CACHE_HOME:-~/.cache}/tallyon-bench/engine-<N>/ads.

#include "bench/BenchTables.h"
#include "bench/Measures.h"
#include "frame/Startup.h"
#include "frame/frmMain.h"
#include "output/frmPrint.h"
#include "platform/flexgrid/FlexGrid.h"
#include "platform/printer/PreviewWidget.h"
#include "platform/vb/MsgBox.h"
#include "platform/vb/VbError.h"
#include "report/PublicModule.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <cstdio>

namespace {

QString CrossTabLayout(const QString& folder) {
    return bench::BenchLayout(
        folder, QStringLiteral("PREVIEW.STR"),
        {
            {"MEDIA", "Media", "C", 12, 0, "R", 1, true, false, 0, "Spend by Media, Brand and Date"},
            {"BRAND", "Brand", "C", 25, 0, "R", 2, false, false, 0, ""},
            {"DATE", "Date", "D", 8, 0, "R", 3, false, false, 0, ""},
            {"YEAR", "Year", "N", 4, 0, "C", 1, true, false, 0, ""},
            {"SPOTS", "Spots", "N", 8, 0, "", 1, false, false, 0, ""},
            {"SPEND", "Spend", "N", 14, 2, "", 2, false, false, 0, ""},
        });
}

struct Figures {
    int rows = 0;
    double seconds = 0; // best run
    int pages = 0;
    double bytesPerCell = 0;
};

// The preview's document of the grid, best of `runs`.
Figures Preview(frmMain& report, int runs) {
    Figures f;
    f.rows = report.VSFlexGrid1.Rows() - report.VSFlexGrid1.FixedRows();
    for (int run = 0; run < runs; ++run) {
        frmPrint::ResetDefault();
        frmPrint& preview = frmPrint::Default();
        SetUpGridPreview(preview, report.VSFlexGrid1, report.GetReportCriteria());
        const double before = bench::AllocatedBytes();
        const double start = bench::CpuSeconds();
        preview.Load();
        const double seconds = bench::CpuSeconds() - start;
        const double bytes = bench::AllocatedBytes() - before;
        const printer::PrintDocument& doc = preview.VP;
        const int columns = int(preview.TableFormat.count(QLatin1Char('|'))) + 1;
        // Every printed row and every page's head.
        double cells = double(f.rows) * columns;
        cells += double(doc.PageCount()) * report.VSFlexGrid1.FixedRows() * columns;
        if (run == 0 || seconds < f.seconds) f.seconds = seconds;
        f.pages = doc.PageCount();
        f.bytesPerCell = bytes / cells;
    }
    return f;
}

// Milliseconds until the preview widget has painted what is in view of a document.
double FirstPageShown(const printer::PrintDocument& doc) {
    printer::PreviewWidget widget;
    widget.resize(1000, 700);
    QElapsedTimer timer;
    timer.start();
    widget.SetDocument(&doc);
    widget.grab(); // paints the viewport: the pages in view only
    return double(timer.nsecsElapsed()) / 1e6;
}

bool Report(const char* name, const Figures& small, const Figures& large, double firstPageMs) {
    const auto perRow = [](const Figures& f) { return f.seconds / f.rows; };
    const double growth = perRow(large) / perRow(small);
    const double per10k = perRow(small) * 10000;
    std::printf("%s\n", name);
    for (const Figures* f : {&small, &large})
        std::printf("  %7d rows: %7.3f s, %6.1f us per row, %5d pages, %5.1f bytes per cell\n", f->rows,
                    f->seconds, perRow(*f) * 1e6, f->pages, f->bytesPerCell);
    std::printf("  per 10,000 rows %.3f s (target <= 1), large/small per row %.2f (target <= 1.1), "
                "first page of %d shown in %.1f ms\n",
                per10k, growth, large.pages, firstPageMs);
    return per10k <= 1.0 && growth <= 1.1 && small.bytesPerCell <= 300 && large.bytesPerCell <= 300;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption records(QStringLiteral("records"), QStringLiteral("Cross-tab table records."),
                                     QStringLiteral("N"), QStringLiteral("1000000"));
    const QCommandLineOption detailRecords(QStringLiteral("detail-records"),
                                           QStringLiteral("Detail list table records."), QStringLiteral("M"),
                                           QStringLiteral("100000"));
    const QCommandLineOption small(QStringLiteral("small"), QStringLiteral("Rows of the small grid."),
                                   QStringLiteral("S"), QStringLiteral("10000"));
    const QCommandLineOption large(QStringLiteral("large"), QStringLiteral("Rows of the large grid."),
                                   QStringLiteral("L"), QStringLiteral("100000"));
    const QCommandLineOption runs(QStringLiteral("runs"), QStringLiteral("Runs per size."),
                                  QStringLiteral("K"), QStringLiteral("3"));
    parser.addOptions({records, detailRecords, small, large, runs});
    parser.process(app);

    vb::SetProgramTitle(QStringLiteral("Corvex Report"));
    vb::StderrMessageSink sink;
    vb::SetMessageSink(&sink);
    // The grid's columns are sized by the fonts' metrics, as in the program's window.
    flexgrid::FlexGrid::SetDefaultTextMeasure(flexgrid::FlexGrid::FontMetricsMeasure());
    const int smallRows = parser.value(small).toInt(), largeRows = parser.value(large).toInt();
    const int k = std::max(1, parser.value(runs).toInt());
    bool met = true;
    // Working copies of the tables go into a scratch folder, removed at the end.
    const QString scratch = bench::BenchCache() + QStringLiteral("/preview-tmp");
    QDir().mkpath(scratch);
    qputenv("TMPDIR", scratch.toUtf8());
    try {
        const struct {
            const char* name;
            QString layout;
        } reports[] = {
            {"cross-tab", CrossTabLayout(bench::AdsFolder(parser.value(records).toUInt()))},
            {"detail list",
             bench::AdsFolder(parser.value(detailRecords).toUInt()) + QStringLiteral("/Ad_Details.DTR")},
        };
        for (const auto& r : reports) {
            ResetProgram();
            CreateSharedObjects();
            frmMain& report = frmMain::Default();
            QString argument = r.layout;
            if (!report.OpenCorvex(argument))
                vb::Raise(vb::err::FileNotFound, QStringLiteral("Cannot open ") + r.layout);
            report.BuildReport();
            flexgrid::FlexGrid& grid = report.VSFlexGrid1;
            const int available = grid.Rows() - grid.FixedRows();
            if (available < largeRows) {
                std::fprintf(stderr, "bench_preview: the %s has %d rows, fewer than %d\n", r.name, available,
                             largeRows);
                return 1;
            }
            grid.SetRows(grid.FixedRows() + largeRows);
            const Figures largeFigures = Preview(report, k);
            const double firstPage = FirstPageShown(frmPrint::Default().VP);
            grid.SetRows(grid.FixedRows() + smallRows);
            const Figures smallFigures = Preview(report, std::max(k, 3));
            met = Report(r.name, smallFigures, largeFigures, firstPage) && met;
        }
    } catch (const vb::VbError& e) {
        std::fprintf(stderr, "bench_preview: %s\n", qPrintable(e.Description));
        met = false;
    }
    ResetProgram();
    ReleaseWorkingCopies();
    QDir(scratch).removeRecursively();
    return met ? 0 : 1;
}
