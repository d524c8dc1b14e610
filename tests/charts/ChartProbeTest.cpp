// The probe's chart: every kind of the sample report's chart at level 1,
// printed and written as a JPEG file that an independent reader opens.

#include "tests/platform/chart/ChartTestUtil.h"
#include "tests/support/ProgramTest.h"

#include <QProcess>
#include <gtest/gtest.h>

namespace {

class ChartProbe : public testsupport::ProgramTest {};

TEST_F(ChartProbe, EveryKindPrintsTheChartAndWritesItsPicture) {
    const QString sample = testsupport::sourceDir() + QStringLiteral("/samples/ads/ADS.DBF");
    QString first;
    for (const char* kind : {"bar", "stack", "pie", "3DBar", "3DSurface", "3DScatter"}) {
        SCOPED_TRACE(kind);
        const QString jpeg = file(QString::fromLatin1(kind) + QStringLiteral(".jpg"));
        const QString out =
            testsupport::runProgram(QStringLiteral(TALLYON_PROBE),
                                    {QStringLiteral("--chart"), QString::fromLatin1(kind), jpeg, sample});
        QStringList lines = out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), 10) << out.toStdString();
        EXPECT_EQ(lines[0], QStringLiteral("# chart kind=%1 level=1 series=6 points=3 others=0").arg(kind));
        EXPECT_EQ(lines[1], QStringLiteral("# header\t \"Spots\" by Media (across Year)"));
        EXPECT_EQ(lines[3], QStringLiteral("points\t2021\t2022\t2023"));
        EXPECT_EQ(lines[4], QStringLiteral("Cinema\t88\t67\t60"));
        lines.removeFirst();
        if (first.isEmpty()) first = lines.join(QLatin1Char('\n'));
        EXPECT_EQ(lines.join(QLatin1Char('\n')), first); // every kind charts the same
        const QStringList picture = charttest::Identify(jpeg).split(QLatin1Char(' '));
        ASSERT_EQ(picture.size(), 3);
        EXPECT_EQ(picture[2], QStringLiteral("JPEG"));
        EXPECT_GT(picture[0].toInt(), 300);
        EXPECT_GT(picture[1].toInt(), 200);
    }
}

TEST_F(ChartProbe, AnUnknownKindIsRefused) {
    QProcess probe;
    probe.start(QStringLiteral(TALLYON_PROBE),
                {QStringLiteral("--chart"), QStringLiteral("donut"), file("x.jpg"),
                 testsupport::sourceDir() + QStringLiteral("/samples/ads/ADS.DBF")});
    ASSERT_TRUE(probe.waitForFinished(60000));
    EXPECT_EQ(probe.exitCode(), 2);
    EXPECT_TRUE(
        QString::fromLocal8Bit(probe.readAllStandardError()).contains(QLatin1String("no chart kind donut")));
}

} // namespace
