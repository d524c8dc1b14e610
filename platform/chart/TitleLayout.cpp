#include "platform/chart/TitleLayout.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>

namespace chart {

namespace {
constexpr double kTitleMargin = 4;
}

double TitleBandHeight(const ChartTitle& title) {
    return QFontMetricsF(title.font).height() + 2 * kTitleMargin;
}

QRectF TitleTextRect(const ChartTitle& title, const QRectF& band) {
    if (title.text.isEmpty()) return band;
    const QFontMetricsF metrics(title.font);
    const double width = std::min(metrics.horizontalAdvance(title.text), band.width() - 2 * kTitleMargin);
    const double height = metrics.height();
    double left = band.left() + (band.width() - width) / 2;
    if (title.alignment & Qt::AlignLeft)
        left = band.left() + kTitleMargin;
    else if (title.alignment & Qt::AlignRight)
        left = band.right() - kTitleMargin - width;
    return QRectF(left, band.top() + (band.height() - height) / 2, width, height);
}

void PaintTitle(QPainter& painter, const ChartTitle& title, const QRectF& band) {
    if (title.text.isEmpty()) return;
    const QRectF rect = TitleTextRect(title, band);
    painter.save();
    painter.setFont(title.font);
    painter.setPen(title.color.isValid() ? title.color : QColor(Qt::black));
    const QString text = QFontMetricsF(title.font).elidedText(title.text, Qt::ElideRight, rect.width() + 1);
    painter.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    painter.restore();
}

} // namespace chart
