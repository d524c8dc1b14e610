// The report grid in its view: collapsing and expanding the outline, sorting
// it, Ctrl+C with the header rows, and a click on a clip picture.

#include "engine/ClipPicture.h"
#include "frame/frmMain.h"
#include "platform/flexgrid/FlexGrid.h"
#include "platform/flexgrid/FlexGridView.h"
#include "report/PublicModule.h"
#include "tests/engine/EngineTest.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

using enginetest::DetailField;
using enginetest::Dimension;
using enginetest::Measure;

namespace {

// Takes the desktop's opening of files, so that the test starts no program.
class OpenedUrls : public QObject {
    Q_OBJECT
public:
    OpenedUrls() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    ~OpenedUrls() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QStringList files;
public slots:
    void open(const QUrl& url) { files << url.toLocalFile(); }
};

class GridEventsWidgetTest : public enginetest::EngineTest {
protected:
    flexgrid::FlexGrid& Grid() { return frmMain::Default().VSFlexGrid1; }

    // Rows Media (subtotals), Brand (subtotals), Product; column Year; measure Spots.
    void OpenCrossTab() {
        const QString data = folder("cross");
        enginetest::WriteData(
            data + "/ADS.DBF",
            {{"MEDIA", 'C', 5}, {"BRAND", 'C', 5}, {"PRODUCT", 'C', 5}, {"YEAR", 'N', 4}, {"SPOTS", 'N', 4}},
            {{"Radio", "R1", "P1", 2020, 9},
             {"TV", "T1", "P1", 2020, 1},
             {"TV", "T1", "P2", 2020, 2},
             {"TV", "T2", "P1", 2020, 30}});
        enginetest::WriteLayout(data + "/ADS.STR", {Dimension("MEDIA", "Media", "C", 5, "R", 1, true),
                                                    Dimension("BRAND", "Brand", "C", 5, "R", 2, true),
                                                    Dimension("PRODUCT", "Product", "C", 5, "R", 3),
                                                    Dimension("YEAR", "Year", "N", 4, "C", 1),
                                                    Measure("SPOTS", "Spots", 4, 0, 1)});
        ASSERT_TRUE(OpenAndBuild(data + "/ADS.STR"));
        ASSERT_TRUE(recorder->empty()) << qPrintable(recorder->prompts().join('\n'));
    }
    QList<bool> HiddenLabels() {
        QList<bool> hidden;
        for (int c = 1; c <= 3; ++c)
            hidden << Grid().ColHidden(c);
        return hidden;
    }
    // The labels of column 1..3 and the value of every row below the header block.
    QStringList Rows() {
        QStringList rows;
        for (int r = Grid().FixedRows(); r < Grid().Rows(); ++r)
            rows << QStringList{Grid().TextMatrix(r, 1), Grid().TextMatrix(r, 2), Grid().TextMatrix(r, 3),
                                Grid().TextMatrix(r, 4)}
                        .join(QLatin1Char('/'));
        return rows;
    }
};

TEST_F(GridEventsWidgetTest, CollapsingHidesTheLabelColumnsTheRowsNoLongerNeed) {
    OpenCrossTab();
    flexgrid::FlexGrid& g = Grid();
    flexgrid::FlexGridView view(&g);
    view.resize(800, 400);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // Row 2 is the grand total, row 3 the Radio subtotal (it differs from the row above in column 1).
    ASSERT_EQ(Rows().value(1), QStringLiteral("Radio///9"));
    const QRect glyph = view.GlyphRect(3);
    ASSERT_FALSE(glyph.isEmpty());
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, glyph.center());
    EXPECT_EQ(g.IsCollapsed(3), flexgrid::OutlineCollapsed);
    EXPECT_EQ(HiddenLabels(), (QList<bool>{false, true, true}));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.GlyphRect(3).center());
    EXPECT_EQ(HiddenLabels(), (QList<bool>{false, false, false}));

    // The same node with "subtotals only", then the whole outline at once.
    frmMain::Default().VSFlexGrid1_AfterCollapse(3, 1);
    EXPECT_EQ(HiddenLabels(), (QList<bool>{false, false, true}));
    g.Outline(1); // raises the event for row -1 with state 1
    EXPECT_EQ(HiddenLabels(), (QList<bool>{false, true, true}));
    frmMain::Default().VSFlexGrid1_AfterCollapse(3, 0);
    EXPECT_EQ(HiddenLabels(), (QList<bool>{false, false, false}));

    // A detail list keeps every column.
    gIsDtr = true;
    frmMain::Default().VSFlexGrid1_AfterCollapse(3, 2);
    EXPECT_EQ(HiddenLabels(), (QList<bool>{false, false, false}));
}

