#pragma once
// What the exports share: the report window's save dialog, and the copy of the
// report grid in the window's hidden grid VSFlexGrid2 that an export may change
// (the Excel export's export form) while the report grid stays as it is.

#include "report/WindowHost.h"

#include <QString>

class ReportGrid;

namespace output {

// The file an export writes, from the save dialog: files "<kind> (*.<ext>)",
// the proposed name `caption` + "." + ext. The dialog starts in the folder the
// report window's file dialog showed last and keeps the folder chosen for the
// next time. Cancel (or no name) raises the dialog's cancel error.
QString AskExportFile(ReportGrid& r, const QString& kind, const QString& extension, const QString& caption);

// VSFlexGrid2 as a copy of VSFlexGrid1 (rows, columns, texts, formats,
// settings), without redrawing, for the time of one export; emptied
// afterwards, so that a large grid's copy holds no memory.
class ExportCopy {
public:
    explicit ExportCopy(ReportGrid& r);
    ~ExportCopy();
    ExportCopy(const ExportCopy&) = delete;
    ExportCopy& operator=(const ExportCopy&) = delete;

private:
    ReportGrid& m_report;
};

} // namespace output
