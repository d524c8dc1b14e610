// The designer's side of the value filters: the "Filter" command, the marks of
// filtered fields, and the undo of filter edits that were not applied.

#include "frame/MDIForm1.h"
#include "platform/flexgrid/FlexGrid.h"
#include "report/PublicModule.h"
#include "report/ValueList.h"
#include "tests/designer/DesignerTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace designertest;

class FilterMarks : public DesignerTest {
protected:
    // The next filter dialog: the values moved to "Selected" (or back, with
    // `deselect`), Show Others set when asked, then OK (or Cancel).
    struct Edit {
        QStringList select;
        bool deselect = false;
        bool showOthers = false;
        bool ok = true;
    };
    void Filter(frmDesign& d, designer::ListGrid& list, int row, const Edit& edit) {
        host.scripts[QStringLiteral("frmFilter")] = [this, edit](Dialog& dialog) {
            auto& f = static_cast<frmFilter&>(dialog);
            captions << f.Caption;
            designer::ListGrid& from = f.fgFilter[edit.deselect ? 1 : 0];
            designer::ListGrid& to = f.fgFilter[edit.deselect ? 0 : 1];
            for (const QString& value : edit.select) {
                for (int r = from.FirstRow(); r <= from.LastRow(); ++r) {
                    if (from.CaptionText(r).trimmed() != value) continue;
                    SelectRows(from, {r});
                    Drop(from, to, to.RowCount());
                    break;
                }
            }
            if (edit.showOthers) f.SetShowOthers(true);
            if (edit.ok)
                f.cmdOk_Click();
            else
                f.cmdCancel_Click();
        };
        list.Grid().SetMouseCell(row, list.CaptionCol());
        list.Grid().RaiseMouseDown(flexgrid::ButtonRight, 0, 100, 100);
        d.mnuFilter_Click();
    }
    static QStringList Items(const QString& caption) {
        QStringList items = MDIForm1::Default().cmbField(FindDimensionByDesc(caption)).Items();
        for (QString& item : items)
            item = item.trimmed();
        return items;
    }
    static std::uint32_t Colour(const designer::ListGrid& list, int row) {
        return list.Grid().CellForeColor(row, list.CaptionCol());
    }

    QStringList captions; // of the filter dialogs shown
};

TEST_F(FilterMarks, AFilteredFieldIsMarkedInBlueAndUnmarkedWhenItsFilterGoes) {
    OpenReport(CrossTab(QStringLiteral("P: E | R: C A | C: D")));
    frmDesign& d = Design();
    designer::ListGrid& rows = d.fg[1];
    Filter(d, rows, 1, {{QStringLiteral("North")}});
    EXPECT_EQ(captions, QStringList{QStringLiteral("Filter for C")});
    EXPECT_EQ(rows.CaptionText(1), QStringLiteral("Filtered C"));
    EXPECT_EQ(Colour(rows, 1), 0xFF0000u);
    EXPECT_TRUE(d.mFiltersChanged);
    EXPECT_TRUE(d.cmdApplyEnabled);
    // Opened again from its marked row: the dialog is for the bare caption.
    Filter(d, rows, 1, {{QStringLiteral("North")}, true});
    EXPECT_EQ(captions.last(), QStringLiteral("Filter for C"));
    EXPECT_EQ(rows.CaptionText(1), QStringLiteral("C"));
    EXPECT_EQ(Colour(rows, 1), 0u);
    EXPECT_EQ(Items(QStringLiteral("C")).size(), 4); // every value again
}

TEST_F(FilterMarks, ACaptionBeginningWithFilteredIsAFieldLikeAnyOther) {
    std::vector<LayoutRow> layout = CrossTab(QStringLiteral("P: C | R: A | C: D"));
    layout[0].FDesc = QStringLiteral("Filtered Region");
    OpenReport(layout);
    frmDesign& d = Design();
    EXPECT_EQ(d.fg[0].CaptionText(1), QStringLiteral("Filtered Region"));
    EXPECT_EQ(Colour(d.fg[0], 1), 0u);
    Filter(d, d.fg[0], 1, {{QStringLiteral("South")}});
    EXPECT_EQ(captions, QStringList{QStringLiteral("Filter for Filtered Region")});
    EXPECT_EQ(d.fg[0].CaptionText(1), QStringLiteral("Filtered Filtered Region"));
    ASSERT_TRUE(d.Apply());
    EXPECT_EQ(gCriteriaText, QStringLiteral(" Filtered Region in('South')"));
}

TEST_F(FilterMarks, ACancelledFirstOpeningLeavesNothingToUndo) {
    OpenReport(CrossTab(QStringLiteral("P: E | R: C A | C: D")));
    frmDesign& d = Design();
    Filter(d, d.fg[1], 1, {{}, false, false, false}); // Cancel before any move
    EXPECT_TRUE(d.mFilterSnapshots.empty());
    EXPECT_FALSE(d.mFiltersChanged);
    EXPECT_FALSE(d.cmdApplyEnabled);
    d.cmdCancel_Click();
    EXPECT_TRUE(recorder->empty()); // nothing asked
    EXPECT_FALSE(d.IsLoaded());
}

