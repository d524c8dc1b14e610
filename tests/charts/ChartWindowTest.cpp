// The chart window's logic without a display: drill levels, titles, hover,
// the 3D hot cell and view changes, failures, the window's toolbar, caption
// numbers and JPEG export, on report grids written in the test.

#include "charts/ChartBuilder.h"
#include "charts/ChartController.h"
#include "charts/frmGraph.h"
#include "output/frmPrint.h"
#include "platform/flexgrid/FlexGrid.h"
#include "platform/vb/Cursor.h"
#include "report/WindowHost.h"
#include "tests/charts/ChartTestSupport.h"
#include "tests/platform/printer/PageReader.h"

#include <gtest/gtest.h>

namespace {

using namespace charttest;
using chart::ChartRegion;
using charts::ChartController;
using charts::GraphMode;

// Region over City over Shop, subtotals on the first two levels.
std::vector<GridRow> threeLevels() {
    return {
        {"H", {"", "Region", "City", "Shop", "2003", "2004", "Total Year"}},
        {"H", {"", "", "", "", "Amount", "Amount", "Amount"}},
        {"T", {"", "", "", "", "60", "0", "60"}},
        {"S1", {"", "North", "", "", "40", "", "40"}},
        {"S2", {"", "North", "Paris", "", "30", "", "30"}},
        {"D", {"", "North", "Paris", "Shop A", "10", "", "10"}},
        {"D", {"", "North", "Paris", "Shop B", "20", "", "20"}},
        {"S2", {"", "North", "Lyon", "", "10", "", "10"}},
        {"D", {"", "North", "Lyon", "Shop C", "10", "", "10"}},
        {"S1", {"", "South", "", "", "20", "", "20"}},
        {"S2", {"", "South", "Rome", "", "20", "", "20"}},
        {"D", {"", "South", "Rome", "Shop D", "20", "", "20"}},
    };
}

const QString kLevel1Title = QStringLiteral(" \"Amount\" by Region (across Year)");
const QString kLevel2Title = QStringLiteral(" \"Amount\" by City (across Year)");

class ChartLogic : public testsupport::ProgramTest {
protected:
    flexgrid::FlexGrid grid;
    ChartController chart;
    RecordingRenderer renderer;
    ManualTimer timer;

