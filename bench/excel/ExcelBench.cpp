// Writing a report grid as a new workbook: a grid of texts as the report grid
// holds them (a QString per cell) is converted into a cell block (label texts,
// numbers read from their grouped texts with their number formats) and written
// by the workbook layer. Prints one line of key=value figures; excel_bench.py
// runs it beside openpyxl.
//
//   bench_excel_writer --rows N [--cols C] --out FILE.xlsx
//
// The cells: column 0 "Sector <r/1000>", column 1 "Brand <r%997>", then numbers
// (r*37 + c*101) % 1000003, every third column divided by 100 and shown with
// "#,###.00", the others with "#,###". excel_bench.py writes the same.

#include "bench/Measures.h"
#include "platform/excel/Workbook.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <cstdio>
#include <cstring>
#include <sys/resource.h>
#include <vector>

namespace {

long peakKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

QString grouped(double value, int decimals) {
    // "#,###" and "#,###.00" as the grid shows them.
    const long long whole = (long long)value;
    QString digits = QString::number(whole);
    QString out;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += u',';
        out += digits[i];
    }
    if (decimals)
        out += u'.' + QString::number((long long)((value - whole) * 100 + 0.5)).rightJustified(2, u'0');
    return out;
}

// A grouped number text read back; false when the text is no number.
bool readGrouped(QStringView text, double& value) {
    double whole = 0, fraction = 0, scale = 1;
    bool any = false, point = false;
    for (QChar c : text) {
        if (c == u',') continue;
        if (c == u'.' && !point) {
            point = true;
            continue;
        }
        if (c < u'0' || c > u'9') return false;
        any = true;
        const int d = c.unicode() - '0';
        if (point)
            fraction += d * (scale /= 10);
        else
            whole = whole * 10 + d;
    }
    value = whole + fraction;
    return any;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int rows = 100000, cols = 20;
    QString out;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--rows")) rows = std::atoi(argv[i + 1]);
        if (!std::strcmp(argv[i], "--cols")) cols = std::atoi(argv[i + 1]);
        if (!std::strcmp(argv[i], "--out")) out = QString::fromLocal8Bit(argv[i + 1]);
    }
    if (out.isEmpty()) {
        std::fprintf(stderr, "usage: bench_excel_writer --rows N [--cols C] --out FILE.xlsx\n");
        return 2;
    }
    QFile::remove(out);

    const long before = bench::StatusKb("VmRSS:");
    std::vector<QString> grid(std::size_t(rows) * std::size_t(cols));
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            QString& cell = grid[std::size_t(r) * std::size_t(cols) + std::size_t(c)];
            if (c == 0)
                cell = QStringLiteral("Sector %1").arg(r / 1000);
            else if (c == 1)
                cell = QStringLiteral("Brand %1").arg(r % 997);
            else
                cell = c % 3 == 0 ? grouped(((r * 37LL + c * 101LL) % 1000003) / 100.0, 2)
                                  : grouped(double((r * 37LL + c * 101LL) % 1000003), 0);
        }
    const long gridKb = bench::StatusKb("VmRSS:") - before;

    QElapsedTimer timer;
    timer.start();
    excel::CellBlock block(rows, cols);
    excel::CellStyle whole, cents;
    whole.numberFormat = QStringLiteral("#,###");
    cents.numberFormat = QStringLiteral("#,###.00");
    const excel::StyleId wholeId = block.styles().intern(whole), centsId = block.styles().intern(cents);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            const QString& text = grid[std::size_t(r) * std::size_t(cols) + std::size_t(c)];
            double value;
            if (c >= 2 && readGrouped(text, value))
                block.setNumber(r, c, value, c % 3 == 0 ? centsId : wholeId);
            else
                block.setText(r, c, text);
        }
    const double convertSeconds = timer.nsecsElapsed() / 1e9;
    const std::size_t blockBytes = block.memoryUsed();

    timer.restart();
    try {
        auto book = excel::Workbook::Create();
        excel::Worksheet& sheet = book->Item(0);
        sheet.SetName(QStringLiteral("Report"));
        sheet.Content().pasteBlock(std::move(block));
        for (int c = 1; c <= cols; ++c)
            sheet.Content().setColumnWidth(c, c <= 2 ? 20 : 12);
        book->Save(out);
    } catch (const vb::VbError& e) {
        std::fprintf(stderr, "error %d: %s\n", e.Number, qPrintable(e.Description));
        return 1;
    }
    const double writeSeconds = timer.nsecsElapsed() / 1e9;

    std::printf("rows=%d cols=%d convert_s=%.3f write_s=%.3f total_s=%.3f grid_kb=%ld block_kb=%zu "
                "peak_over_grid_kb=%ld file_kb=%lld\n",
                rows, cols, convertSeconds, writeSeconds, convertSeconds + writeSeconds, gridKb,
                blockBytes / 1024, peakKb() - before - gridKb, (long long)(QFileInfo(out).size() / 1024));
    return 0;
}
