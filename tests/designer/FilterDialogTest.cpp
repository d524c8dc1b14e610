// The value filter dialog: its lists when it opens, the moves between and
// within them with their limits and checks, Show Others, and what OK writes.

#include "frame/MDIForm1.h"
#include "platform/flexgrid/FlexGrid.h"
#include "report/PublicModule.h"
#include "report/ValueList.h"
#include "tests/designer/DesignerTestSupport.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

using namespace designertest;

constexpr int kAvailable = 0;
constexpr int kSelected = 1;

// Texts trimmed: character values come padded to the field's width, as the data gives them.
QStringList Trimmed(QStringList texts) {
    for (QString& t : texts)
        t = t.trimmed();
    return texts;
}

// A REGION value as the data gives it.
QString Region(const char* value) {
    return QString::fromLatin1(value).leftJustified(10);
}

class FilterDialog : public DesignerTest {
protected:
    // The dialog for a field, loaded and activated as the designer shows it.
    frmFilter& Open(const QString& caption, int sourceIndex) {
        dialog = std::make_unique<frmFilter>(MDIForm1::Default().cmbField);
        dialog->SourceIndex = sourceIndex;
        dialog->FieldName = caption;
        dialog->Load();
        dialog->Form_Activate();
        return *dialog;
    }
    QStringList Values(int list) const { return Trimmed(Rows(dialog->fgFilter[size_t(list)])); }
    // Selects the data rows `rows` (from 1) of a list and drops them on `row` (-1: below the last).
    void Move(int from, std::vector<int> rows, int to, int row) {
        SelectRows(dialog->fgFilter[size_t(from)], rows);
        designer::ListGrid& target = dialog->fgFilter[size_t(to)];
        Drop(dialog->fgFilter[size_t(from)], target, row < 0 ? target.RowCount() : row);
    }
    // Moves the first n values of "Available" to the end of "Selected".
    void SelectFirst(int n) {
        std::vector<int> rows;
        for (int r = 1; r <= n; ++r)
            rows.push_back(r);
        Move(kAvailable, rows, kSelected, -1);
    }
    const ValueList& Store(const QString& caption) const {
        return MDIForm1::Default().cmbField(FindDimensionByDesc(caption));
    }

    std::unique_ptr<frmFilter> dialog;
};

TEST_F(FilterDialog, APageFieldOpensWithAllItsValuesInTheValueListsOrder) {
    OpenReport(CrossTab(QStringLiteral("P: C | R: A B | C: D")));
    frmFilter& f = Open(QStringLiteral("C"), 0);
    EXPECT_EQ(f.Caption, QStringLiteral("Filter for C"));
    EXPECT_TRUE(Values(kSelected).isEmpty());
    EXPECT_EQ(Values(kAvailable),
              (QStringList{QStringLiteral("North"), QStringLiteral("O'Hara"), QStringLiteral("South")}));
    EXPECT_FALSE(f.chkShowOthers.Enabled); // page fields have no "Others"
    EXPECT_TRUE(f.chkShowOthers.Visible);
    EXPECT_EQ(f.mCurrentGrid, &f.fgFilter[kAvailable]);
    f.cmdOk_Click();
    EXPECT_FALSE(f.IsLoaded());
    EXPECT_EQ(Store(QStringLiteral("C")).Items(), QStringList{QStringLiteral("C")});
    EXPECT_FALSE(IsFilteredList(Store(QStringLiteral("C"))));
    EXPECT_FALSE(f.ChangeFilter());

    // A row dimension lists its values as its value list does.
    frmFilter& b = Open(QStringLiteral("B"), 1);
    QStringList listed = Store(QStringLiteral("B")).Items();
    listed.removeFirst();
    EXPECT_EQ(Rows(b.fgFilter[kAvailable]), listed);
}

