// Laying out a report grid as a print document, at a small and a large grid
// (10,000 and 100,000 rows by default), the way grid printing does it: a
// one-row table per grid row (an indented label cell and --cols value cells,
// right-aligned numbers, zero cells blank, subtotal rows bold and coloured),
// a rule above every row, and on every page the page header and footer, the
// criteria line, a two-row shaded column head with spans and the closing
// rules (through the page break hooks). Texts come from a pool, as they come
// from the grid, which holds them already.
//
// Printed for each size: the time to the complete document (thread CPU time,
// best of --runs), per grid row and per cell, the pages, and the memory the
// document holds per cell laid out; then the time to paint one page on screen
// at 100 % (what the preview does for each page it shows). Targets: at most
// 1 s per 10,000 rows, the large grid's time per row at most 1.1 times the
// small one's (100,000 rows within 11 times 10,000), at most 300 bytes per
// cell. Exit status 1 when a target is missed.
//
//   bench_printer [--small N] [--large N] [--cols K] [--runs R] [--pdf FILE]
//
// --pdf writes the first three pages of the small document to FILE.

#include "bench/Measures.h"
#include "platform/printer/PagePainter.h"
#include "platform/printer/PrintDocument.h"
#include "platform/printer/PrintOutput.h"
#include "platform/vb/Format.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace printer;

