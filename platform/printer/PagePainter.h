#pragma once
// Paints the pages of a print document with a QPainter. The preview, the
// printer and PDF output all paint through PaintPage, so that what the
// preview shows is what is printed.

#include "platform/printer/PrintDocument.h"
#include "platform/winui/Twips.h"

#include <QPen>

class QPainter;

namespace printer {

// Paints page `page` (from 1) of doc. The painter's coordinates must be twips
// from the page's top-left corner (TwipsScale gives the scale to a device).
void PaintPage(QPainter& painter, const PrintDocument& doc, int page);

// Device pixels per twip at dpi pixels per inch.
constexpr double TwipsScale(double dpi) {
    return dpi / winui::kTwipsPerInch;
}

// The Qt pen of a document pen, in twips (width 0: the thinnest line).
QPen QtPenFor(const Pen& pen);

} // namespace printer
