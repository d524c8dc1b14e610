#include "tests/platform/chart/ChartTestUtil.h"

#include <QDir>
#include <QProcess>
#include <QTest>
#include <cstdlib>

namespace charttest {

chart::ChartData SmallChart(chart::ChartKind kind, int series, int points) {
    chart::ChartData data = chart::DefaultChartData(kind);
    for (int p = 0; p < points; ++p)
        data.pointLabels.append(QStringLiteral("P%1").arg(p + 1));
    for (int s = 0; s < series; ++s) {
        chart::ChartSeries item;
        item.name = QStringLiteral("Series %1").arg(s + 1);
        item.color = chart::DefaultPalette()[size_t(s)];
        for (int p = 0; p < points; ++p)
            item.values.push_back(10.0 * (s + 1) + p + 0.5);
        data.series.push_back(item);
    }
    data.header.text = QStringLiteral("Amount by Region");
    data.footer.text = QStringLiteral("for North - Paris");
    return data;
}

bool ShowChart(chart::ChartControl& control, const chart::ChartData& data) {
    control.resize(800, 600);
    control.SetChart(data);
    control.show();
    return QTest::qWaitForWindowExposed(&control);
}

namespace {
bool near(QRgb pixel, const QColor& color, int tolerance) {
    return std::abs(qRed(pixel) - color.red()) <= tolerance &&
           std::abs(qGreen(pixel) - color.green()) <= tolerance &&
           std::abs(qBlue(pixel) - color.blue()) <= tolerance;
}
} // namespace

int CountPixels(const QImage& image, const QColor& color, int tolerance) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (near(image.pixel(x, y), color, tolerance)) ++count;
    return count;
}

QPoint CentreOfPixels(const QImage& image, const QColor& color, int tolerance) {
    long long sx = 0, sy = 0, count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (near(image.pixel(x, y), color, tolerance)) {
                sx += x;
                sy += y;
                ++count;
            }
    if (count == 0) return {-1, -1};
    return QPoint(int(sx / count), int(sy / count));
}

void SaveShot(const QImage& image, const QString& name) {
    const QString folder = qEnvironmentVariable("TALLYON_CHART_SHOTS");
    if (folder.isEmpty()) return;
    QDir().mkpath(folder);
    image.save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

QString Identify(const QString& fileName) {
    QProcess identify;
    identify.start(QStringLiteral("identify"),
                   {QStringLiteral("-format"), QStringLiteral("%w %h %m"), fileName});
    if (!identify.waitForFinished(30000) || identify.exitCode() != 0) {
        qWarning("identify %s: %s", qPrintable(fileName), identify.readAllStandardError().constData());
        return {};
    }
    return QString::fromLocal8Bit(identify.readAllStandardOutput()).trimmed();
}

} // namespace charttest
