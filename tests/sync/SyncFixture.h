#pragma once
// What the synchroniser's tests share: a working folder with its
// configuration, the clipping database, the root of the loopback server's
// files, an image folder; a context to run the program's work in-process with
// a fixed clock; and the checks every end-to-end run must pass.

#include "bench/generator/ClippingDatabase.h"
#include "sync/SyncContext.h"
#include "sync/SyncWindowLogic.h"
#include "tests/sync/LoopbackServer.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <map>
#include <memory>

namespace synctest {

class FixedClock : public brevio::Clock {
public:
    explicit FixedClock(QDateTime at) : m_at(std::move(at)) {}
    QDateTime now() const override { return m_at; }
    void set(const QDateTime& at) { m_at = at; }

private:
    QDateTime m_at;
};

// A host that keeps what it is shown.
class RecordingHost : public brevio::SyncHost {
public:
    void notice(const QString& text) override {
        if (!text.isEmpty()) notices << text;
    }
    void status(const QString& text) override { statuses << text; }
    void problem(const QString& text) override { problems << text; }
    QStringList notices, statuses, problems;
};

// A window host that shows nothing; chooseFolder gives no folder.
class QuietWindowHost : public brevio::WindowHost {
public:
    std::optional<QString> chooseFolder() override { return std::nullopt; }
    void refreshGrid() override {}
    void completed() override {}
    void showPanel(const QString&) override {}
    void setFileCaption(const QString&) override {}
    void setSummary(const QString&) override {}
    void setTotal(int) override {}
    void moveTo(int) override {}
    void complete() override {}
    void hidePanel() override {}
};

class SyncFixture {
public:
    // Writes the sample's clipping database and a configuration for the server at `base`.
    SyncFixture(const QString& root, const QString& serverBase,
                const samplegen::ClippingDatabase& database = samplegen::SampleClippingDatabase());

    QString root, work, data, server, images;
    samplegen::ClippingDatabase database;

    // breviosync.ini: the values given over the defaults (an empty value leaves the name out).
    void writeConfig(const QMap<QString, QString>& changes = {});
    QMap<QString, QString> config() const { return m_config; }
    // A group's record file as the folder script opencsv.php of DATA_FLD gives it.
    void serveRecordFile(const QString& group, const QByteArray& lines,
                         const QString& script = QStringLiteral("opencsv"));
    void serveImage(const QString& relative, const QByteArray& bytes);
    // "Usr.SET" in the working folder: one row per user, user name, group and description.
    void writeUsrSet(const std::vector<samplegen::UsrSetRow>& rows);
    // Rows of dwnlog for the last successes of users and groups.
    void addDownloadRow(int user, int group, const QDateTime& when, int count = 1);

    // A context over the working folder with a clock, the web and a host.
    std::unique_ptr<brevio::SyncContext> context(const brevio::Clock& clock, brevio::WebFetch& web,
                                                 brevio::SyncHost& host) const;

    QString tblArt() const { return data + QStringLiteral("/Data/Tbl_Art.dbf"); }
    QString dwnlog() const { return data + QStringLiteral("/Data/dwnlog.dbf"); }

private:
    QMap<QString, QString> m_config;
};

// The files of the clipping database that no run may change: the container and the masters.
QStringList UnchangedFiles(const SyncFixture& fixture);
std::map<QString, QByteArray> Snapshot(const QStringList& files);

// What every end-to-end run must leave. `before` is taken before the run.
struct RunInvariants {
    std::map<QString, QByteArray> unchanged; // container and masters
    QByteArray syncLog, errorsLog;           // the logs as they were
    std::vector<QByteArray> clippings;       // Tbl_Art's records as they were
    bool overwriteOn = false;

    static RunInvariants before(const SyncFixture& fixture, bool overwriteOn);
    // Failures as text; empty when every invariant holds. A run killed from
    // outside may leave its temporary download file (never a file under its
    // final name); `killed` lets it.
    QStringList check(const SyncFixture& fixture, bool killed = false) const;
};

// A file's bytes; empty when it cannot be read.
QByteArray FileBytes(const QString& path);

// The records of a table as raw bytes, in file order.
std::vector<QByteArray> RecordBytes(const QString& table);

} // namespace synctest
