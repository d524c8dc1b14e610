// tallyon-probe: opens a report exactly as the command line does, without any
// window, builds its grid and prints it as text.
//
//   tallyon-probe [--time] [--filter=FIELD:v1,v2] [--filter-others=FIELD:v1,v2] [--pdf FILE]
//                 [--chart KIND FILE.jpg] [--txt FILE] [--xlsx FILE [--sheet NAME]] <argument text>
//
// --filter sets a value filter on a dimension, as the filter dialog leaves it
// (the list marked "Filtered ", the selected values), --filter-others the same
// with its values outside the selection grouped as "Others". A filter on a
// cross-tab's page field also gives the page-field condition and its text, as
// the designer's Apply writes them. --txt and --xlsx export the built grid as
// the toolbar does (ProbeExports.h): an existing FILE is updated as the export
// updates it.
//
// Output: "# rows=R cols=C fixed_rows=F fixed_cols=X outline=O", then one line
// per grid row: row number, kind (H fixed, T grand total, S subtotal, D data),
// outline level, hidden flag (0/1), then every cell's text, all tab-separated,
// with tab, CR, LF and NUL inside texts written as \t, \r, \n and \0. Message boxes go to
// standard error as "MSGBOX <icon> <title>: <text>"; --time adds the time of each
// phase there. The exit code is 1 when the report could not be opened.
//
// --pdf FILE: after the build, the grid preview's document is built as the
// preview window builds it (the same routines, page set-up and titles, the
// program's fonts) and printed to FILE as PDF; standard error gets
// "PREVIEW pages=N orientation=portrait|landscape", and --time adds the
// document's and the file's times. Without data rows there is no preview: the
// exit code is then 1 and no file is written.
//
// --chart opens the chart window on the built report as the main toolbar
// does, sets it to KIND (bar, stack, pie, 3DBar, 3DSurface, 3DScatter), exports
// it through its JPEG export to FILE.jpg and prints the chart in place of the
// grid: "# chart kind=K level=1 series=N points=P others=0|1", the header and
// footer lines "# header<TAB>text", "# footer<TAB>text", "points" and the point
// captions, then one line per series, its name and its values. The 3D kinds
// need a display (xvfb-run); the 2D kinds draw offscreen without one. The exit
// code is 1 when no file was written.
// An argument that names a fixed-format report (".../ADS.DBF,1", ",2", ",3")
// runs that report as the command line does and prints its preview's
// document, with --pdf FILE to FILE, else as text lines (ProbeReports.h).

#include "designer/FilterCriteria.h"
#include "frame/MDIForm1.h"
#include "frame/frmMain.h"
#include "output/frmPrint.h"
#include "platform/flexgrid/FlexGrid.h"
#include "platform/printer/PrintOutput.h"
#include "platform/vb/MsgBox.h"
#include "report/Forms.h"
#include "report/PhaseTimes.h"
#include "report/PublicModule.h"
#include "tools/probe/ChartProbe.h"
#include "tools/probe/GridDump.h"
#include "tools/probe/ProbeExports.h"
#include "tools/probe/ProbeReports.h"

