// The chart window on a real display (Xvfb: the 3D graphs render with
// OpenGL), opened from the main toolbar on the sample report: every chart
// kind paints, a click drills down, the JPEG export, the router's chart keys.

#include "charts/ChartBuilder.h"
#include "charts/frmGraph.h"
#include "charts/ui/GraphWindow.h"
#include "frame/MDIForm1.h"
#include "frame/Startup.h"
#include "frame/frmMain.h"
#include "frame/ui/MainWindow.h"
#include "frame/ui/QtWindowHost.h"
#include "output/frmPrint.h"
#include "output/ui/PreviewWindows.h"
#include "platform/chart/Chart2D.h"
#include "platform/chart/Chart3D.h"
#include "platform/flexgrid/FlexGrid.h"
#include "report/PublicModule.h"
#include "tests/frame/FrameTestSupport.h"
#include "tests/platform/chart/ChartTestUtil.h"
#include "tests/support/EventLoop.h"

#include <QAbstract3DGraph>
#include <QAction>
#include <QApplication>
#include <QChartView>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using charts::ui::GraphWindow;

using testsupport::waitFor;

// Each test boots the real program through Main on a fresh state, then acts as a user would: it
// triggers toolbar actions and sends mouse events, then lets the event loop run. Results are
// checked from two sides, in the pixels and files that come out and in the state of the shared
// default forms, with frmGraph's controller holding the chart's series, level and hover. Helpers
// find the chart window anew among the MDI subwindows, because opening another kind changes which
// chart it holds. Each test ends by expecting that no prompt was recorded.
class GraphWidgets : public frametest::FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        ResetProgram();
        qt = std::make_unique<ui::QtWindowHost>();
        // The host must be in place before Main runs, since the main window is fetched from it
        // afterwards.
        SetWindowHost(qt.get());
        RunEvent([] { Main(testsupport::sourceDir() + QStringLiteral("/samples/ads/ADS.DBF")); });
        // Opening the report finishes in the event loop, so IsReportOpen() is asked only after the
        // first activation has cleared its flag.
        ASSERT_TRUE(waitFor([] { return !frmMain::Default().mFirstActivate; }));
        ASSERT_TRUE(IsReportOpen()) << prompts().join('|').toStdString();
        main = qt->mainWindow();
        // A wide window gives the chart enough width for the print test, which needs a control of
        // at least 768 pixels.
        main->resize(1100, 800);
        QTest::qWait(50);
    }
    void TearDown() override {
        // The global pointer is cleared before the host dies, so nothing can reach a destroyed
        // host during the rest of the teardown.
        SetWindowHost(nullptr);
        qt.reset();
        FrameTest::TearDown();
    }
    void trigger(const char* key) {
        main->buttonAction(QString::fromLatin1(key))->trigger();
        QTest::qWait(30);
    }
    // The chart window in the main window's client area, or nullptr.
    GraphWindow* graphWindow() const {
        // With several chart windows the last one in the list would win; the toolbar test checks
        // that there is just one.
        GraphWindow* found = nullptr;
        for (QMdiSubWindow* sub : main->mdiArea()->subWindowList())
            if (auto* window = qobject_cast<GraphWindow*>(sub->widget())) found = window;
        return found;
    }
    int graphWindows() const {
        int count = 0;
        for (QMdiSubWindow* sub : main->mdiArea()->subWindowList())
            if (qobject_cast<GraphWindow*>(sub->widget())) ++count;
        return count;
    }
    // A function that returns a value can't use ASSERT, so failure is reported with EXPECT and a
    // nullptr that callers assert on. The waits let the window be exposed and painted before its
    // pixels or item positions are used.
    GraphWindow* open(const char* key) {
        trigger(key);
        GraphWindow* window = graphWindow();
        EXPECT_NE(window, nullptr);
        if (!window) return nullptr;
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        QTest::qWait(100);
        return window;
    }
    void click(GraphWindow* window, const char* key) {
        window->buttonAction(QString::fromLatin1(key))->trigger();
        QTest::qWait(50);
    }
    QStringList series() const {
        QStringList names;
        for (const auto& s : frmGraph::Default().Controller().Chart().series)
            names << s.name;
        return names;
    }
    // Builds the expected second-level names straight from the grid, filtered by one medium, so a
    // drill-down by mouse is compared with a result that didn't pass through the chart window.
    QStringList brandsOf(const QString& media) const {
        QStringList names;
        for (const auto& item :
             charts::BuildChartSeries(frmMain::Default().VSFlexGrid1, gDownLevels, gVariables, 2, {media})
                 .items)
            names << item.label;
        return names;
    }

    std::unique_ptr<ui::QtWindowHost> qt;
    ui::MainWindow* main = nullptr;
};

