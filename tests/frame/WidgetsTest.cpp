// The real windows, offscreen: the toolbar's buttons, the dialogs they open,
// and the folder browser's closing paths, with message boxes recorded.

#include "frame/MDIForm1.h"
#include "frame/Startup.h"
#include "frame/frmBrowseDlg.h"
#include "frame/frmMain.h"
#include "frame/ui/Dialogs.h"
#include "frame/ui/MainWindow.h"
#include "frame/ui/QtWindowHost.h"
#include "frame/ui/ReportWindow.h"
#include "platform/flexgrid/FlexGrid.h"
#include "report/PublicModule.h"
#include "tests/frame/FrameTestSupport.h"
#include "tests/support/EventLoop.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolBar>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

using namespace frametest;

using testsupport::pump;
using testsupport::waitFor;

void press(QWidget* w, int key) {
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(w, &down);
    QApplication::sendEvent(w, &up);
}

class Widgets : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        ResetProgram(); // the program starts in each test
        qt = std::make_unique<ui::QtWindowHost>();
        SetWindowHost(qt.get());
    }
    void TearDown() override {
        qt->onDialogShown = nullptr;
        SetWindowHost(nullptr);
        qt.reset();
        FrameTest::TearDown();
    }
    // Starts the program on `commandLine` and waits for the report window's first activation.
    ui::MainWindow* start(const QString& commandLine = QString()) {
        RunEvent([&] { Main(commandLine); });
        EXPECT_TRUE(waitFor([] { return !frmMain::Default().mFirstActivate; }));
        pump(50);
        return qt->mainWindow();
    }
    void trigger(const char* key) {
        QAction* action = qt->mainWindow()->buttonAction(QString::fromLatin1(key));
        ASSERT_NE(action, nullptr) << key;
        action->trigger();
        pump(20);
    }
    // The user's part in the next dialog; records which dialog it was.
    template <class D> void onNextDialog(std::function<void(D*)> play) {
        qt->onDialogShown = [this, play](QDialog* dialog) {
            shownDialogs << dialog->metaObject()->className();
            if (auto* d = qobject_cast<D*>(dialog)) play(d);
        };
    }

    std::unique_ptr<ui::QtWindowHost> qt;
    QStringList shownDialogs;
};

TEST_F(Widgets, MainWindowShowsTheToolbarOfTheModel) {
    ui::MainWindow* main = start();
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(main->isVisible());
    EXPECT_EQ(main->windowTitle(), QStringLiteral("Corvex Report"));
    Toolbar& tb = MDIForm1::Default().Toolbar1;
    for (int p = 1; p <= 19; ++p) {
        QAction* action = main->separatorAction(p);
        ASSERT_NE(action, nullptr) << p;
        EXPECT_EQ(action->isSeparator(), tb.Button(p).Kind == ToolbarButton::Style::Separator) << p;
        if (!action->isSeparator()) {
            EXPECT_EQ(action->toolTip(), tb.Button(p).ToolTipText);
            EXPECT_FALSE(action->icon().isNull()) << p;
        }
    }
    EXPECT_TRUE(main->buttonAction(QStringLiteral("report"))->isChecked());
    ASSERT_NE(main->menuAction(QStringLiteral("fmt2")), nullptr);
    EXPECT_EQ(main->menuAction(QStringLiteral("fmt2"))->text(), QStringLiteral("Format2"));
    // Without a report the guarded commands show nothing.
    for (const char* key : {"criteria", "layout", "changeLayout", "export", "export2", "save", "saveas"})
        trigger(key);
    EXPECT_TRUE(recorder->empty());
    EXPECT_TRUE(shownDialogs.isEmpty());
}

TEST_F(Widgets, HelpOpensTheAboutBox) {
    start();
    QString version;
    onNextDialog<ui::AboutDialog>([&](ui::AboutDialog* d) {
        version = d->versionLabel()->text();
        d->okButton()->click();
    });
    trigger("help");
    EXPECT_EQ(shownDialogs, QStringList{"ui::AboutDialog"});
    EXPECT_EQ(version, QStringLiteral("Version 1.0.0"));
    EXPECT_EQ(Forms::Count(), 2);
    // The system information tool is not configured.
    qunsetenv("TALLYON_SYSINFO");
    onNextDialog<ui::AboutDialog>([&](ui::AboutDialog* d) {
        d->sysInfoButton()->click();
        d->close(); // the close box
    });
    trigger("help");
    EXPECT_EQ(prompts(), QStringList{"System Information Is Unavailable At This Time"});
    EXPECT_EQ(shownDialogs.size(), 2);
}

