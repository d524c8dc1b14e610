#include "tests/engine/EngineTest.h"

#include "frame/frmMain.h"
#include "platform/ado/AccessSource.h"
#include "platform/ado/Connection.h"
#include "platform/flexgrid/FlexGrid.h"
#include "report/Forms.h"
#include "tools/probe/GridDump.h"

namespace enginetest {

bool EngineTest::Open(const QString& argument) {
    frmMain& report = frmMain::Default();
    report.CommandLine = argument;
    QString text = argument;
    try {
        return report.OpenCorvex(text);
    } catch (const ProgramEnded&) {
        return false;
    }
}

bool EngineTest::OpenAndBuild(const QString& argument) {
    if (!Open(argument)) return false;
    frmMain::Default().BuildReport();
    return true;
}

QString EngineTest::Report(const std::vector<Column>& columns, const std::vector<std::vector<QVariant>>& rows,
                           const std::vector<LayoutRow>& layout, const QString& name) {
    const QString data = folder(name);
    WriteData(data + "/ADS.DBF", columns, rows);
    WriteLayout(data + "/ADS.STR", layout);
    return data + "/ADS.STR";
}

void EngineTest::OpenAccessTable(std::unique_ptr<ado::AccessSource> source, const QString& table) {
    gConn->OpenAccessSource(std::move(source), QStringLiteral("ads.mdb"));
    gDbKind = QStringLiteral("Access");
    gDataTable = table;
}

void EngineTest::BuildCrossTab() {
    frmMain& report = frmMain::Default();
    gPage = 1;
    report.VSFlexGrid1.Clear();
    report.BuildSummarySql();
    report.BuildGrid();
}

QStringList EngineTest::GridLines() const {
    const flexgrid::FlexGrid& grid = frmMain::Default().VSFlexGrid1;
    QStringList lines;
    for (int r = 0; r < grid.Rows(); ++r) {
        // Row number, kind, level, hidden, column 0, columns 1 ...: kind, level and columns 1 ... here.
        const QStringList fields = griddump::RowFields(grid, r);
        lines << (QStringList{fields[1], fields[2]} + fields.mid(5)).join(QLatin1Char('\t'));
    }
    return lines;
}

} // namespace enginetest
