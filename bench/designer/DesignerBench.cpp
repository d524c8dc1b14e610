// The layout designer on a 1,000,000-record table:
// - the value filter dialog opened on a field with 10,000 distinct values,
//   until both its lists are filled (the first opening, which reads the table,
//   and the best of --runs);
// - Apply of a layout change (a page field moved to the rows), until the grid
//   is rebuilt, against opening the same layout afresh as the command line
//   does (working copy, layout, value lists, grid); best of --runs each, wall
//   time (the data layer reads on several threads).
// Targets: the dialog's lists in at most 0.3 s; Apply at most 1.2 times the
// fresh opening. Exit status 1 when one is missed.
//
//   bench_designer [--records N] [--runs K]
//
// The table DESIGN.DBF (media, brand, year, month, a code of 10,000 values,
// spots, spend) and its layout are written once into
// ${XDG_CACHE_HOME:-~/.cache}/tallyon-bench/designer-<N>/.

#include "bench/BenchTables.h"
#include "bench/generator/GeneratorUtil.h"
#include "designer/frmDesign.h"
#include "designer/frmFilter.h"
#include "frame/MDIForm1.h"
#include "frame/Startup.h"
#include "frame/frmMain.h"
#include "platform/dbase/DbfTable.h"
#include "platform/flexgrid/FlexGrid.h"
#include "platform/vb/MsgBox.h"
#include "platform/vb/VbError.h"
#include "report/PhaseTimes.h"
#include "report/PublicModule.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

constexpr int kCodes = 10000;

// DESIGN.DBF and DESIGN.STR (rows Media with subtotals and Brand, columns
// Year, page fields Code and Month, measures Spots and Spend); the layout's path.
QString WriteTables(const QString& folder, std::uint32_t records) {
    const QString layout = folder + QStringLiteral("/DESIGN.STR");
    if (QFile::exists(folder + QStringLiteral("/DESIGN.DBF")) && QFile::exists(layout)) return layout;
    std::printf("writing %u records into %s ...\n", records, qPrintable(folder));
    std::fflush(stdout);
    QDir().mkpath(folder);
    using T = dbase::FieldType;
    using samplegen::field;
    auto table = dbase::DbfTable::create(
        folder + QStringLiteral("/DESIGN.DBF"), dbase::TableKind::VisualFoxPro,
        {field("MEDIA", T::Character, 12), field("BRAND", T::Character, 25), field("YEAR", T::Numeric, 4),
         field("MONTH", T::Numeric, 2), field("CODE", T::Character, 10), field("SPOTS", T::Numeric, 4),
         field("SPEND", T::Numeric, 12, 2)});
    const char* const media[] = {"Television", "Radio", "Newspapers", "Magazines", "Outdoor", "Cinema"};
    std::vector<QVariant> values(7);
    for (std::uint32_t i = 0; i < records; ++i) {
        values[0] = QString::fromLatin1(media[i % 6]);
        values[1] = QStringLiteral("Brand %1").arg((i / 6) % 24, 2, 10, QLatin1Char('0'));
        values[2] = 2021 + int(i % 3);
        values[3] = 1 + int((i / 7) % 12);
        values[4] = QStringLiteral("K%1").arg((i * 7919u) % kCodes, 5, 10, QLatin1Char('0'));
        values[5] = 1 + int(i % 3);
        values[6] = double(100 + (i * 37u) % 90000) / 100.0;
        table->appendRecord(values);
    }
    table->flush();
    samplegen::WriteLayout(layout,
                           {
                               {"MEDIA", "Media", "C", 12, 0, "R", 1, true, false, 0, "Spend by Media"},
                               {"BRAND", "Brand", "C", 25, 0, "R", 2, false, false, 0, ""},
                               {"YEAR", "Year", "N", 4, 0, "C", 1, false, false, 0, ""},
                               {"MONTH", "Month", "N", 2, 0, "P", 0, false, false, 0, ""},
                               {"CODE", "Code", "C", 10, 0, "P", 0, false, false, 0, ""},
                               {"SPOTS", "Spots", "N", 4, 0, "", 1, false, false, 0, ""},
                               {"SPEND", "Spend", "N", 12, 2, "", 2, false, false, 0, ""},
                           },
                           samplegen::SampleOptions());
    return layout;
}

// A fresh program with the layout opened and built, as the command line does it.
void OpenFresh(const QString& layout) {
    ResetProgram();
    CreateSharedObjects();
    MDIForm1::Default().Load();
    QString argument = layout;
    if (!frmMain::Default().OpenCorvex(argument))
        vb::Raise(vb::err::FileNotFound, QStringLiteral("Cannot open ") + layout);
    frmMain::Default().BuildReport();
}

double Seconds(const std::function<void()>& work) {
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e9;
}

