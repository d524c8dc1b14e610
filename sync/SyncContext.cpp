/*
 * Holds the run's shared services: the clock, the two ways of reporting an error, the stop flag
 * and the opening of the user tables. A stop signal sets the flag that work loops poll and writes
 * to a pipe that an event loop can watch.
 */
#include "sync/SyncContext.h"

#include "platform/dbase/SharedTable.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace brevio {
namespace {

std::atomic<bool> g_stop{false};
int g_stopPipe[2] = {-1, -1};

// Only an atomic store and write are used, as little else is allowed in a signal handler. The pipe
// does not block, and a full one is readable already, so the result can be ignored.
void onStopSignal(int) {
    g_stop.store(true);
    if (g_stopPipe[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] ssize_t n = ::write(g_stopPipe[1], &byte, 1);
    }
}

} // namespace

QDateTime SystemClock::now() const {
    // The local time without its zone. The offset from UTC is looked up once a
    // minute: asking the zone every time costs more than a record's import.
    const qint64 utc = QDateTime::currentMSecsSinceEpoch();
    if (m_offsetTaken < 0 || utc - m_offsetTaken > 60000) {
        m_offsetSeconds = QDateTime::fromMSecsSinceEpoch(utc).offsetFromUtc();
        m_offsetTaken = utc;
    }
    // The value is labelled UTC but carries local wall time: 12:00 UTC with an offset of 7200 s
    // comes back as 14:00.
    return QDateTime::fromMSecsSinceEpoch(utc + qint64(m_offsetSeconds) * 1000, Qt::UTC);
}

void SyncHost::problem(const QString& text) {
    std::fprintf(stderr, "breviosync: %s\n", qPrintable(text));
}

void ReportProblem(SyncContext& context, std::int32_t number, const QString& message,
                   const FailurePlace& place) {
    TakeFailurePlace(); // the error is handled here; the next one starts afresh
    context.host->problem(QStringLiteral("error %1: %2").arg(number).arg(message));
    if (!context.errors.write(context.now(), number, message, place, *context.codec))
        context.host->problem(QStringLiteral("cannot write %1").arg(context.errors.path()));
}

int Track_Error(SyncContext& context, std::int32_t number, const QString& message) {
    // Takes the place remembered from the failure, whereas ReportProblem is given one by its
    // caller. Standard error is used only if the log cannot be written.
    const FailurePlace place = TakeFailurePlace();
    if (!context.errors.write(context.now(), number, message, place, *context.codec)) {
        std::fprintf(stderr, "breviosync: cannot write %s; error %d: %s\n", qPrintable(context.errors.path()),
                     number, qPrintable(message));
    }
    return 1;
}

bool StopRequested() {
    return g_stop.load();
}

void RequestStop() {
    // Sets the flag alone; the pipe gets no byte, so a loop watching the descriptor is not woken.
    g_stop.store(true);
}

void InstallStopSignals() {
    // The pipe comes before the handlers so that the first signal finds it ready. A repeated call
    // keeps the existing pipe.
    if (g_stopPipe[0] < 0 && ::pipe2(g_stopPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        g_stopPipe[0] = g_stopPipe[1] = -1;
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

int StopSignalDescriptor() {
    return g_stopPipe[0];
}

void OpenUserTables(SyncContext& context) {
    // A missing Datapath raises an error here, before any table is opened.
    const QString datapath = context.config.value(QStringLiteral("Datapath"));
    Tables& t = context.tables;
    t.openData(JoinPath(datapath, QStringLiteral("mst/user_grp.dbf")), QStringLiteral("user_grp"), {});
    t.openData(JoinPath(datapath, QStringLiteral("mst/usr_grp.dbf")), QStringLiteral("usr_grp"), {});
    t.openData(JoinPath(datapath, QStringLiteral("mst/user.dbf")), QStringLiteral("user"),
               QStringLiteral("user_id"));
    t.openData(JoinPath(datapath, QStringLiteral("data/dwnlog.dbf")), QStringLiteral("dwnlog"), {},
               dbase::SharedTable::Access::ReadWrite);
}

} // namespace brevio
