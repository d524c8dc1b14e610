// The real windows of the designer and the filter dialog, offscreen: rows
// dragged with the mouse (press, moves, release) within and between the
// grids, the right button's "Filter" menu, the filter dialog's drags and
// buttons, Apply, OK and Cancel, and drops that come from elsewhere.

#include "designer/ui/DesignerWindows.h"
#include "frame/MDIForm1.h"
#include "frame/Startup.h"
#include "frame/frmMain.h"
#include "frame/ui/MainWindow.h"
#include "frame/ui/QtWindowHost.h"
#include "platform/flexgrid/FlexGrid.h"
#include "platform/flexgrid/FlexGridView.h"
#include "report/PublicModule.h"
#include "report/ValueList.h"
#include "tests/designer/DesignerTestSupport.h"
#include "tests/support/EventLoop.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

using namespace designertest;
using flexgrid::FlexGridView;

using testsupport::waitFor;

// Delivers the event straight to w before returning, with pos in w's own coordinates. `button` is
// the one that changed and `buttons` are those still held after the event, so a drag's move passes
// NoButton with the left button held, and a release passes its button with none held.
void sendMouse(QWidget* w, QEvent::Type type, const QPoint& pos, Qt::MouseButton button,
               Qt::MouseButtons buttons) {
    QMouseEvent e(type, QPointF(pos), QPointF(w->mapToGlobal(pos)), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

// No move comes between press and release, so a press on a row that is already selected ends as a
// click and never as a drag.
void click(QWidget* w, const QPoint& pos, Qt::MouseButton button = Qt::LeftButton) {
    sendMouse(w, QEvent::MouseButtonPress, pos, button, button);
    sendMouse(w, QEvent::MouseButtonRelease, pos, button, Qt::NoButton);
}

// The middle of a cell of a view, in its viewport.
QPoint cellAt(FlexGridView* view, int row, int col) {
    return view->CellRect(row, col).center();
}

// Drags the rows selected in `from` by a press at `at`, and drops them at `to`
// in `onto`, as the mouse does: a press, a first move, a move past the
// threshold (the drag begins and follows the pointer), moves over the target,
// the release there.
void dragRows(FlexGridView* from, const QPoint& at, FlexGridView* onto, const QPoint& to) {
    QWidget* source = from->viewport();
    QWidget* target = onto->viewport();
    // The row under `at` must be selected already, because a press on an unselected row arms no
    // drag. That is why the tests click the row before they call this.
    sendMouse(source, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    // The first move only sets the point from which the distance is measured. The later move to
    // (8, 3) is then 7 across and 3 down from here, 10 pixels in all.
    sendMouse(source, QEvent::MouseMove, at + QPoint(1, 0), Qt::NoButton, Qt::LeftButton);
    int step = 0;
    QTimer pump;
    pump.setInterval(10);
    // The move that starts the drag does not return until the drop, so the rest of the gesture has
    // to come from a timer that fires while the drag runs. Ticks 0 and 1 move over the target,
    // tick 2 releases there and tick 3 stops the timer.
    QObject::connect(&pump, &QTimer::timeout, [&] {
        switch (step++) {
        case 0:
        case 1:
            sendMouse(target, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
            break;
        case 2:
            sendMouse(target, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
            break;
        default:
            pump.stop();
        }
    });
    // Must be started before the move below; after it, nothing would be left to send the release
    // that ends the drag.
    pump.start();
    // Past the threshold: the drag runs until the release.
    sendMouse(source, QEvent::MouseMove, at + QPoint(8, 3), Qt::NoButton, Qt::LeftButton);
    // step reaches 4 on the tick after the release. If no drag began, the move above returned at
    // once and the remaining ticks are played here instead.
    waitFor([&] { return step > 3; });
    pump.stop();
}

// A point of a view below its last row.
QPoint below(FlexGridView* view) {
    // Holds only while the rows leave the last ten pixels of the viewport free; a list long enough
    // to fill it would take the drop on a row.
    return QPoint(20, view->viewport()->height() - 10);
}

// Runs the program with its Qt windows and lets each test act as the user through the three hooks
// below. openDesigner() returns only once the designer has closed, so a test sets its hooks first,
// and the designer hook has to close the window itself or the test hangs.
class DesignerWidgets : public DesignerTest {
protected:
    void SetUp() override {
        DesignerTest::SetUp();
        ResetProgram();
        qt = std::make_unique<ui::QtWindowHost>();
        SetWindowHost(qt.get());
        // One callback serves the dialogs shown; the window's type picks the hook, and a dialog of
        // another type is left alone.
        qt->onDialogShown = [this](QDialog* dialog) {
            if (auto* d = qobject_cast<ui::DesignWindow*>(dialog)) {
                // Set before onDesigner runs, so that the first right click made in that hook
                // already finds it. onMenu is looked up when a menu appears, not now.
                d->popupShown = [this](QMenu* menu) {
                    if (onMenu) onMenu(menu);
                };
                if (onDesigner) onDesigner(d);
            } else if (auto* f = qobject_cast<ui::FilterWindow*>(dialog)) {
                if (onFilter) onFilter(f);
            }
        };
    }
    void TearDown() override {
        // The hooks hold references to locals of a test body that has ended by now, so no dialog
        // may reach them during the teardown.
        qt->onDialogShown = nullptr;
        // The host was installed as a plain pointer that qt owns, so it is withdrawn before qt
        // destroys it.
        SetWindowHost(nullptr);
        qt.reset();
        DesignerTest::TearDown();
    }
    // Writes a report file, runs the program's Main on it and waits until the main form's first
    // activation is over. A failed ASSERT leaves only this function: the calling test is marked as
    // failed but goes on.
    void start(const std::vector<LayoutRow>& layout, bool detail = false) {
        const QString path = WriteReport(folder(QStringLiteral("data")), layout, detail);
        RunEvent([&] { Main(path); });
        ASSERT_TRUE(waitFor([] { return !frmMain::Default().mFirstActivate; }));
        ASSERT_TRUE(IsReportOpen()) << prompts().join('|').toStdString();
    }
    // Opens the designer from the toolbar; returns when it has closed.
    void openDesigner() {
        QAction* action = qt->mainWindow()->buttonAction(QStringLiteral("layout"));
        ASSERT_NE(action, nullptr);
        action->trigger();
    }

    std::unique_ptr<ui::QtWindowHost> qt;
    // Each hook runs while its window or menu is up, and one that is not set is skipped.
    std::function<void(ui::DesignWindow*)> onDesigner;
    std::function<void(QMenu*)> onMenu;
    std::function<void(ui::FilterWindow*)> onFilter;
};

TEST_F(DesignerWidgets, RowsDraggedBetweenTheGridsAndApplied) {
    start(CrossTab(QStringLiteral("P: E | R: A B | C: D")));
    // Guards against a hook that is never called: its expectations would then not run, and the
    // test would pass without checking them.
    bool played = false;
    onDesigner = [&](ui::DesignWindow* w) {
        played = true;
        frmDesign& d = frmDesign::Default();
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Report Layout"));
        EXPECT_FALSE(w->applyButton()->isEnabled());
        // Views 0, 1 and 2 are the lists that Grids() prints after P, R and C.
        FlexGridView* available = w->dimensionView(0);
        FlexGridView* rows = w->dimensionView(1);
        FlexGridView* columns = w->dimensionView(2);
        // A click selects E; a drag of it lands below the rows.
        click(available->viewport(), cellAt(available, 1, 1));
        dragRows(available, cellAt(available, 1, 1), rows, below(rows));
        EXPECT_EQ(Grids(), QStringLiteral("P:  | R: A B E | C: D"));
        // A within the rows, onto E: before it.
        click(rows->viewport(), cellAt(rows, 1, 1));
        // With A taken out the list is B E, and A goes in ahead of the row it was dropped on,
        // which gives B A E.
        dragRows(rows, cellAt(rows, 1, 1), rows, cellAt(rows, 3, 1));
        EXPECT_EQ(Grids(), QStringLiteral("P:  | R: B A E | C: D"));
        // B onto the column grid's heading: a block of its own.
        click(rows->viewport(), cellAt(rows, 1, 1));
        // Row 1 holds B since the last move. The column list has its caption in column 2, where
        // the other two have it in column 1.
        dragRows(rows, cellAt(rows, 1, 1), columns, cellAt(columns, 0, 2));
        EXPECT_EQ(Grids(), QStringLiteral("P:  | R: A E | C: D B"));
        // A click on a selected row's check ticks it; nothing moves.
        click(rows->viewport(), cellAt(rows, 2, 1));
        // The row is selected by now, so this press is held back as a possible drag, and it is the
        // release without a move that ticks the check. The plus after E shows it.
        click(rows->viewport(), cellAt(rows, 2, 0));
        EXPECT_EQ(Grids(), QStringLiteral("P:  | R: A E+ | C: D B"));
        EXPECT_TRUE(w->applyButton()->isEnabled());
        // Apply carries the lists over to the dimensions and the main grid but leaves the designer
        // open, and its button stays disabled until something changes again.
        w->applyButton()->click();
        EXPECT_FALSE(w->applyButton()->isEnabled());
        EXPECT_EQ(gDimensions(FindDimensionByDesc(QStringLiteral("B"))).Layout, QStringLiteral("C"));
        // The row fields are now A and E, so E heads the second of their columns.
        EXPECT_EQ(frmMain::Default().VSFlexGrid1.TextMatrix(0, 2), QStringLiteral("E"));
        EXPECT_TRUE(d.IsShown());
        w->cancelButton()->click();
    };
    openDesigner();
    EXPECT_TRUE(played);
    EXPECT_FALSE(frmDesign::Default().IsLoaded());
    EXPECT_EQ(gPageSql.size(), 3); // the two blocks' pages
    EXPECT_TRUE(recorder->empty()) << prompts().join('|').toStdString();
}

TEST_F(DesignerWidgets, TheFilterMenuAndTheFilterDialog) {
    start(CrossTab(QStringLiteral("P: C | R: A | C: D")));
    QStringList menuItems;
    onMenu = [&](QMenu* menu) {
        for (QAction* a : menu->actions())
            menuItems << a->text();
        // Triggering the entry opens the filter dialog, so onFilter plays inside the right click
        // that raised the menu.
        menu->actions().first()->trigger();
    };
    int filterDialogs = 0;
    onFilter = [&](ui::FilterWindow* f) {
        if (++filterDialogs == 1) { // the first time: a value moved, then Cancel
            // In the filter dialog view 0 lists the available values and view 1 the selected ones,
            // with the text in column 0.
            FlexGridView* available = f->listView(0);
            click(available->viewport(), cellAt(available, 2, 0));
            dragRows(available, cellAt(available, 2, 0), f->listView(1), below(f->listView(1)));
            f->cancelButton()->click();
            return;
        }
        EXPECT_EQ(f->windowTitle(), QStringLiteral("Filter for C"));
        EXPECT_FALSE(f->showOthersBox()->isEnabled()); // a page field
        FlexGridView* available = f->listView(0);
        FlexGridView* selected = f->listView(1);
        click(available->viewport(), cellAt(available, 3, 0)); // South
        dragRows(available, cellAt(available, 3, 0), selected, below(selected));
        click(available->viewport(), cellAt(available, 1, 0)); // North
        // Row 1 of the selected list is South, so North lands before it. The order matters: the
        // criteria checked at the end name the values as this list has them.
        dragRows(available, cellAt(available, 1, 0), selected, cellAt(selected, 1, 0));
        EXPECT_EQ(selected->grid()->TextMatrix(1, 0).trimmed(), QStringLiteral("North"));
        EXPECT_EQ(selected->grid()->TextMatrix(2, 0).trimmed(), QStringLiteral("South"));
        f->okButton()->click();
    };
    onDesigner = [&](ui::DesignWindow* w) {
        FlexGridView* pages = w->dimensionView(0);
        // Menu and filter dialog are both over when this call returns, so the lines after it see
        // the result of the dialog's Cancel, and after the second right click that of its OK.
        click(pages->viewport(), cellAt(pages, 1, 1), Qt::RightButton);
        EXPECT_EQ(pages->grid()->TextMatrix(1, 1), QStringLiteral("C")); // cancelled: no filter
        EXPECT_FALSE(IsFilteredList(MDIForm1::Default().cmbField(FindDimensionByDesc(QStringLiteral("C")))));
        click(pages->viewport(), cellAt(pages, 1, 1), Qt::RightButton);
        // Only the displayed caption gains the prefix; the field is still looked up as C.
        EXPECT_EQ(pages->grid()->TextMatrix(1, 1), QStringLiteral("Filtered C"));
        EXPECT_TRUE(w->applyButton()->isEnabled());
        w->okButton()->click();
    };
    openDesigner();
    EXPECT_EQ(menuItems, (QStringList{QStringLiteral("Filter"), QStringLiteral("Filter")}));
    EXPECT_EQ(filterDialogs, 2);
    EXPECT_EQ(gCriteriaSql, QStringLiteral(" REGION in('North','South')"));
    EXPECT_TRUE(recorder->empty()) << prompts().join('|').toStdString();
}

// A filter confirmed with the filter dialog's OK is not final until the designer itself is
// confirmed. Leaving the designer by Cancel or the close box asks first: No keeps it open, Yes
// closes it and puts the value list and the others setting back.
TEST_F(DesignerWidgets, CancelledFilterEditsAreUndoneOnYes) {
    start(CrossTab(QStringLiteral("R: C A | C: D")));
    onMenu = [](QMenu* menu) { menu->actions().first()->trigger(); };
    onFilter = [&](ui::FilterWindow* f) {
        FlexGridView* available = f->listView(0);
        click(available->viewport(), cellAt(available, 1, 0));
        dragRows(available, cellAt(available, 1, 0), f->listView(1), below(f->listView(1)));
        // C is a row field here, so the box can be used; for a page field it is disabled.
        f->showOthersBox()->click();
        EXPECT_TRUE(f->showOthersBox()->isChecked());
        f->okButton()->click();
    };
    int closes = 0;
    onDesigner = [&](ui::DesignWindow* w) {
        FlexGridView* rows = w->dimensionView(1);
        click(rows->viewport(), cellAt(rows, 1, 1), Qt::RightButton);
        // Answers are queued in the order of the questions: No for the Cancel button, Yes for the
        // close box. Both must be there before the first question comes up.
        recorder->answer(vb::vbNo);
        recorder->answer(vb::vbYes);
        w->cancelButton()->click(); // No: it stays
        ++closes;
        EXPECT_TRUE(frmDesign::Default().IsShown());
        w->close(); // the close box, Yes
        ++closes;
    };
    openDesigner();
    // Two shows that both ways of closing returned and that the hook ran to its end.
    EXPECT_EQ(closes, 2);
    EXPECT_EQ(prompts(), (QStringList{"Ignore filters applied ?", "Ignore filters applied ?"}));
    const ValueList& c = MDIForm1::Default().cmbField(FindDimensionByDesc(QStringLiteral("C")));
    EXPECT_FALSE(IsFilteredList(c));
    EXPECT_FALSE(gDimensions(FindDimensionByDesc(QStringLiteral("C"))).ShowOthers);
}

TEST_F(DesignerWidgets, MeasuresDraggedAndTheDetailPage) {
    start(Detail(QStringLiteral("S: A B | A: C")), true);
    onDesigner = [&](ui::DesignWindow* w) {
        // A detail report has no dimensions to arrange, so the first tab is disabled and the
        // designer opens on the second.
        EXPECT_FALSE(w->tabs()->isTabEnabled(0));
        EXPECT_EQ(w->tabs()->currentIndex(), 1);
        EXPECT_EQ(w->tabs()->tabText(1), QStringLiteral("&Fields"));
        FlexGridView* available = w->measureView(0);
        FlexGridView* selected = w->measureView(1);
        click(available->viewport(), cellAt(available, 2, 1));
        // Dropped on row 2, C goes ahead of both A and B, and after OK it heads column 1 of the
        // main grid.
        dragRows(available, cellAt(available, 2, 1), selected, cellAt(selected, 2, 1));
        EXPECT_EQ(Rows(frmDesign::Default().fgVars[1]).join(' '), QStringLiteral("C A B"));
        w->okButton()->click();
    };
    openDesigner();
    EXPECT_EQ(frmMain::Default().VSFlexGrid1.TextMatrix(0, 1), QStringLiteral("C"));
}

TEST_F(DesignerWidgets, DropsFromElsewhereAreRefused) {
    start(CrossTab(QStringLiteral("P: E | R: A B | C: D")));
    onDesigner = [&](ui::DesignWindow* w) {
        FlexGridView* rows = w->dimensionView(1);
        QWidget* vp = rows->viewport();
        // Text from another program is not taken at all.
        QMimeData text;
        text.setText(QStringLiteral("E"));
        QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(vp, &enter);
        EXPECT_FALSE(enter.isAccepted());
        QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(vp, &drop);
        EXPECT_FALSE(drop.isAccepted());
        // Rows of this program's kind from another process move nothing.
        frmDesign::Default().fg[0].Grid().Select(1, 0, 1, 1);
        // Taken from the designer's own list with E selected, so the payload is a valid one until
        // its process id is altered below.
        std::unique_ptr<QMimeData> rowsOfAnother(w->dimensionView(0)->CreateDragMimeData());
        QByteArray payload = rowsOfAnother->data(FlexGridView::MimeType());
        // An exclusive or with a value other than zero changes the byte whatever it holds, so the
        // id is sure to differ from this process's.
        payload[7] = char(payload[7] ^ 0x55); // another process id
        rowsOfAnother->setData(FlexGridView::MimeType(), payload);
        QDropEvent foreign(QPointF(20, 20), Qt::MoveAction, rowsOfAnother.get(), Qt::LeftButton,
                           Qt::NoModifier);
        QCoreApplication::sendEvent(vp, &foreign);
        // Nor do measures dropped on the dimensions.
        frmDesign::Default().fgVars[1].Grid().SetIsSelected(1, true);
        // This payload carries the right process id; it has to be refused because its rows come
        // from a measure list.
        std::unique_ptr<QMimeData> measures(w->measureView(1)->CreateDragMimeData());
        QDropEvent measure(QPointF(20, 20), Qt::MoveAction, measures.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(vp, &measure);
        // One check for both drops of rows: had either moved something, the lists or the changed
        // flag would show it.
        EXPECT_EQ(Grids(), QStringLiteral("P: E | R: A B | C: D"));
        EXPECT_FALSE(frmDesign::Default().mDimsChanged);
        w->cancelButton()->click();
    };
    openDesigner();
}

} // namespace
