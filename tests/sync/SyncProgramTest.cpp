// The program itself, started as its users start it: one instance per working
// folder, a run killed at random points of an import (again and again) that
// leaves every table, memo and index consistent, another writer that gets its
// locks during an import, a stop that finishes the current record, the alert
// without a display, and a missing title.

#include "tests/support/TestPaths.h"
#include "tests/sync/SyncFixture.h"

#include "platform/dbase/SharedTable.h"
#include "platform/vb/VbError.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <random>
#include <unistd.h>

using samplegen::Clipping;

namespace {

class Program : public testsupport::TempDirTest {
protected:
    void SetUp() override {
        server = std::make_unique<synctest::LoopbackServer>(path() + QStringLiteral("/server"));
        ASSERT_NE(server->start(), 0);
        fixture = std::make_unique<synctest::SyncFixture>(path(), server->base());
    }
    void start(QProcess& process, const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(BREVIOSYNC_PROGRAM), {QStringLiteral("--workdir"), fixture->work});
        ASSERT_TRUE(process.waitForStarted(10000));
    }
    QByteArray manyLines(int count) {
        QByteArray lines;
        for (const Clipping& c : samplegen::RandomClippings(std::size_t(count), 3, 1, fixture->database))
            lines += samplegen::ClipCsvLine(c) + "\r\n";
        return lines;
    }
    // The table layer's view after a run: a writer's open undoes a change cut short.
    QStringList tableProblems() {
        QStringList problems;
        for (const QString& t : {fixture->tblArt(), fixture->dwnlog()}) {
            auto table = dbase::SharedTable::open(t, dbase::SharedTable::Access::ReadWrite);
            for (const QString& p : table->check())
                problems << t + QStringLiteral(": ") + p;
        }
        return problems;
    }
    std::unique_ptr<synctest::LoopbackServer> server;
    std::unique_ptr<synctest::SyncFixture> fixture;
};

TEST_F(Program, ASecondStartInTheSameFolderEndsSilently) {
    fixture->serveRecordFile(QStringLiteral("NEWS"), manyLines(2));
    fixture->writeUsrSet({{2, QStringLiteral("Nadia"), 1, QStringLiteral("News")}});
    // another instance holds the folder
    const int fd = ::open(QFile::encodeName(fixture->work + QStringLiteral("/breviosync.lock")).constData(),
                          O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_len = 1;
    ASSERT_EQ(::fcntl(fd, F_OFD_SETLK, &lock), 0);
    QProcess second;
    start(second);
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(second.readAllStandardOutput().isEmpty());
    EXPECT_TRUE(second.readAllStandardError().isEmpty());
    EXPECT_TRUE(server->requests().isEmpty());
    EXPECT_TRUE(QFile::exists(fixture->work + QStringLiteral("/Usr.SET")));
    EXPECT_FALSE(QFile::exists(fixture->work + QStringLiteral("/Errors.log")));
    ::close(fd);
    // the folder free again, the run goes through
    QProcess first;
    start(first);
    ASSERT_TRUE(first.waitForFinished(60000));
    EXPECT_EQ(first.exitCode(), 0) << first.readAllStandardError().toStdString();
    EXPECT_FALSE(QFile::exists(fixture->work + QStringLiteral("/Usr.SET")));
}

TEST_F(Program, ARunKilledAgainAndAgainLeavesEveryTableConsistent) {
    const int total = 8000;
    fixture->serveRecordFile(QStringLiteral("NEWS"), manyLines(total));
    std::mt19937 rng(std::random_device{}());
    int killed = 0;
    for (int round = 0; round < 8; ++round) {
        if (!QFile::exists(fixture->work + QStringLiteral("/Usr.SET")))
            fixture->writeUsrSet({{2, QStringLiteral("Nadia"), 1, QStringLiteral("News")}});
        const synctest::RunInvariants before = synctest::RunInvariants::before(*fixture, false);
        QProcess run;
        start(run);
        // somewhere in the import: the start takes some tens of milliseconds
        QThread::msleep(30 + rng() % 300);
        if (run.state() == QProcess::Running) {
            run.kill();
            ++killed;
        }
        run.waitForFinished(30000);
        EXPECT_EQ(tableProblems().join('\n').toStdString(), "") << "round " << round;
        EXPECT_EQ(before.check(*fixture, true).join('\n').toStdString(), "") << "round " << round;
        EXPECT_FALSE(QFile::exists(fixture->tblArt() + QStringLiteral("-journal"))) << "round " << round;
    }
    EXPECT_GT(killed, 0);
    // and a last run to its end stores every record once
    if (!QFile::exists(fixture->work + QStringLiteral("/Usr.SET")))
        fixture->writeUsrSet({{2, QStringLiteral("Nadia"), 1, QStringLiteral("News")}});
    QProcess last;
    start(last);
    ASSERT_TRUE(last.waitForFinished(120000));
    EXPECT_EQ(last.exitCode(), 0) << last.readAllStandardError().toStdString();
    auto art = dbase::SharedTable::open(fixture->tblArt(), dbase::SharedTable::Access::ReadOnly);
    EXPECT_EQ(art->recordCount(), std::uint32_t(total));
    EXPECT_EQ(art->check().join('\n').toStdString(), "");
    // an independent reader reads them all
    const QString count = testsupport::runPython(
        QStringLiteral("import dbfread, sys\nprint(len(list(dbfread.DBF(sys.argv[1]))))"),
        {fixture->tblArt()});
    EXPECT_EQ(count.trimmed().toInt(), total);
}

TEST_F(Program, AStopFinishesTheCurrentRecordAndEnds) {
    fixture->serveRecordFile(QStringLiteral("NEWS"), manyLines(20000));
    fixture->writeUsrSet({{2, QStringLiteral("Nadia"), 1, QStringLiteral("News")}});
    QProcess run;
    start(run);
    QThread::msleep(400);
    ASSERT_EQ(run.state(), QProcess::Running);
    QElapsedTimer timer;
    timer.start();
    run.terminate();
    ASSERT_TRUE(run.waitForFinished(10000));
    EXPECT_LT(timer.elapsed(), 5000);
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.exitCode(), 0);
    EXPECT_TRUE(QFile::exists(fixture->work + QStringLiteral("/Usr.SET")));
    EXPECT_FALSE(QFile::exists(fixture->work + QStringLiteral("/Sync_Log.log")));
    EXPECT_EQ(tableProblems().join('\n').toStdString(), "");
    auto art = dbase::SharedTable::open(fixture->tblArt(), dbase::SharedTable::Access::ReadOnly);
    EXPECT_LT(art->recordCount(), 20000u);
}