TEST_F(Widgets, OpenBuildsTheReportInTheWindow) {
    const QString dir =
        adsFolder(QStringLiteral("data"), {{QStringLiteral("Spend_by_Media.str"), adsCrossTab()}});
    ui::MainWindow* main = start();
    qt->openDialog = [&](const FileDialogRequest&) {
        return std::optional<QString>(dir + "/Spend_by_Media.str");
    };
    trigger("open");
    EXPECT_TRUE(recorder->empty()) << prompts().join('|').toStdString();
    EXPECT_EQ(main->windowTitle(), QStringLiteral("Spend by Media"));
    EXPECT_GT(frmMain::Default().VSFlexGrid1.Rows(), 2);
    ASSERT_NE(main->reportWindow(), nullptr);
    EXPECT_TRUE(main->reportWindow()->gridView()->isVisible());

    trigger("criteria");
    EXPECT_EQ(prompts(), QStringList{"Spend by Media"});

    // Change Layout offers the saved layouts; Cancel keeps the open one.
    writeLayout(layouts() + "/Saved.str", adsCrossTab());
    QStringList offered;
    onNextDialog<ui::ChangeLayoutDialog>([&](ui::ChangeLayoutDialog* d) {
        for (int i = 0; i < d->list()->topLevelItemCount(); ++i)
            offered << d->list()->topLevelItem(i)->text(0);
        d->cancelButton()->click();
    });
    trigger("changeLayout");
    EXPECT_EQ(offered, QStringList{"Saved"});
    EXPECT_EQ(gStructFile, gDataFolder + "Spend_by_Media.str");

    // Save As with a typed name writes into the layouts folder.
    onNextDialog<ui::SaveAsDialog>([&](ui::SaveAsDialog* d) {
        EXPECT_EQ(d->nameBox()->text(), QStringLiteral("Spend by Media"));
        d->nameBox()->setText(QStringLiteral("Copy"));
        emit d->nameBox()->textEdited(QStringLiteral("Copy"));
        d->saveButton()->click();
    });
    trigger("saveas");
    EXPECT_TRUE(QFile::exists(layouts() + "/Copy.STR"));
    EXPECT_EQ(shownDialogs, (QStringList{"ui::ChangeLayoutDialog", "ui::SaveAsDialog"}));
}

TEST_F(Widgets, FolderBrowserClosingPaths) {
    const QString dir = adsFolder(QStringLiteral("data"), {{QStringLiteral("x.str"), adsCrossTab()}});
    const QString out = folder(QStringLiteral("out"));
    start(dir + "/ADS.DBF");
    ASSERT_TRUE(IsReportOpen()) << prompts().join('|').toStdString();
    auto reportFolders = [&] { return QDir(out).entryList(QDir::Dirs | QDir::NoDotAndDotDot); };

    // Esc, then the close box: nothing is written.
    onNextDialog<ui::BrowseDialog>([](ui::BrowseDialog* d) { press(d->folderBox(), Qt::Key_Escape); });
    trigger("save");
    onNextDialog<ui::BrowseDialog>([](ui::BrowseDialog* d) { d->close(); });
    trigger("save");
    // Enter in the name box does not close it; Cancel then does.
    onNextDialog<ui::BrowseDialog>([](ui::BrowseDialog* d) {
        press(d->folderBox(), Qt::Key_Return);
        EXPECT_TRUE(d->isVisible());
        d->cancelButton()->click();
    });
    trigger("save");
    EXPECT_EQ(shownDialogs.size(), 3);
    EXPECT_TRUE(reportFolders().isEmpty());
    EXPECT_TRUE(gLayoutPath.isEmpty());
    EXPECT_TRUE(recorder->empty());

    // An emptied name: refused once and refilled; the second OK saves under the default name.
    bool stillOpen = false;
    onNextDialog<ui::BrowseDialog>([&](ui::BrowseDialog* d) {
        frmBrowseDlg& model = frmBrowseDlg::Default();
        model.FTV1_SelectionChanged(out, false);
        d->folderBox()->setFocus();
        pump(10);
        d->folderBox()->clear();
        emit d->folderBox()->textEdited(QString());
        d->okButton()->click();
        stillOpen = d->isVisible();
        EXPECT_EQ(d->folderBox()->text(), QStringLiteral("x"));
        d->okButton()->click();
    });
    trigger("save");
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(prompts(), QStringList{"Folder name not specified"});
    EXPECT_EQ(reportFolders(), QStringList{"x"});
    EXPECT_TRUE(QFile::exists(out + "/x/x.str"));
    EXPECT_EQ(gLayoutPath, out + "/x/x.str");
}

TEST_F(Widgets, ChartRefusalAndClosingTheMainWindow) {
    ui::MainWindow* main = start();
    gAcrossLevels = 2;
    trigger("graph2D");
    EXPECT_EQ(prompts(), QStringList{"Graph is not possible for more than one level across!"});
    EXPECT_TRUE(main->buttonAction(QStringLiteral("report"))->isChecked());
    EXPECT_FALSE(main->buttonAction(QStringLiteral("graph2D"))->isChecked());
    main->close();
    pump(20);
    EXPECT_TRUE(ProgramHasEnded());
}

// One row dimension: the build makes the fixed column as wide as the header row is
// high, and a change of the window's size keeps it so.
TEST_F(Widgets, ResizingKeepsTheFixedColumnOfTheBuild) {
    const QString dir =
        adsFolder(QStringLiteral("data"), {{QStringLiteral("Media.str"),
                                            {{"MEDIA", "Media", "C", 10, 0, "R", 1, false, false, 0, ""},
                                             {"YEAR", "Year", "N", 4, 0, "C", 1, false, false, 0, ""},
                                             {"SPEND", "Spend", "N", 10, 2, "", 1, false, false, 0, ""}}}});
    ui::MainWindow* main = start(dir + "/Media.str");
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(recorder->empty()) << prompts().join('|').toStdString();
    const flexgrid::FlexGrid& grid = frmMain::Default().VSFlexGrid1;
    ASSERT_GT(grid.Rows(), 2);
    const int fitted = grid.RowHeight(0);
    EXPECT_EQ(grid.ColWidth(0), fitted);
    main->resize(main->width() - 100, main->height() - 80);
    pump(100);
    EXPECT_EQ(grid.ColWidth(0), fitted);
}

} // namespace
