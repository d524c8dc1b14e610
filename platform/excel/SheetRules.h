#pragma once
// Excel's rules that both writers share: sheet names, cell and column names,
// column widths, link targets.

#include <QString>
#include <QStringList>
#include <string>
#include <string_view>

namespace excel {

constexpr int kMaxSheetName = 31;
// Links a worksheet can hold, and the longest link target Excel follows.
constexpr int kMaxLinks = 65530;
constexpr int kMaxLinkTarget = 2079;

// Raises VbError 1004 with a message naming the fault when `name` is blank,
// longer than 31 characters, holds one of : \ / ? * [ ], begins or ends with an
// apostrophe, or equals one of `others` without regard to case.
void CheckSheetName(const QString& name, const QStringList& others);

// "A", "Z", "AA", ... for columns counted from 1.
std::string ColumnName(int col);
// "B7" for row 7, column 2 (both from 1).
std::string CellName(int row, int col);
// A sheet name as a formula writes it before "!": always quoted, ' doubled.
QString QuotedSheetName(const QString& name);

// An empty code or "General": no number format of its own.
bool IsGeneralFormat(const QString& code);

// Cell texts in the file escape characters XML cannot hold as "_xHHHH_", so a
// literal "_x0041_" in a text must itself be escaped ("_x005F_x0041_").
bool HasEscapeLookalike(std::string_view utf8);
// `utf8` with such look-alikes escaped, and with `controls` also the control
// characters other than tab, line feed and carriage return.
std::string EscapeCellText(std::string_view utf8, bool controls);

// The width of a column that has none of its own, in characters.
constexpr double kDefaultColumnWidth = 8.43;

// A width in twips as Excel's column width in characters of the default font
// (Calibri 11: 7 pixels a digit and 5 pixels of padding at 96 pixels an inch).
double ColumnWidthFromTwips(int twips);
// The width as the file stores it (characters plus padding, in 1/256 steps).
double StoredColumnWidth(double width);

// The link target (a URI reference) of a plain file path: an absolute path
// ("/data/a.pdf", "C:\clips\a.pdf", "\\server\share\a.pdf") becomes a file: URI,
// a relative one stays relative to the workbook; '\' becomes '/', and '%', '#',
// '?', blanks, brackets and characters beyond ASCII are percent-encoded so that
// no reader takes a part of the name for an anchor or a query. Raises VbError
// 1004 for an empty path, one that names another scheme ("http:", "mailto:",
// "file:", ...) or a target longer than Excel follows.
std::string FileLinkTarget(const QString& path);

} // namespace excel
