// Tallyon: the report and chart generator.

#include "frame/Startup.h"
#include "frame/ui/Icons.h"
#include "frame/ui/QtWindowHost.h"
#include "platform/vb/MsgBox.h"
#include "platform/winui/QtMessageSink.h"
#include "report/PublicModule.h"

#include <QApplication>
#include <QStringList>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tallyon"));
    vb::SetProgramTitle(QStringLiteral("Corvex Report"));
    winui::InstallQtRuntime();
    ui::SetUpIconTheme();

    ui::QtWindowHost host;
    SetWindowHost(&host);
    // The program's arguments joined with single blanks are the one argument text.
    const QString commandLine = QApplication::arguments().mid(1).join(QLatin1Char(' '));
    RunEvent([&] { Main(commandLine); });
    int code = ProgramHasEnded() ? 0 : app.exec();
    SetWindowHost(nullptr);
    ReleaseSharedObjects();
    return code;
}
