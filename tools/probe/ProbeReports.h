#pragma once
// The fixed-format reports the probe runs: an argument that names one
// (".../ADS.DBF,1", ",2", ",3") opens as the command line opens it, the report
// runs, and the preview's document, built as the preview window builds it,
// is printed when the preview is shown: to a PDF file, or as text lines.

#include <QString>

class frmMain;

namespace probe {

// Whether one of the command line's arguments names a fixed-format report.
// Asked before the application starts, which then needs the program's fonts.
bool NamesFixedFormat(int argc, char** argv);

// Opens the argument with its report; prints "REPORT pages=N
// orientation=portrait|landscape texts=T" (T: the texts printed, cell by
// cell) to standard error, with `timed` the time from the command to the
// complete document, its query's share and the file's time; then the
// document to `pdfPath`, or without one its lines to standard output: the
// page number and the line's texts, tab-separated (tab, CR and LF inside
// texts as \t, \r and \n). Returns the exit code: 1 when no report was built.
int RunFixedFormat(frmMain& report, const QString& argument, const QString& pdfPath, bool timed);

} // namespace probe