    void SetUp() override {
        ProgramTest::SetUp();
        FillGrid(grid, threeLevels());
        SetReport(3, {{"Amount"}});
    }
    void start(GraphMode mode) {
        chart.SetMode(mode);
        chart.SetReportGrid(&grid);
        chart.SetRenderer(&renderer);
        chart.SetTimer(&timer);
        chart.ResetLevels();
        chart.Build();
    }
    QStringList series() const {
        QStringList names;
        for (const auto& s : renderer.chart.series)
            names << s.name;
        return names;
    }
    // Hovers item s at point p of the 2D chart, then clicks.
    void hoverAndClick(int s, int p = 0) {
        chart.Chart2D1_MouseMove(Mouse(Qt::NoButton, ChartRegion::ChartArea, s, p, 0));
        chart.Chart2D1_Click();
    }
    void rightClick(ChartRegion region, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        chart.Chart2D1_MouseDown(Mouse(Qt::RightButton, region, -1, -1, -1, modifiers));
        chart.Chart2D1_MouseUp(Mouse(Qt::RightButton, region, -1, -1, -1, modifiers));
    }
};

TEST_F(ChartLogic, TitlesAndDrillPathFromLevelOneToThree) {
    start(GraphMode::Chart2D);
    EXPECT_TRUE(recorder->empty()) << recorder->prompts().join('|').toStdString();
    EXPECT_EQ(series(), (QStringList{"North", "South"}));
    EXPECT_EQ(renderer.chart.pointLabels, (QStringList{"2003", "2004"}));
    EXPECT_EQ(renderer.chart.header.text, kLevel1Title);
    EXPECT_EQ(renderer.chart.footer.text, QString());
    EXPECT_EQ(renderer.chart.series[1].color, chart::DefaultPalette()[1]);

    hoverAndClick(0);
    EXPECT_EQ(chart.mLevel, 2);
    EXPECT_EQ(series(), (QStringList{"Paris", "Lyon"}));
    EXPECT_EQ(renderer.chart.header.text, kLevel2Title);
    EXPECT_EQ(renderer.chart.footer.text, QStringLiteral("for North"));

    hoverAndClick(0);
    EXPECT_EQ(chart.mLevel, 3);
    EXPECT_EQ(series(), (QStringList{"Shop A", "Shop B"}));
    EXPECT_EQ(renderer.chart.footer.text, QStringLiteral("for North - Paris"));
    EXPECT_EQ(chart.DrillPath(), (QStringList{"North", "Paris"}));
    // The deepest level drills no further.
    hoverAndClick(1);
    EXPECT_EQ(chart.mLevel, 3);
    EXPECT_EQ(renderer.batch, 0);
}

TEST_F(ChartLogic, AUserTitleLivesAsLongAsItsLevel) {
    start(GraphMode::Chart2D);
    hoverAndClick(0);
    recorder->answerInput(QStringLiteral("Paris and Lyon"));
    chart.Chart2D1_MouseDown(Mouse(Qt::RightButton, ChartRegion::Header));
    EXPECT_EQ(recorder->last().prompt, QStringLiteral("Enter graph title "));
    EXPECT_EQ(recorder->last().title, QStringLiteral("Corvex Report"));
    EXPECT_EQ(renderer.chart.header.text, QStringLiteral("Paris and Lyon"));
    recorder->answerInput(QStringLiteral("my footer"));
    chart.Chart2D1_MouseDown(Mouse(Qt::RightButton, ChartRegion::Footer));
    EXPECT_EQ(recorder->last().prompt, QStringLiteral("Enter graph footer "));
    EXPECT_EQ(renderer.chart.footer.text, QStringLiteral("my footer"));
    // Cancelled or empty: unchanged.
    recorder->answerInputCancel();
    chart.Chart2D1_MouseDown(Mouse(Qt::RightButton, ChartRegion::Header));
    recorder->answerInput(QString());
    chart.Chart2D1_MouseDown(Mouse(Qt::RightButton, ChartRegion::Header));
    EXPECT_EQ(renderer.chart.header.text, QStringLiteral("Paris and Lyon"));

    // 2 → 3 → 2 keeps it.
    hoverAndClick(0);
    EXPECT_EQ(renderer.chart.header.text, QStringLiteral(" \"Amount\" by Shop (across Year)"));
    rightClick(ChartRegion::ChartArea);
    EXPECT_EQ(chart.mLevel, 2);
    EXPECT_EQ(renderer.chart.header.text, QStringLiteral("Paris and Lyon"));
    EXPECT_EQ(renderer.chart.footer.text, QStringLiteral("my footer"));
    // 2 → 1 → 2 does not.
    rightClick(ChartRegion::ChartArea);
    EXPECT_EQ(chart.mLevel, 1);
    EXPECT_EQ(renderer.chart.header.text, kLevel1Title);
    hoverAndClick(1);
    EXPECT_EQ(series(), (QStringList{"Rome"}));
    EXPECT_EQ(renderer.chart.header.text, kLevel2Title);
    EXPECT_EQ(renderer.chart.footer.text, QStringLiteral("for South"));
}

TEST_F(ChartLogic, DrillConditions) {
    start(GraphMode::Chart2D);
    // Right after a build the hover label is empty: a click drills nothing.
    chart.Chart2D1_Click();
    EXPECT_EQ(chart.mLevel, 1);
    // Too far from the bar, or off the plot area: no hover, no drill.
    chart.Chart2D1_MouseMove(Mouse(Qt::NoButton, ChartRegion::ChartArea, 0, 0, 5));
    chart.Chart2D1_MouseMove(Mouse(Qt::NoButton, ChartRegion::None, 0, 0, 0));
    chart.Chart2D1_Click();
    EXPECT_EQ(chart.mLevel, 1);
    // A value that shows no text (point 2004 is empty) cannot be drilled into.
    hoverAndClick(0, 1);
    EXPECT_EQ(chart.HoverLabel().text, QString());
    EXPECT_FALSE(renderer.hoverShown);
    EXPECT_EQ(chart.mLevel, 1);
    // Hovered, moved off, clicked on the background: the hovered item.
    chart.Chart2D1_MouseMove(Mouse(Qt::NoButton, ChartRegion::ChartArea, 1, 0, 2));
    chart.Chart2D1_MouseMove(Mouse(Qt::NoButton, ChartRegion::None));
    chart.Chart2D1_Click();
    EXPECT_EQ(series(), (QStringList{"Rome"}));

    // Up: only the right button without shift, control or alt.
    chart.Chart2D1_MouseUp(Mouse(Qt::LeftButton));
    chart.Chart2D1_MouseUp(Mouse(Qt::RightButton, ChartRegion::ChartArea, -1, -1, -1, Qt::ShiftModifier));
    chart.Chart2D1_MouseUp(Mouse(Qt::RightButton, ChartRegion::ChartArea, -1, -1, -1, Qt::ControlModifier));
    EXPECT_EQ(chart.mLevel, 2);
    rightClick(ChartRegion::ChartArea);
    EXPECT_EQ(chart.mLevel, 1);
    rightClick(ChartRegion::ChartArea);
    EXPECT_EQ(chart.mLevel, 1);
    EXPECT_EQ(chart.mLevels.size(), 1u);
}

TEST_F(ChartLogic, OthersIsNotDrilledInto) {
    // 20 regions with one city each.
    std::vector<GridRow> rows{
        {"H", {"", "Region", "City", "2003"}}, {"H", {"", "", "", "Amount"}}, {"T", {"", "", "", "210"}}};
    for (int i = 1; i <= 20; ++i) {
        const QString region = QStringLiteral("R%1").arg(i), value = QString::number(i);
        rows.push_back({"S1", {"", region, "", value}});
        rows.push_back({"D", {"", region, "C" + region, value}});
    }
    FillGrid(grid, rows);
    SetReport(2, {{"Amount"}});
    start(GraphMode::Chart2D);
    ASSERT_TRUE(chart.mHasOthers);
    ASSERT_EQ(renderer.chart.seriesCount(), 16);
    EXPECT_EQ(renderer.chart.series[15].name, QStringLiteral("Others"));
    EXPECT_EQ(renderer.chart.series[15].color, QColor(204, 0, 0));
    EXPECT_EQ(renderer.chart.series[15].values, (std::vector<double>{15}));
    hoverAndClick(15);
    EXPECT_EQ(chart.mLevel, 1);
    hoverAndClick(14); // R6, the smallest named
    EXPECT_EQ(chart.mLevel, 2);
    EXPECT_EQ(series(), (QStringList{"CR6"}));
}

TEST_F(ChartLogic, HoverLabelAndItsTimer) {
    start(GraphMode::Chart2D);
    chart.Chart2D1_MouseMove(Mouse(Qt::NoButton, ChartRegion::ChartArea, 1, 0, 3));
    EXPECT_TRUE(renderer.hoverShown);
    EXPECT_EQ(renderer.hoverText, QStringLiteral("20"));
    EXPECT_EQ(renderer.hoverSeries, 1);
    EXPECT_TRUE(timer.running);
    EXPECT_EQ(timer.interval, 3000);
    // The same item while the label shows: only the timer restarts.
    renderer.hoverText.clear();
    chart.Chart2D1_MouseMove(Mouse(Qt::NoButton, ChartRegion::ChartArea, 1, 0, 1));
    EXPECT_TRUE(renderer.hoverText.isEmpty());
    // The tick hides it and stops; the text stays for a click.
    timer.tick();
    EXPECT_FALSE(renderer.hoverShown);
    EXPECT_FALSE(timer.running);
    EXPECT_EQ(chart.HoverLabel().text, QStringLiteral("20"));
    // Another item moves it there.
    chart.Chart2D1_MouseMove(Mouse(Qt::NoButton, ChartRegion::ChartArea, 0, 0, 0));
    EXPECT_EQ(renderer.hoverText, QStringLiteral("40"));
    EXPECT_EQ(renderer.hoverSeries, 0);
    // "labels": value labels on, the hover label emptied.
    chart.SetLabelsPressed(true);
    chart.ShowDataLabels2D();
    EXPECT_TRUE(renderer.chart.valueLabels);
    EXPECT_EQ(chart.HoverLabel().text, QString());
    EXPECT_FALSE(renderer.hoverShown);
}

TEST_F(ChartLogic, HotCellAndViewChangesIn3D) {
    start(GraphMode::Chart3D);
    EXPECT_EQ(renderer.chart.kind, chart::ChartKind::Bar3D);
    chart.SetLabelsPressed(true);
    chart.ShowDataLabels3D();
    chart::ChartHit onSouth{ChartRegion::ChartArea, 1, 0, 0};
    chart.Chart3D1_MouseMove(onSouth);
    EXPECT_EQ(chart.mHotRow, 1);
    EXPECT_EQ(chart.mHotCol, 2);
    EXPECT_EQ(renderer.hoverText, QStringLiteral("20"));
    EXPECT_TRUE(timer.running);
    // Off every cell: no hot cell, the label hidden at once.
    chart.Chart3D1_MouseMove(chart::ChartHit{ChartRegion::None});
    EXPECT_EQ(chart.mHotCol, 0);
    EXPECT_FALSE(renderer.hoverShown);
    chart.Chart3D1_MouseMove(onSouth);

    // A rotation: labels off, hover and tick wait, the timer keeps running.
    chart.Chart3D1_InteractionStart();
    EXPECT_FALSE(renderer.chart.valueLabels);
    EXPECT_FALSE(renderer.hoverShown);
    chart.Chart3D1_MouseMove(chart::ChartHit{ChartRegion::ChartArea, 0, 0, 0});
    EXPECT_EQ(chart.mHotCol, 2);
    chart.ShowDataLabels3D();
    EXPECT_FALSE(renderer.chart.valueLabels);
    timer.tick();
    EXPECT_TRUE(timer.running);
    chart.Chart3D1_InteractionEnd();
    EXPECT_TRUE(renderer.chart.valueLabels);
    timer.tick();
    EXPECT_FALSE(timer.running);

    // The click drills into the hot cell's item once the hover has shown a value.
    chart.Chart3D1_Click();
    EXPECT_EQ(chart.mLevel, 1);
    chart.Chart3D1_MouseMove(onSouth);
    chart.Chart3D1_Click();
    EXPECT_EQ(chart.mLevel, 2);
    EXPECT_EQ(series(), (QStringList{"Rome"}));
    EXPECT_EQ(renderer.chart.footer.text, QStringLiteral("for South"));
}

TEST_F(ChartLogic, PercentMeasureChartsAlikeIn2DAnd3D) {
    FillItemGrid(grid, 17, 2, [](int item, int point) { return 10.0 * (item + 1) + point; });
    SetReport(1, {{"Amount", true}});
    chart::ChartData charts[2];
    for (GraphMode mode : {GraphMode::Chart2D, GraphMode::Chart3D}) {
        start(mode);
        charts[mode == GraphMode::Chart3D] = renderer.chart;
    }
    EXPECT_EQ(charts[1].series.back().name, QStringLiteral("Others"));
    EXPECT_EQ(charts[1].series.back().values, (std::vector<double>{30, 32}));
    for (int s = 0; s < 16; ++s)
        EXPECT_EQ(charts[0].series[size_t(s)].values, charts[1].series[size_t(s)].values) << s;
    EXPECT_EQ(charts[1].valueLabelMask, QStringLiteral("###,###,###,###"));
    EXPECT_EQ(chart::ValueLabelText(charts[1], 1234.4), QStringLiteral("1,234"));
}

TEST_F(ChartLogic, AFailedBuildReportsAndRestoresEverything) {
    start(GraphMode::Chart3D);
    bool released = false;
    chart.OnBuild3DFailed = [&] { released = true; };
    grid.SetTextMatrix(3, 4, QStringLiteral("n/a"));
    recorder->clear();
    chart.Build();
    ASSERT_EQ(recorder->boxes().size(), 1u);
    EXPECT_EQ(recorder->last().prompt, QStringLiteral("Type mismatch"));
    EXPECT_EQ(recorder->last().icon(), int(vb::vbCritical));
    EXPECT_TRUE(released);
    EXPECT_EQ(renderer.batch, 0);
    EXPECT_FALSE(vb::IsHourglassShown());

    // A grid emptied under an open chart: refused with a message, not a raw error.
    grid.SetRows(grid.FixedRows());
    recorder->clear();
    chart.Build();
    EXPECT_EQ(recorder->prompts(), QStringList{"Graph is not possible without data rows!"});
    EXPECT_EQ(renderer.batch, 0);
}

TEST_F(ChartLogic, LevelFollowsTheRowLevelsTheGridStillHas) {
    start(GraphMode::Chart2D);
    hoverAndClick(0);
    hoverAndClick(0);
    ASSERT_EQ(chart.mLevel, 3);
    // The layout loses its third row level: the chart shows the deepest level left.
    std::vector<GridRow> rows = threeLevels();
    std::erase_if(rows, [](const GridRow& row) { return row.kind == QLatin1String("D"); });
    for (GridRow& row : rows) {
        row.cells.removeAt(3);
        if (row.kind == QLatin1String("S2")) row.kind = QStringLiteral("D");
    }
    FillGrid(grid, rows);
    SetReport(2, {{"Amount"}});
    const int builds = renderer.setCharts;
    chart.Build();
    EXPECT_TRUE(recorder->empty()) << recorder->prompts().join('|').toStdString();
    EXPECT_EQ(renderer.setCharts, builds + 1);
    EXPECT_EQ(chart.mLevel, 2);
    EXPECT_EQ(chart.mLevels.size(), 2u);
    EXPECT_EQ(series(), (QStringList{"Paris", "Lyon"}));
    EXPECT_EQ(renderer.chart.footer.text, QStringLiteral("for North"));
    EXPECT_EQ(renderer.chart.seriesCount(), 2); // each build gives each item one colour
}

// --- the window ---

class Host : public NullWindowHost {
public:
    // What the preview held when it was shown.
    struct Preview {
        QString criteria;
        double margins[4];
        bool chartMode;
        int pages;
        size_t pictures;
    };
    std::vector<Preview> previews;
    void ShowModal(Dialog& dialog) override {
        if (auto* p = dynamic_cast<frmPrint*>(&dialog))
            previews.push_back(
                {p->ReportCriteria,
                 {p->MarginTop, p->MarginBottom, p->MarginLeft, p->MarginRight},
                 p->ChartMode,
                 p->VP.PageCount(),
                 p->VP.PageCount() ? printtest::ItemsOf(p->VP, 1, printer::ItemKind::Picture).size() : 0});
        NullWindowHost::ShowModal(dialog);
    }
    std::optional<QString> saveAnswer;
    std::vector<FileDialogRequest> saves;
    int windowsShown = 0;
    std::optional<QString> ShowSave(const FileDialogRequest& request) override {
        saves.push_back(request);
        return saveAnswer;
    }
    void ShowWindow(Form&) override { ++windowsShown; }
};

class ChartWindow : public ChartLogic {
protected:
    Host host;
    QString criteria = QStringLiteral("Month in('Jan')\rSpend by Region");
    void SetUp() override {
        ChartLogic::SetUp();
        SetWindowHost(&host);
    }
    void TearDown() override {
        SetWindowHost(nullptr);
        ChartLogic::TearDown();
    }
    frmGraph& show(const QString& type) {
        charts::GraphRequest request{
            type, &grid, QStringLiteral("Sales by Region"), [this] { return criteria; }, 12000, 8000, [] {}};
        EXPECT_TRUE(charts::ShowGraph(request));
        frmGraph& graph = frmGraph::Default();
        graph.SetRenderers(&renderer, &renderer);
        return graph;
    }
};

TEST_F(ChartWindow, CaptionsNumberTheChartsOfEachTypeWhileOneIsOpen) {
    // Another window besides the main two does not count as a chart window.
    struct OtherWindow : Form {
        QString FormName() const override { return QStringLiteral("frmOther"); }
        void Unload() override { Forms::Remove(this); }
    } other;
    Forms::Add(&other);
    struct Step {
        const char* type;
        const char* caption;
    };
    for (const Step& step :
         {Step{"2D", "2D Chart [1] of Sales by Region"}, Step{"3D", "3D Chart [1] of Sales by Region"},
          Step{"2D", "2D Chart [2] of Sales by Region"}, Step{"3D", "3D Chart [2] of Sales by Region"}})
        EXPECT_EQ(show(QString::fromLatin1(step.type)).Caption(), QString::fromLatin1(step.caption));
    EXPECT_EQ(host.windowsShown, 4);
    frmGraph::Default().Unload(); // the main toolbar's "report"
    EXPECT_EQ(show(QStringLiteral("3D")).Caption(), QStringLiteral("3D Chart [1] of Sales by Region"));
    frmGraph& graph = frmGraph::Default();
    EXPECT_EQ(graph.GraphType(), QStringLiteral("3D"));
    EXPECT_EQ(graph.Width, 12000);
    EXPECT_EQ(graph.Height, 8000);
    EXPECT_EQ(Forms::IndexOf(&graph), Forms::Count() - 1);
    Forms::Remove(&other);
    graph.SetGraphType(QStringLiteral("2d"));
    EXPECT_EQ(graph.GraphType(), QStringLiteral("2D"));
}

TEST_F(ChartWindow, EachShowGraphStartsAFreshWindow) {
    frmGraph& first = show(QStringLiteral("3D"));
    first.Controller().Chart3D1_MouseMove(chart::ChartHit{ChartRegion::ChartArea, 1, 0, 0});
    first.ClickButton(QStringLiteral("3DScatter"));
    ASSERT_EQ(first.Controller().mHotCol, 2);
    frmGraph& second = show(QStringLiteral("3D"));
    EXPECT_EQ(second.Controller().mHotCol, 0);
    EXPECT_EQ(second.Controller().mHotRow, 0);
    EXPECT_EQ(renderer.chart.kind, chart::ChartKind::Bar3D);
    EXPECT_TRUE(second.Toolbar1.Value(QStringLiteral("3DBar")));
}

TEST_F(ChartWindow, ShowGraphRefusesAGridWithoutDataRows) {
    grid.SetRows(grid.FixedRows());
    charts::GraphRequest request{QStringLiteral("2D"), &grid, QStringLiteral("Sales"), {}, 100, 100, {}};
    EXPECT_FALSE(charts::ShowGraph(request));
    EXPECT_EQ(recorder->prompts(), QStringList{"Graph is not possible without data rows!"});
    EXPECT_EQ(recorder->last().icon(), int(vb::vbInformation));
    EXPECT_FALSE(frmGraph::IsOpen());
    EXPECT_EQ(host.windowsShown, 0);
}

TEST_F(ChartWindow, RefreshGraphRedrawsOnlyAnOpenWindowAtItsLevel) {
    frmGraph::Default().RefreshGraph(); // never opened
    EXPECT_FALSE(frmGraph::IsOpen());
    EXPECT_EQ(renderer.setCharts, 0);

    frmGraph& graph = show(QStringLiteral("2D"));
    ChartController& c = graph.Controller();
    c.Chart2D1_MouseMove(Mouse(Qt::NoButton, ChartRegion::ChartArea, 0, 0, 0));
    c.Chart2D1_Click();
    c.Chart2D1_MouseMove(Mouse(Qt::NoButton, ChartRegion::ChartArea, 0, 0, 0));
    c.Chart2D1_Click();
    recorder->answerInput(QStringLiteral("Shops of Paris"));
    c.Chart2D1_MouseDown(Mouse(Qt::RightButton, ChartRegion::Header));
    grid.SetTextMatrix(5, 4, QStringLiteral("15"));
    graph.RefreshGraph();
    EXPECT_EQ(c.mLevel, 3);
    EXPECT_EQ(renderer.chart.header.text, QStringLiteral("Shops of Paris"));
    EXPECT_EQ(renderer.chart.series[0].values, (std::vector<double>{15, 0}));

    graph.Unload();
    const int builds = renderer.setCharts;
    graph.RefreshGraph();
    EXPECT_EQ(renderer.setCharts, builds);
}

TEST_F(ChartWindow, ToolbarLayoutAndCommands) {
    frmGraph& graph = show(QStringLiteral("2D"));
    const charts::GraphToolbar& tb = graph.Toolbar1;
    for (const char* key : {"bar", "stack", "pie", "3d", "labels", "preview", "export"})
        EXPECT_TRUE(tb.Find(QString::fromLatin1(key))->Visible) << key;
    for (const char* key : {"3DBar", "3DSurface", "3DScatter", "sep30"})
        EXPECT_FALSE(tb.Find(QString::fromLatin1(key))->Visible) << key;
    EXPECT_TRUE(graph.Chart2DVisible);
    EXPECT_FALSE(graph.Chart3DVisible);

    // The type holds across a drill; depth and labels toggle.
    graph.ClickButton(QStringLiteral("pie"));
    EXPECT_TRUE(tb.Value(QStringLiteral("pie")));
    EXPECT_FALSE(tb.Value(QStringLiteral("bar")));
    graph.Controller().Chart2D1_MouseMove(Mouse(Qt::NoButton, ChartRegion::ChartArea, 0, 0, 0));
    graph.Controller().Chart2D1_Click();
    EXPECT_EQ(renderer.chart.kind, chart::ChartKind::Pie);
    graph.ClickButton(QStringLiteral("3d"));
    EXPECT_TRUE(renderer.chart.depth);
    graph.ClickButton(QStringLiteral("3d"));
    EXPECT_FALSE(renderer.chart.depth);
    graph.ClickButton(QStringLiteral("labels"));
    EXPECT_TRUE(renderer.chart.valueLabels);
    graph.RefreshGraph();
    EXPECT_TRUE(renderer.chart.valueLabels);
    EXPECT_EQ(renderer.chart.kind, chart::ChartKind::Pie);

    frmGraph& graph3D = show(QStringLiteral("3D"));
    EXPECT_FALSE(graph3D.Toolbar1.Find(QStringLiteral("3d"))->Visible);
    EXPECT_TRUE(graph3D.Toolbar1.Find(QStringLiteral("labels"))->Visible);
    EXPECT_TRUE(graph3D.Toolbar1.Find(QStringLiteral("3DSurface"))->Visible);
    graph3D.ClickButton(QStringLiteral("3DSurface"));
    EXPECT_EQ(renderer.chart.kind, chart::ChartKind::Surface3D);

    // Another type: caption and palette, no layout and no chart.
    frmGraph& other = show(QStringLiteral("4D"));
    EXPECT_EQ(other.Caption(), QStringLiteral("4D Chart [1] of Sales by Region")); // the 3D number
    EXPECT_FALSE(other.Chart2DVisible || other.Chart3DVisible);
    EXPECT_TRUE(other.Toolbar1.Find(QStringLiteral("3DBar"))->Visible);
    EXPECT_EQ(other.Controller().mPalette, chart::DefaultPalette());
}

TEST_F(ChartWindow, JpegExportAsksForTheFileAndWritesTheVisibleChart) {
    show(QStringLiteral("3D"));
    frmGraph& graph = show(QStringLiteral("3D"));
    // Cancelled: the dialog's cancel message, nothing written.
    graph.ClickButton(QStringLiteral("export"));
    ASSERT_EQ(host.saves.size(), 1u);
    EXPECT_EQ(host.saves[0].filter, QStringLiteral("JPEG Files (*.jpg)|*.jpg"));
    EXPECT_EQ(host.saves[0].fileName, QStringLiteral("3D Chart [2] of Sales by Region.jpg"));
    EXPECT_EQ(recorder->prompts(), QStringList{"Cancel was selected."});
    EXPECT_EQ(recorder->last().icon(), int(vb::vbCritical));
    EXPECT_TRUE(renderer.exported.isEmpty());
    // A name without extension gets ".jpg"; one with an extension keeps it.
    for (const char* name : {"/tmp/chart", "/tmp/chart.jpeg"}) {
        host.saveAnswer = QString::fromLatin1(name);
        graph.ClickButton(QStringLiteral("export"));
    }
    EXPECT_EQ(renderer.exported, (QStringList{"/tmp/chart.jpg", "/tmp/chart.jpeg"}));
}

TEST_F(ChartWindow, PrintPreviewShowsTheChartWithTheCriteria) {
    gDataTable = QStringLiteral("ADS");
    frmGraph& graph = show(QStringLiteral("2D"));
    graph.ClickButton(QStringLiteral("preview"));
    graph.ClickButton(QStringLiteral("preview"));
    EXPECT_TRUE(recorder->empty()) << recorder->prompts().join('|').toStdString();
    ASSERT_EQ(host.previews.size(), 2u); // each from a fresh window
    for (const Host::Preview& p : host.previews) {
        EXPECT_EQ(p.criteria, QStringLiteral("Month in('Jan')    Spend by Region"));
        EXPECT_EQ(std::vector<double>(p.margins, p.margins + 4), (std::vector<double>{720, 720, 200, 200}));
        EXPECT_TRUE(p.chartMode);
        EXPECT_EQ(p.pages, 1);
        EXPECT_EQ(p.pictures, 1u);
    }
    EXPECT_FALSE(frmPrint::Default().IsLoaded());

    // No data table, or no data rows: nothing opens.
    gDataTable.clear();
    graph.ClickButton(QStringLiteral("preview"));
    gDataTable = QStringLiteral("ADS");
    grid.SetRows(grid.FixedRows());
    graph.ClickButton(QStringLiteral("preview"));
    EXPECT_EQ(host.previews.size(), 2u);
    EXPECT_TRUE(recorder->empty());
}

} // namespace
