#pragma once
// Moving the row numbers of cell references when rows are inserted above them,
// as Excel does for the formulas and ranges of the sheet that gets the rows.

#include <QString>
#include <QStringView>
#include <functional>
#include <optional>

namespace excel {

// The new row of an old row (both from 1); past kMaxRows when the row would
// leave the sheet.
using RowMapping = std::function<int(int)>;

// `formula` with the row numbers of its references to the sheet `sheet`
// (qualified with its name, or unqualified when `unqualifiedToo`) moved through
// `rowOf`: cells ("B7", "$B$7"), areas ("A1:C9") and row ranges ("3:5"); whole
// columns stay. Texts in quotes, other sheets' and other workbooks' references,
// names and functions ("LOG10(") stay as they are. A reference pushed off the
// sheet becomes #REF!.
QString ShiftFormulaRows(QStringView formula, const QString& sheet, bool unqualifiedToo,
                         const RowMapping& rowOf);

// A list of areas as the sheet's ranges write them ("A1", "B2:C4 E5"), moved
// through `rowOf`; nothing when the list does not read as one or an area would
// leave the sheet.
std::optional<QString> ShiftAreaList(QStringView areas, const RowMapping& rowOf);

// One area ("A1" or "B2:C4") read as rows and columns from 1; nothing when it
// does not read as one.
struct Area {
    int row1, col1, row2, col2;
};
std::optional<Area> ParseArea(QStringView text);

} // namespace excel
