// brevio-test-server: the tests' loopback web server, by hand.
//   brevio-test-server --root DIR [--port N]
// Serves DIR on 127.0.0.1 (see LoopbackServer.h for the paths it answers),
// prints the address, and runs until interrupted; every request goes to
// standard output.

#include "tests/sync/LoopbackServer.h"

#include <QCoreApplication>
#include <QDir>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {
volatile std::sig_atomic_t g_stop = 0;
void onSignal(int) {
    g_stop = 1;
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QString root;
    quint16 port = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--root") == 0 && i + 1 < argc) root = QString::fromLocal8Bit(argv[++i]);
        if (std::strcmp(argv[i], "--port") == 0 && i + 1 < argc) port = quint16(std::atoi(argv[++i]));
    }
    if (root.isEmpty() || !QDir(root).exists()) {
        std::fprintf(stderr, "usage: %s --root DIR [--port N]\n", argv[0]);
        return 2;
    }
    synctest::LoopbackServer server(QDir(root).absolutePath());
    if (!server.start(port)) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1:%u\n", unsigned(port));
        return 1;
    }
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    std::printf("listening on %s\n", qPrintable(server.base()));
    std::fflush(stdout);
    qsizetype shown = 0;
    while (!g_stop) {
        ::usleep(100000);
        const QStringList requests = server.requests();
        for (; shown < requests.size(); ++shown)
            std::printf("%s\n", qPrintable(requests[shown]));
        std::fflush(stdout);
    }
    server.stop();
    return 0;
}