TEST_F(GraphWidgets, EveryKindPaintsThePalettesColours) {
    const auto& palette = chart::DefaultPalette();
    struct Kind {
        // The key on the main toolbar that opens the window; kindKey is then pressed on the chart
        // window's own toolbar.
        const char* graphKey;
        const char* kindKey;
        int tolerance; // the 3D faces are lit: near the colour, not on it
    };
    for (const Kind& kind :
         {Kind{"graph2D", "bar", 6}, Kind{"graph2D", "stack", 6}, Kind{"graph2D", "pie", 6},
          Kind{"graph3D", "3DBar", 40}, Kind{"graph3D", "3DSurface", 40}, Kind{"graph3D", "3DScatter", 40}}) {
        SCOPED_TRACE(kind.kindKey);
        GraphWindow* window = open(kind.graphKey);
        ASSERT_NE(window, nullptr);
        click(window, kind.kindKey);
        // The two chart classes need a common pointer type for the conditional, so one side is
        // cast to the base. A window holding a 3D chart returns null from chart2D().
        chart::ChartControl* control =
            window->chart2D() ? static_cast<chart::ChartControl*>(window->chart2D()) : window->chart3D();
        ASSERT_TRUE(control->isVisible());
        const QImage picture = control->Grab();
        charttest::SaveShot(picture, QStringLiteral("graph-%1").arg(QString::fromLatin1(kind.kindKey)));
        ASSERT_EQ(picture.size(), control->size());
        // The first three palette colours must each cover more than 60 pixels, so a series that is
        // missing or drawn in another colour fails with its index.
        for (int s = 0; s < 3; ++s)
            EXPECT_GT(charttest::CountPixels(picture, palette[size_t(s)], kind.tolerance), 60) << s;
        EXPECT_GT(charttest::CountPixels(picture, QColor(255, 0, 0), 40), 20); // the header
    }
    EXPECT_TRUE(recorder->empty()) << prompts().join('|').toStdString();
}

TEST_F(GraphWidgets, AClickOnABarDrillsDownAndARightClickUp) {
    GraphWindow* window = open("graph2D");
    ASSERT_NE(window, nullptr);
    chart::Chart2D* chart = window->chart2D();
    // Fixes what the point below belongs to: item 0 of series 0 is a Cinema bar, so the drill-down
    // must show Cinema's brands.
    ASSERT_EQ(series().first(), QStringLiteral("Cinema"));
    QWidget* view = chart->View()->viewport();
    const QPoint at = chart->ItemPoint(0, 0).toPoint();
    QTest::mouseMove(view, at);
    // The click waits until the chart has noticed the bar under the mouse, shown by a filled hover
    // label.
    ASSERT_TRUE(waitFor([] { return !frmGraph::Default().Controller().HoverLabel().text.isEmpty(); }));
    QTest::mouseClick(view, Qt::LeftButton, {}, at);
    ASSERT_TRUE(waitFor([] { return frmGraph::Default().Controller().mLevel == 2; }));
    EXPECT_EQ(series(), brandsOf(QStringLiteral("Cinema")));
    EXPECT_EQ(chart->Chart().footer.text, QStringLiteral("for Cinema"));
    QTest::mouseClick(view, Qt::RightButton, {}, at);
    EXPECT_EQ(frmGraph::Default().Controller().mLevel, 1);
    EXPECT_EQ(series().first(), QStringLiteral("Cinema"));

    // 3D: the bar under the mouse, once the graph has found it.
    window = open("graph3D");
    ASSERT_NE(window, nullptr);
    chart::Chart3D* chart3D = window->chart3D();
    // The series index also picks the palette colour by which the bar is found in the picture;
    // indexOf gives -1 when the name is absent.
    const int tv = int(series().indexOf(QStringLiteral("TV")));
    ASSERT_GE(tv, 0);
    // The colour is searched in a picture of the whole control, while mouse events go to the graph
    // inside it, so the graph's origin is subtracted. With the graph at (0, 40), a pixel at (300,
    // 240) becomes (300, 200).
    const QPoint pixel = charttest::CentreOfPixels(chart3D->Grab(), chart::DefaultPalette()[size_t(tv)], 30) -
                         chart3D->GraphRect().topLeft();
    ASSERT_GE(pixel.x(), 0);
    QTest::mouseMove(chart3D->Graph(), pixel);
    ASSERT_TRUE(waitFor([] { return frmGraph::Default().Controller().mHotCol != 0; }));
    // Hot columns count from 1 because 0 means none: series index 2 is column 3.
    EXPECT_EQ(frmGraph::Default().Controller().mHotCol, tv + 1);
    QTest::mouseClick(chart3D->Graph(), Qt::LeftButton, {}, pixel);
    ASSERT_TRUE(waitFor([] { return frmGraph::Default().Controller().mLevel == 2; }));
    EXPECT_EQ(series(), brandsOf(QStringLiteral("TV")));
    EXPECT_TRUE(recorder->empty()) << prompts().join('|').toStdString();
}

