// The report window's exports of a large cross-tab-like report grid: the grid
// is filled as the grid builder fills it (a text per cell: two label columns,
// the first merged by group, then values shown "#,###" and "#,###.00" under
// their measures' formats), then exported once through the toolbar's routine,
// the save dialog and the sheet name answered. Prints one line of key=value
// figures; export_bench.py runs it beside openpyxl.
//
//   bench_export --rows N [--cols C] --kind xlsx|txt --out FILE

#include "bench/Measures.h"
#include "frame/frmMain.h"
#include "platform/flexgrid/FlexGrid.h"
#include "platform/vb/MsgBox.h"
#include "report/PublicModule.h"
#include "report/WindowHost.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace {

// Starts the peak resident memory again from what is resident now.
void resetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

QString grouped(long long whole, int cents, bool decimals) {
    QString digits = QString::number(whole), out;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += u',';
        out += digits[i];
    }
    if (decimals) out += u'.' + QString::number(cents).rightJustified(2, u'0');
    return out;
}

struct Answers : NullWindowHost, vb::MessageSink {
    QString file;
    std::optional<QString> ShowSave(const FileDialogRequest&) override { return file; }
    int messageBox(const vb::MessageRequest& request) override {
        std::fprintf(stderr, "MSGBOX %s\n", qPrintable(request.prompt));
        return vb::vbOK;
    }
    std::optional<QString> inputBox(const vb::InputRequest&) override { return QStringLiteral("Report"); }
};

FieldInfo field(const QString& caption, const QString& layout, int level, bool totals) {
    FieldInfo f;
    f.FDesc = caption;
    f.Layout = layout;
    f.Level = std::int16_t(level);
    f.ShowTotal = totals;
    return f;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int rows = 100000, cols = 20;
    QString out, kind;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--rows")) rows = std::atoi(argv[i + 1]);
        if (!std::strcmp(argv[i], "--cols")) cols = std::atoi(argv[i + 1]);
        if (!std::strcmp(argv[i], "--out")) out = QString::fromLocal8Bit(argv[i + 1]);
        if (!std::strcmp(argv[i], "--kind")) kind = QString::fromLatin1(argv[i + 1]);
    }
    if (out.isEmpty() || (kind != QLatin1String("xlsx") && kind != QLatin1String("txt"))) {
        std::fprintf(stderr, "usage: bench_export --rows N [--cols C] --kind xlsx|txt --out FILE\n");
        return 2;
    }
    QFile::remove(out);
    Answers answers;
    answers.file = out;
    SetWindowHost(&answers);
    vb::SetMessageSink(&answers);

    frmMain& report = frmMain::Default();
    gIsDtr = false;
    gDownLevels = 2;
    gAcrossLevels = 1;
    gDimensions.Append(field(QStringLiteral("Sector"), QStringLiteral("R"), 1, true));
    gDimensions.Append(field(QStringLiteral("Brand"), QStringLiteral("R"), 2, false));
    gVariables.Append(field(QStringLiteral("Spots"), QStringLiteral("#,###"), 1, false));
    gVariables.Append(field(QStringLiteral("Spend"), QStringLiteral("#,###.00"), 2, false));
    report.mReportTitle = QStringLiteral("Spend by Sector and Brand");

    const long before = bench::StatusKb("VmRSS:");
    flexgrid::FlexGrid& grid = report.VSFlexGrid1;
    grid.SetRedraw(false);
    grid.SetRows(rows + 2);
    grid.SetCols(cols + 1);
    grid.SetFixedRows(2);
    grid.SetFixedCols(1);
    grid.SetMergeCells(flexgrid::MergeCrossTab);
    grid.SetMergeCol(1, true);
    grid.SetTextMatrix(0, 1, QStringLiteral("Sector"));
    grid.SetTextMatrix(0, 2, QStringLiteral("Brand"));
    for (int c = 3; c <= cols; ++c) {
        grid.SetTextMatrix(0, c, QString::number(2020 + (c - 3) / 2));
        grid.SetTextMatrix(1, c, c % 2 ? QStringLiteral("Spots") : QStringLiteral("Spend"));
        grid.SetColAlignment(c, flexgrid::AlignRightCenter);
        grid.SetColWidth(c, 1200);
    }
    grid.SetColWidth(1, 1500);
    grid.SetColWidth(2, 1500);
    for (int r = 0; r < rows; ++r) {
        const int row = r + 2;
        grid.SetTextMatrix(row, 1, QStringLiteral("Sector %1").arg(r / 1000));
        grid.SetTextMatrix(row, 2, QStringLiteral("Brand %1").arg(r % 997));
        for (int c = 3; c <= cols; ++c) {
            const long long v = (r * 37LL + c * 101LL) % 1000003;
            grid.SetTextMatrix(row, c, c % 2 ? grouped(v, 0, false) : grouped(v / 100, int(v % 100), true));
        }
    }
    grid.SetRedraw(true);
    const long gridKb = bench::StatusKb("VmRSS:") - before;
    resetPeak();

    QElapsedTimer timer;
    timer.start();
    if (kind == QLatin1String("xlsx"))
        report.ExportToExcel();
    else
        report.ExportToText();
    const double seconds = timer.nsecsElapsed() / 1e9;
    if (!QFileInfo::exists(out)) return 1;

    std::printf("rows=%d cols=%d total_s=%.3f grid_kb=%ld peak_over_grid_kb=%ld file_kb=%lld\n", rows, cols,
                seconds, gridKb, bench::StatusKb("VmHWM:") - before - gridKb,
                (long long)(QFileInfo(out).size() / 1024));
    return 0;
}
