/*
 * Builds the grid of users against groups and fills it by downloading a record file for each user
 * and group pair. Load comes first, because it opens the tables that buildView and syncdata later
 * ask for by alias. syncdata settles the source once through syncSource, which leaves it in
 * m_syncFrom and m_csvFolder, then calls getwebdata for each membership. getwebdata turns those
 * two fields into an address, imports the file, logs the download and starts the image pass. Its
 * record count goes back into the cell of m_view, which first held only a membership mark.
 */
#include "sync/SyncWindowLogic.h"

#include "sync/RecordFields.h"
#include "sync/RequestId.h"

#include "platform/vb/Strings.h"

#include <QSysInfo>
#include <pwd.h>
#include <unistd.h>

namespace brevio {
namespace {

using dbase::SharedTable;

// Takes the account of the effective user id from the password database. The USER variable serves
// only when that lookup returns null, so a changed variable does not alter the name otherwise.
QString loginName() {
    if (const passwd* pw = ::getpwuid(::geteuid())) return QString::fromLocal8Bit(pw->pw_name);
    return qEnvironmentVariable("USER");
}

// Looks the field up by name on every call and reads it as a double before WholeNumber, because
// the ids are written as doubles too, as in AddDownloadRow.
qint64 numberOf(SharedTable& t, const SharedTable::Record& r, const char* field) {
    return WholeNumber(t.value(r, t.fieldIndex(QLatin1String(field))).toDouble());
}
QString textOf(SharedTable& t, const SharedTable::Record& r, const char* field) {
    return t.value(r, t.fieldIndex(QLatin1String(field))).toString();
}

} // namespace

// Gives the first match or -1, which callers must test before using it as an index. buildView also
// uses it to spot a group it has already added, and that keeps the group ids in columns unique.
int UView::columnOf(qint64 groupId) const {
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (columns[i].groupId == groupId) return int(i);
    return -1;
}

// Gives -1 for a user without a row. That does happen in syncdata, which also handles the users
// that buildView leaves out.
int UView::rowOf(qint64 userId) const {
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].userId == userId) return int(i);
    return -1;
}

SyncWindowLogic::SyncWindowLogic(SyncContext& context, WindowHost& host)
    : m_context(context), m_host(host), m_dataSet(context), m_library(context),
      m_import(context, m_dataSet, m_library), m_images(context, m_library, host) {
    // The library is handed over here and not in the initialiser list, because m_library is
    // declared after m_dataSet and is not yet constructed when m_dataSet is.
    m_dataSet.setLibrary(&m_library);
}

void AddDownloadRow(SyncContext& context, qint64 userId, qint64 groupId, const QString& address, int count,
                    const QDateTime& start) {
    Routine routine("dwnlog");
    SYNC_STATEMENT("INSERT INTO dwnlog");
    SharedTable& log = context.tables.use(QStringLiteral("dwnlog"));
    SharedTable::Record row = log.newRecord();
    log.setValue(row, log.fieldIndex(QStringLiteral("user_id")), double(userId));
    log.setValue(row, log.fieldIndex(QStringLiteral("group_id")), double(groupId));
    // A user name and password placed before the host are cut from the address, so they do not end
    // up in the table.
    log.setValue(row, log.fieldIndex(QStringLiteral("mlink")), RedactAddress(address));
    log.setValue(row, log.fieldIndex(QStringLiteral("norecs")), double(count));
    // The time is the one the caller took before the import, so the row tells when the download
    // began, not when it was logged.
    log.setValue(row, log.fieldIndex(QStringLiteral("datupdt")), start);
    log.append(row);
    log.release();
}

bool SyncWindowLogic::Load() {
    Routine routine("BrevioU.Load");
    m_context.usrId = 0;
    m_context.config.load(m_context.file(QLatin1String(Setconf::kFileName)));
    // A failure here returns before the log, the user tables and the view are touched.
    if (!m_dataSet.use_files()) return false;
    m_context.syncLog.create(*m_context.codec);
    SYNC_STATEMENT("OpenData user_grp, usr_grp, user, dwnlog");
    // Must precede buildView, since Tables::use raises error 13 for an alias that is not open.
    OpenUserTables(m_context);
    buildView();
    return true;
}

