#pragma once
// A print document on paper and in PDF files, painted page by page through
// PaintPage.

#include "platform/printer/PrintDocument.h"

#include <QString>

class QPrinter;
class QWidget;

namespace printer {

// Sets a printer up for the document: A4 in the document's orientation, the
// whole sheet as the page (the items' coordinates start at its corner).
void SetUpPrinter(QPrinter& printer, const PrintDocument& doc);

// Paints pages first to last (from 1, limited to the document's pages) on a
// printer. Raises VbError 5 when the document has no pages and VbError 75
// when the printer or file cannot be opened.
void PrintPages(QPrinter& printer, const PrintDocument& doc, int first, int last);

// Writes every page into a PDF file (replacing it). Raises as PrintPages.
void WritePdf(const PrintDocument& doc, const QString& path);

// Shows the system print dialog and prints the pages chosen on the printer
// chosen; false when the user cancelled.
bool PrintWithDialog(const PrintDocument& doc, QWidget* parent);

} // namespace printer
