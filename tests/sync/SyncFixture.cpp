#include "tests/sync/SyncFixture.h"

#include "platform/dbase/DbfTable.h"
#include "platform/dbase/SharedTable.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace synctest {

QByteArray FileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

namespace {

void writeAll(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(bytes);
}

} // namespace

SyncFixture::SyncFixture(const QString& rootFolder, const QString& serverBase,
                         const samplegen::ClippingDatabase& db)
    : root(rootFolder), work(rootFolder + QStringLiteral("/work")),
      data(rootFolder + QStringLiteral("/data")), server(rootFolder + QStringLiteral("/server")),
      images(rootFolder + QStringLiteral("/images")), database(db) {
    for (const QString& folder : {work, data, server, images})
        QDir().mkpath(folder);
    samplegen::WriteClippingDatabase(data, database);
    m_config = {{QStringLiteral("Datapath"), data},
                {QStringLiteral("app_title"), QStringLiteral("Brevio")},
                {QStringLiteral("SYNC_FROM"), QStringLiteral("WEBFOLDER")},
                {QStringLiteral("DATA_ACS"), serverBase + QStringLiteral("/brevio/data.php")},
                {QStringLiteral("DATA_FLD"), serverBase + QStringLiteral("/brevio")},
                {QStringLiteral("WEBIMG"), serverBase + QStringLiteral("/img")},
                {QStringLiteral("ImgPath"), images + QLatin1Char('/')},
                {QStringLiteral("SY_IMG"), QStringLiteral("TRUE")},
                {QStringLiteral("IMGSYNCFROM"), QStringLiteral("01/01/2023")},
                {QStringLiteral("OVER_WRITE_DATA"), QStringLiteral("FALSE")},
                {QStringLiteral("ARABIC_TITLE"), QStringLiteral("1")}};
    writeConfig();
}

void SyncFixture::writeConfig(const QMap<QString, QString>& changes) {
    for (auto it = changes.begin(); it != changes.end(); ++it) {
        if (it.value().isEmpty())
            m_config.remove(it.key());
        else
            m_config[it.key()] = it.value();
    }
    QByteArray text;
    for (auto it = m_config.begin(); it != m_config.end(); ++it)
        text += (it.key() + QLatin1Char('=') + it.value()).toUtf8() + "\r\n";
    writeAll(work + QStringLiteral("/breviosync.ini"), text);
}

void SyncFixture::serveRecordFile(const QString& group, const QByteArray& lines, const QString& script) {
    writeAll(server + QStringLiteral("/brevio/") + script + QLatin1Char('/') + group + QStringLiteral(".csv"),
             lines);
}

void SyncFixture::serveImage(const QString& relative, const QByteArray& bytes) {
    writeAll(server + QStringLiteral("/img/") + relative, bytes);
}

void SyncFixture::writeUsrSet(const std::vector<samplegen::UsrSetRow>& rows) {
    samplegen::WriteUsrSet(work + QStringLiteral("/Usr.SET"), rows);
}

void SyncFixture::addDownloadRow(int user, int group, const QDateTime& when, int count) {
    auto log = dbase::SharedTable::open(dwnlog(), dbase::SharedTable::Access::ReadWrite);
    auto row = log->newRecord();
    log->setValue(row, log->fieldIndex(QStringLiteral("user_id")), user);
    log->setValue(row, log->fieldIndex(QStringLiteral("group_id")), group);
    log->setValue(row, log->fieldIndex(QStringLiteral("mlink")), QStringLiteral("earlier"));
    log->setValue(row, log->fieldIndex(QStringLiteral("norecs")), count);
    log->setValue(row, log->fieldIndex(QStringLiteral("datupdt")), when);
    log->append(row);
}

std::unique_ptr<brevio::SyncContext> SyncFixture::context(const brevio::Clock& clock, brevio::WebFetch& web,
                                                          brevio::SyncHost& host) const {
    auto c = std::make_unique<brevio::SyncContext>();
    c->workFolder = work + QLatin1Char('/');
    c->clock = &clock;
    c->web = &web;
    c->host = &host;
    c->errors.setPath(c->workFolder + QStringLiteral("Errors.log"));
    c->config.load(c->workFolder + QStringLiteral("breviosync.ini"));
    dbase::LockRetry fast;
    fast.waitMs = 20;
    c->tables.setRetry(fast);
    return c;
}

QStringList UnchangedFiles(const SyncFixture& fixture) {
    QStringList files;
    for (const QString& f : QDir(fixture.data).entryList({QStringLiteral("Brevio.*")}, QDir::Files))
        files << fixture.data + QLatin1Char('/') + f;
    QDirIterator it(fixture.data + QStringLiteral("/Mst"), QDir::Files);
    while (it.hasNext()) {
        const QString f = it.next();
        if (!QFileInfo(f).fileName().startsWith(QLatin1String("Brd_pg"), Qt::CaseInsensitive)) files << f;
    }
    files.sort();
    return files;
}

