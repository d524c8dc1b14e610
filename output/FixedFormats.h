#pragma once
// The three built-in banded reports over the raw records of the open data
// table, whatever layout is open: format 1, a detailed monthly report of
// advertising spends grouped down to product and group; format 3, the same
// down to category and sector; the programme log, grouped by date and
// station, programme and break. Each runs its query on the shared
// connection, puts the maker's logo into the report grid's cell (0, 0) and
// shows the preview of its texts in the report layout language.

#include <QString>

class frmPrint;
namespace flexgrid {
class FlexGrid;
}
namespace ado {
class Recordset;
}

enum class FixedFormat { Format1, ProgramLog, Format3 };

// The report's statement on a data table.
QString FixedFormatQuery(FixedFormat format, const QString& table);

// Hands the report's grid, records, margins, grouping and texts to a preview,
// in the order the report routines set them. The layout caption is spliced
// into the page header of formats 1 and 3.
void SetUpFixedFormat(frmPrint& preview, FixedFormat format, flexgrid::FlexGrid& reportGrid,
                      ado::Recordset& data, const QString& layoutCaption);

// The report routine: with no data table open a message and nothing more;
// otherwise the query, the logo, the preview shown modally and released.
// A failure anywhere shows "Error ", its number, a line break and its
// description, and leaves no window or record set behind.
void PrintFixedFormat(FixedFormat format, flexgrid::FlexGrid& reportGrid, const QString& layoutCaption);
