#pragma once
// The report grid as text, row by row: what the probe prints and what the
// tests compare.

#include <QString>
#include <QStringList>

namespace flexgrid {
class FlexGrid;
}

namespace griddump {

// 'H' a fixed row, 'T' the grand total, 'S' a subtotal row, 'D' a data row.
QChar RowKind(const flexgrid::FlexGrid& grid, int row);
// One row's fields as they are: row number, kind, outline level, hidden flag
// (0/1), then every cell's text from column 0.
QStringList RowFields(const flexgrid::FlexGrid& grid, int row);
// The probe's output is HeaderLine, then RowLine of every row.
// "# rows=R cols=C fixed_rows=F fixed_cols=X outline=O".
QString HeaderLine(const flexgrid::FlexGrid& grid);
// The row's fields joined by tabs, with tab, CR, LF and NUL inside a text written as \t, \r, \n
// and \0.
QString RowLine(const flexgrid::FlexGrid& grid, int row);
// Fields joined by tabs, each escaped as RowLine does.
QString FieldsLine(const QStringList& fields);

} // namespace griddump
