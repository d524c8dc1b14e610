#include "platform/printer/PagePainter.h"

#include "platform/printer/FontMapping.h"
#include "platform/winui/Colors.h"

#include <QPainter>
#include <optional>

namespace printer {

namespace {
// Twips: half a point.
constexpr double kThinPatternedPenWidth = 10;
} // namespace

QPen QtPenFor(const Pen& pen) {
    static constexpr Qt::PenStyle kStyles[] = {Qt::SolidLine,   Qt::DashLine,       Qt::DotLine,
                                               Qt::DashDotLine, Qt::DashDotDotLine, Qt::NoPen};
    QPen qpen(winui::ToQColor(pen.color));
    // Dots and dashes are measured in pen widths: the thinnest pen of a fine
    // device (a PDF file) would draw them so close that the line reads solid.
    const bool patterned = pen.style != PenStyle::Solid && pen.style != PenStyle::Transparent;
    qpen.setWidthF(pen.width <= 0 && patterned ? kThinPatternedPenWidth : pen.width);
    qpen.setStyle(kStyles[std::size_t(pen.style)]);
    qpen.setCapStyle(Qt::FlatCap);
    return qpen;
}

void PaintPage(QPainter& painter, const PrintDocument& doc, int pageNumber) {
    const Page& page = doc.GetPage(pageNumber);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);

    std::vector<std::optional<QFont>> fonts;
    const auto fontFor = [&](std::uint16_t index) -> const QFont& {
        if (fonts.size() <= index) fonts.resize(std::size_t(index) + 1);
        if (!fonts[index]) fonts[index] = QtFontFor(doc.FontAt(index));
        return *fonts[index];
    };
    std::vector<PrintDocument::TextLine> lines;

    for (const PageItem& item : page.items) {
        const QRectF box(item.x, item.y, item.w, item.h);
        switch (item.kind) {
        case ItemKind::Text: {
            doc.TextLines(page, item, lines);
            const double ascent = doc.Metrics().Ascent(doc.FontAt(item.style));
            const bool clip = item.bits & textflag::Clip;
            if (clip) {
                painter.save();
                painter.setClipRect(box, Qt::IntersectClip);
            }
            painter.setFont(fontFor(item.style));
            painter.setPen(winui::ToQColor(item.color));
            // A text too high for its box shows the lines that lie in it (the
            // first at least): the others would show as slivers at its edge.
            const double lineHeight = doc.Metrics().LineHeight(doc.FontAt(item.style));
            for (std::size_t i = 0; i < lines.size(); ++i) {
                const auto& line = lines[i];
                if (clip && i > 0 && line.top + lineHeight > box.bottom() + kFitSlack) break;
                painter.drawText(QPointF(line.left, line.top + ascent),
                                 QString::fromRawData(line.text.data(), line.text.size()));
            }
            if (clip) painter.restore();
            break;
        }
        case ItemKind::Line:
            painter.setPen(QtPenFor(doc.PenAt(item.style)));
            painter.drawLine(QLineF(item.x, item.y, item.x + item.w, item.y + item.h));
            break;
        case ItemKind::Rectangle:
            painter.setPen(item.style == kNoPen ? QPen(Qt::NoPen) : QtPenFor(doc.PenAt(item.style)));
            painter.setBrush(BrushStyle(item.bits) == BrushStyle::Transparent
                                 ? QBrush(Qt::NoBrush)
                                 : QBrush(winui::ToQColor(item.color)));
            painter.drawRect(box);
            break;
        case ItemKind::Picture:
            painter.drawImage(box, doc.PictureAt(item.offset));
            break;
        }
    }
    painter.restore();
}

} // namespace printer
