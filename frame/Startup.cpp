#include "frame/Startup.h"

#include "charts/frmGraph.h"
#include "designer/frmDesign.h"
#include "frame/MDIForm1.h"
#include "frame/frmAbout.h"
#include "frame/frmBrowseDlg.h"
#include "frame/frmChangeLayout.h"
#include "frame/frmMain.h"
#include "frame/frmSaveAs.h"
#include "output/frmPrint.h"
#include "output/frmTitleSettings.h"
#include "report/PhaseTimes.h"
#include "report/PublicModule.h"
#include "report/WindowHost.h"

void Main(const QString& commandLine) {
    CreateSharedObjects();
    frmMain& report = frmMain::Default();
    report.CommandLine = commandLine;
    MDIForm1& main = MDIForm1::Default();
    main.Load();
    report.Width = main.Width;
    report.Height = main.Height;
    CurrentWindowHost().ShowMainWindows();
}

void ResetProgram() {
    ResetPublicModule();
    // The dialogs first: they may point at the windows below them.
    frmDesign::ResetDefault();
    frmTitleSettings::ResetDefault();
    frmPrint::ResetDefault();
    frmSaveAs::ResetDefault();
    frmChangeLayout::ResetDefault();
    frmBrowseDlg::ResetDefault();
    frmAbout::ResetDefault();
    frmGraph::ResetDefault();
    charts::ResetGraphCounters();
    frmMain::ResetDefault();
    MDIForm1::ResetDefault();
    Forms::Clear();
    report::PhaseTimes::Reset();
    ResetProgramEnded();
}
