#include "platform/printer/PrintOutput.h"

#include "platform/printer/PagePainter.h"
#include "platform/vb/VbError.h"

#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>

namespace printer {

void SetUpPrinter(QPrinter& printer, const PrintDocument& doc) {
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(doc.GetOrientation() == Orientation::Landscape ? QPageLayout::Landscape
                                                                              : QPageLayout::Portrait);
    printer.setFullPage(true);
    printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
}

void PrintPages(QPrinter& printer, const PrintDocument& doc, int first, int last) {
    if (doc.PageCount() == 0)
        throw vb::VbError(vb::err::InvalidProcedureCall, QStringLiteral("The document has no pages"));
    first = std::clamp(first, 1, doc.PageCount());
    last = std::clamp(last, first, doc.PageCount());
    printer.setFullPage(true);
    QPainter painter;
    if (!painter.begin(&printer)) {
        const QString target =
            printer.outputFileName().isEmpty() ? printer.printerName() : printer.outputFileName();
        throw vb::VbError(vb::err::PathFileAccessError, QStringLiteral("Cannot print to %1").arg(target));
    }
    const double scale = TwipsScale(printer.resolution());
    for (int page = first; page <= last; ++page) {
        if (page > first) printer.newPage();
        painter.save();
        painter.scale(scale, scale);
        PaintPage(painter, doc, page);
        painter.restore();
    }
    painter.end();
}

void WritePdf(const PrintDocument& doc, const QString& path) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    SetUpPrinter(printer, doc);
    PrintPages(printer, doc, 1, doc.PageCount());
}

bool PrintWithDialog(const PrintDocument& doc, QWidget* parent) {
    QPrinter printer(QPrinter::HighResolution);
    SetUpPrinter(printer, doc);
    QPrintDialog dialog(&printer, parent);
    dialog.setMinMax(1, std::max(1, doc.PageCount()));
    dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintPageRange |
                      QAbstractPrintDialog::PrintShowPageSize | QAbstractPrintDialog::PrintCollateCopies);
    if (dialog.exec() != QDialog::Accepted) return false;
    const bool range = printer.printRange() == QPrinter::PageRange;
    PrintPages(printer, doc, range ? printer.fromPage() : 1, range ? printer.toPage() : doc.PageCount());
    return true;
}

} // namespace printer
