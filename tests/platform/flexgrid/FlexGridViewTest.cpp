// The grid view driven like a user would: outline buttons, Ctrl+C through the
// program's handler, drags between grids, and what it paints.

#include "GridBuilders.h"

#include "platform/flexgrid/FlexGridTableModel.h"
#include "platform/flexgrid/FlexGridView.h"
#include "platform/vb/Rgb.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

using namespace flexgrid;
using gridtest::fill;

namespace {

void report(FlexGrid& g) {
    fill(g, {"\tMedia\tBrand\tSpots", "\tTV\tx\t10", "\tTV\ty\t20", "\tRadio\tz\t5"});
    g.Subtotal(SubtotalSum, -1, 3, QStringLiteral("#,###"), std::nullopt, vb::RGB(204, 0, 0), true);
    g.Subtotal(SubtotalSum, 1, 3, QStringLiteral("#,###"), std::nullopt, vb::RGB(204, 0, 0), false);
    g.SetColWidth(0, 250);
    g.SetOutlineCol(2);
    // rows: 1 total, 2 TV, 3 TV x, 4 TV y, 5 Radio, 6 Radio z
}

void sendMouse(QWidget* w, QEvent::Type type, const QPoint& pos, Qt::MouseButton button,
               Qt::MouseButtons buttons) {
    QMouseEvent e(type, QPointF(pos), QPointF(w->mapToGlobal(pos)), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

} // namespace

TEST(FlexGridView, OutlineButtonCollapsesAndExpandsItsNode) {
    FlexGrid g;
    report(g);
    FlexGridView view(&g);
    view.resize(500, 300);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    std::vector<std::pair<int, int>> events;
    g.OnAfterCollapse = [&](int row, int state) { events.emplace_back(row, state); };

    const QRect glyph = view.GlyphRect(2);
    ASSERT_FALSE(glyph.isEmpty());
    EXPECT_TRUE(view.GlyphRect(3).isEmpty()); // data rows have no button
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, glyph.center());
    EXPECT_EQ(g.IsCollapsed(2), OutlineCollapsed);
    EXPECT_TRUE(g.RowHidden(3) && g.RowHidden(4));
    EXPECT_FALSE(g.RowHidden(5));
    // the hidden rows take no room: the Radio node moved up under TV
    EXPECT_EQ(view.CellRect(5, 1).top(), view.CellRect(2, 1).bottom() + 1);
    EXPECT_TRUE(view.CellRect(3, 1).isEmpty());

    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, view.GlyphRect(2).center());
    EXPECT_EQ(g.IsCollapsed(2), OutlineExpanded);
    EXPECT_FALSE(g.RowHidden(3));
    EXPECT_EQ(events, (std::vector<std::pair<int, int>>{{2, 2}, {2, 0}}));

    // a click beside the button selects the cell and leaves the outline alone
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, view.CellRect(5, 2).center());
    EXPECT_EQ(g.Row(), 5);
    EXPECT_EQ(g.Col(), 2);
    EXPECT_EQ(events.size(), 2u);
}

