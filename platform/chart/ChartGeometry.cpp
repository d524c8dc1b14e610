#include "platform/chart/ChartGeometry.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace chart {

ValueRange ChartValueRange(const ChartData& data, bool stacked) {
    const int points = data.pointCount();
    double lo = 0, hi = 0;
    if (stacked) {
        for (int p = 0; p < points; ++p) {
            double up = 0, down = 0;
            for (int s = 0; s < data.seriesCount(); ++s) {
                const double v = data.value(s, p);
                (v > 0 ? up : down) += v;
            }
            lo = std::min(lo, down);
            hi = std::max(hi, up);
        }
    } else {
        for (int s = 0; s < data.seriesCount(); ++s)
            for (int p = 0; p < points; ++p) {
                lo = std::min(lo, data.value(s, p));
                hi = std::max(hi, data.value(s, p));
            }
    }
    if (lo == hi) hi = lo + 1;
    return {lo, hi};
}

std::vector<QRectF> BarRects(const ChartData& data, const QRectF& plotArea, double yMin, double yMax) {
    const int points = data.pointCount();
    const int count = data.seriesCount();
    std::vector<QRectF> rects(size_t(points) * size_t(count));
    if (points == 0 || count == 0) return rects;

    const double xScale = plotArea.width() / points; // the category axis runs from -0.5 to points - 0.5
    const double yScale = yMax > yMin ? plotArea.height() / (yMax - yMin) : 0;
    auto px = [&](double x) { return plotArea.left() + (x + 0.5) * xScale; };
    auto py = [&](double y) { return plotArea.bottom() - (y - yMin) * yScale; };
    const bool stacked = data.kind == ChartKind::StackedBar;

    for (int p = 0; p < points; ++p) {
        double up = 0, down = 0;
        for (int s = 0; s < count; ++s) {
            const double v = data.value(s, p);
            double x0, x1, base;
            if (stacked) {
                x0 = p - kBarWidth / 2;
                x1 = p + kBarWidth / 2;
                base = v > 0 ? up : down;
                (v > 0 ? up : down) += v;
            } else {
                x0 = p - kBarWidth / 2 + kBarWidth * s / count;
                x1 = p - kBarWidth / 2 + kBarWidth * (s + 1) / count;
                base = 0;
            }
            rects[size_t(s) * size_t(points) + size_t(p)] =
                QRectF(QPointF(px(x0), py(base + v)), QPointF(px(x1), py(base))).normalized();
        }
    }
    return rects;
}

std::vector<PieShape> PieShapes(const ChartData& data, const QRectF& plotArea) {
    const int points = data.pointCount();
    std::vector<PieShape> pies(size_t(std::max(points, 0)));
    const double radius =
        points > 0 ? std::max(0.0, std::min(plotArea.width() / points * 0.9, plotArea.height() * 0.8) / 2)
                   : 0;
    for (int p = 0; p < points; ++p) {
        PieShape& pie = pies[size_t(p)];
        pie.centre = QPointF(plotArea.left() + plotArea.width() * (p + 0.5) / points, plotArea.center().y());
        pie.radius = radius;
        double total = 0;
        for (int s = 0; s < data.seriesCount(); ++s)
            total += std::max(data.value(s, p), 0.0);
        double angle = 0;
        for (int s = 0; s < data.seriesCount(); ++s) {
            const double span = total > 0 ? std::max(data.value(s, p), 0.0) / total * 360.0 : 0;
            pie.slices.push_back({angle, span});
            angle += span;
        }
    }
    return pies;
}

ChartHit HitBars(const std::vector<QRectF>& rects, int points, const QRectF& plotArea, QPointF pos) {
    ChartHit hit;
    if (plotArea.contains(pos)) hit.region = ChartRegion::ChartArea;
    double best = std::numeric_limits<double>::infinity();
    for (size_t i = 0; i < rects.size(); ++i) {
        const QRectF& r = rects[i];
        const double dx = std::max({r.left() - pos.x(), 0.0, pos.x() - r.right()});
        const double dy = std::max({r.top() - pos.y(), 0.0, pos.y() - r.bottom()});
        const double d = std::hypot(dx, dy);
        if (d < best) {
            best = d;
            hit.series = int(i / size_t(points));
            hit.point = int(i % size_t(points));
            hit.distance = d;
        }
    }
    return hit;
}

ChartHit HitPies(const std::vector<PieShape>& pies, const QRectF& plotArea, QPointF pos) {
    ChartHit hit;
    if (plotArea.contains(pos)) hit.region = ChartRegion::ChartArea;
    double best = std::numeric_limits<double>::infinity();
    int nearest = -1;
    for (size_t p = 0; p < pies.size(); ++p) {
        const double d = std::max(
            0.0, std::hypot(pos.x() - pies[p].centre.x(), pos.y() - pies[p].centre.y()) - pies[p].radius);
        if (d < best) {
            best = d;
            nearest = int(p);
        }
    }
    if (nearest < 0) return hit;
    const PieShape& pie = pies[size_t(nearest)];
    // Degrees clockwise from 12 o'clock (y grows downwards).
    double angle = std::atan2(pos.x() - pie.centre.x(), pie.centre.y() - pos.y()) * 180.0 / std::numbers::pi;
    if (angle < 0) angle += 360.0;
    // The last slice with a span takes what rounding leaves just below 360 degrees.
    int slice = -1;
    for (size_t s = 0; s < pie.slices.size(); ++s) {
        if (pie.slices[s].span <= 0) continue;
        slice = int(s);
        if (angle < pie.slices[s].startAngle + pie.slices[s].span) break;
    }
    if (slice >= 0) {
        hit.series = slice;
        hit.point = nearest;
        hit.distance = best;
    }
    return hit;
}

} // namespace chart