TEST_F(GraphWidgets, JpegExportWritesTheChartAtItsSize) {
    for (const char* key : {"graph2D", "graph3D"}) {
        SCOPED_TRACE(key);
        GraphWindow* window = open(key);
        ASSERT_NE(window, nullptr);
        QString suggested;
        // The chosen name carries no extension, yet the file is looked for with .jpg, so the
        // export has to add it.
        const QString target = file(QString::fromLatin1(key));
        // Answers the save dialog without showing one and keeps the name it was offered.
        qt->saveDialog = [&](const FileDialogRequest& request) {
            suggested = request.fileName;
            return std::optional<QString>(target);
        };
        click(window, "export");
        EXPECT_EQ(suggested, frmGraph::Default().Caption() + QStringLiteral(".jpg"));
        const QWidget* control =
            window->chart2D() ? static_cast<QWidget*>(window->chart2D()) : window->chart3D();
        EXPECT_EQ(charttest::Identify(target + QStringLiteral(".jpg")),
                  QStringLiteral("%1 %2 JPEG").arg(control->width()).arg(control->height()));
    }
    EXPECT_TRUE(recorder->empty()) << prompts().join('|').toStdString();
}

TEST_F(GraphWidgets, TheMainToolbarsChartKeys) {
    const QString report = frmMain::Default().Caption;
    GraphWindow* window = open("graph2D");
    ASSERT_NE(window, nullptr);
    // The title belongs to the MDI subwindow, which is the chart window's parent.
    EXPECT_EQ(window->parentWidget()->windowTitle(), QStringLiteral("2D Chart [1] of ") + report);
    // The chart window stands over the client area, in front of the grid.
    EXPECT_EQ(main->mdiArea()->activeSubWindow(), window->parentWidget());
    open("graph3D");
    // Switching kind must not leave a second chart window behind. The numbers run separately for
    // each kind: 3D starts at 1 after 2D [1], and the next 2D chart is [2].
    EXPECT_EQ(graphWindows(), 1);
    EXPECT_EQ(graphWindow()->parentWidget()->windowTitle(), QStringLiteral("3D Chart [1] of ") + report);
    ASSERT_NE(graphWindow()->chart3D(), nullptr);
    EXPECT_TRUE(graphWindow()->chart3D()->isVisible());
    EXPECT_EQ(graphWindow()->chart2D(), nullptr);
    open("graph2D");
    EXPECT_EQ(graphWindow()->parentWidget()->windowTitle(), QStringLiteral("2D Chart [2] of ") + report);

    // "report" closes it and presses itself; the next chart is number 1 again.
    trigger("report");
    // The subwindow may leave the list only after more events have run, so the count is polled.
    EXPECT_TRUE(waitFor([&] { return graphWindows() == 0; }));
    EXPECT_FALSE(frmGraph::IsOpen());
    EXPECT_TRUE(main->buttonAction(QStringLiteral("report"))->isChecked());
    window = open("graph3D");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->parentWidget()->windowTitle(), QStringLiteral("3D Chart [1] of ") + report);
    EXPECT_TRUE(main->buttonAction(QStringLiteral("graph3D"))->isChecked());
    // Its own close box unloads it too.
    window->parentWidget()->close();
    EXPECT_TRUE(waitFor([&] { return graphWindows() == 0; }));
    EXPECT_FALSE(frmGraph::IsOpen());
    EXPECT_TRUE(recorder->empty()) << prompts().join('|').toStdString();
}

