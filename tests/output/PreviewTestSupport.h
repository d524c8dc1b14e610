#pragma once
// What the preview tests share: small report grids built in memory, the
// preview with fixed text metrics (an 8-point character is 80 twips wide, a
// line 160 high), surroundings of its own, a window host that plays the
// dialogs' parts, and the messages recorded.

#include "output/frmPrint.h"
#include "platform/flexgrid/FlexGrid.h"
#include "report/WindowHost.h"
#include "tests/frame/FrameTestSupport.h"
#include "tests/platform/printer/PageReader.h"
#include "tests/support/MessageRecorder.h"

#include <QStringList>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <vector>

namespace previewtest {

// One grid row: its outline level and the texts of columns 1, 2, ...
struct GridRow {
    int level = 0;
    QStringList cells;
    bool hidden = false;
};

// A report grid as the builders leave it: column 0 fixed and empty, the rows'
// texts from column 1, `labels` label columns (the outline setting) that merge
// down as the cross-tab's do, every column `colWidth` twips wide, Tahoma 8.
std::unique_ptr<flexgrid::FlexGrid> MakeGrid(int headerRows, int labels, const std::vector<GridRow>& rows,
                                             int colWidth = 1000);

class FakeSurroundings : public PreviewSurroundings {
public:
    QString caption = QStringLiteral("Spend by Media");
    QRect rect{0, 0, 9600, 7200};
    bool help = true;
    QString ReportCaption() const override { return caption; }
    QRect ReportWindowRect() const override { return rect; }
    bool HelpButtonVisible() const override { return help; }
};

// The frame tests' scripted dialogs, and the font dialog's answer (none: cancelled).
class ScriptedHost : public frametest::ScriptedHost {
public:
    std::function<bool(FontDialogRequest&)> font;
    std::vector<FontDialogRequest> fontRequests;

    bool ShowFont(FontDialogRequest& request) override;
};

class PreviewTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The preview of a grid as the preview command sets it up, loaded (the
    // document built) with the footer's date 1 July 2024.
    frmPrint& load(flexgrid::FlexGrid& grid, const QString& criteria = QStringLiteral("Month in(Jan)"));
    frmPrint& preview() { return frmPrint::Default(); }
    std::vector<printtest::PrintedText> texts(int page) { return printtest::TextsOf(preview().VP, page); }
    // The texts of a page in reading order, one string per line of the page
    // ("|"-joined cells), without the page header and footer.
    QStringList lines(int page);

    FakeSurroundings surroundings;
    ScriptedHost host;
    std::unique_ptr<testsupport::MessageRecorder> recorder;
    int clockCalls = 0;
};

} // namespace previewtest