TEST_F(FilterMarks, YesUndoesEveryFieldsEditsToTheStateBeforeTheFirst) {
    OpenReport(CrossTab(QStringLiteral("P: E | R: C A | C: D")));
    frmDesign& d = Design();
    const int c = FindDimensionByDesc(QStringLiteral("C"));
    Filter(d, d.fg[1], 1, {{QStringLiteral("North")}, false, true}); // C, with Others
    Filter(d, d.fg[0], 1, {{QStringLiteral("Jan")}});                // E
    Filter(d, d.fg[1], 1, {{QStringLiteral("South")}});              // C again
    Filter(d, d.fg[0], 1, {{}, false, false, false});                // E opened and cancelled
    ASSERT_EQ(d.mFilterSnapshots.size(), 2u);
    EXPECT_EQ(Items(QStringLiteral("C")).join(','), QStringLiteral("Filtered C,North,South"));
    EXPECT_TRUE(gDimensions(c).ShowOthers);

    recorder->answer(vb::vbYes);
    d.cmdCancel_Click();
    ASSERT_EQ(recorder->prompts(), QStringList{QStringLiteral("Ignore filters applied ?")});
    EXPECT_EQ(recorder->last().buttons(), vb::vbYesNo);
    EXPECT_EQ(recorder->last().icon(), vb::vbQuestion);
    EXPECT_FALSE(d.IsLoaded());
    EXPECT_EQ(Items(QStringLiteral("C")).join(','), QStringLiteral("C,North,O'Hara,South"));
    EXPECT_FALSE(IsFilteredList(MDIForm1::Default().cmbField(c)));
    EXPECT_FALSE(gDimensions(c).ShowOthers);
    EXPECT_EQ(Items(QStringLiteral("E")), QStringList{QStringLiteral("E")});
}

TEST_F(FilterMarks, NoKeepsTheDesignerOpenWithItsEdits) {
    OpenReport(CrossTab(QStringLiteral("P: E | R: C A | C: D")));
    frmDesign& d = Design();
    Filter(d, d.fg[0], 1, {{QStringLiteral("Feb")}});
    recorder->answer(vb::vbNo);
    d.CloseBox();
    EXPECT_TRUE(d.IsLoaded());
    EXPECT_EQ(Items(QStringLiteral("E")).join(','), QStringLiteral("Filtered E,Feb"));
    EXPECT_TRUE(d.mFiltersChanged);
    // OK applies first, so closing asks nothing more.
    recorder->clear();
    d.cmdOk_Click();
    EXPECT_FALSE(d.IsLoaded());
    EXPECT_TRUE(recorder->empty());
    EXPECT_EQ(gCriteriaSql, QStringLiteral(" MONTH in(2)"));
}

TEST_F(FilterMarks, ShowOthersWithASelectionCountsAsAnEditEvenWhenCancelled) {
    OpenReport(CrossTab(QStringLiteral("P: E | R: C A | C: D")));
    const int c = FindDimensionByDesc(QStringLiteral("C"));
    SetValueFilter(MDIForm1::Default().cmbField(c), QStringLiteral("C"), {QStringLiteral("North     ")});
    gDimensions(c).ShowOthers = true;
    frmDesign& d = Design();
    Filter(d, d.fg[1], 1, {{}, false, false, false});
    EXPECT_EQ(d.mFilterSnapshots.size(), 1u);
    EXPECT_TRUE(d.mFiltersChanged);
    EXPECT_TRUE(d.cmdApplyEnabled);
    recorder->answer(vb::vbYes);
    d.cmdCancel_Click();
    EXPECT_EQ(recorder->prompts().size(), 1);
}

TEST_F(FilterMarks, AfterApplyYesGoesBackToWhatWasApplied) {
    OpenReport(CrossTab(QStringLiteral("P: E | R: C A | C: D")));
    frmDesign& d = Design();
    Filter(d, d.fg[0], 1, {{QStringLiteral("Jan")}});
    ASSERT_TRUE(d.Apply());
    EXPECT_TRUE(d.mFilterSnapshots.empty());
    Filter(d, d.fg[0], 1, {{QStringLiteral("Mar")}});
    EXPECT_EQ(Items(QStringLiteral("E")).join(','), QStringLiteral("Filtered E,Jan,Mar"));
    recorder->answer(vb::vbYes);
    d.cmdCancel_Click();
    EXPECT_EQ(Items(QStringLiteral("E")).join(','), QStringLiteral("Filtered E,Jan"));
    EXPECT_EQ(gCriteriaSql, QStringLiteral(" MONTH in(1)"));
}

TEST_F(FilterMarks, ADetailLayoutMarksItsFieldListsOnly) {
    OpenReport(Detail(QStringLiteral("S: A B | A: C")), true);
    frmDesign& d = Design();
    Filter(d, d.fgVars[0], 2, {{QStringLiteral("South")}}); // the fields' right button filters
    EXPECT_EQ(captions, QStringList{QStringLiteral("Filter for C")});
    EXPECT_EQ(d.fgVars[0].CaptionText(2), QStringLiteral("Filtered C"));
    EXPECT_EQ(Colour(d.fgVars[0], 2), 0xFF0000u);
    EXPECT_EQ(d.fgVars[1].CaptionText(2), QStringLiteral("A"));
    EXPECT_EQ(d.fg[0].RowCount(), 1); // no dimension lists in a detail layout
}

TEST_F(FilterMarks, AFailingFilterCommandShowsWhyAndChangesNothing) {
    std::vector<LayoutRow> layout = CrossTab(QStringLiteral("P: C | R: A | C: D"));
    layout[0].FName = QStringLiteral("NOSUCH"); // a page field the data does not have
    OpenReport(layout);
    frmDesign& d = Design();
    host.scripts.clear();
    d.fg[0].Grid().SetMouseCell(1, 1);
    d.fg[0].Grid().RaiseMouseDown(flexgrid::ButtonRight, 0, 100, 100);
    d.mnuFilter_Click();
    ASSERT_EQ(recorder->boxes().size(), 1u);
    EXPECT_EQ(recorder->last().icon(), 0);
    EXPECT_FALSE(d.mFiltersChanged);
    EXPECT_FALSE(d.cmdApplyEnabled);
    EXPECT_EQ(d.mFilterSnapshots.size(), 1u);
}

} // namespace
