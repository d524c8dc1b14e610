#pragma once
// The work of the window BrevioU, apart from its widgets: the grid's table
// U_View (users against user groups), the synchronisation of every user and
// group (syncdata), one user and group (getwebdata) and its image pass.

#include "sync/ImagePass.h"
#include "sync/MyDataSet.h"
#include "sync/RecordImport.h"
#include "sync/SyncContext.h"
#include "sync/Updata.h"

#include <QString>
#include <optional>
#include <vector>

namespace brevio {

// What the window gives the work besides the host's notices and status text.
class WindowHost : public SyncHost, public ImagePassView {
public:
    // The system's folder dialog; nothing when no folder was chosen.
    virtual std::optional<QString> chooseFolder() = 0;
    virtual void refreshGrid() = 0;
    // "Synchronisation completed", shown for 10 seconds.
    virtual void completed() = 0;
};

// U_View: one row per user whose user_id is above 1, in user_id order; one
// column per user group ("G" and its id). Before the run a cell holds 1 when the
// user belongs to the group, 0 otherwise; after it the number of new records.
struct UView {
    struct Column {
        qint64 groupId;
        QString header;
    };
    struct Row {
        qint64 userId;
        QString fullname;
        std::vector<qint64> cells;
    };
    std::vector<Column> columns;
    std::vector<Row> rows;

    int columnOf(qint64 groupId) const;
    int rowOf(qint64 userId) const;
};

class SyncWindowLogic {
public:
    SyncWindowLogic(SyncContext& context, WindowHost& host);

    // The window's Load: the configuration, use_files, Sync_Log, the user and
    // group tables and U_View. False when use_files failed (its message shown).
    bool Load();
    const UView& view() const { return m_view; }
    const MyDataSet& dataSet() const { return m_dataSet; }

    enum class Outcome { Completed, Cancelled, Stopped, LogNotWritten };
    Outcome syncdata();
    // The first step of syncdata: the source (SYNC_FROM) and its folder; false
    // when the folder dialog was cancelled.
    bool syncSource();
    int getwebdata(qint64 userId, qint64 groupId, const QString& groupDesc);
    void syncimg(const QString& alias, qint64 groupId, qint64 userId);

    // The address of a user and group's record file for the source in use.
    QString recordAddress(qint64 userId, const QString& groupDesc, const QString& requestId) const;
    static QString MachineText(const QString& machine, const QString& login);

private:
    void buildView();

    SyncContext& m_context;
    WindowHost& m_host;
    MyDataSet m_dataSet;
    Updata m_library;
    RecordImport m_import;
    ImagePass m_images;
    UView m_view;
    QString m_syncFrom;
    QString m_csvFolder; // SYNC_CSV_FOLDER
};

// The address of a group's record file from the server's folder script:
// `folder` (ending with '/'), "opencsv.php?grp=", the description in capitals
// and "&id=" with the request id, both percent-encoded.
QString GroupFileAddress(const QString& folder, const QString& groupDesc, const QString& requestId);

// A row of the download log dwnlog.
void AddDownloadRow(SyncContext& context, qint64 userId, qint64 groupId, const QString& address, int count,
                    const QDateTime& start);

} // namespace brevio