TEST_F(FilterDialog, NamedAndSpecialNumbersAreShownAsTheValueListsShowThem) {
    OpenReport(CrossTab(QStringLiteral("P: E F G | R: A | C: D")));
    Open(QStringLiteral("E"), 0);
    EXPECT_EQ(Values(kAvailable).join(QLatin1Char(' ')), QStringLiteral("Jan Feb Mar Others"));
    Open(QStringLiteral("F"), 0);
    EXPECT_EQ(Values(kAvailable).join(QLatin1Char(' ')),
              QStringLiteral("Sun Mon Tue Wed Thu Fri Sat Others"));
    Open(QStringLiteral("G"), 0);
    EXPECT_EQ(Values(kAvailable).join(QLatin1Char(' ')), QStringLiteral("Others 30"));
}

TEST_F(FilterDialog, AFilteredRowDimensionOpensWithItsSelectionInItsOrder) {
    OpenReport(CrossTab(QStringLiteral("R: C A | C: D")));
    SetValueFilter(MDIForm1::Default().cmbField(FindDimensionByDesc(QStringLiteral("C"))),
                   QStringLiteral("C"), {Region("South"), QStringLiteral("Gone"), Region("North")});
    Open(QStringLiteral("C"), 1);
    EXPECT_EQ(Values(kSelected).join(QLatin1Char('/')),
              QStringLiteral("South/Gone/North")); // Gone is no more in the data
    EXPECT_EQ(Values(kAvailable), QStringList{QStringLiteral("O'Hara")});
}

TEST_F(FilterDialog, AnEmptyTableOpensWithNothingAvailable) {
    OpenReport(CrossTab(QStringLiteral("P: C | R: A | C: D")), false, 0);
    Open(QStringLiteral("C"), 0);
    EXPECT_TRUE(Values(kAvailable).isEmpty());
    EXPECT_TRUE(recorder->empty());
}

TEST_F(FilterDialog, AtMostTwentyFiveValuesAreSelected) {
    OpenReport(CrossTab(QStringLiteral("P: H | R: A | C: D")));
    frmFilter& f = Open(QStringLiteral("H"), 0);
    SelectFirst(20);
    ASSERT_EQ(Values(kSelected).size(), 20);
    SelectFirst(6);
    EXPECT_EQ(recorder->prompts(), QStringList{QStringLiteral("Maximum 25 filters are possible")});
    EXPECT_EQ(recorder->last().icon(), vb::vbCritical);
    EXPECT_EQ(Values(kSelected).size(), 20);
    SelectFirst(5);
    EXPECT_EQ(Values(kSelected).size(), 25);
    Move(kSelected, {1, 2}, kSelected, -1); // rearranging at the limit
    EXPECT_EQ(Values(kSelected).size(), 25);
    EXPECT_EQ(Values(kSelected).last(), QStringLiteral("2"));
    EXPECT_EQ(recorder->boxes().size(), 1u);
    EXPECT_TRUE(f.ChangeFilter());
}

struct DropCase {
    const char* what;
    int from;
    std::vector<int> rows;
    int to, row; // -1: below the last row
    const char* available;
    const char* selected;
    bool change;
};

