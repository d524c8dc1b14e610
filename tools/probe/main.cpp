// tallyon-probe: opens a report exactly as the command line does, without any
// window, builds its grid and prints it as text.
//
//   tallyon-probe [--time] [--filter=FIELD:v1,v2] [--filter-others=FIELD:v1,v2] <argument text>
//
// --filter sets a value filter on a dimension, as the filter dialog leaves it
// (the list marked "Filtered ", the selected values), --filter-others the same
// with its values outside the selection grouped as "Others". A cross-tab's page
// fields take no such filter (their condition is the page-field condition of
// the designer): a --filter on one is refused.
//
// Output: "# rows=R cols=C fixed_rows=F fixed_cols=X outline=O", then one line
// per grid row: row number, kind (H fixed, T grand total, S subtotal, D data),
// outline level, hidden flag (0/1), then every cell's text, all tab-separated,
// with tab, CR, LF and NUL inside texts written as \t, \r, \n and \0. Message boxes go to
// standard error as "MSGBOX <icon> <title>: <text>"; --time adds the time of each
// phase there. The exit code is 1 when the report could not be opened.

#include "frame/MDIForm1.h"
#include "frame/frmMain.h"
#include "platform/flexgrid/FlexGrid.h"
#include "platform/vb/MsgBox.h"
#include "report/Forms.h"
#include "report/PhaseTimes.h"
#include "report/PublicModule.h"
#include "tools/probe/GridDump.h"

#include <QCoreApplication>
#include <QStringList>
#include <chrono>
#include <cstdio>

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
        if (!gIsDtr && gDimensions(index).Layout == QLatin1String("P")) {
            std::fprintf(stderr, "tallyon-probe: %s is a page field, which takes no value filter\n",
                         qPrintable(f.field));
            return false;
        }
        SetValueFilter(MDIForm1::Default().cmbField(index), gDimensions(index).FDesc, f.values);
        gDimensions(index).ShowOthers = f.others;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList parts;
    bool timed = false;
    std::vector<Filter> filters;
    for (const QString& arg : QCoreApplication::arguments().mid(1)) {
        if (arg == QLatin1String("--time"))
            timed = true;
        else if (!ParseFilter(arg, QStringLiteral("--filter="), false, filters) &&
                 !ParseFilter(arg, QStringLiteral("--filter-others="), true, filters))
            parts << arg;
    }
    const QString argument = parts.join(QLatin1Char(' '));

    vb::SetProgramTitle(QStringLiteral("Corvex Report"));
    vb::StderrMessageSink sink;
    vb::SetMessageSink(&sink);
    CreateSharedObjects();
    frmMain& report = frmMain::Default();
    report.CommandLine = argument;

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
    ReleaseSharedObjects();
    return exitCode;
}