std::map<QString, QByteArray> Snapshot(const QStringList& files) {
    std::map<QString, QByteArray> out;
    for (const QString& f : files)
        out[f] = FileBytes(f);
    return out;
}

std::vector<QByteArray> RecordBytes(const QString& table) {
    auto t = dbase::SharedTable::open(table, dbase::SharedTable::Access::ReadOnly);
    std::vector<QByteArray> out;
    std::vector<char> bytes;
    const std::uint32_t n = t->readRange(0, t->recordCount(), bytes);
    const int length = t->schema().recordLength();
    for (std::uint32_t i = 0; i < n; ++i)
        out.emplace_back(bytes.data() + std::size_t(i) * std::size_t(length), length);
    return out;
}

RunInvariants RunInvariants::before(const SyncFixture& fixture, bool overwriteOn) {
    RunInvariants b;
    b.unchanged = Snapshot(UnchangedFiles(fixture));
    b.syncLog = FileBytes(fixture.work + QStringLiteral("/Sync_Log.log"));
    b.errorsLog = FileBytes(fixture.work + QStringLiteral("/Errors.log"));
    b.clippings = RecordBytes(fixture.tblArt());
    b.overwriteOn = overwriteOn;
    return b;
}

QStringList RunInvariants::check(const SyncFixture& fixture, bool killed) const {
    QStringList failures;
    for (const auto& [file, bytes] : unchanged)
        if (FileBytes(file) != bytes) failures << QStringLiteral("changed: %1").arg(file);
    if (!FileBytes(fixture.work + QStringLiteral("/Sync_Log.log")).startsWith(syncLog))
        failures << QStringLiteral("Sync_Log.log lost what it held");
    if (!FileBytes(fixture.work + QStringLiteral("/Errors.log")).startsWith(errorsLog))
        failures << QStringLiteral("Errors.log lost what it held");
    // no temporary download file anywhere, and every image whole (as the server has it)
    for (const QString& folder : {fixture.work, fixture.images}) {
        QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString f = it.next();
            if (QFileInfo(f).fileName().startsWith(QLatin1String("PN_"))) {
                if (!killed) failures << QStringLiteral("left over: %1").arg(f);
                continue;
            }
            if (folder == fixture.images) {
                const QString served =
                    fixture.server + QStringLiteral("/img/") + f.mid(fixture.images.size() + 1);
                if (FileBytes(f) != FileBytes(served))
                    failures << QStringLiteral("not the served image: %1").arg(f);
            }
        }
    }
    auto art = dbase::SharedTable::open(fixture.tblArt(), dbase::SharedTable::Access::ReadOnly);
    for (const QString& p : art->check())
        failures << QStringLiteral("Tbl_Art: %1").arg(p);
    const std::vector<QByteArray> now = RecordBytes(fixture.tblArt());
    if (now.size() < clippings.size()) failures << QStringLiteral("Tbl_Art lost records");
    // an existing record changes only as the branches of InsertNew allow
    const QStringList texts{QStringLiteral("ART"), QStringLiteral("A_TITLE"), QStringLiteral("SUMMARY"),
                            QStringLiteral("A_SUMMARY")};
    const QStringList kept{QStringLiteral("USER_ID"), QStringLiteral("GROUP_ID"), QStringLiteral("PDF"),
                           QStringLiteral("PRINTED"), QStringLiteral("REMARKS")};
    for (std::size_t i = 0; i < clippings.size() && i < now.size(); ++i) {
        if (clippings[i] == now[i]) continue;
        dbase::SharedTable::Record was = art->newRecord(), is = art->newRecord();
        std::memcpy(was.data(), clippings[i].constData(), std::size_t(clippings[i].size()));
        std::memcpy(is.data(), now[i].constData(), std::size_t(now[i].size()));
        if (was.isDeleted() != is.isDeleted() && !(overwriteOn && was.isDeleted()))
            failures << QStringLiteral("record %1: its deletion mark changed").arg(i + 1);
        for (int f = 0; f < art->schema().fieldCount(); ++f) {
            const QString name = art->schema().field(f).name;
            const bool mayChange = overwriteOn ? !kept.contains(name) : texts.contains(name);
            if (!mayChange && art->value(was, f) != art->value(is, f))
                failures << QStringLiteral("record %1: %2 changed").arg(i + 1).arg(name);
        }
    }
    return failures;
}

} // namespace synctest
