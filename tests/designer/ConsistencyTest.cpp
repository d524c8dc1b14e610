// A layout changed in the designer and applied gives the grid that the same
// layout, saved and opened afresh by the probe with the same filters, gives.

#include "frame/MDIForm1.h"
#include "frame/frmMain.h"
#include "platform/flexgrid/FlexGrid.h"
#include "report/PublicModule.h"
#include "tests/designer/DesignerTestSupport.h"
#include "tests/engine/EngineFixtures.h"
#include "tools/probe/GridDump.h"

#include <gtest/gtest.h>

namespace {

using namespace designertest;

class Consistency : public DesignerTest {
protected:
    // The report grid as the probe prints it.
    static QStringList Dump() {
        const flexgrid::FlexGrid& g = frmMain::Default().VSFlexGrid1;
        QStringList lines{griddump::HeaderLine(g)};
        for (int r = 0; r < g.Rows(); ++r)
            lines << griddump::RowLine(g, r);
        return lines;
    }
    // The layout saved beside the data, opened by the probe with these arguments first.
    QStringList Fresh(const QString& layoutName, const QStringList& filters) {
        const QString path = folderPath + QLatin1Char('/') + layoutName;
        EXPECT_TRUE(frmMain::Default().WriteLayoutFile(path));
        const enginetest::ProbeRun run =
            enginetest::RunProbe(filters + QStringList{path}, folder("probe-tmp"));
        EXPECT_EQ(run.exitCode, 0) << run.messages.join(QLatin1Char('\n')).toStdString();
        return run.lines;
    }
};

TEST_F(Consistency, ACrossTabRearrangedAndFiltered) {
    OpenReport(CrossTab(QStringLiteral("P: E C | R: A+ B | C: D")));
    frmDesign& d = Design();
    // Month to the rows, Brand under Year, Spend first with its share.
    Select(d.fg[0], RowOf(d.fg[0], "E"), RowOf(d.fg[0], "E"));
    Drop(d.fg[0], d.fg[1], d.fg[1].RowCount());
    Select(d.fg[1], RowOf(d.fg[1], "B"), RowOf(d.fg[1], "B"));
    Drop(d.fg[1], d.fg[2], 1);
    SelectRows(d.fgVars[1], {2});
    Drop(d.fgVars[1], d.fgVars[1], 1);
    d.fgVars[1].Grid().ToggleCheck(1, 0);
    FilterThrough(d, d.fg[0], QStringLiteral("C"), {QStringLiteral("North"), QStringLiteral("O'Hara")});
    FilterThrough(d, d.fg[1], QStringLiteral("E"), {QStringLiteral("Jan"), QStringLiteral("Others")});
    ASSERT_EQ(Grids(), QStringLiteral("P: C | R: A+ E | C: D(B)"));
    d.cmdOk_Click();
    ASSERT_TRUE(recorder->empty()) << recorder->prompts().join(QLatin1Char('\n')).toStdString();
    const QStringList applied = Dump();
    EXPECT_GT(applied.size(), 10);
    EXPECT_EQ(applied, Fresh(QStringLiteral("SAVED.STR"), {QStringLiteral("--filter=REGION:North,O'Hara"),
                                                           QStringLiteral("--filter=MONTH:Jan,Others")}));
}

TEST_F(Consistency, AnotherBlockAndNestedFieldsWithOthers) {
    OpenReport(CrossTab(QStringLiteral("P: E F | R: A | C: D(B)")));
    frmDesign& d = Design();
    // F heads a second block (with B under it), E joins every block.
    Select(d.fg[0], RowOf(d.fg[0], "F"), RowOf(d.fg[0], "F"));
    Drop(d.fg[0], d.fg[2], 0);
    Select(d.fg[0], 1, 1);
    Drop(d.fg[0], d.fg[2], d.fg[2].RowCount());
    host.scripts[QStringLiteral("frmFilter")] = [](Dialog& dialog) {
        auto& f = static_cast<frmFilter&>(dialog);
        SelectRows(f.fgFilter[0], {1});
        Drop(f.fgFilter[0], f.fgFilter[1], 1);
        f.SetShowOthers(true);
        f.cmdOk_Click();
    };
    d.mCurrentGrid = &d.fg[1];
    d.mPopupCaption = QStringLiteral("A");
    d.mnuFilter_Click();
    ASSERT_EQ(Grids(), QStringLiteral("P:  | R: A | C: D(B E) F(B E)"));
    ASSERT_TRUE(d.Apply());
    const QStringList applied = Dump();
    EXPECT_EQ(applied, Fresh(QStringLiteral("BLOCKS.STR"), {QStringLiteral("--filter-others=MEDIA:PRESS")}));
}

TEST_F(Consistency, ADetailListReorderedGroupedAndFiltered) {
    OpenReport(Detail(QStringLiteral("S: A B D | A: C H")), true);
    frmDesign& d = Design();
    // H joins at the top, grouped; B leaves; the list keeps the South records.
    SelectRows(d.fgVars[0], {3});
    Drop(d.fgVars[0], d.fgVars[1], 2);
    d.fgVars[1].Grid().ToggleCheck(2, 0);
    SelectRows(d.fgVars[1], {4});
    Drop(d.fgVars[1], d.fgVars[0], d.fgVars[0].RowCount());
    FilterThrough(d, d.fgVars[0], QStringLiteral("C"), {QStringLiteral("South")});
    ASSERT_EQ(Rows(d.fgVars[1]).join(' '), QStringLiteral("H+ A D"));
    ASSERT_TRUE(d.Apply());
    const QStringList applied = Dump();
    EXPECT_EQ(applied.size(), 2 + 9 + 9); // the heading, nine records, their nine groups
    EXPECT_EQ(applied, Fresh(QStringLiteral("SAVED.DTR"), {QStringLiteral("--filter=REGION:South")}));
}

} // namespace
