#pragma once
// What the program keeps for the whole run: its working folder, configuration
// values, open tables, the current user id, the run's synchronisation log, and
// the clock, the web and the host that shows the work (a window, or nothing).

#include "sync/ErrorLog.h"
#include "sync/Setconf.h"
#include "sync/SyncLog.h"
#include "sync/Tables.h"
#include "sync/WebFetch.h"

#include "platform/dbase/CodePage.h"
#include "platform/dbase/DatabaseContainer.h"

#include <QDateTime>
#include <QString>
#include <memory>
#include <optional>

namespace brevio {

class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
};

// The machine's local time, without a time zone (as the logs and tables keep it).
class SystemClock : public Clock {
public:
    QDateTime now() const override;

private:
    mutable qint64 m_offsetTaken = -1;
    mutable int m_offsetSeconds = 0;
};

// What shows the work while it runs. The window shows it; the unattended run
// shows none of it.
class SyncHost {
public:
    virtual ~SyncHost() = default;
    virtual void notice(const QString&) {}     // a notice that does not wait; "" clears it
    virtual void status(const QString&) {}     // the window's status text
    virtual void keepResponsive() {}           // lets the window redraw and take a close
    virtual void problem(const QString& text); // writes to standard error
};

struct SyncContext {
    QString workFolder; // ends with '/'
    Setconf config;
    Tables tables;
    int usrId = 0;
    SyncLog syncLog;
    const Clock* clock = nullptr;
    WebFetch* web = nullptr;
    SyncHost* host = nullptr;
    ErrorLog errors;
    std::optional<dbase::DatabaseContainer> database; // Brevio.dbc, checked
    // The code page of the clipping table: the logs' bytes and the second-language texts.
    std::unique_ptr<dbase::TextCodec> codec = std::make_unique<dbase::TextCodec>(1252);

    QString file(const QString& name) const { return workFolder + name; }
    QDateTime now() const { return clock->now(); }
};

// Reports a problem that does not end the run: a line on standard error and a
// block in "Errors.log".
void ReportProblem(SyncContext& context, std::int32_t number, const QString& message,
                   const FailurePlace& place);

// Opens the users, their groups and the download log, as both modes read them.
void OpenUserTables(SyncContext& context);

// Track_Error: the block of an error that ends the program. Returns the exit
// code the program ends with.
int Track_Error(SyncContext& context, std::int32_t number, const QString& message);

// True once a stop was asked for (SIGTERM, SIGINT, the window closed); the work
// ends after the current record.
bool StopRequested();
void RequestStop();
void InstallStopSignals();
// A descriptor that becomes readable when a stop signal came (for an event loop); -1 before.
int StopSignalDescriptor();

} // namespace brevio