TEST_F(Program, AnotherWriterGetsItsLocksWhileAnImportRuns) {
    fixture->serveRecordFile(QStringLiteral("NEWS"), manyLines(20000));
    fixture->writeUsrSet({{2, QStringLiteral("Nadia"), 1, QStringLiteral("News")}});
    QProcess run;
    start(run);
    // a writer that gives up after its usual three more tries, as a second synchroniser does
    auto art = dbase::SharedTable::open(fixture->tblArt(), dbase::SharedTable::Access::ReadWrite);
    const std::uint32_t before = art->recordCount();
    while (art->recordCount() == before && run.state() == QProcess::Running)
        QThread::msleep(5);
    QStringList refused;
    int tries = 0;
    for (; tries < 12 && run.state() == QProcess::Running; ++tries) {
        try {
            art->lockHeader();
            art->lockIndex(true);
        } catch (const vb::VbError& e) {
            refused << e.Description;
        }
        art->release();
        QThread::msleep(60);
    }
    ASSERT_TRUE(run.waitForFinished(120000));
    EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
    EXPECT_GT(tries, 3);
    EXPECT_EQ(refused.join('\n').toStdString(), "");
}

TEST_F(Program, WithoutADisplayTheAlertGoesToStandardErrorAndTheRunGoesOn) {
    fixture->addDownloadRow(2, 1, QDateTime::currentDateTime().addDays(-10));
    fixture->writeUsrSet({{2, QStringLiteral("Nadia"), 1, QStringLiteral("News")}});
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QLatin1String(name));
    QProcess run;
    start(run, env);
    ASSERT_TRUE(run.waitForFinished(30000));
    EXPECT_EQ(run.exitCode(), 0);
    const QByteArray err = run.readAllStandardError();
    EXPECT_TRUE(err.contains("ALERT: Data synchronisation is not working properly for the group - NEWS"))
        << err.toStdString();
    EXPECT_TRUE(err.contains("Zentio - Brevio")) << err.toStdString();
    EXPECT_FALSE(QFile::exists(fixture->work + QStringLiteral("/Usr.SET")));
    EXPECT_TRUE(QFile::exists(fixture->work + QStringLiteral("/Sync_Log.log")));
}

TEST_F(Program, AMissingTitleEndsWithAMessageAndAnExitCode) {
    fixture->writeConfig({{QStringLiteral("app_title"), QString()}});
    fixture->writeUsrSet({});
    QProcess run;
    start(run);
    ASSERT_TRUE(run.waitForFinished(30000));
    EXPECT_EQ(run.exitCode(), 1);
    EXPECT_TRUE(run.readAllStandardError().contains("APP_TITLE"));
}

} // namespace