TEST_F(GraphWidgets, ChartPrintPreviewPrintsThePictureFramedOnThePage) {
    for (const char* key : {"graph2D", "graph3D"}) {
        SCOPED_TRACE(key);
        GraphWindow* window = open(key);
        ASSERT_NE(window, nullptr);
        const QWidget* control =
            window->chart2D() ? static_cast<QWidget*>(window->chart2D()) : window->chart3D();
        const QString pdf = file(QString::fromLatin1(key) + QStringLiteral(".pdf"));
        bool chartMode = false;
        qt->onDialogShown = [&](QDialog* dialog) {
            if (auto* preview = qobject_cast<ui::PrintPreviewWindow*>(dialog)) {
                qt->onDialogShown = nullptr;
                // Read while the preview is open, because the form is unloaded by the time the
                // test goes on.
                chartMode = frmPrint::Default().ChartMode;
                preview->pdfFileChooser = [&] { return pdf; };
                preview->action(QStringLiteral("pdf"))->trigger();
                // Closing from within the hook lets the wait below see the form unloaded.
                preview->close();
            }
        };
        click(window, "preview");
        ASSERT_TRUE(waitFor([&] { return QFile::exists(pdf) && !frmPrint::Default().IsLoaded(); }));
        EXPECT_TRUE(chartMode);

        // The page at 72 dots per inch: 20 twips a dot.
        testsupport::runProgram(QStringLiteral("pdftoppm"),
                                {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-png"),
                                 QStringLiteral("-singlefile"), pdf, file(QString::fromLatin1(key))});
        const QImage page(file(QString::fromLatin1(key) + QStringLiteral(".png")));
        ASSERT_FALSE(page.isNull());
        charttest::SaveShot(page, QStringLiteral("print-%1").arg(QString::fromLatin1(key)));
        // Grows into the bounding box of all strongly blue pixels, the colour of the printed
        // frame; uniting with the initial null rectangle simply yields the first pixel.
        QRect frame;
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x) {
                const QColor c = page.pixelColor(x, y);
                if (c.blue() > 200 && c.red() < 60 && c.green() < 60) frame |= QRect(x, y, 1, 1);
            }
        // Wider than the room between the margins (200 twips): stretched to
        // them; lower than the page: centred at its own height.
        ASSERT_GT(control->width() * 15, 11906 - 400);
        // A margin of 200 twips is 10 dots at 20 twips a dot.
        EXPECT_NEAR(frame.left(), 10, 3);
        EXPECT_NEAR(frame.right(), page.width() - 10, 3);
        // A control 600 pixels high is 9000 twips, or 450 dots; the pen adds 5, giving 455.
        EXPECT_NEAR(frame.height(), control->height() * 15.0 / 20 + 5, 3); // the pen is 100 twips wide
        EXPECT_NEAR(frame.center().y(), page.height() / 2.0, 3);
        // Cuts off most of the frame's line, so the colours counted next come from the chart
        // itself.
        const QImage inside = page.copy(frame.adjusted(4, 4, -4, -4));
        EXPECT_GT(charttest::CountPixels(inside, chart::DefaultPalette()[0], 40), 50);
        EXPECT_GT(charttest::CountPixels(inside, QColor(255, 0, 0), 60), 10); // the chart's header
        // The dash sends the text to standard output. Only real text is extracted, so the title
        // must be printed as text, ahead of any other, and not just be part of the picture.
        const QString text = testsupport::runProgram(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
        EXPECT_TRUE(text.startsWith(QStringLiteral("Advertising Spend by Media and Brand")))
            << text.toStdString();
    }
    EXPECT_TRUE(recorder->empty()) << prompts().join('|').toStdString();
}

} // namespace
