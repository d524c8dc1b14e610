#pragma once
// Calculated measures: a variable whose Title holds a type line and an
// arithmetic expression over numbers and other variables' names, and the ratio
// measures (type "P") recomputed on subtotal rows from their operands' subtotals.

#include "report/PublicModule.h"

#include <QString>
#include <QVariant>
#include <functional>

namespace engine {

// The type of a calculated variable from the first line of its Title: the text
// after the first "=" upper-cased (not trimmed) when the line contains "type" in
// any case, the whole line upper-cased when it has no "=", else "N".
QString CalcType(const QString& typeLine);

// The number of decimals of a display mask ("#,###.00" has 2).
int MaskDecimals(const QString& mask);

// Reads the pivot record's field at a 0-based position; raises for a position
// outside the record.
using PivotField = std::function<QVariant(int position)>;
// The Level of a displayed variable by its field name, 0 for none.
using LevelByName = std::function<int(const QString& name)>;

// The value of a calculated variable for one pivot record, typ receiving its
// type (for a ratio the expression line). A definition or record that cannot be
// read raises VbError after typ is set as far as the definition allows; unknown
// or empty operands and failures of the arithmetic give 0 without an error.
float EvaluateCalcVariable(int fieldPos, const FieldInfo& variable, QString& typ, const PivotField& field,
                           const LevelByName& levelOf);

// The expression line of a ratio variable (type "P"); "" for any other variable.
QString RatioExpression(const FieldInfo& variable);

// A ratio expression "A / B * factor" recomputed on a row as A / B x factor from
// the operands' cells, so that a row of sums gives the ratio of its sums on the
// scale of the data rows (a factor that is no number counts as 100, a
// percentage). col is the ratio column, pos the ratio variable's Level;
// widthOf(i) is the column width of displayed variable i (2 with a percent column);
// valueAt(col) the cell's numeric reading. Raises for a zero divisor (division by
// zero, or overflow when A is 0 too), a malformed expression or an unknown operand.
float EvaluateRatioFormula(const QString& expression, int col, int pos,
                           const std::function<int(int)>& widthOf, const LevelByName& levelOf,
                           const std::function<double(int)>& valueAt);

} // namespace engine
