#pragma once
// The toolbar's "Export to Text": the report grid as a fixed-width text file,
// one line per grid row (hidden rows too), every column padded with blanks to
// its widest text so that the columns line up in a fixed-width font. The
// report grid is only read: the padding is added as the lines are written.
//
// The file: Windows-1252 bytes ("?" for a character the code page lacks), CR
// LF after every line, no byte-order mark; widths count characters. Columns
// whose alignment is exactly 6 (right top: the detail list's number columns)
// are padded in front, all others behind. The narrow fixed column 0 and a
// hidden last column (a detail list's clip paths) are not written; a tab in a
// cell becomes one blank. The file is written under a temporary name and
// replaces an existing one, without a question, only once complete.

#include <QString>
#include <QStringView>
#include <vector>

class ReportGrid;
namespace flexgrid {
class FlexGrid;
}

namespace output {

// Asks for the file (the report window's save dialog, proposing `caption` +
// ".txt") and writes it. Failures, the dialog's Cancel included, are shown
// with their description and leave any old file as it was.
void ExportToText(ReportGrid& r, const QString& caption);

// A column of the file and its padding.
struct TextColumn {
    int col = 0;
    // The longest text of the column without its leading and trailing blanks;
    // a text already at least that long is written as it is.
    qsizetype width = 0;
    bool inFront = false;
};
// The columns of the file: from the first non-fixed column to the last one
// that is written.
std::vector<TextColumn> PadExportColumns(const flexgrid::FlexGrid& grid);
// Writes every row of the grid from row 0 (fixed rows too), the columns
// padded and joined by one blank. Raises VbError when the file cannot be
// written; any old file is then as it was.
void WriteGridToTextFile(const flexgrid::FlexGrid& grid, const std::vector<TextColumn>& columns,
                         const QString& path);

// Characters as the file holds them: a surrogate pair is one.
qsizetype CharacterCount(QStringView text);

} // namespace output