namespace {

struct Pool {
    std::vector<QString> labels;
    std::vector<QString> values;
    QString indent[4];
    QString zero = QStringLiteral("0");
};

Pool MakePool() {
    Pool pool;
    for (int i = 0; i < 3000; ++i)
        pool.labels.push_back(QStringLiteral("Media %1 - Brand %2").arg(i % 97).arg(i));
    for (int i = 0; i < 997; ++i)
        pool.values.push_back(vb::Format(i * 37.0 + 0.5, QStringLiteral("#,###.00")));
    for (int level = 0; level < 4; ++level)
        pool.indent[level] = QString(level * 4, u' ');
    return pool;
}

struct Layout {
    int rows = 0;
    int cols = 0;
};

// Builds the document of a grid of `layout.rows` rows.
std::unique_ptr<PrintDocument> Build(const Layout& layout, const Pool& pool,
                                     const std::shared_ptr<const TextMetrics>& metrics) {
    auto doc = std::make_unique<PrintDocument>(metrics);
    doc->SetOrientation(Orientation::Landscape);
    doc->SetMargins({200, 720, 200, 720});
    doc->SetFont({QStringLiteral("Tahoma"), 8});
    doc->SetHeaderText(QStringLiteral("|Advertising spends by media and brand|"));
    doc->SetFooterText(QStringLiteral("X"));
    doc->SetBeforeFooter([](PrintDocument& d) {
        d.SetFooterText(QStringLiteral("Kelvora|Corvex|01-07-2024    Page :%1").arg(d.PageCount()));
        d.SetFooterFont({QStringLiteral("Times New Roman"), 9});
        d.SetFooterColor(0xFF0000);
    });

    std::vector<double> widths(std::size_t(layout.cols) + 1, 900);
    widths[0] = 2600;
    double tableWidth = 0;
    for (double w : widths)
        tableWidth += w;

    Table head;
    head.SetColumns(widths);
    for (int r = 0; r < 2; ++r) {
        head.AddRow();
        for (int c = 1; c <= layout.cols; ++c) {
            TableCell& cell = head.Cell(r, c);
            cell.text = r == 0 ? QStringLiteral("Year %1").arg(2020 + (c - 1) / 2) : QStringLiteral("Spend");
            cell.colSpan = r == 0 && c % 2 == 1 ? 2 : 1;
            cell.backColor = 0xAAAAFF;
            cell.align = Align::Center;
        }
        head.Cell(r, 0).backColor = 0xAAAAFF;
    }
    head.Cell(0, 0).text = QStringLiteral("Media/Brand");
    head.Cell(0, 0).rowSpan = 2;

    double tableTop = 0;
    const auto printHead = [&](PrintDocument& d) {
        d.PrintText(u"Media in 'TV', 'Radio'    Spends 2020 to 2024");
        tableTop = d.CurrentY();
        d.SetPen({0, 15, PenStyle::Solid});
        d.DrawLine(200, d.CurrentY(), 200 + tableWidth, d.CurrentY());
        d.PrintTable(head);
    };
    const auto closePage = [&](PrintDocument& d) {
        d.SetPen({0, 0, PenStyle::Solid});
        d.DrawLine(200, tableTop, 200, d.CurrentY());
        d.DrawLine(200, d.CurrentY(), 200 + tableWidth, d.CurrentY());
    };
    doc->SetPageBreakHooks(closePage, printHead);

    doc->StartDoc();
    printHead(*doc);
    Table row;
    row.SetColumns(widths);
    row.AddRow();
    for (int c = 1; c <= layout.cols; ++c)
        row.Cell(0, c).align = Align::Right;
    int previousLevel = 0;
    for (int r = 0; r < layout.rows; ++r) {
        const int level = r % 10 == 0 ? 1 + (r / 10) % 3 : 0; // a subtotal row every 10 rows
        row.Cell(0, 0).text =
            pool.indent[level == 0 ? 3 : level - 1] + pool.labels[std::size_t(r) % pool.labels.size()];
        for (int c = 1; c <= layout.cols; ++c) {
            const std::size_t k = std::size_t(r) * 31 + std::size_t(c) * 7;
            row.Cell(0, c).text =
                k % 13 == 0 ? QString() : pool.values[k % pool.values.size()]; // zeros print blank
        }
        for (int c = 0; c <= layout.cols; ++c) {
            row.Cell(0, c).font.bold = level > 0;
            row.Cell(0, c).foreColor = level > 0 ? 0x0000CC : 0;
        }
        row.Row(0).minHeight = 270;
        doc->SetPen({0, level != previousLevel ? 15.0 : 0.0,
                     level != previousLevel ? PenStyle::Solid : PenStyle::Dot});
        // The rule lies on the row's top edge, wherever the row lands.
        if (doc->WouldBreakPage(doc->RowHeight(row, 0))) doc->NewPage();
        doc->DrawLine(200, doc->CurrentY(), 200 + tableWidth, doc->CurrentY());
        doc->PrintTable(row, PrintDocument::BreakMode::None);
        previousLevel = level;
    }
    closePage(*doc);
    doc->EndDoc();
    return doc;
}

struct Figures {
    double seconds = 0;
    double bytesPerCell = 0;
    int pages = 0;
};

Figures Measure(const Layout& layout, const Pool& pool, int runs) {
    Figures f;
    f.seconds = 1e9;
    const auto metrics = std::make_shared<QtTextMetrics>();
    for (int run = 0; run < runs; ++run) {
        const double before = bench::AllocatedBytes();
        const double start = bench::CpuSeconds();
        auto doc = Build(layout, pool, metrics);
        f.seconds = std::min(f.seconds, bench::CpuSeconds() - start);
        f.bytesPerCell = (bench::AllocatedBytes() - before) / (double(layout.rows) * (layout.cols + 1));
        f.pages = doc->PageCount();
    }
    return f;
}

double PaintSeconds(const PrintDocument& doc, int page, int runs) {
    QImage image(int(doc.PageWidth() / 15), int(doc.PageHeight() / 15), QImage::Format_ARGB32_Premultiplied);
    double best = 1e9;
    for (int run = 0; run < runs; ++run) {
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.scale(TwipsScale(96), TwipsScale(96));
        const double start = bench::CpuSeconds();
        PaintPage(painter, doc, page);
        painter.end();
        best = std::min(best, bench::CpuSeconds() - start);
    }
    return best;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({"small", "Rows of the small grid.", "N", "10000"});
    parser.addOption({"large", "Rows of the large grid.", "N", "100000"});
    parser.addOption({"cols", "Value cells per row.", "K", "36"});
    parser.addOption({"runs", "Runs per size (best counts).", "R", "3"});
    parser.addOption({"pdf", "Write the small document's first three pages here.", "FILE"});
    parser.process(app);
    const int cols = parser.value("cols").toInt();
    const int runs = std::max(1, parser.value("runs").toInt());
    const Layout small{parser.value("small").toInt(), cols};
    const Layout large{parser.value("large").toInt(), cols};

    const Pool pool = MakePool();
    std::printf("grid printing, %d cells a row (1 label + %d values), best of %d\n", cols + 1, cols, runs);
    std::printf("%10s %8s %10s %12s %12s %14s\n", "rows", "pages", "time", "per row", "per cell",
                "bytes/cell");
    const Figures fs = Measure(small, pool, runs);
    const Figures fl = Measure(large, pool, runs);
    for (const auto& [layout, f] : {std::pair{small, fs}, std::pair{large, fl}})
        std::printf("%10d %8d %9.3fs %10.2fus %10.0fns %14.1f\n", layout.rows, f.pages, f.seconds,
                    f.seconds / layout.rows * 1e6, f.seconds / (double(layout.rows) * (cols + 1)) * 1e9,
                    f.bytesPerCell);

    const auto metrics = std::make_shared<QtTextMetrics>();
    auto doc = Build(small, pool, metrics);
    std::printf("paint one page on screen at 100 %%: first %.1f ms, middle %.1f ms\n",
                PaintSeconds(*doc, 1, 5) * 1e3, PaintSeconds(*doc, doc->PageCount() / 2, 5) * 1e3);
    if (parser.isSet("pdf")) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(parser.value("pdf"));
        SetUpPrinter(printer, *doc);
        PrintPages(printer, *doc, 1, 3);
    }

    const double per10k = fs.seconds / small.rows * 10000;
    const double growth = (fl.seconds / large.rows) / (fs.seconds / small.rows);
    const double bytes = std::max(fs.bytesPerCell, fl.bytesPerCell);
    std::printf(
        "per 10,000 rows %.3f s (target <= 1), large/small per row %.2f (<= 1.1), %.0f bytes per cell "
        "(<= 300)\n",
        per10k, growth, bytes);
    return per10k <= 1.0 && growth <= 1.1 && bytes <= 300 ? 0 : 1;
}
