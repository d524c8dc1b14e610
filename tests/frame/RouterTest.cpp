// The toolbar router, the report window's first activation and the end of the program.

#include "charts/frmGraph.h"
#include "frame/MDIForm1.h"
#include "frame/Startup.h"
#include "frame/frmMain.h"
#include "platform/flexgrid/FlexGrid.h"
#include "report/PublicModule.h"
#include "tests/frame/FrameTestSupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

using namespace frametest;

class Router : public FrameTest {
protected:
    void click(const char* key) {
        RunEvent([&] { MDIForm1::Default().ClickButton(QString::fromLatin1(key)); });
    }
    void menu(const char* key) {
        RunEvent([&] { MDIForm1::Default().Toolbar1_ButtonMenuClick(QString::fromLatin1(key)); });
    }
};

// A window loaded after the main and report windows, as the Forms collection sees it.
struct ExtraWindow : Form {
    int unloads = 0;
    QString FormName() const override { return QStringLiteral("frmGraph"); }
    void Unload() override {
        ++unloads;
        Forms::Remove(this);
    }
};

TEST_F(Router, WithoutAReportTheGuardedCommandsDoNothing) {
    for (const char* key : {"criteria", "layout", "changeLayout", "export", "export2", "save", "saveas",
                            "preview", "report", "fmt", "sep10", "", "Criteria", "nosuch"})
        click(key);
    menu("fmt3");
    EXPECT_TRUE(recorder->empty()) << prompts().join('|').toStdString();
    EXPECT_TRUE(host.shown.empty());
    EXPECT_TRUE(host.openRequests.empty());
    EXPECT_FALSE(ProgramHasEnded());
}

// Without a data table the fixed formats say so instead of running a query on no table.
TEST_F(Router, WithoutAReportTheFixedFormatsRefuse) {
    menu("fmt1");
    menu("fmt2");
    EXPECT_EQ(prompts(),
              QStringList(2, QStringLiteral("Open a report before printing a fixed-format report.")));
    EXPECT_TRUE(host.shown.empty());
    EXPECT_FALSE(ProgramHasEnded());
}

TEST_F(Router, HelpShowsAFreshAboutBox) {
    click("help");
    click("help");
    EXPECT_EQ(host.shown, (std::vector<QString>{"frmAbout", "frmAbout"}));
    EXPECT_EQ(Forms::Count(), 2); // nothing stays loaded
}

TEST_F(Router, ChartsAreRefusedForTwoLevelsAcross) {
    Toolbar& tb = MDIForm1::Default().Toolbar1;
    gAcrossLevels = 2;
    for (const char* key : {"graph2D", "graph3D"}) {
        recorder->clear();
        click(key);
        ASSERT_EQ(recorder->boxes().size(), 1u) << key;
        EXPECT_EQ(recorder->last().prompt,
                  QStringLiteral("Graph is not possible for more than one level across!"));
        EXPECT_EQ(recorder->last().icon(), int(vb::vbInformation));
        EXPECT_EQ(recorder->last().title, QStringLiteral("Corvex Report"));
        EXPECT_EQ(tb.PressedInGroup(), QStringLiteral("report"));
    }
    // One level across, but no report: the empty grid is refused as well.
    gAcrossLevels = 1;
    recorder->clear();
    click("graph2D");
    ASSERT_EQ(recorder->boxes().size(), 1u);
    EXPECT_EQ(recorder->last().prompt, QStringLiteral("Graph is not possible without data rows!"));
    EXPECT_EQ(tb.PressedInGroup(), QStringLiteral("report"));
    EXPECT_EQ(Forms::Count(), 2);
}

