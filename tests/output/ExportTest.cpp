#include "tests/output/ExportTest.h"

#include "frame/frmMain.h"
#include "platform/flexgrid/FlexGrid.h"

#include <QDir>
#include <QFile>

namespace exporttest {

frmMain& ExportTest::form() {
    return frmMain::Default();
}

flexgrid::FlexGrid& ExportTest::grid() {
    return form().VSFlexGrid1;
}

void ExportTest::setGrid(const std::vector<QStringList>& rows, int fixedRows) {
    flexgrid::FlexGrid& g = grid();
    int cols = 0;
    for (const QStringList& row : rows)
        cols = std::max(cols, int(row.size()));
    g.SetRows(int(rows.size()));
    g.SetCols(cols);
    g.SetFixedRows(fixedRows);
    g.SetFixedCols(1);
    for (int r = 0; r < int(rows.size()); ++r)
        for (int c = 0; c < int(rows[r].size()); ++c)
            g.SetTextMatrix(r, c, rows[r][c]);
}

void ExportTest::buildDetail() {
    const QString dir = folder(QStringLiteral("detail"));
    QDir(dir).mkpath(QStringLiteral("clips"));
    QFile clip(dir + QStringLiteral("/clips/a.jpg"));
    ASSERT_TRUE(clip.open(QIODevice::WriteOnly));
    clip.close();
    frametest::writeData(dir + QStringLiteral("/ADS.DBF"),
                         {{"MEDIA", 'C', 10},
                          {"NOTE", 'C', 12},
                          {"AD_TYPE", 'C', 8},
                          {"SPEND", 'N', 10, 2},
                          {"CLIPDET", 'C', 20}},
                         {{"TV", QString::fromUtf8("Café"), "Spot", 100.5, "clips/a.jpg"},
                          {"TV", "tab\there", "Spot", 20.25, "clips/gone.jpg"},
                          {"PRESS", "", "Page", 3, ""}});
    frametest::writeLayout(dir + QStringLiteral("/ADS.DTR"),
                           {{"MEDIA", "Media", "C", 10, 0, "", 1, false, true, 1, ""},
                            {"NOTE", "Note", "C", 12, 0, "", 0, false, true, 2, ""},
                            // the first by caption: its title is the report's
                            {"AD_TYPE", "Ad type", "C", 8, 0, "", 0, false, true, 3, "Ad list"},
                            {"SPEND", "Spend", "N", 10, 2, "", 0, false, true, 4, ""},
                            {"CLIPDET", "Clip", "C", 20, 0, "", 0, false, false, 0, ""}});
    ASSERT_TRUE(open(dir + QStringLiteral("/ADS.DTR")));
    form().BuildReport();
}

void ExportTest::buildSample(const QString& name) {
    ASSERT_TRUE(open(testsupport::sourceDir() + QStringLiteral("/samples/ads/") + name));
    form().BuildReport();
}

QString ExportTest::dump() const {
    const flexgrid::FlexGrid& g = frmMain::Default().VSFlexGrid1;
    QStringList lines;
    for (int r = 0; r < g.Rows(); ++r) {
        QStringList cells;
        for (int c = 0; c < g.Cols(); ++c)
            cells << QStringLiteral("%1|%2|%3|%4")
                         .arg(g.TextMatrix(r, c))
                         .arg(g.CellForeColor(r, c))
                         .arg(g.CellFontBold(r, c))
                         .arg(g.CellData(r, c).toString());
        lines << cells.join(QLatin1Char('\t'));
    }
    return lines.join(QLatin1Char('\n'));
}

QByteArray ExportTest::bytes(const QString& path) const {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

} // namespace exporttest
