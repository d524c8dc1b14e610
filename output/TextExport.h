#pragma once
// The toolbar's "Export to Text": the report grid as a fixed-width text file,
// one line per grid row (hidden rows too), every column padded with blanks to
// its widest text so that the columns line up in a fixed-width font. The work
// is done on a copy in the report window's hidden grid VSFlexGrid2; the report
// grid is never changed.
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

class ReportGrid;

namespace output {

// Asks for the file (the report window's save dialog, proposing `caption` +
// ".txt") and writes it. Failures, the dialog's Cancel included, are shown
// with their description and leave no file behind.
void ExportToText(ReportGrid& r, const QString& caption);

// Pads the texts of VSFlexGrid2's non-fixed columns to each column's width:
// the longest text without its leading and trailing blanks. A text already at
// least that long is left as it is.
void PadExportColumns(ReportGrid& r);
// Writes VSFlexGrid2's rows from row 0, its non-fixed columns joined by one
// blank; a failure is shown and leaves any old file as it was.
void WriteGridToTextFile(ReportGrid& r, const QString& path);

// Characters as the file holds them: a surrogate pair is one.
qsizetype CharacterCount(QStringView text);

} // namespace output