void SyncWindowLogic::buildView() {
    Routine routine("BrevioU.Load");
    SYNC_STATEMENT("CREATE CURSOR U_View");
    // Starts from an empty view, so a second Load does not add its columns and rows to the earlier
    // ones.
    m_view = {};
    SharedTable& groups = m_context.tables.use(QStringLiteral("user_grp"));
    // Without this tag the index is negative and the columns keep empty headers; the grid is still
    // built.
    const int byGroup = groups.tagIndex(QStringLiteral("Group_Id"));
    ForEachRecord(groups, -1, [&](std::uint32_t, const SharedTable::Record& r) {
        const qint64 id = numberOf(groups, r, "group_id");
        if (m_view.columnOf(id) >= 0) {
            m_context.host->problem(QStringLiteral("the user group %1 is listed more than once in user_grp; "
                                                   "its column is shown once")
                                        .arg(id));
            // Returning true goes on to the next record; false would end the scan and lose the
            // remaining groups.
            return true;
        }
        // the header: the group's description looked up by Group_Id
        QString header;
        if (byGroup >= 0) {
            const auto found = groups.seek(byGroup, groups.keyOfValue(byGroup, double(id)), false);
            SharedTable::Record g;
            if (!found.empty() && groups.read(found.front(), g))
                header = vb::Trim(textOf(groups, g, "group_desc"));
        }
        m_view.columns.push_back({id, header});
        return true;
    });
    SharedTable& users = m_context.tables.use(QStringLiteral("user"));
    SharedTable& members = m_context.tables.use(QStringLiteral("usr_grp"));
    // The memberships are read once into memory, so usr_grp is not scanned again for every user.
    std::vector<std::pair<qint64, qint64>> memberships;
    ForEachRecord(members, -1, [&](std::uint32_t, const SharedTable::Record& r) {
        memberships.emplace_back(numberOf(members, r, "user_id"), numberOf(members, r, "group_id"));
        return true;
    });
    ForEachRecord(
        users, m_context.tables.order(QStringLiteral("user")),
        [&](std::uint32_t, const SharedTable::Record& r) {
            const qint64 id = numberOf(users, r, "user_id");
            // Ids 0 and 1 get no row, while id 2 does. syncdata has no such test and downloads for
            // those users as well.
            if (id <= 1) return true;
            // The cells are sized from the columns, so all the groups must have been read before
            // the first user. Cell i belongs to column i.
            UView::Row row{id, textOf(users, r, "fullname"), std::vector<qint64>(m_view.columns.size(), 0)};
            for (const auto& [user, group] : memberships) {
                const int column = m_view.columnOf(group);
                // A membership in a group that user_grp does not list has column -1 and is passed
                // over; a repeated membership just sets the same 1 again.
                if (user == id && column >= 0) row.cells[std::size_t(column)] = 1;
            }
            m_view.rows.push_back(std::move(row));
            return true;
        });
    groups.release();
    users.release();
    members.release();
}

// Machine "pc 1" and login "ann" first give "pc 1 # ann", then "pc 1 * ann" and at last
// "pc_1_*_ann". A '#' or a space inside either name is replaced too.
QString SyncWindowLogic::MachineText(const QString& machine, const QString& login) {
    QString text = machine + QStringLiteral(" # ") + login;
    text.replace(QLatin1Char('#'), QLatin1Char('*'));
    text.replace(QLatin1Char(' '), QLatin1Char('_'));
    return text;
}

// The description "Art & Life" becomes "ART%20%26%20LIFE". Without the encoding its '&' would
// begin a new parameter of the query.
QString GroupFileAddress(const QString& folder, const QString& groupDesc, const QString& requestId) {
    return folder + QStringLiteral("opencsv.php?grp=") + PercentEncoded(vb::UCase(groupDesc)) +
           QStringLiteral("&id=") + PercentEncoded(requestId);
}

