#include "frame/Startup.h"

#include "frame/MDIForm1.h"
#include "frame/WindowHost.h"
#include "frame/frmMain.h"
#include "report/PublicModule.h"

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
