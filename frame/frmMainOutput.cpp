// Commands of the toolbar whose windows come later (print preview, exports,
// fixed-format reports, charts). The router and its guards reach them already;
// until their windows exist they do nothing. Each body moves to its own folder
// with its window, and this file goes.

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