// Three forms, chosen by m_syncFrom, so syncSource must have run. WEB puts the group's description
// in the email parameter and adds the machine text and user id. WEBFOLDER asks the folder script.
// Any other source is a file path: folder "/data/" and group "News" give "/data/NEWS.csv", and the
// request id is not used.
QString SyncWindowLogic::recordAddress(qint64 userId, const QString& desc, const QString& requestId) const {
    if (m_syncFrom == QLatin1String("WEB"))
        return m_context.config.value(QStringLiteral("DATA_ACS")) + QStringLiteral("?email=") +
               PercentEncoded(desc) + QStringLiteral("&uname=") +
               PercentEncoded(MachineText(QSysInfo::machineHostName(), loginName())) +
               QStringLiteral("&userid=") + QString::number(userId) + QStringLiteral("&id=") +
               PercentEncoded(requestId);
    if (m_syncFrom == QLatin1String("WEBFOLDER")) return GroupFileAddress(m_csvFolder, desc, requestId);
    return m_csvFolder + vb::UCase(desc) + QStringLiteral(".csv");
}

// Returns the number of records the import counted, which syncdata shows in the grid. The
// description is expected trimmed, since it goes into the address as it stands.
int SyncWindowLogic::getwebdata(qint64 userId, qint64 groupId, const QString& desc) {
    Routine routine("getwebdata");
    const QString address = recordAddress(userId, desc, RequestId(m_context.now()));
    const QDateTime start = m_context.now();
    // Must agree with the choice in recordAddress: whatever is neither WEB nor WEBFOLDER is a path
    // on disk. Only then does the description become part of a file name, where a slash would lead
    // into another folder; the web forms percent-encode it.
    const bool local = m_syncFrom != QLatin1String("WEB") && m_syncFrom != QLatin1String("WEBFOLDER");
    // the folder source takes the group's file by its name: one plain name only
    const bool plain = !local || (!desc.contains(QLatin1Char('/')) && !desc.contains(QLatin1Char('\\')) &&
                                  desc != QLatin1String("..") && !desc.isEmpty());
    SYNC_STATEMENT("record import into MyData.csv");
    const ImportResult result =
        plain ? m_import.run(address, local, m_context.file(QStringLiteral("MyData.csv")), int(userId),
                             int(groupId), TextVariant::Window)
              : ImportResult{};
    // A dwnlog row is written only for a file that arrived. A failure goes to the status text
    // instead, with the library's reason when there is one.
    if (result.arrived)
        AddDownloadRow(m_context, userId, groupId, address, result.count, start);
    else
        m_host.status(m_syncFrom + QStringLiteral(" - Download failed - Group: ") + desc +
                      (m_library.lastProblem().isEmpty() ? QString()
                                                         : QStringLiteral(" - ") + m_library.lastProblem()));
    // A stop request skips the image pass but still hands back the count, so syncdata can show it
    // before it ends the run.
    if (StopRequested()) return result.count;
    // The image pass also follows a failed download, as neither branch above returns.
    syncimg(QStringLiteral("oTbl_Art"), groupId, userId);
    return result.count;
}

void SyncWindowLogic::syncimg(const QString& alias, qint64 groupId, qint64 userId) {
    m_images.syncimg(alias, int(groupId), int(userId));
}

// The comparisons are case-sensitive, so "web" or a missing setting leads to the folder dialog.
bool SyncWindowLogic::syncSource() {
    Routine routine("syncdata");
    SYNC_STATEMENT("SYNC_FROM");
    m_syncFrom = vb::Trim(m_context.config.value(QStringLiteral("SYNC_FROM")));
    if (m_syncFrom == QLatin1String("WEBFOLDER")) {
        // The slash is needed because GroupFileAddress appends the script's name directly to the
        // folder.
        m_csvFolder = m_context.config.value(QStringLiteral("DATA_FLD")) + QLatin1Char('/');
    } else if (m_syncFrom != QLatin1String("WEB")) {
        const std::optional<QString> folder = m_host.chooseFolder();
        // A cancelled dialog keeps the previous m_csvFolder, though m_syncFrom has already been
        // replaced.
        if (!folder) return false;
        m_csvFolder = *folder;
        if (!m_csvFolder.endsWith(QLatin1Char('/'))) m_csvFolder += QLatin1Char('/');
    }
    return true;
}

