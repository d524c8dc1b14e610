// breviosync: fills the shared clipping database from the web server. Started
// in a working folder (the current directory, or --workdir DIR), it reads its
// configuration from "breviosync.ini" there and runs the synchronisation
// window, or the unattended synchronisation when "Usr.SET" lies there.

#include "sync/BrevioU.h"
#include "sync/Invupdt.h"
#include "sync/MainFrame.h"
#include "sync/StartUp.h"
#include "sync/SyncContext.h"

#include "platform/vb/MsgBox.h"
#include "platform/vb/VbError.h"
#include "platform/winui/QtMessageSink.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

QString workFolderFrom(int argc, char** argv) {
    QString folder = QDir::currentPath();
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--workdir") == 0 && i + 1 < argc)
            folder = QString::fromLocal8Bit(argv[++i]);
        else if (std::strncmp(argv[i], "--workdir=", 10) == 0)
            folder = QString::fromLocal8Bit(argv[i] + 10);
    }
    folder = QDir(folder).absolutePath();
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// Whether a display can be reached: the platform named for Qt, a Wayland socket,
// or an X server whose local socket answers (a DISPLAY of another host is taken
// as it is).
bool displayAvailable() {
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) return true;
    const QString wayland = qEnvironmentVariable("WAYLAND_DISPLAY");
    if (!wayland.isEmpty()) {
        const QString socket = wayland.startsWith(QLatin1Char('/'))
                                   ? wayland
                                   : qEnvironmentVariable("XDG_RUNTIME_DIR") + QLatin1Char('/') + wayland;
        if (QFileInfo::exists(socket)) return true;
    }
    const QString display = qEnvironmentVariable("DISPLAY");
    if (display.isEmpty()) return false;
    if (!display.startsWith(QLatin1Char(':'))) return true;
    const QString number = display.mid(1).section(QLatin1Char('.'), 0, 0);
    const QByteArray path = QFile::encodeName(QStringLiteral("/tmp/.X11-unix/X") + number);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (std::size_t(path.size()) >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool reached = fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0) ::close(fd);
    return reached;
}

} // namespace

int main(int argc, char** argv) {
    const QString work = workFolderFrom(argc, argv);
    if (!QDir(work).exists()) {
        std::fprintf(stderr, "breviosync: the working folder %s does not exist\n", qPrintable(work));
        return 1;
    }
    // Before anything else: a second start in this folder ends silently.
    brevio::SingleInstance instance;
    if (brevio::Chk_App_Ext(instance, work)) return 0;

    brevio::SyncContext context;
    context.workFolder = work;
    context.config.load(work + QLatin1String(brevio::Setconf::kFileName));
    if (!context.config.has(QStringLiteral("app_title"))) {
        std::fprintf(stderr, "breviosync: Variable 'APP_TITLE' is not found in %s%s\n", qPrintable(work),
                     brevio::Setconf::kFileName);
        return 1;
    }
    const QString title = brevio::ExtendedTitle(context.config.value(QStringLiteral("app_title")));
    context.config.set(QStringLiteral("app_title"), title);

    const bool unattended = brevio::UnattendedStart(work);
    const bool display = displayAvailable();
    if (!unattended && !display) {
        std::fprintf(stderr,
                     "breviosync: the synchronisation window needs a display (DISPLAY); without one, "
                     "only the unattended run (Usr.SET in %s) works\n",
                     qPrintable(work));
        return 1;
    }
    std::unique_ptr<QCoreApplication> app;
    if (display || !unattended)
        app = std::make_unique<QApplication>(argc, argv);
    else
        app = std::make_unique<QCoreApplication>(argc, argv);
    if (display) winui::InstallQtRuntime(); // without a display the boxes go to standard error
    vb::SetProgramTitle(title);

    brevio::SystemClock clock;
    brevio::WebFetch web;
    brevio::SyncHost quiet;
    context.clock = &clock;
    context.web = &web;
    context.host = &quiet;
    context.errors.setPath(work + QLatin1String(brevio::ErrorLog::kFileName));
    web.setProgress([&context] {
        if (context.host) context.host->keepResponsive();
        return !brevio::StopRequested();
    });
    brevio::InstallStopSignals();

    std::unique_ptr<brevio::MainFrame> frame;
    if (display) {
        frame = std::make_unique<brevio::MainFrame>(brevio::MainCaption(title));
        frame->showAtStart();
    }
    if (unattended) {
        brevio::Invupdt run(context);
        if (frame) run.setStayOnTop([&frame](bool onTop) { frame->setStayOnTop(onTop); });
        try {
            return run.run();
        } catch (const vb::VbError& e) {
            return brevio::Track_Error(context, e.Number, e.Description);
        }
    }
    brevio::BrevioU window(context, frame.get());
    const int code = window.run();
    context.host = &quiet;
    return code;
}