TEST_F(FilterDialog, MovesBetweenAndWithinTheLists) {
    // Before each move "Available" holds North, O'Hara, South and "Selected"
    // v1 v2 v3 (values the data does not hold).
    const DropCase cases[] = {
        {"every available value at once",
         kAvailable,
         {1, 2, 3},
         kSelected,
         1,
         "North O'Hara South",
         "v1 v2 v3",
         false},
        {"all but one", kAvailable, {1, 3}, kSelected, -1, "O'Hara", "v1 v2 v3 North South", true},
        {"onto the heading row", kAvailable, {1}, kSelected, 0, "North O'Hara South", "v1 v2 v3", false},
        {"within Available", kAvailable, {1}, kAvailable, -1, "North O'Hara South", "v1 v2 v3", false},
        {"onto row 3", kAvailable, {2, 3}, kSelected, 3, "North", "v1 v2 O'Hara South v3", true},
        {"back to Available", kSelected, {1}, kAvailable, 1, "v1 North O'Hara South", "v2 v3", true},
        {"rows 2 and 3 onto row 3", kSelected, {2, 3}, kSelected, 3, "North O'Hara South", "v1 v2 v3", true},
        {"row 1 onto row 1, never above the heading",
         kSelected,
         {1},
         kSelected,
         1,
         "North O'Hara South",
         "v1 v2 v3",
         true},
        {"row 1 onto row 3", kSelected, {1}, kSelected, 3, "North O'Hara South", "v2 v1 v3", true},
        {"row 3 onto row 1", kSelected, {3}, kSelected, 1, "North O'Hara South", "v3 v1 v2", true},
        {"from the heading row", kSelected, {0, 1}, kAvailable, 1, "North O'Hara South", "v1 v2 v3", false},
    };
    OpenReport(CrossTab(QStringLiteral("P: C | R: A | C: D")));
    for (const DropCase& c : cases) {
        SCOPED_TRACE(c.what);
        SetValueFilter(MDIForm1::Default().cmbField(FindDimensionByDesc(QStringLiteral("C"))),
                       QStringLiteral("C"),
                       {QStringLiteral("v1"), QStringLiteral("v2"), QStringLiteral("v3")});
        frmFilter& f = Open(QStringLiteral("C"), 0);
        Move(c.from, c.rows, c.to, c.row);
        EXPECT_EQ(Values(kAvailable).join(QLatin1Char(' ')), QString::fromLatin1(c.available));
        EXPECT_EQ(Values(kSelected).join(QLatin1Char(' ')), QString::fromLatin1(c.selected));
        EXPECT_EQ(f.ChangeFilter(), c.change);
        EXPECT_EQ(f.fgFilter[kSelected].Grid().TextMatrix(0, 0), QStringLiteral("Selected"));
        EXPECT_TRUE(recorder->empty());
    }
}

TEST_F(FilterDialog, ValuesUnfitForTheAxisStayWhereTheyAre) {
    OpenReport(CrossTab(QStringLiteral("P: Comma Quote | R: A | C: D")));
    // As a column dimension: emptying the selection makes every value a heading.
    frmFilter& column = Open(QStringLiteral("Comma"), 2);
    Move(kAvailable, {2}, kSelected, -1); // "c"
    ASSERT_EQ(Values(kSelected), QStringList{QStringLiteral("c")});
    Move(kSelected, {1}, kAvailable, -1);
    EXPECT_EQ(recorder->prompts(),
              QStringList{QStringLiteral("Dimension unfit for column \r\ncontaining invalid character (,)")});
    EXPECT_EQ(Values(kSelected), QStringList{QStringLiteral("c")});
    EXPECT_TRUE(column.ChangeFilter()); // from the first move
    // As a row dimension the comma is fit.
    recorder->clear();
    Open(QStringLiteral("Comma"), 1);
    Move(kAvailable, {2}, kSelected, -1);
    Move(kSelected, {1}, kAvailable, -1);
    EXPECT_TRUE(recorder->empty());
    EXPECT_TRUE(Values(kSelected).isEmpty());
    // A double quote cannot label a row.
    Open(QStringLiteral("Quote"), 1);
    Move(kAvailable, {1}, kSelected, -1);
    EXPECT_EQ(recorder->prompts(),
              QStringList{QStringLiteral("Dimension unfit for row\r\ncontaining invalid character (\")")});
    EXPECT_TRUE(Values(kSelected).isEmpty());
    EXPECT_FALSE(dialog->ChangeFilter());
}

TEST_F(FilterDialog, ShowOthersNeedsASelection) {
    OpenReport(CrossTab(QStringLiteral("R: C A | C: D")));
    frmFilter& f = Open(QStringLiteral("C"), 1);
    EXPECT_TRUE(f.chkShowOthers.Enabled);
    f.SetShowOthers(true);
    EXPECT_FALSE(f.chkShowOthers.Value);
    EXPECT_FALSE(f.ChangeFilter());
    Move(kAvailable, {1}, kSelected, -1);
    f.SetShowOthers(true);
    EXPECT_TRUE(f.chkShowOthers.Value);
    Move(kSelected, {1}, kAvailable, -1); // the last selected value goes
    EXPECT_FALSE(f.chkShowOthers.Value);
}