TEST_F(GridEventsWidgetTest, SortingKeepsEveryGroupUnderItsSubtotal) {
    OpenCrossTab();
    flexgrid::FlexGrid& g = Grid();
    const QStringList built = {"///42",    "Radio///9",  "Radio/R1//9", "Radio/R1/P1/9", "TV///33",
                               "TV/T1//3", "TV/T1/P1/1", "TV/T1/P2/2",  "TV/T2//30",     "TV/T2/P1/30"};
    ASSERT_EQ(Rows(), built);
    // A click on the value column's heading sorts it ascending, the next one descending.
    flexgrid::FlexGridView view(&g);
    view.resize(800, 400);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const QPoint heading = view.CellRect(1, 4).center();
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, heading);
    EXPECT_EQ(Rows(), built);
    EXPECT_EQ(g.ColSort(4), flexgrid::SortGenericAscending);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, heading);
    EXPECT_EQ(Rows(), (QStringList{"///42", "TV///33", "TV/T2//30", "TV/T2/P1/30", "TV/T1//3", "TV/T1/P2/2",
                                   "TV/T1/P1/1", "Radio///9", "Radio/R1//9", "Radio/R1/P1/9"}));
    // The sort settings of the label columns left of the last one stay.
    g.SetColSort(1, flexgrid::SortStringAscending);
    std::int16_t order = flexgrid::SortNumericDescending;
    frmMain::Default().VSFlexGrid1_BeforeSort(4, order);
    EXPECT_EQ(g.ColSort(1), flexgrid::SortStringAscending);
    EXPECT_EQ(g.ColSort(3), flexgrid::SortNone);
    EXPECT_EQ(g.ColSort(4), flexgrid::SortNumericDescending);
}

TEST_F(GridEventsWidgetTest, CtrlCCopiesTheHeaderRowsWithTheSelection) {
    OpenCrossTab();
    flexgrid::FlexGrid& g = Grid();
    flexgrid::FlexGridView view(&g);
    view.resize(800, 400);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.setFocus();
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Columns 2 to 4 of rows 3 and 4, selected from right to left.
    g.Select(3, 4, 4, 2);
    clipboard->setText(QStringLiteral("before"));
    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(clipboard->text(), QStringLiteral("before"));
    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
    // The captions stand over their own columns, left to right like the cells.
    EXPECT_EQ(clipboard->text(), QStringLiteral("Brand\tProduct\t2020\t\r"
                                                "\t\tSpots\t\r"
                                                "\t\t9\r"
                                                "R1\t\t9"));
    g.Select(3, 2, 4, 4);
    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard->text(), QStringLiteral("Brand\tProduct\t2020\t\r"
                                                "\t\tSpots\t\r"
                                                "\t\t9\r"
                                                "R1\t\t9"));
    ASSERT_EQ(g.FixedRows(), 2);
}

TEST_F(GridEventsWidgetTest, ClickOnAClipPictureOpensTheClipFile) {
    const QString data = folder("detail");
    QDir(data).mkpath("clips");
    QFile clip(data + "/clips/ad1.txt");
    ASSERT_TRUE(clip.open(QIODevice::WriteOnly));
    clip.write("clip");
    clip.close();
    enginetest::WriteData(
        data + "/ADS.DBF", {{"MEDIA", 'C', 6}, {"AD_TYPE", 'C', 6}, {"CLIPDET", 'C', 30}},
        {{"TV", "Spot", "clips/AD1.TXT"}, {"TV", "", "clips/ad1.txt"}, {"TV", "Promo", "clips/none.txt"}});
    enginetest::WriteLayout(data + "/ADS.DTR", {DetailField("MEDIA", "Media", "C", 6, 0, true, 1),
                                                DetailField("AD_TYPE", "Type", "C", 6, 0, true, 2),
                                                DetailField("CLIPDET", "Clip", "C", 30, 0, false, 0)});
    ASSERT_TRUE(OpenAndBuild(data + "/ADS.DTR"));
    ASSERT_TRUE(recorder->empty()) << qPrintable(recorder->prompts().join('\n'));
    flexgrid::FlexGrid& g = Grid();
    // The working copy's clip file: found without regard to case, from the data folder.
    const QString copy = gDataFolder + QStringLiteral("clips/ad1.txt");
    // Ordered by media and ad type: the record without ad type, the missing file, the clip.
    EXPECT_TRUE(g.CellPicture(1, 2).isNull()); // no ad type: no picture, but the path
    EXPECT_EQ(g.CellData(1, 0).toString(), copy);
    EXPECT_TRUE(g.CellPicture(2, 2).isNull()); // a missing file: neither
    EXPECT_TRUE(g.CellData(2, 0).toString().isEmpty());
    EXPECT_FALSE(g.CellPicture(3, 2).isNull());
    EXPECT_EQ(g.CellData(3, 0).toString(), copy);
    EXPECT_TRUE(g.ColHidden(3));

    g.SetColWidth(2, 2400);
    flexgrid::FlexGridView view(&g);
    view.resize(600, 300);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    OpenedUrls opened;
    const QRect cell = view.CellRect(3, 2);
    ASSERT_FALSE(cell.isEmpty());
    const QPoint onPicture(cell.right() - 3, cell.center().y());
    QTest::mouseClick(view.viewport(), Qt::RightButton, {}, onPicture);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, QPoint(cell.left() + 3, cell.center().y()));
    EXPECT_TRUE(opened.files.isEmpty());
    EXPECT_EQ(g.Row(), 3); // the click left of the picture is the grid's own
    g.Select(1, 1);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, onPicture);
    EXPECT_EQ(opened.files, QStringList{copy});
    EXPECT_EQ(g.Row(), 1); // the grid did not handle the press itself
}

} // namespace

#include "GridEventsWidgetTest.moc"
