/*
 * Drives one unattended run: run loads the configuration, opens the tables, reads the rows of
 * "Usr.SET" into a list and hands them one by one to DataGet, which imports the group's file and
 * then judges by dwnlog whether to stay quiet, alert or fetch a second file. The order in run
 * matters, because use_files reads the configuration and the sync log needs the codec. A stop
 * request is looked for after an import and after a row, and it leaves "Usr.SET" in place.
 */
#include "sync/Invupdt.h"

#include "sync/RecordFields.h"
#include "sync/RequestId.h"
#include "sync/StartUp.h"
#include "sync/SyncWindowLogic.h"

#include "platform/os/FileSystem.h"
#include "platform/vb/MsgBox.h"
#include "platform/vb/Strings.h"
#include "platform/vb/VbError.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

namespace brevio {
namespace {

using dbase::SharedTable;

// What "Usr.SET" was when the run read it: a writer that changes it meanwhile
// leaves a file for the next run.
struct FileStamp {
    qint64 size = -1;
    QDateTime modified;
    QByteArray digest;
    bool operator==(const FileStamp&) const = default;
};

// A file that cannot be opened gives the default stamp of size -1 without digest, which differs
// from the stamp of a readable file, even an empty one of size 0. The digest catches a rewrite
// that keeps both the size and the modification time.
FileStamp stampOf(const QString& path) {
    FileStamp s;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return s;
    const QFileInfo info(path);
    s.size = info.size();
    s.modified = info.lastModified();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    s.digest = hash.result();
    return s;
}

} // namespace

// The import is handed the data set and the library, so both are declared before it in the class
// and exist when it is built.
Invupdt::Invupdt(SyncContext& context)
    : m_context(context), m_dataSet(context), m_library(context), m_import(context, m_dataSet, m_library) {
    // The link is made in the body because m_library is constructed after m_dataSet.
    // MyDataSet::Value takes its estimate from this library.
    m_dataSet.setLibrary(&m_library);
}

// Scans dwnlog once and keeps the greatest valid datupdt among the matching rows, so the order of
// the rows does not matter. The ids are compared as doubles, the form in which they are read from
// the table. Without a matching row that has a valid time the result is empty, which DataGet
// treats like a success too long ago.
std::optional<QDateTime> Invupdt::lastSuccess(qint64 userId, qint64 groupId) {
    SharedTable& log = m_context.tables.use(QStringLiteral("dwnlog"));
    const int fUser = log.fieldIndex(QStringLiteral("user_id")),
              fGroup = log.fieldIndex(QStringLiteral("group_id"));
    const int fWhen = log.fieldIndex(QStringLiteral("datupdt"));
    std::optional<QDateTime> latest;
    ForEachRecord(log, -1, [&](std::uint32_t, const SharedTable::Record& r) {
        if (log.value(r, fUser).toDouble() == double(userId) &&
            log.value(r, fGroup).toDouble() == double(groupId)) {
            const QDateTime when = log.value(r, fWhen).toDateTime();
            if (when.isValid() && (!latest || when > *latest)) latest = when;
        }
        return true;
    });
    log.release();
    return latest;
}

void Invupdt::DataGet(qint64 userId, qint64 groupId, const QString& groupDesc) {
    Routine routine("DataGet");
    const QString desc = vb::Trim(groupDesc);
    const QString folder = m_context.config.value(QStringLiteral("DATA_FLD")) + QLatin1Char('/');
    const QString address = GroupFileAddress(folder, desc, RequestId(m_context.now()));
    QDateTime start = m_context.now();
    SYNC_STATEMENT("record import into MyData.csv");
    ImportResult result = m_import.run(address, false, m_context.file(QStringLiteral("MyData.csv")),
                                       int(userId), int(groupId), TextVariant::Unattended);
    // The check stands before the logging, so an import that was stopped adds no download row that
    // a later run could take for a success.
    if (StopRequested()) return; // ended from outside: the rest of the run is not done
    // The row is added before lastSuccess is asked, so that today's download can already count in
    // the decision below.
    if (result.arrived) AddDownloadRow(m_context, userId, groupId, address, result.count, start);

    const std::optional<QDateTime> last = lastSuccess(userId, groupId);
    const QDate today = m_context.now().date();
    // A last success dated today, or later if a clock was wrong, needs neither an alert nor a
    // second import.
    if (last && last->date() >= today) return;
    // With today the 10th, a last success on the 6th or earlier gives the alert, while the 7th,
    // 8th and 9th go on to the fetch below. A group with no success at all gets the alert with an
    // empty date.
    if (!last || last->date() < today.addDays(-3)) {
        SYNC_STATEMENT("MESSAGEBOX ALERT");
        // The callback is optional, and calling an empty std::function would throw, hence the test
        // here and after the box.
        if (m_stayOnTop) m_stayOnTop(true);
        vb::MsgBox(QStringLiteral("ALERT: Data synchronisation is not working properly for the group - ") +
                       vb::UCase(desc) + QStringLiteral(", Please verify with your administrator") +
                       QStringLiteral("\r") + QStringLiteral("Last synchronisation was done on ") +
                       (last ? DateTimeText(*last) : QString()),
                   vb::vbOKOnly | vb::vbInformation, QStringLiteral("Zentio - Brevio"));
        if (m_stayOnTop) m_stayOnTop(false);
        return;
    }
    // one to three days back: the records missing since then
    QString missing = m_context.config.value(QStringLiteral("DATA_ACS"));
    // An address ending in "get.php" becomes "getmisd.php", followed by the group, the date of the
    // last success as yyyyMMdd and a new request id. The description and the id are
    // percent-encoded because they may hold characters with a meaning in a query.
    missing.replace(QLatin1String(".php"), QLatin1String("misd.php"));
    missing += QStringLiteral("?grp=") + PercentEncoded(desc) + QStringLiteral("&mdt=") +
               last->date().toString(QStringLiteral("yyyyMMdd")) + QStringLiteral("&id=") +
               PercentEncoded(RequestId(m_context.now()));
    // The start time is taken again so that the second download is logged with its own start, not
    // that of the first.
    start = m_context.now();
    SYNC_STATEMENT("record import into MisData.csv");
    result = m_import.run(missing, false, m_context.file(QStringLiteral("MisData.csv")), int(userId),
                          int(groupId), TextVariant::Unattended);
    if (result.arrived) AddDownloadRow(m_context, userId, groupId, missing, result.count, start);
}

// Copies the rows out before any import begins, so the loop in run works on a plain list and does
// not depend on the file while the imports go on. The field positions are looked up once, ahead of
// the scan.
std::vector<std::tuple<qint64, qint64, QString>> ReadUsrSet(const QString& path) {
    auto fusr = SharedTable::open(path, SharedTable::Access::ReadOnly);
    const int user = fusr->fieldIndex(QStringLiteral("fusr_id"));
    const int group = fusr->fieldIndex(QStringLiteral("fgrpid"));
    const int desc = fusr->fieldIndex(QStringLiteral("fgrpdesc"));
    std::vector<std::tuple<qint64, qint64, QString>> rows;
    ForEachRecord(*fusr, -1, [&](std::uint32_t, const SharedTable::Record& r) {
        rows.emplace_back(WholeNumber(fusr->value(r, user).toDouble()),
                          WholeNumber(fusr->value(r, group).toDouble()), fusr->value(r, desc).toString());
        return true;
    });
    return rows;
}

// Returns 0 after a finished or stopped run and also when "Usr.SET" is gone, 2 when the log
// section cannot be written, and the result of UseFilesFailed when the tables cannot be opened.
int Invupdt::run() {
    Routine routine("invupdt");
    m_context.config.load(m_context.file(QLatin1String(Setconf::kFileName)));
    // This has to precede the next line, which dereferences the codec that use_files sets from the
    // code page of Tbl_Art.
    if (!m_dataSet.use_files()) return UseFilesFailed(m_context, m_dataSet.failure());
    m_context.syncLog.create(*m_context.codec);
    SYNC_STATEMENT("OpenData user_grp, usr_grp, user, dwnlog");
    OpenUserTables(m_context);
    m_context.host->notice(QString());

    const QString usrSet = os::FindFileNoCase(m_context.workFolder, QLatin1String(kUsrSet));
    if (usrSet.isEmpty()) return 0; // gone since the start: nothing to do
    SYNC_STATEMENT("USE Usr.SET SHARED NOUPDATE ALIAS fusr");
    // The stamp is taken before the rows are read. Taken afterwards, it would hide a change made
    // in between, and rows that were not read would be deleted with the file.
    const FileStamp before = stampOf(usrSet);
    for (const auto& [user, group, desc] : ReadUsrSet(usrSet)) {
        m_context.usrId = int(user);
        DataGet(user, group, desc);
        if (StopRequested()) break;
    }
    if (StopRequested()) {
        // Clean_Up: "Usr.SET" stays for the next run, and no section is written
        m_context.tables.closeAll();
        return 0;
    }
    if (QFileInfo::exists(usrSet)) {
        if (stampOf(usrSet) == before) {
            SYNC_STATEMENT("DELETE FILE Usr.SET");
            if (!QFile::remove(usrSet))
                vb::Raise(vb::err::PermissionDenied, QStringLiteral("Cannot delete %1").arg(usrSet),
                          QStringLiteral("invupdt"));
        } else {
            m_context.host->problem(
                QStringLiteral("%1 was changed during the run; it stays for the next run").arg(usrSet));
        }
    }
    // "Usr.SET" has been dealt with by now, so a failure here changes the exit code but does not
    // bring the rows back for another run.
    if (!m_context.syncLog.writeSection(m_context.file(QLatin1String(SyncLog::kFileName)), m_context.now())) {
        m_context.host->problem(
            QStringLiteral("cannot write %1").arg(m_context.file(QLatin1String(SyncLog::kFileName))));
        m_context.tables.closeAll();
        return 2;
    }
    m_context.tables.closeAll();
    return 0;
}

} // namespace brevio