SyncWindowLogic::Outcome SyncWindowLogic::syncdata() {
    Routine routine("syncdata");
    if (!syncSource()) return Outcome::Cancelled;
    // Comes after the source is settled, so a cancelled dialog leaves the log of the previous run
    // alone.
    m_context.syncLog.empty();
    SharedTable& users = m_context.tables.use(QStringLiteral("user"));
    SharedTable& members = m_context.tables.use(QStringLiteral("usr_grp"));
    SharedTable& groups = m_context.tables.use(QStringLiteral("user_grp"));
    // The users are copied out first, so no scan of the user table is in progress while files are
    // downloaded.
    std::vector<std::pair<qint64, QString>> everyone;
    ForEachRecord(users, m_context.tables.order(QStringLiteral("user")),
                  [&](std::uint32_t, const SharedTable::Record& r) {
                      everyone.emplace_back(numberOf(users, r, "user_id"), textOf(users, r, "fullname"));
                      return true;
                  });
    for (const auto& person : everyone) {
        const qint64 userId = person.first;
        const QString& fullname = person.second;
        m_context.usrId = int(userId);
        // Gdetail: the user's groups, in the order of the memberships
        SYNC_STATEMENT("SELECT Gdetail");
        // Each membership is matched against all of user_grp: a group missing there adds nothing,
        // and each matching record adds one entry and so one download.
        std::vector<std::pair<qint64, QString>> gdetail;
        ForEachRecord(members, -1, [&](std::uint32_t, const SharedTable::Record& m) {
            if (numberOf(members, m, "user_id") != userId) return true;
            const qint64 groupId = numberOf(members, m, "group_id");
            ForEachRecord(groups, -1, [&](std::uint32_t, const SharedTable::Record& g) {
                if (numberOf(groups, g, "group_id") == groupId)
                    gdetail.emplace_back(groupId, textOf(groups, g, "group_desc"));
                return true;
            });
            return true;
        });
        // The tables are let go before the downloads, which can take long, so other programs need
        // not wait for them. release does not close them, and the next user's scans use the same
        // references.
        users.release();
        members.release();
        groups.release();
        for (const auto& [groupId, desc] : gdetail) {
            m_host.status(m_syncFrom + QStringLiteral(" - ") + QStringLiteral("Updating data - User: ") +
                          vb::Trim(fullname) + QStringLiteral(" - Group: ") + vb::Trim(desc));
            const int count = getwebdata(userId, groupId, vb::Trim(desc));
            const int row = m_view.rowOf(userId), column = m_view.columnOf(groupId);
            // The count replaces the membership mark. A user without a row was still downloaded,
            // but the count has no cell to go to.
            if (row >= 0 && column >= 0) m_view.rows[std::size_t(row)].cells[std::size_t(column)] = count;
            m_host.refreshGrid();
            // Tested after the cell and the grid are updated, so the finished pair stays visible.
            // A stopped run returns without writing the log file.
            if (StopRequested()) return Outcome::Stopped;
        }
    }
    m_host.notice(QStringLiteral("Generating Log file....."));
    const bool written =
        m_context.syncLog.writeSection(m_context.file(QLatin1String(SyncLog::kFileName)), m_context.now());
    m_host.notice(QString());
    // The downloaded records and the counts in the grid stay as they are; only the closing message
    // of completed is withheld.
    if (!written) {
        m_context.host->problem(
            QStringLiteral("cannot write %1").arg(m_context.file(QLatin1String(SyncLog::kFileName))));
        return Outcome::LogNotWritten;
    }
    m_host.completed();
    return Outcome::Completed;
}

} // namespace brevio