TEST_F(FilterDialog, ShowOthersWithASelectionCountsAsAChangeFromTheStart) {
    OpenReport(CrossTab(QStringLiteral("R: C A | C: D")));
    const int c = FindDimensionByDesc(QStringLiteral("C"));
    SetValueFilter(MDIForm1::Default().cmbField(c), QStringLiteral("C"), {Region("North")});
    gDimensions(c).ShowOthers = true;
    frmFilter& f = Open(QStringLiteral("C"), 1);
    EXPECT_TRUE(f.chkShowOthers.Value);
    EXPECT_TRUE(f.ChangeFilter());
    f.cmdCancel_Click();
    EXPECT_TRUE(f.ChangeFilter());
    EXPECT_EQ(Store(QStringLiteral("C")).Items(),
              (QStringList{QStringLiteral("Filtered C"), Region("North")}));
}

TEST_F(FilterDialog, OkWritesTheFilterOrAllValuesAndShowOthers) {
    OpenReport(CrossTab(QStringLiteral("P: E | R: C A | C: D")));
    frmFilter& f = Open(QStringLiteral("C"), 1);
    Move(kAvailable, {3, 1}, kSelected, -1);
    f.SetShowOthers(true);
    f.cmdOk_Click();
    const ValueList& store = Store(QStringLiteral("C"));
    EXPECT_EQ(Trimmed(store.Items()),
              (QStringList{QStringLiteral("Filtered C"), QStringLiteral("North"), QStringLiteral("South")}));
    EXPECT_TRUE(IsFilteredList(store));
    EXPECT_TRUE(gDimensions(FindDimensionByDesc(QStringLiteral("C"))).ShowOthers);

    frmFilter& again = Open(QStringLiteral("C"), 1);
    Move(kSelected, {1, 2}, kAvailable, -1);
    EXPECT_FALSE(again.chkShowOthers.Value);
    again.cmdOk_Click(); // nothing selected: the dimension lists every value again
    EXPECT_EQ(Trimmed(store.Items()), (QStringList{QStringLiteral("C"), QStringLiteral("O'Hara"),
                                                   QStringLiteral("North"), QStringLiteral("South")}));
    EXPECT_FALSE(IsFilteredList(store));
    EXPECT_FALSE(gDimensions(FindDimensionByDesc(QStringLiteral("C"))).ShowOthers);

    // Cancel and the close box write nothing.
    Open(QStringLiteral("E"), 0);
    Move(kAvailable, {1}, kSelected, -1);
    dialog->CloseBox();
    EXPECT_EQ(Store(QStringLiteral("E")).Items(), QStringList{QStringLiteral("E")});
}

TEST_F(FilterDialog, ADetailLayoutHasNoShowOthersAndNoHeadingChecks) {
    OpenReport(Detail(QStringLiteral("S: A B | A: Quote")), true);
    frmFilter& f = Open(QStringLiteral("Quote"), 1);
    EXPECT_FALSE(f.chkShowOthers.Visible);
    Move(kAvailable, {1}, kSelected, -1);
    EXPECT_TRUE(recorder->empty());
    EXPECT_EQ(Values(kSelected), QStringList{QStringLiteral("a\"b")});
}

TEST_F(FilterDialog, DropsFromElsewhereAreRefused) {
    OpenReport(CrossTab(QStringLiteral("P: C | R: A | C: D")));
    frmFilter& f = Open(QStringLiteral("C"), 0);
    flexgrid::FlexGrid foreign;
    foreign.SetRows(3);
    foreign.SetCols(1);
    foreign.SetSelectionMode(flexgrid::SelectionListBox);
    foreign.SetIsSelected(1, true);
    flexgrid::DropInfo drop;
    drop.source = &foreign;
    drop.row = 1;
    f.fgFilter[kSelected].Grid().RaiseOLEDragDrop(drop);
    drop.source = nullptr;
    f.fgFilter[kSelected].Grid().RaiseOLEDragDrop(drop);
    EXPECT_TRUE(Values(kSelected).isEmpty());
    EXPECT_FALSE(f.ChangeFilter());
}

} // namespace
