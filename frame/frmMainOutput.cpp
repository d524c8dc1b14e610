// The report window's output and chart commands, which the toolbar and the
// open argument reach: print preview, exports, fixed-format reports, charts.
// This build has no window for them, and each does nothing.

#include "frame/frmMain.h"

void frmMain::PrintPreviewGrid() {}
void frmMain::ExportToExcel() {}
void frmMain::ExportToText() {}
void frmMain::PrintFixedFormat1() {}
void frmMain::PrintProgramLog() {}
void frmMain::PrintFixedFormat3() {}
void frmMain::ShowGraph(const QString& kind) {
    Q_UNUSED(kind);
}
