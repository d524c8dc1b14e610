// tallyon-probe: opens a report exactly as the command line does, without any
// window, builds its grid and prints it as text.
//
//   tallyon-probe [--time] [--filter=FIELD:v1,v2] [--filter-others=FIELD:v1,v2] [--pdf FILE]
//                 <argument text>
//
// --filter sets a value filter on a dimension, as the filter dialog leaves it
// (the list marked "Filtered ", the selected values), --filter-others the same
// with its values outside the selection grouped as "Others".
//
// Output: "# rows=R cols=C fixed_rows=F fixed_cols=X outline=O", then one line
// per grid row: row number, kind (H fixed, T grand total, S subtotal, D data),
// outline level, hidden flag (0/1), then every cell's text, all tab-separated,
// with tab, CR and LF inside texts written as \t, \r and \n. Message boxes go to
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
// An argument that names a fixed-format report (".../ADS.DBF,1", ",2", ",3")
// runs that report as the command line does and prints its preview's
// document, with --pdf FILE to FILE, else as text lines (ProbeReports.h).

#include "frame/MDIForm1.h"
#include "frame/frmMain.h"
#include "output/frmPrint.h"
#include "platform/flexgrid/FlexGrid.h"
#include "platform/printer/PrintOutput.h"
#include "platform/vb/MsgBox.h"
#include "report/Forms.h"
#include "report/PhaseTimes.h"
#include "report/PublicModule.h"
#include "tools/probe/GridDump.h"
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

// Sets the filters on the open report's value lists; false for a field the layout lacks.
bool ApplyFilters(const std::vector<Filter>& filters) {
    for (const Filter& f : filters) {
        const int index = FindDimensionByName(f.field);
        if (index == 0) {
            std::fprintf(stderr, "tallyon-probe: no dimension %s to filter\n", qPrintable(f.field));
            return false;
        }
        ValueList& list = MDIForm1::Default().cmbField(index);
        list.Clear();
        list.AddItem(QStringLiteral("Filtered ") + gDimensions(index).FDesc);
        for (const QString& value : f.values)
            list.AddItem(value);
        gDimensions(index).ShowOthers = f.others;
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

bool WantsPdf(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--pdf") == 0 || std::strncmp(argv[i], "--pdf=", 6) == 0) return true;
    return false;
}

} // namespace

int main(int argc, char** argv) {
    // The preview measures and draws with the program's fonts: that needs a
    // GUI application, on the offscreen platform when there is no display.
    const bool pdf = WantsPdf(argc, argv);
    const bool fixedFormat = probe::NamesFixedFormat(argc, argv);
    const bool gui = pdf || fixedFormat;
    if (gui && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    std::unique_ptr<QCoreApplication> app =
        gui ? std::make_unique<QApplication>(argc, argv) : std::make_unique<QCoreApplication>(argc, argv);
    QStringList parts;
    bool timed = false;
    QString pdfPath;
    std::vector<Filter> filters;
    const QStringList args = QCoreApplication::arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (arg == QLatin1String("--time"))
            timed = true;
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
        else if (!argument.isEmpty())
            report.BuildReport();
    } catch (const ProgramEnded&) {
        opened = std::chrono::steady_clock::now();
        exitCode = 1;
    } catch (const vb::VbError& e) {
        vb::MsgBox(e.Description, vb::vbCritical);
        exitCode = 1;
    }
    PrintGrid(report.VSFlexGrid1);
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
