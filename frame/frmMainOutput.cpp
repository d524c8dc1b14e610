// The report window's output and chart commands, which the toolbar and the
// open argument reach: print preview, exports, fixed-format reports, charts.
// The exports hand their work to output/; this build has no window for the
// others, and each does nothing.

#include "frame/frmMain.h"
#include "output/ExcelExport.h"
#include "output/TextExport.h"

void frmMain::PrintPreviewGrid() {}
void frmMain::ExportToExcel() {
    output::ExportToExcel(*this, Caption, GetReportCriteria());
}
void frmMain::ExportToText() {
    output::ExportToText(*this, Caption);
}
void frmMain::PrintFixedFormat1() {}
void frmMain::PrintProgramLog() {}
void frmMain::PrintFixedFormat3() {}
void frmMain::ShowGraph(const QString& kind) {
    Q_UNUSED(kind);
}
