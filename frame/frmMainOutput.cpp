// The report window's output and chart commands, which the toolbar and the
// open argument reach: print preview, exports, fixed-format reports, charts.
// The output commands have no window in this build and do nothing.

#include "charts/frmGraph.h"
#include "frame/MDIForm1.h"
#include "frame/frmMain.h"

void frmMain::PrintPreviewGrid() {}
void frmMain::ExportToExcel() {}
void frmMain::ExportToText() {}
void frmMain::PrintFixedFormat1() {}
void frmMain::PrintProgramLog() {}
void frmMain::PrintFixedFormat3() {}
void frmMain::ShowGraph(const QString& kind) {
    MDIForm1& main = MDIForm1::Default();
    const charts::GraphRequest request{kind, &VSFlexGrid1, Caption, main.ScaleWidth, main.ScaleHeight, [] {
                                           MDIForm1::Default().Toolbar1.Release(QStringLiteral("graph3D"));
                                       }};
    if (!charts::ShowGraph(request)) main.Toolbar1.Press(QStringLiteral("report"));
}
