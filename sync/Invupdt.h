#pragma once
// invupdt: the unattended synchronisation, run instead of the window when
// "Usr.SET" lies in the working folder. Each of its rows (a user group) gets its
// record file imported and the download recorded; when none arrives, the user
// is alerted that the group's synchronisation has failed for more than three
// days, or the records missing since the last success are fetched. Then
// "Usr.SET" is deleted and the run's section appended to "Sync_Log.log".

#include "sync/MyDataSet.h"
#include "sync/RecordImport.h"
#include "sync/SyncContext.h"
#include "sync/Updata.h"

#include <QDateTime>
#include <functional>
#include <optional>
#include <tuple>
#include <vector>

namespace brevio {

// The rows of "Usr.SET" (its records not deleted, in file order): user id,
// group id, group description. Throws VbError (a missing field included).
std::vector<std::tuple<qint64, qint64, QString>> ReadUsrSet(const QString& path);

class Invupdt {
public:
    static constexpr const char* kUsrSet = "Usr.SET";

    explicit Invupdt(SyncContext& context);

    // The whole run; returns the program's exit code.
    int run();
    void DataGet(qint64 userId, qint64 groupId, const QString& groupDesc);
    // The latest datupdt of the user and group's dwnlog rows.
    std::optional<QDateTime> lastSuccess(qint64 userId, qint64 groupId);

    // Keeps the main window on top while an alert is shown (the window sets it).
    void setStayOnTop(std::function<void(bool)> stayOnTop) { m_stayOnTop = std::move(stayOnTop); }

private:
    SyncContext& m_context;
    MyDataSet m_dataSet;
    Updata m_library;
    RecordImport m_import;
    std::function<void(bool)> m_stayOnTop;
};

} // namespace brevio
