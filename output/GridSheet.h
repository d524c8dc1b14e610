#pragma once
// The grid control's save as a worksheet: a grid's non-fixed cells as the block
// a sheet gets from A1, with their values and looks, and the grid's column
// widths and hidden columns. Nothing goes through a file: the block is the
// sheet description the workbook layer writes.
//
// Values: a text of a number column becomes a number when it reads as one
// exactly, with the Excel number format that shows that number as the text
// (see ReadNumberCell); every other text stays a text. Looks: see GridCellLook.

#include <QString>
#include <optional>
#include <vector>

namespace flexgrid {
class FlexGrid;
}
namespace excel {
class SheetContent;
struct CellStyle;
} // namespace excel

namespace output {

// How the texts of one grid column become cell values.
struct ColumnValues {
    bool numbers = false;
    // The number format mask the column's numbers were written with
    // (vb::Format); empty when unknown.
    QString mask;
};

// A text read as a number, and the Excel number format code that shows the
// number as that text.
struct NumberCell {
    double value = 0;
    QString format;
};

// `text` as a number cell: under `mask` when vb::Format writes the number read
// from the text as exactly that text and the mask has an Excel equivalent;
// otherwise when the text is a plain number ("1,234.50", "-.5", "12", "1.5E+07":
// an optional "-", digits grouped by "," in threes or not grouped, an optional
// "." with decimals, an optional exponent), with the format of its own form
// ("#,##0.00", "#.0", "0", "0.0E+00"). nullopt for any other text and for a
// number of more than 15 significant digits, which a cell cannot keep exactly.
std::optional<NumberCell> ReadNumberCell(const QString& text, const QString& mask);

// The Excel number format code that writes numbers as vb::Format does with
// `mask` (digit placeholders "#" and "0", grouping ",", one ".", "%", literal
// text before and after them); nullopt for an empty mask or one whose
// placeholders Excel would read otherwise.
std::optional<QString> ExcelNumberFormat(const QString& mask);

// The look of a grid cell on a sheet: bold, the horizontal alignment, and the
// fore and back colours where they differ from the grid's own for such a cell
// (fixed or not).
excel::CellStyle GridCellLook(const flexgrid::FlexGrid& grid, int row, int col);

// Pastes the non-fixed cells of `grid` (rows from FixedRows, columns from
// FixedCols) into `content` at A1 and gives the sheet's columns the grid's
// widths and hidden flags. `columns` is indexed by grid column; a column it
// does not reach holds texts.
void PasteGridCells(const flexgrid::FlexGrid& grid, const std::vector<ColumnValues>& columns,
                    excel::SheetContent& content);

} // namespace output