TEST_F(Router, ChartKeysOpenTheChartWindowAndReportClosesIt) {
    const QString dir = adsFolder(QStringLiteral("data"), {{QStringLiteral("x.str"), adsCrossTab()}});
    ASSERT_TRUE(open(dir + "/x.str"));
    frmMain::Default().BuildReport();
    Toolbar& tb = MDIForm1::Default().Toolbar1;
    click("graph2D");
    EXPECT_TRUE(recorder->empty()) << prompts().join('|').toStdString();
    ASSERT_TRUE(frmGraph::IsOpen());
    EXPECT_EQ(frmGraph::Default().Caption(), QStringLiteral("2D Chart [1] of ") + frmMain::Default().Caption);
    EXPECT_EQ(Forms::At(2), &frmGraph::Default());
    EXPECT_EQ(frmGraph::Default().Width, MDIForm1::Default().ScaleWidth);
    click("report");
    EXPECT_FALSE(frmGraph::IsOpen());
    EXPECT_EQ(Forms::Count(), 2);

    // A 3D build that fails releases the main toolbar's 3D button.
    flexgrid::FlexGrid& grid = frmMain::Default().VSFlexGrid1;
    grid.SetTextMatrix(grid.FixedRows() + 1, gDownLevels + 1, QStringLiteral("x"));
    click("graph3D");
    EXPECT_EQ(prompts(), QStringList{"Type mismatch"});
    EXPECT_EQ(tb.PressedInGroup(), QString());
}

TEST_F(Router, ReportClosesEveryWindowAfterTheFirstTwo) {
    ExtraWindow a, b;
    Forms::Add(&a);
    Forms::Add(&b);
    ASSERT_EQ(Forms::Count(), 4);
    click("report");
    EXPECT_EQ(a.unloads, 1);
    EXPECT_EQ(b.unloads, 1);
    EXPECT_EQ(Forms::Count(), 2);
    EXPECT_EQ(Forms::At(0), &MDIForm1::Default());
    EXPECT_EQ(Forms::At(1), &frmMain::Default());
}

TEST_F(Router, CommandsOfAnOpenReport) {
    const QString dir = adsFolder(QStringLiteral("data"), {{QStringLiteral("x.str"), adsCrossTab()}});
    ASSERT_TRUE(open(dir + "/x.str"));
    click("criteria");
    ASSERT_EQ(recorder->boxes().size(), 1u);
    EXPECT_EQ(recorder->last().prompt, QStringLiteral("Spend by Media"));
    EXPECT_EQ(recorder->last().title, QStringLiteral("Report Criteria"));
    EXPECT_EQ(recorder->last().style, int(vb::vbOKOnly));
    gCriteriaText = QStringLiteral(" Month in(Jan,Feb)");
    click("criteria");
    EXPECT_EQ(recorder->last().prompt, QStringLiteral("Month in(Jan,Feb)\rSpend by Media"));
    frmMain::Default().mReportTitle.clear();
    EXPECT_EQ(frmMain::Default().GetReportCriteria(), QStringLiteral("Month in(Jan,Feb)\r"));

    click("changeLayout");
    click("changeLayout");
    click("saveas");
    EXPECT_EQ(host.shown, (std::vector<QString>{"frmChangeLayout", "frmChangeLayout", "frmSaveAs"}));
    EXPECT_EQ(Forms::Count(), 2);
    // Opened without a command line: "save" writes into the layout's folder without asking.
    click("save");
    EXPECT_EQ(host.shown.size(), 3u);
    EXPECT_TRUE(QFile::exists(dir + "/data.str"));
}