TEST(FlexGridView, CtrlCGoesToTheProgramsHandlerAndTheClipboardKeepsItsText) {
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    FlexGrid g;
    report(g);
    auto* view = new FlexGridView(&g);
    layout->addWidget(view);
    // a window shortcut on Ctrl+C must not take the key from the grid
    int shortcutFired = 0;
    auto* copy = new QAction(&window);
    copy->setShortcut(QKeySequence::Copy);
    copy->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(copy, &QAction::triggered, [&] {
        ++shortcutFired;
        QGuiApplication::clipboard()->setText(QStringLiteral("not this"));
    });
    window.addAction(copy);
    window.resize(600, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // the report window's handler: header rows over the selected columns, then the clip text
    int handled = 0;
    QString copied;
    g.OnKeyDown = [&](int& key, int& shift) {
        if (key != 67 || shift != 2) return;
        ++handled;
        QString text;
        for (int r = 0; r < g.FixedRows(); ++r) {
            for (int c = g.Col(); c <= g.ColSel(); ++c)
                text += g.TextMatrix(r, c) + QChar(u'\t');
            text += QChar(u'\r');
        }
        copied = text + g.Clip();
        QGuiApplication::clipboard()->setText(copied);
    };

    // select TV x .. TV y, Brand to Spots, with the mouse
    QWidget* vp = view->viewport();
    QTest::mousePress(vp, Qt::LeftButton, Qt::NoModifier, view->CellRect(3, 2).center());
    sendMouse(vp, QEvent::MouseMove, view->CellRect(4, 3).center(), Qt::NoButton, Qt::LeftButton);
    QTest::mouseRelease(vp, Qt::LeftButton, Qt::NoModifier, view->CellRect(4, 3).center());
    EXPECT_EQ(g.Selection(), (CellRange{3, 2, 4, 3}));

    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(shortcutFired, 0);
    EXPECT_EQ(copied, QStringLiteral("Brand\tSpots\t\rx\t10\ry\t20"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), copied);

    // a discarded key does not reach the grid's own handling
    g.OnKeyDown = [](int& key, int&) {
        if (key == 40) key = 0;
    };
    g.Select(3, 2);
    QTest::keyClick(view, Qt::Key_Down);
    EXPECT_EQ(g.Row(), 3);
    g.OnKeyDown = nullptr;
    QTest::keyClick(view, Qt::Key_Down);
    EXPECT_EQ(g.Row(), 4);
}

// The keys a grid's users expect: Ctrl+End to the last cell (of the rows shown),
// Ctrl+Home back to the first, Shift extending, Ctrl+A selecting every cell.
TEST(FlexGridView, CtrlHomeCtrlEndAndCtrlA) {
    FlexGrid g;
    report(g);
    FlexGridView view(&g);
    view.resize(500, 300);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.setFocus();
    g.Select(3, 2);
    QTest::keyClick(&view, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(g.Selection(), (CellRange{6, 3, 6, 3}));
    QTest::keyClick(&view, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(g.Selection(), (CellRange{1, 1, 1, 1}));
    QTest::keyClick(&view, Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(g.Row(), 1);
    EXPECT_EQ(g.Selection(), (CellRange{1, 1, 6, 3}));
    // A collapsed node's rows are not the last ones shown.
    g.SetIsCollapsed(5, OutlineCollapsed);
    QTest::keyClick(&view, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(g.Selection(), (CellRange{5, 3, 5, 3}));
    // Ctrl with the other movement keys leaves the cell where it is.
    QTest::keyClick(&view, Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(g.Row(), 5);

    g.Select(3, 2);
    QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(g.Selection(), (CellRange{1, 1, 5, 3}));
    EXPECT_EQ(g.Clip().split(QChar(u'\r')).size(), 5);
}

// A picture at a cell's side keeps its room: centred text beside it, in a column
// sized to both, leaves every pixel of the picture as it is.
TEST(FlexGridView, TextStandsBesideASidePicture) {
    FlexGrid g;
    fill(g, {"\tType", "\tSponsorship"});
    g.SetTextMeasure(FlexGrid::FontMetricsMeasure());
    QImage clip(12, 12, QImage::Format_RGB32);
    clip.fill(QColor(255, 0, 0));
    g.SetColAlignment(1, AlignCenterTop);
    g.SetCellPicture(1, 1, clip, PicAlignRightCenter);
    g.AutoSize(1);
    FlexGridView view(&g);
    view.resize(400, 200);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const QImage shot = view.viewport()->grab().toImage();
    const QRect cell = view.CellRect(1, 1);
    int red = 0, ink = 0;
    for (int y = cell.top(); y <= cell.bottom(); ++y) {
        for (int x = cell.left(); x <= cell.right(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            if (c == QColor(255, 0, 0)) ++red;
            if (c.lightness() < 100) ++ink;
        }
    }
    EXPECT_EQ(red, 12 * 12);
    EXPECT_GT(ink, 20); // the text is there
}

TEST(FlexGridView, DragFromOneGridDropsOnAnotherWithItsRows) {
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    FlexGrid source, target;
    fill(source, {"Available", "alpha", "beta", "gamma", "delta"}, 1, 0);
    fill(target, {"Selected", "one", "two"}, 1, 0);
    source.SetSelectionMode(SelectionListBox);
    target.SetOLEDropMode(DropManual);
    auto* from = new FlexGridView(&source);
    auto* to = new FlexGridView(&target);
    layout->addWidget(from);
    layout->addWidget(to);
    window.resize(600, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    source.SetIsSelected(2, true);
    source.SetIsSelected(3, true);

    // the designer's way: a press on a selected row, the drag detection, then the drag
    bool detected = false;
    source.OnBeforeMouseDown = [&](int button, int shift, double, double, bool&) {
        if (button != ButtonLeft || shift != 0 || source.MouseRow() < 1 ||
            !source.IsSelected(source.MouseRow()))
            return;
        detected = source.TrackMouseDrag(5);
        if (detected) source.OLEDrag();
    };
    std::vector<DropInfo> drops;
    target.OnOLEDragDrop = [&](const DropInfo& drop) { drops.push_back(drop); };

    QWidget* fromVp = from->viewport();
    QWidget* toVp = to->viewport();
    const QPoint press = from->CellRect(2, 0).center();
    const QPoint onTwo = to->CellRect(2, 0).center();
    // the events arrive while the press is being handled (the detection and the drag block)
    int step = 0;
    QTimer pump;
    pump.setInterval(20);
    QObject::connect(&pump, &QTimer::timeout, [&] {
        switch (step++) {
        case 0: // the first move only sets the reference point
            sendMouse(fromVp, QEvent::MouseMove, press + QPoint(1, 0), Qt::NoButton, Qt::LeftButton);
            break;
        case 1:
            sendMouse(fromVp, QEvent::MouseMove, press + QPoint(5, 3), Qt::NoButton, Qt::LeftButton);
            break;
        case 2:
        case 3:
            sendMouse(toVp, QEvent::MouseMove, onTwo, Qt::NoButton, Qt::LeftButton);
            break;
        case 4:
            sendMouse(toVp, QEvent::MouseButtonRelease, onTwo, Qt::LeftButton, Qt::NoButton);
            break;
        default:
            pump.stop();
        }
    });
    pump.start();
    QTest::mousePress(fromVp, Qt::LeftButton, Qt::NoModifier, press);
    QTRY_VERIFY_WITH_TIMEOUT(step > 5, 5000);
    QTest::mouseRelease(fromVp, Qt::LeftButton, Qt::NoModifier, press);

    EXPECT_TRUE(detected);
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_EQ(drops[0].source, &source);
    EXPECT_EQ(drops[0].rows, (std::vector<int>{2, 3}));
    EXPECT_EQ(drops[0].text, QStringLiteral("beta\rgamma"));
    EXPECT_EQ(drops[0].row, 2); // the target row under the pointer
    EXPECT_EQ(target.MouseRow(), 2);
}

TEST(FlexGridView, PressAndReleaseWithoutMovingIsAClick) {
    FlexGrid g;
    fill(g, {"h", "a", "b"}, 1, 0);
    g.SetSelectionMode(SelectionListBox);
    g.SetIsSelected(1, true);
    FlexGridView view(&g);
    view.resize(300, 200);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    std::vector<int> results;
    g.OnBeforeMouseDown = [&](int, int, double, double, bool&) { results.push_back(g.TrackMouseDrag(5)); };
    const QPoint at = view.CellRect(1, 0).center();
    QTimer::singleShot(20, [&] {
        sendMouse(view.viewport(), QEvent::MouseMove, at + QPoint(3, 0), Qt::NoButton, Qt::LeftButton);
        sendMouse(view.viewport(), QEvent::MouseMove, at + QPoint(6, 2), Qt::NoButton,
                  Qt::LeftButton); // 5: not yet
        sendMouse(view.viewport(), QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    });
    QTest::mousePress(view.viewport(), Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_EQ(results, (std::vector<int>{0}));
}

TEST(FlexGridView, PaintsColoursPicturesChecksAndMergedCells) {
    FlexGrid g;
    fill(g, {"\tTick\tName\tName", "\tTrue\tsame\tsame", "\t\tred\tpic"});
    g.SetColDataType(1, DataTypeBoolean);
    g.SetMergeCells(MergeFree);
    g.SetMergeRow(1, true);
    g.SetCell(cpBackColor, vb::RGB(255, 0, 0), 2, 2);
    QImage picture(6, 6, QImage::Format_RGB32);
    picture.fill(QColor(0, 0, 255));
    g.SetCellPicture(2, 3, picture, PicAlignRightCenter);
    for (int c = 1; c < 4; ++c)
        g.SetColWidth(c, 1200);
    FlexGridView view(&g);
    view.resize(400, 200);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const QImage shot = view.viewport()->grab().toImage();

    const QRect red = view.CellRect(2, 2);
    EXPECT_EQ(shot.pixelColor(red.left() + 2, red.top() + 2), QColor(255, 0, 0));
    const QRect pic = view.CellRect(2, 3);
    EXPECT_EQ(shot.pixelColor(pic.right() - 3, pic.center().y()), QColor(0, 0, 255)); // at the right edge
    EXPECT_NE(shot.pixelColor(pic.left() + 3, pic.center().y()), QColor(0, 0, 255));
    // the two "same" cells are one: no grid line between them
    const QRect left = view.CellRect(1, 2);
    const QColor inside = shot.pixelColor(left.right() - 5, left.top() + 2);
    EXPECT_EQ(shot.pixelColor(left.right(), left.top() + 2), inside);
    // a ticked check box differs from an unticked one
    const QImage ticked = shot.copy(view.CellRect(1, 1));
    const QImage unticked = shot.copy(view.CellRect(2, 1));
    EXPECT_NE(ticked, unticked);
}

TEST(FlexGridView, TableModelAdapterFollowsTheGrid) {
    FlexGrid g;
    fill(g, {"\tTick\tName", "\tTrue\tone", "\t\ttwo"});
    g.SetColDataType(1, DataTypeBoolean);
    g.SetEditable(EditKeyboardMouse);
    g.SetCell(cpForeColor, vb::RGB(0, 0, 204), 2, 2);
    FlexGridTableModel model(&g);
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.columnCount(), 3);
    EXPECT_EQ(model.data(model.index(2, 2)).toString(), QStringLiteral("two"));
    EXPECT_EQ(model.data(model.index(1, 1), Qt::CheckStateRole).toInt(), int(Qt::Checked));
    EXPECT_EQ(model.data(model.index(2, 2), Qt::ForegroundRole).value<QBrush>().color(), QColor(0, 0, 204));
    int resets = 0, changes = 0;
    QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { ++resets; });
    QObject::connect(&model, &QAbstractItemModel::dataChanged, [&] { ++changes; });
    EXPECT_TRUE(model.setData(model.index(2, 1), int(Qt::Checked), Qt::CheckStateRole));
    EXPECT_EQ(g.ValueMatrix(2, 1), -1);
    EXPECT_EQ(changes, 1);
    g.SetRows(5);
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(model.rowCount(), 5);
}
