#include "platform/chart/ChartData.h"

#include "platform/vb/Format.h"

namespace chart {

bool Is3D(ChartKind kind) {
    return kind == ChartKind::Bar3D || kind == ChartKind::Surface3D || kind == ChartKind::Scatter3D;
}

double ChartData::value(int s, int point) const {
    if (s < 0 || s >= seriesCount() || point < 0) return 0;
    const auto& values = series[size_t(s)].values;
    return size_t(point) < values.size() ? values[size_t(point)] : 0;
}

const Palette& DefaultPalette() {
    static const Palette palette = {
        QColor(204, 204, 153), QColor(255, 204, 153), QColor(153, 204, 153), QColor(204, 204, 204),
        QColor(153, 153, 31),  QColor(255, 204, 102), QColor(153, 204, 204), QColor(255, 255, 153),
        QColor(204, 204, 255), QColor(255, 204, 204), QColor(204, 255, 204), QColor(255, 204, 255),
        QColor(204, 153, 153), QColor(204, 204, 102), QColor(204, 153, 255), QColor(204, 0, 0),
    };
    return palette;
}

QColor DefaultHighlightColor() {
    return QColor(32, 178, 170);
}

namespace {

QFont tahoma(int points = -1, bool bold = false) {
    QFont font(QStringLiteral("Tahoma"));
    if (points > 0) font.setPointSize(points);
    font.setBold(bold);
    return font;
}

} // namespace

ChartData DefaultChartData(ChartKind kind) {
    ChartData data;
    data.kind = kind;
    data.header = {QString(), tahoma(14, true), QColor(255, 0, 0), Qt::AlignHCenter};
    data.footer = {QString(), tahoma(12, true), QColor(0, 0, 255), Qt::AlignHCenter};
    data.legendFont = tahoma();
    data.xAxis = {QString(), tahoma(), tahoma(-1, true)};
    data.yAxis = {QString(), tahoma(), tahoma(-1, true)};
    data.valueLabel = {tahoma(7), QColor(0, 0, 0), QColor()};
    if (Is3D(kind))
        data.hoverLabel = {tahoma(7), QColor(0, 0, 255), QColor(255, 255, 255)};
    else
        data.hoverLabel = {tahoma(7), QColor(0, 0, 204), QColor()};
    data.highlightColor = DefaultHighlightColor();
    return data;
}

QString ValueLabelText(const ChartData& data, double value) {
    if (!(value > 0)) return {};
    return vb::Format(value, data.valueLabelMask);
}

} // namespace chart