// The designer on the open report, with Month moved from the page fields to the rows.
frmDesign& DesignerWithMonthOnTheRows() {
    frmDesign::ResetDefault();
    frmDesign& d = frmDesign::Default();
    d.Report = &frmMain::Default();
    d.Load();
    designer::ListGrid& pages = d.fg[0];
    designer::ListGrid& rows = d.fg[1];
    const int month = pages.FindKey(QStringLiteral("Month"));
    pages.Grid().Select(month, 0, month, 1);
    flexgrid::DropInfo drop;
    drop.source = &pages.Grid();
    drop.row = rows.RowCount();
    rows.Grid().RaiseOLEDragDrop(drop);
    if (!d.mDimsChanged) vb::Raise(vb::err::InvalidProcedureCall, QStringLiteral("the move did not happen"));
    return d;
}

QStringList GridTexts() {
    const flexgrid::FlexGrid& g = frmMain::Default().VSFlexGrid1;
    QStringList texts;
    for (int r = 0; r < g.Rows(); ++r)
        texts << g.ClipRange(r, 0, r, g.Cols() - 1);
    return texts;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption records(QStringLiteral("records"), QStringLiteral("Records of the table."),
                                     QStringLiteral("N"), QStringLiteral("1000000"));
    const QCommandLineOption runs(QStringLiteral("runs"), QStringLiteral("Runs of each measure."),
                                  QStringLiteral("K"), QStringLiteral("5"));
    parser.addOptions({records, runs});
    parser.process(app);
    const int k = std::max(1, parser.value(runs).toInt());

    vb::SetProgramTitle(QStringLiteral("Corvex Report"));
    vb::StderrMessageSink sink;
    vb::SetMessageSink(&sink);
    const QString folder =
        bench::BenchCache() + QStringLiteral("/designer-%1").arg(parser.value(records).toUInt());
    // Working copies go into a scratch folder beside the table.
    const QString scratch = folder + QStringLiteral("-tmp");
    QDir().mkpath(scratch);
    qputenv("TMPDIR", scratch.toUtf8());
    bool met = true;
    try {
        const QString layout = WriteTables(folder, parser.value(records).toUInt());

        // The filter dialog on Code.
        OpenFresh(layout);
        double first = 0, best = 1e9;
        int values = 0;
        for (int run = 0; run <= k; ++run) {
            frmFilter dialog(MDIForm1::Default().cmbField);
            dialog.SourceIndex = 0;
            dialog.FieldName = QStringLiteral("Code");
            const double s = Seconds([&] {
                dialog.Load();
                dialog.Form_Activate();
            });
            values = dialog.fgFilter[0].DataRows();
            if (run == 0)
                first = s;
            else
                best = std::min(best, s);
            dialog.Unload();
        }
        std::printf("filter dialog on %d values: first %.3f s, best of %d %.3f s (target <= 0.3)\n", values,
                    first, k, best);
        met = met && values == kCodes && std::max(first, best) <= 0.3;

        // Apply of Month moved to the rows, against opening that layout afresh.
        double apply = 1e9;
        QStringList applied;
        for (int run = 0; run < k; ++run) {
            OpenFresh(layout);
            frmDesign& d = DesignerWithMonthOnTheRows();
            apply = std::min(apply, Seconds([&] { d.Apply(); }));
            applied = GridTexts();
        }
        const QString changed = folder + QStringLiteral("/CHANGED.STR");
        if (!frmMain::Default().WriteLayoutFile(changed)) return 1;
        double fresh = 1e9;
        std::vector<std::pair<QString, double>> phases;
        for (int run = 0; run < k; ++run) {
            report::PhaseTimes::Reset();
            const double s = Seconds([&] { OpenFresh(changed); });
            if (s < fresh) {
                fresh = s;
                phases.clear();
                for (const char* phase : {"value lists", "page queries", "grid build", "finishing passes"})
                    phases.emplace_back(
                        QString::fromLatin1(phase),
                        double(report::PhaseTimes::Elapsed(QString::fromLatin1(phase)).count()) / 1e9);
            }
        }
        const bool same = GridTexts() == applied;
        std::printf("apply %.3f s, fresh opening %.3f s: %.2f times (target <= 1.2); %d grid rows, %s\n",
                    apply, fresh, apply / fresh, frmMain::Default().VSFlexGrid1.Rows(),
                    same ? "the same grid" : "A DIFFERENT GRID");
        std::printf("  the fresh opening's phases:");
        for (const auto& [name, seconds] : phases)
            std::printf(" %s %.3f s;", qPrintable(name), seconds);
        std::printf("\n");
        met = met && same && apply <= 1.2 * fresh;
    } catch (const vb::VbError& e) {
        std::fprintf(stderr, "bench_designer: %s\n", qPrintable(e.Description));
        return 1;
    }
    frmDesign::ResetDefault();
    ReleaseSharedObjects();
    QDir(scratch).removeRecursively();
    return met ? 0 : 1;
}
