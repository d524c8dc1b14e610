#pragma once
// The toolbar's "Export to Excel": the report grid into one named worksheet of
// an .xlsx workbook, new or existing. The sheet gets the report criteria as
// title lines in column A, then the grid's header rows (the last one bordered),
// then the grid's other rows with their values and looks; the title and header
// rows are frozen and repeat on printed pages, the columns take the grid's
// widths, and in a detail list each record's "Ad type" cell links to its clip
// file. An overwritten sheet keeps its old cells, moved down below the title
// and header rows. The workbook is written under a temporary name and renamed
// over the target only when complete, so a failure leaves it as it was; the
// report grid is never changed (its export form is made in VSFlexGrid2).

#include "platform/excel/SheetContent.h"

#include <QString>
#include <cstdint>

class ReportGrid;

namespace output {

// The export from the toolbar. `caption`: the report window's caption (the
// proposed file name); `criteria`: the report criteria text (GetReportCriteria),
// split into title lines at every CR. Asks for the file, then for the sheet's
// name until it is one Excel accepts (Cancel ends the export), and whether an
// existing sheet of that name is overwritten. Every failure is shown and
// writes nothing.
void ExportToExcel(ReportGrid& r, const QString& caption, const QString& criteria);

// VSFlexGrid2 := VSFlexGrid1 in its export form: in each cleaned label column
// every block of merged equal labels keeps its text in its first row only;
// the rows below it lose text and formatting. The label columns are those of
// the grid's label levels (a cross-tab's levels with subtotals; a detail
// list's group columns).
void PrepareExportGrid(ReportGrid& r);
// The largest Level over gDimensions (0 when none is above 0).
std::int16_t GetMaxLevel(ReportGrid& r);
// Links each record row's cell of the "Ad type" column (column A when no
// header reads so) to the record's clip file, the grid's cell data of column 0.
// `headerRow` is the sheet row of the header texts; the record rows follow it.
// A failure shows "Error " number ": " description and adds no further links.
void AddAdTypeHyperlinks(ReportGrid& r, excel::SheetContent& sheet, int headerRow);

} // namespace output
