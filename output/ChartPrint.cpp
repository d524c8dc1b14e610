// The chart print: a one-page document with the report criteria at the top
// and the chart's picture in a blue frame, centred at its own size where it
// fits and stretched to the margins where it does not.

#include "output/frmPrint.h"

#include "platform/vb/Cursor.h"
#include "platform/vb/Rgb.h"
#include "platform/vb/VbError.h"

#include <cmath>

namespace {

// Where the picture stands along one direction of the page: centred when the
// room is larger than it (strictly), else from margin to margin.
struct Span {
    double start = 0;
    double length = 0;
    double end = 0; // of the frame
};

Span PlaceOnPage(double picture, double page, double marginBefore, double marginAfter, double room) {
    if (room > picture) {
        const double start = (page - picture) / 2;
        return {start, picture, start + picture};
    }
    return {marginBefore, room, page - marginAfter};
}

} // namespace

void frmPrint::RenderChart(const QImage& chart) {
    vb::HourglassGuard hourglass;
    ChartMode = true;
    Load();
    VP.SetOrientation(printer::Orientation::Portrait);
    VP.StartDoc();
    QString criteria = ReportCriteria;
    VP.PrintText(criteria.replace(QStringLiteral("    "), QStringLiteral("\r\n")));

    if (chart.isNull()) vb::Raise(481, QStringLiteral("Invalid picture"));
    const printer::SizeTwips size = printer::PrintDocument::PictureSize(chart);
    // Rounded to whole twips, halves to even.
    const double width = std::nearbyint(size.width), height = std::nearbyint(size.height);
    const printer::Margins& margins = VP.GetMargins();
    const double pageWidth = VP.PageWidth(), pageHeight = VP.PageHeight();
    const double roomWidth = std::nearbyint(pageWidth - margins.left - margins.right);
    const double roomHeight = std::nearbyint(pageHeight - margins.top - margins.bottom);
    const Span across = PlaceOnPage(width, pageWidth, margins.left, margins.right, roomWidth);
    const Span down = PlaceOnPage(height, pageHeight, margins.top, margins.bottom, roomHeight);

    VP.SetPen({vb::RGB(0, 0, 255), 100, printer::PenStyle::Solid});
    VP.SetBrush({0xFFFFFF, printer::BrushStyle::Transparent});
    VP.DrawPicture(chart, {across.start, down.start, across.start + across.length, down.start + down.length});
    VP.DrawRectangle(std::round(across.start), std::round(down.start), std::round(across.end),
                     std::round(down.end));
    VP.EndDoc();
    emit documentChanged();
}
