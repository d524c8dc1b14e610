#pragma once
// What the designer tests share: a small data table whose fields carry the
// cases (month, weekday and duration numbers, 30 distinct numbers, punctuation
// unfit for headings), layouts written from a short text, the designer opened
// on the report, and the designer's lists as short texts.

#include "designer/frmDesign.h"
#include "designer/frmFilter.h"
#include "tests/frame/FrameTestSupport.h"

#include "tests/support/QtPrinters.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace designertest {

using frametest::LayoutRow;

// The fields of DATA.DBF by caption: A MEDIA (TV, PRESS, RADIO), B BRAND
// (ALPHA, BETA), C REGION (North, South, O'Hara), D YEAR (2020, 2021), E MONTH
// (1, 2, 3, 13), F WEEKDAY (1 to 7, 9), G DURATION (0, 30), H NUM (1 to 30),
// Day DAY (three dates), Flag FLAG, and Comma, Semicolon, Colon, Bar, Quote
// (one value holding that character each). Measures: Spots SPOTS, Spend SPEND.
LayoutRow Field(const QString& caption);

// A cross-tab layout from "P: E F | R: A B | C: C(D) B": page fields, row
// dimensions in level order, column blocks (a head and its nested fields, the
// nested fields given with the first block); a '+' after a caption ticks its
// total. Measures Spots and Spend follow, shown in that order.
std::vector<LayoutRow> CrossTab(const QString& spec);

// A detail layout from "S: A+ B+ C | A: E Clip": the fields shown, in column
// order (a '+' after the leading ones: group levels 1, 2, ...), then the
// others ("Clip" is the CLIPDET field).
std::vector<LayoutRow> Detail(const QString& spec);

// Writes DATA.DBF and the layout LAYOUT.STR (.DTR for a detail layout) into
// `folder`; the layout's path.
QString WriteReport(const QString& folder, const std::vector<LayoutRow>& layout, bool detail = false,
                    int records = 30);

class DesignerTest : public frametest::FrameTest {
protected:
    void TearDown() override;

    // Writes DATA.DBF and the layout LAYOUT.STR (.DTR for a detail layout) into a
    // folder and opens it; the designer is not open yet.
    void OpenReport(const std::vector<LayoutRow>& layout, bool detail = false, int records = 30);
    // The designer, loaded on the open report.
    frmDesign& Design();

    // "P: E F | R: A B | C: C(D) B(D)": the dimension lists, by their keys.
    QString Grids() const;
    // The keys of a list's data rows, a '+' after a ticked one.
    static QStringList Rows(const designer::ListGrid& list);
    // The row of a list showing `key`; -1 when none.
    static int RowOf(const designer::ListGrid& list, const QString& key);

    // Selects rows a to b of a list (whole rows), as a press and a drag of the mouse would.
    static void Select(designer::ListGrid& list, int a, int b);
    // Selects these rows of a list-box list, and no other.
    static void SelectRows(designer::ListGrid& list, std::vector<int> rows);
    // Drops the selection of `source` on row `row` of `target` (RowCount(): below the last row).
    static void Drop(designer::ListGrid& source, designer::ListGrid& target, int row);
    // Sets a filter through the designer's "Filter" command on a row of `list`,
    // as the user does: the values moved from "Available" to "Selected", then OK.
    void FilterThrough(frmDesign& d, designer::ListGrid& list, const QString& field,
                       const QStringList& values);

    QString folderPath;
};

} // namespace designertest
