// The chart window's toolbar pictures (its own image list): the desktop's
// icons for preview and export, small drawings in the palette's colours for
// the chart types, the depth switch and the value labels.

#include "charts/ui/GraphWindow.h"

#include "platform/chart/ChartData.h"

#include <QApplication>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStyle>
#include <functional>

namespace charts::ui {

namespace {

constexpr int kSize = 22;

QColor paletteColor(int index) {
    return chart::DefaultPalette()[size_t(index)].darker(115);
}

QIcon drawn(const std::function<void(QPainter&)>& draw) {
    QPixmap pixmap(kSize, kSize);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(60, 60, 60), 1));
    draw(painter);
    return QIcon(pixmap);
}

void bars(QPainter& p, bool stacked) {
    const int heights[3] = {9, 15, 12};
    for (int i = 0; i < 3; ++i) {
        const int x = 3 + i * 6;
        if (stacked) {
            p.setBrush(paletteColor(0));
            p.drawRect(x, 20 - heights[i], 5, heights[i] / 2);
            p.setBrush(paletteColor(4));
            p.drawRect(x, 20 - heights[i] / 2, 5, heights[i] / 2);
        } else {
            p.setBrush(paletteColor(i == 1 ? 4 : i == 2 ? 2 : 0));
            p.drawRect(x, 20 - heights[i], 5, heights[i]);
        }
    }
    p.drawLine(1, 20, 21, 20);
}

QIcon themed(const char* names, QStyle::StandardPixmap fallback) {
    for (const QString& name : QString::fromLatin1(names).split(QLatin1Char(' ')))
        if (QIcon::hasThemeIcon(name)) return QIcon::fromTheme(name);
    return QApplication::style()->standardIcon(fallback);
}

} // namespace

QIcon GraphButtonIcon(const QString& key) {
    if (key == QLatin1String("preview"))
        return themed("document-print-preview document-print", QStyle::SP_FileDialogContentsView);
    if (key == QLatin1String("export"))
        return themed("image-x-generic document-save-as", QStyle::SP_DialogSaveButton);
    if (key == QLatin1String("bar")) return drawn([](QPainter& p) { bars(p, false); });
    if (key == QLatin1String("stack")) return drawn([](QPainter& p) { bars(p, true); });
    if (key == QLatin1String("pie"))
        return drawn([](QPainter& p) {
            const QRectF box(2, 2, 18, 18);
            p.setBrush(paletteColor(0));
            p.drawPie(box, 90 * 16, -140 * 16);
            p.setBrush(paletteColor(4));
            p.drawPie(box, -50 * 16, -130 * 16);
            p.setBrush(paletteColor(2));
            p.drawPie(box, 180 * 16, -90 * 16);
        });
    if (key == QLatin1String("3DBar"))
        return drawn([](QPainter& p) {
            const int heights[3] = {8, 14, 11};
            for (int i = 0; i < 3; ++i) {
                const int x = 2 + i * 6, h = heights[i];
                p.setBrush(paletteColor(i == 1 ? 4 : 0));
                p.drawRect(x, 20 - h, 4, h);
                p.setBrush(paletteColor(i == 1 ? 4 : 0).darker(130));
                p.drawPolygon(QPolygonF({QPointF(x + 4, 20 - h), QPointF(x + 6, 18 - h), QPointF(x + 6, 18),
                                         QPointF(x + 4, 20)}));
            }
        });
    if (key == QLatin1String("3DSurface"))
        return drawn([](QPainter& p) {
            QPainterPath path;
            path.moveTo(2, 16);
            path.cubicTo(7, 4, 12, 18, 20, 8);
            path.lineTo(20, 14);
            path.cubicTo(12, 22, 7, 10, 2, 20);
            path.closeSubpath();
            p.setBrush(paletteColor(2));
            p.drawPath(path);
        });
    if (key == QLatin1String("3DScatter"))
        return drawn([](QPainter& p) {
            const QPointF dots[5] = {{5, 15}, {9, 8}, {13, 13}, {17, 5}, {16, 17}};
            for (int i = 0; i < 5; ++i) {
                p.setBrush(paletteColor(i % 2 ? 4 : 15));
                p.drawEllipse(dots[i], 2.5, 2.5);
            }
        });
    if (key == QLatin1String("3d"))
        return drawn([](QPainter& p) {
            p.setBrush(QColor(0, 0, 0, 70));
            p.setPen(Qt::NoPen);
            p.drawRect(9, 6, 8, 14);
            p.setPen(QPen(QColor(60, 60, 60), 1));
            p.setBrush(paletteColor(0));
            p.drawRect(5, 9, 8, 11);
        });
    if (key == QLatin1String("labels"))
        return drawn([](QPainter& p) {
            QFont font(QStringLiteral("Tahoma"));
            font.setPixelSize(9);
            font.setBold(true);
            p.setFont(font);
            p.drawText(QRectF(0, 0, kSize, 9), Qt::AlignCenter, QStringLiteral("123"));
            p.setBrush(paletteColor(0));
            p.drawRect(4, 12, 5, 8);
            p.drawRect(12, 10, 5, 10);
        });
    return {};
}

} // namespace charts::ui
