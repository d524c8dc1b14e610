#pragma once
// The start of the program, apart from its windows: the single instance per
// working folder, the title and caption, and the choice of the mode.

#include <QString>

namespace brevio {

struct SyncContext;

// A second start in the same working folder finds the lock file held and ends
// silently, as the caption check of the original did; the lock goes with the
// process, however it ends.
class SingleInstance {
public:
    static constexpr const char* kFileName = "breviosync.lock";
    SingleInstance() = default;
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // True when this start holds the lock.
    bool acquire(const QString& workFolder);

private:
    int m_fd = -1;
};

// Chk_App_Ext: true when another instance already runs in the working folder.
bool Chk_App_Ext(SingleInstance& instance, const QString& workFolder);

// app_title extended by " Synchronise Data", and the main window's caption.
QString ExtendedTitle(const QString& appTitle);
QString MainCaption(const QString& extendedTitle);

// True when "Usr.SET" lies in the working folder (the unattended mode).
bool UnattendedStart(const QString& workFolder);

// After use_files failed (its message shown): the block in "Errors.log" and the
// exit code of the clean end; the run never goes on without its tables.
int UseFilesFailed(SyncContext& context, const QString& message);

} // namespace brevio