TEST_F(Router, OpenAsksForALayoutAndBuildsIt) {
    const QString dir = adsFolder(QStringLiteral("data"), {{QStringLiteral("x.str"), adsCrossTab()}});
    // Cancelled: the cancellation is reported, nothing opens.
    click("open");
    ASSERT_EQ(host.openRequests.size(), 1u);
    const FileDialogRequest& request = host.openRequests[0];
    EXPECT_EQ(request.filter, QStringLiteral("Layout Files (*.dtr;*.str)|*.dtr;*.str"));
    EXPECT_TRUE(QDir(request.initialFolder).exists());
    ASSERT_EQ(recorder->boxes().size(), 1u);
    EXPECT_EQ(recorder->last().prompt, QStringLiteral("Cancel was selected."));
    EXPECT_EQ(recorder->last().icon(), int(vb::vbCritical));
    EXPECT_FALSE(IsReportOpen());

    recorder->clear();
    host.openAnswer = dir + "/x.str";
    click("open");
    EXPECT_TRUE(recorder->empty()) << prompts().join('|').toStdString();
    EXPECT_TRUE(IsReportOpen());
    EXPECT_EQ(gLayoutPath, dir + "/x.str");
    const flexgrid::FlexGrid& grid = frmMain::Default().VSFlexGrid1;
    EXPECT_GT(grid.Rows(), grid.FixedRows()); // the grid is built
    EXPECT_FALSE(frmMain::Default().mFirstActivate);
}

TEST_F(Router, FirstActivationOpensTheCommandLineOnce) {
    const QString dir = adsFolder(QStringLiteral("data"), {{QStringLiteral("x.dtr"), adsDetail()}});
    frmMain& report = frmMain::Default();
    report.CommandLine = dir + "/ADS.DBF";
    ASSERT_TRUE(report.mFirstActivate);
    RunEvent([&] { report.Form_Activate(); });
    EXPECT_TRUE(recorder->empty()) << prompts().join('|').toStdString();
    EXPECT_TRUE(IsReportOpen());
    EXPECT_TRUE(gIsDtr);
    EXPECT_GT(report.VSFlexGrid1.Rows(), 1);
    const QString copy = gDataFolder;
    RunEvent([&] { report.Form_Activate(); }); // later activations open nothing
    EXPECT_EQ(gDataFolder, copy);
}

TEST_F(Router, ARefusedCommandLineEndsTheProgram) {
    frmMain& report = frmMain::Default();
    report.CommandLine = QStringLiteral("sales.dbf");
    RunEvent([&] { report.Form_Activate(); });
    EXPECT_TRUE(ProgramHasEnded());
    EXPECT_EQ(host.programEndings, 1);
    EXPECT_FALSE(report.IsLoaded());
    EXPECT_EQ(prompts(), QStringList{"Unauthorized execution. Can't continue!"});
    // Nothing runs after the end.
    RunEvent([&] { MDIForm1::Default().ClickButton(QStringLiteral("help")); });
    EXPECT_TRUE(host.shown.empty());
}

TEST_F(Router, AnEmptyCommandLineLeavesTheWindowEmpty) {
    frmMain& report = frmMain::Default();
    RunEvent([&] { report.Form_Activate(); });
    EXPECT_FALSE(ProgramHasEnded());
    EXPECT_TRUE(recorder->empty());
    EXPECT_FALSE(IsReportOpen());
    for (int p = 1; p <= MDIForm1::Default().Toolbar1.Count(); ++p)
        EXPECT_TRUE(MDIForm1::Default().Toolbar1.Button(p).Visible);
}

TEST_F(Router, ClosingTheMainWindowEndsTheProgram) {
    ExtraWindow chart;
    Forms::Add(&chart);
    RunEvent([] { MDIForm1::Default().Unload(); });
    EXPECT_EQ(chart.unloads, 1);
    EXPECT_TRUE(ProgramHasEnded());
    EXPECT_FALSE(frmMain::Default().IsLoaded());
    EXPECT_EQ(Forms::Count(), 0);
}

TEST_F(Router, MainWithTheNullHostOpensAndBuildsAtOnce) {
    const QString dir = adsFolder(QStringLiteral("data"), {{QStringLiteral("x.str"), adsCrossTab()}});
    SetWindowHost(nullptr);
    ResetProgram();
    RunEvent([&] { Main(dir + "/ADS.DBF"); });
    EXPECT_TRUE(recorder->empty()) << prompts().join('|').toStdString();
    EXPECT_TRUE(IsReportOpen());
    EXPECT_GT(frmMain::Default().VSFlexGrid1.Rows(), frmMain::Default().VSFlexGrid1.FixedRows());
}

} // namespace