#include <QApplication>
#include <QCoreApplication>
#include <QStringList>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// Line by line: a large grid is never held as text as a whole.
void PrintGrid(const flexgrid::FlexGrid& grid) {
    std::fputs((griddump::HeaderLine(grid) + QLatin1Char('\n')).toUtf8().constData(), stdout);
    for (int r = 0; r < grid.Rows(); ++r)
        std::fputs((griddump::RowLine(grid, r) + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

void PrintTimes(std::chrono::nanoseconds open) {
    using report::PhaseTimes;
    auto ms = [](std::chrono::nanoseconds ns) { return double(ns.count()) / 1e6; };
    // "open" is the opening without the value lists, which it records itself.
    const std::chrono::nanoseconds lists = PhaseTimes::Elapsed(QStringLiteral("value lists"));
    std::fprintf(stderr, "TIME open %.1f ms\n", ms(open - lists));
    for (const char* phase : {"value lists", "page queries", "grid build", "finishing passes"})
        std::fprintf(stderr, "TIME %s %.1f ms\n", phase, ms(PhaseTimes::Elapsed(QString::fromUtf8(phase))));
}

struct Filter {
    QString field;
    QStringList values;
    bool others = false;
};

// "FIELD:v1,v2" after the option's "=".
bool ParseFilter(const QString& option, const QString& prefix, bool others, std::vector<Filter>& filters) {
    if (!option.startsWith(prefix)) return false;
    const QString spec = option.mid(prefix.size());
    const int colon = spec.indexOf(QLatin1Char(':'));
    Filter f;
    f.field = colon < 0 ? spec : spec.left(colon);
    f.values = colon < 0 ? QStringList() : spec.mid(colon + 1).split(QLatin1Char(','));
    f.others = others;
    filters.push_back(f);
    return true;
}

// Sets the filters on the open report's value lists, and the page-field
// condition of a cross-tab's; false for a field the layout lacks.
bool ApplyFilters(const std::vector<Filter>& filters) {
    bool pageFields = false;
    for (const Filter& f : filters) {
        const int index = FindDimensionByName(f.field);
        if (index == 0) {
            std::fprintf(stderr, "tallyon-probe: no dimension %s to filter\n", qPrintable(f.field));
            return false;
        }
        SetValueFilter(MDIForm1::Default().cmbField(index), gDimensions(index).FDesc, f.values);
        gDimensions(index).ShowOthers = f.others;
        pageFields = pageFields || gDimensions(index).Layout == QLatin1String("P");
    }
    if (pageFields && !gIsDtr) {
        const designer::FilterCriteria criteria = designer::BuildFilterCriteria(
            gDimensions, MDIForm1::Default().cmbField,
            gDbKind == QLatin1String("Access") ? ado::DbKind::Access : ado::DbKind::FoxPro);
        gCriteriaSql = criteria.sql;
        gCriteriaText = criteria.text;
    }
    return true;
}

double Milliseconds(std::chrono::steady_clock::duration d) {
    return double(std::chrono::duration_cast<std::chrono::nanoseconds>(d).count()) / 1e6;
}

// The grid preview of the built report, as the preview command shows it,
// written to `path`; false when there is none (no data rows) or it failed.
bool WritePreviewPdf(frmMain& report, const QString& path, bool timed) {
    const flexgrid::FlexGrid& grid = report.VSFlexGrid1;
    if (grid.Rows() == grid.FixedRows() || gDataTable.isEmpty()) {
        std::fprintf(stderr, "tallyon-probe: no preview: the grid has no data rows\n");
        return false;
    }
    frmPrint& preview = frmPrint::Default();
    SetUpGridPreview(preview, report.VSFlexGrid1, report.GetReportCriteria());
    const auto start = std::chrono::steady_clock::now();
    preview.Load();
    const auto built = std::chrono::steady_clock::now();
    printer::WritePdf(preview.VP, path);
    const auto written = std::chrono::steady_clock::now();
    std::fprintf(stderr, "PREVIEW pages=%d orientation=%s\n", preview.VP.PageCount(),
                 preview.VP.GetOrientation() == printer::Orientation::Landscape ? "landscape" : "portrait");
    if (timed) {
        std::fprintf(stderr, "TIME preview document %.1f ms\n", Milliseconds(built - start));
        std::fprintf(stderr, "TIME preview pdf %.1f ms\n", Milliseconds(written - built));
    }
    preview.Unload();
    frmPrint::ResetDefault();
    return true;
}

// The chart's kind and file after "--chart", or empty ones.
struct ChartRequest {
    QString kind;
    QString file;
};

ChartRequest FindChartRequest(int argc, char** argv) {
    for (int i = 1; i + 2 < argc; ++i)
        if (qstrcmp(argv[i], "--chart") == 0)
            return {QString::fromLocal8Bit(argv[i + 1]), QString::fromLocal8Bit(argv[i + 2])};
    return {};
}

bool WantsPdf(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--pdf") == 0 || std::strncmp(argv[i], "--pdf=", 6) == 0) return true;
    return false;
}

} // namespace

int main(int argc, char** argv) {
    const ChartRequest chart = FindChartRequest(argc, argv);
    if (!chart.kind.isEmpty() && !chartprobe::IsChartKind(chart.kind)) {
        std::fprintf(stderr,
                     "tallyon-probe: no chart kind %s (bar, stack, pie, 3DBar, 3DSurface, 3DScatter)\n",
                     qPrintable(chart.kind));
        return 2;
    }
    const bool noDisplay =
        qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    if (chartprobe::Is3DKind(chart.kind) && noDisplay) {
        std::fprintf(stderr, "tallyon-probe: the 3D charts need a display (run under xvfb-run)\n");
        return 2;
    }
    // The preview measures and draws with the program's fonts, and a chart
    // draws in its window: both need a GUI application, on the offscreen
    // platform when there is no display.
    const bool pdf = WantsPdf(argc, argv);
    const bool fixedFormat = probe::NamesFixedFormat(argc, argv);
    const bool gui = pdf || fixedFormat || !chart.kind.isEmpty();
    if (gui && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && noDisplay)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    std::unique_ptr<QCoreApplication> app =
        gui ? std::make_unique<QApplication>(argc, argv) : std::make_unique<QCoreApplication>(argc, argv);
    QStringList parts;
    bool timed = false;
    QString pdfPath;
    std::vector<Filter> filters;
    QStringList args = QCoreApplication::arguments().mid(1);
    probe::Exports exports;
    if (!probe::TakeExportOptions(args, exports)) return 2;
    for (int i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (arg == QLatin1String("--time"))
            timed = true;
        else if (arg == QLatin1String("--chart"))
            i += 2; // read above
        else if (arg == QLatin1String("--pdf") && i + 1 < args.size())
            pdfPath = args[++i];
        else if (arg.startsWith(QLatin1String("--pdf=")))
            pdfPath = arg.mid(6);
        else if (!ParseFilter(arg, QStringLiteral("--filter="), false, filters) &&
                 !ParseFilter(arg, QStringLiteral("--filter-others="), true, filters))
            parts << arg;
    }
    if (pdf && pdfPath.isEmpty()) {
        std::fprintf(stderr, "tallyon-probe: --pdf needs a file name\n");
        return 2;
    }
    // The grid's columns are sized by the fonts' own metrics, as in the
    // program's window, so that the preview's table has the program's widths.
    if (pdf) flexgrid::FlexGrid::SetDefaultTextMeasure(flexgrid::FlexGrid::FontMetricsMeasure());
    const QString argument = parts.join(QLatin1Char(' '));

    vb::SetProgramTitle(QStringLiteral("Corvex Report"));
    vb::StderrMessageSink sink;
    vb::SetMessageSink(&sink);
    CreateSharedObjects();
    frmMain& report = frmMain::Default();
    report.CommandLine = argument;
    if (fixedFormat) return probe::RunFixedFormat(report, argument, pdfPath, timed);

    int exitCode = 0;
    const auto start = std::chrono::steady_clock::now();
    auto opened = start;
    try {
        QString text = argument;
        const bool ok = report.OpenCorvex(text);
        opened = std::chrono::steady_clock::now();
        if (!ok || !ApplyFilters(filters))
            exitCode = 1;
        else if (!argument.isEmpty()) {
            report.BuildReport();
            probe::RunExports(exports, timed);
        }
    } catch (const ProgramEnded&) {
        opened = std::chrono::steady_clock::now();
        exitCode = 1;
    } catch (const vb::VbError& e) {
        vb::MsgBox(e.Description, vb::vbCritical);
        exitCode = 1;
    }
    if (chart.kind.isEmpty())
        PrintGrid(report.VSFlexGrid1);
    else if (exitCode == 0 && !chartprobe::ExportChart(chart.kind, chart.file))
        exitCode = 1;
    if (timed) PrintTimes(opened - start);
    if (exitCode == 0 && !pdfPath.isEmpty()) {
        try {
            if (!WritePreviewPdf(report, pdfPath, timed)) exitCode = 1;
        } catch (const vb::VbError& e) {
            vb::MsgBox(e.Description, vb::vbCritical);
            exitCode = 1;
        }
    }
    ReleaseSharedObjects();
    return exitCode;
}
