// The unattended run from "Usr.SET" to the log section, against the loopback
// server, with a fixed clock: today's files, the missing-data fetch one to
// three days after the last success and the alert after more, and the faults
// it mends (use_files failing, "Usr.SET" gone or changed, logs it cannot write).

#include "sync/Invupdt.h"
#include "tests/support/MessageRecorder.h"
#include "tests/support/TestPaths.h"
#include "tests/sync/SyncFixture.h"

#include "platform/dbase/SharedTable.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace brevio;
using samplegen::Clipping;
using synctest::FileBytes;

namespace {

// Each test lays out server files, "Usr.SET" and tables first, calls run() once they are in place,
// then judges the result from the disk, the server's request list and the recorded message boxes.
class Unattended : public testsupport::TempDirTest {
protected:
    // Two tests call this again inside a loop to start over with a new server and fixture. The
    // server must start first, because the fixture takes its base address. The clock, host and
    // boxes are not remade here.
    void SetUp() override {
        server = std::make_unique<synctest::LoopbackServer>(path() + QStringLiteral("/server"));
        ASSERT_NE(server->start(), 0);
        fixture = std::make_unique<synctest::SyncFixture>(path(), server->base());
    }
    // A group's record file of `count` clippings numbered from `first`.
    QByteArray lines(std::size_t count, std::size_t first) {
        QByteArray out;
        // `first` is passed twice, so calls with different starts differ in both arguments, and
        // ranges that do not overlap give distinct clippings.
        for (const Clipping& c : samplegen::RandomClippings(count, first, first, fixture->database))
            out += samplegen::ClipCsvLine(c) + "\r\n";
        return out;
    }
    // Stands in for the program's own entry: a VbError that leaves Invupdt becomes an exit code
    // through Track_Error, while another kind of exception would fail the test. The invariants are
    // checked on both paths, so a failed run must keep them too.
    int run() {
        // The state has to be captured before the run, as check() compares against it afterwards.
        // The flag tells it whether this configuration lets stored data be overwritten.
        invariants = synctest::RunInvariants::before(
            *fixture, fixture->config()[QStringLiteral("OVER_WRITE_DATA")] == "TRUE");
        // The context is built here and not in SetUp, so settings a test wrote with writeConfig
        // beforehand take effect.
        auto context = fixture->context(clock, web, host);
        Invupdt invupdt(*context);
        int code = 0;
        try {
            code = invupdt.run();
        } catch (const vb::VbError& e) {
            code = Track_Error(*context, e.Number, e.Description);
        }
        // Joining the problems into one string makes a failure print each broken rule instead of a
        // mere count.
        EXPECT_EQ(invariants.check(*fixture).join('\n').toStdString(), "");
        return code;
    }
    // Tuple order follows the table's first five fields: user, group, address, number of new
    // records, time. The address is trimmed to drop the field's padding.
    std::vector<std::tuple<qint64, qint64, QString, qint64, QDateTime>> downloads() {
        std::vector<std::tuple<qint64, qint64, QString, qint64, QDateTime>> out;
        auto log = dbase::SharedTable::open(fixture->dwnlog(), dbase::SharedTable::Access::ReadOnly);
        dbase::SharedTable::Record r;
        // The loop also stops at a record that cannot be read, which shows up in the callers as
        // too few rows.
        for (std::uint32_t i = 0; i < log->recordCount() && log->read(i, r); ++i)
            out.emplace_back(qint64(log->value(r, 0).toDouble()), qint64(log->value(r, 1).toDouble()),
                             log->value(r, 2).toString().trimmed(), qint64(log->value(r, 3).toDouble()),
                             log->value(r, 4).toDateTime());
        return out;
    }
    std::uint32_t clippings() {
        return dbase::SharedTable::open(fixture->tblArt(), dbase::SharedTable::Access::ReadOnly)
            ->recordCount();
    }
    QString usrSet() const { return fixture->work + QStringLiteral("/Usr.SET"); }

    // Must stay above `clock`: members are initialised in the order they are declared, and the
    // clock is built from this value.
    const QDateTime now{QDate(2024, 6, 28), QTime(10, 30), Qt::UTC};
    synctest::FixedClock clock{now};
    WebFetch web;
    synctest::RecordingHost host;
    testsupport::MessageRecorder boxes;
    std::unique_ptr<synctest::LoopbackServer> server;
    std::unique_ptr<synctest::SyncFixture> fixture;
    synctest::RunInvariants invariants;
};

TEST_F(Unattended, ImportsEveryGroupOfUsrSetThenDeletesItAndAppendsTheSection) {
    fixture->serveRecordFile(QStringLiteral("NEWS"), lines(4, 1));
    // The ranges 1 to 4, 100 to 102 and 200 do not overlap. The three-field line sits between good
    // ones to show that it is skipped without losing the record after it.
    fixture->serveRecordFile(QStringLiteral("RETAIL"),
                             lines(3, 100) + "a short line;of three;fields\r\n" + lines(1, 200));
    // " news " checks that the group name is trimmed and put in capitals for the request. The
    // third row names the same group again, so its file is fetched a second time.
    fixture->writeUsrSet({{2, QStringLiteral("Nadia"), 1, QStringLiteral(" news ")},
                          {2, QStringLiteral("Nadia"), 2, QStringLiteral("Retail")},
                          {2, QStringLiteral("Nadia"), 1, QStringLiteral("News")}});
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(boxes.empty());
    EXPECT_FALSE(QFile::exists(usrSet()));
    // 4 from News plus 3 + 1 from Retail; the short line and the repeated News file add none.
    EXPECT_EQ(clippings(), 8u);
    const QStringList requests = server->requests();
    ASSERT_EQ(requests.size(), 3);
    EXPECT_TRUE(requests[0].startsWith(QStringLiteral("GET /brevio/opencsv.php?grp=NEWS&id=")));
    EXPECT_TRUE(requests[0].contains(QStringLiteral("20240628")));
    EXPECT_TRUE(requests[1].startsWith(QStringLiteral("GET /brevio/opencsv.php?grp=RETAIL&id=")));
    // one download row per file that arrived; the group listed twice finds nothing new
    const auto rows = downloads();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(std::get<3>(rows[0]), 4);
    EXPECT_EQ(std::get<3>(rows[1]), 4);
    EXPECT_EQ(std::get<3>(rows[2]), 0);
    EXPECT_EQ(std::get<4>(rows[0]), now);
    EXPECT_TRUE(
        std::get<2>(rows[0]).startsWith(server->base() + QStringLiteral("/brevio/opencsv.php?grp=NEWS")));
    // the section: a row per file of each new record, File and Status blank
    const QList<QByteArray> section = FileBytes(fixture->work + QStringLiteral("/Sync_Log.log")).split('\n');
    EXPECT_EQ(section[1], QByteArray(" Web Syncronisation Log as on : 28/06/2024 10:30:00\r"));
    int rowsLogged = 0;
    for (const QByteArray& line : section)
        if (line.startsWith("28/06/2024")) {
            ++rowsLogged;
            // File is 100 characters from column 37 and ends at 137; a three-character separator
            // puts Status at 140. mid() returns less from a short line, so these comparisons also
            // prove the full width.
            EXPECT_EQ(line.mid(37, 100), QByteArray(100, ' ')) << line.toStdString();
            EXPECT_EQ(line.mid(140, 10), QByteArray(10, ' ')) << line.toStdString();
        }
    // Only a lower bound, since a record with several files takes several rows.
    EXPECT_GE(rowsLogged, 8);
    EXPECT_FALSE(QFile::exists(fixture->work + QStringLiteral("/Errors.log")));
    // no image pass in this mode
    for (const QString& r : requests)
        EXPECT_FALSE(r.contains(QStringLiteral("/img/")));
}

TEST_F(Unattended, AnEmptyUsrSetFetchesNothingAndStillAppendsTheSection) {
    fixture->writeUsrSet({});
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(server->requests().isEmpty());
    EXPECT_FALSE(QFile::exists(usrSet()));
    // Six line ends are the section's fixed frame, without any record row.
    EXPECT_EQ(FileBytes(fixture->work + QStringLiteral("/Sync_Log.log")).count('\n'), 6);
}

TEST_F(Unattended, WhenTodaysFileIsMissingTheLastSuccessDecides) {
    struct Case {
        int daysAgo; // -1: never
        bool missingFetch;
        bool alert;
    };
    // The cases sit on both sides of each limit. The success is set an hour earlier than the run's
    // time of day, so three days ago is really 73 hours and must still count as three.
    const Case cases[] = {
        {0, false, false}, {1, true, false}, {3, true, false}, {4, false, true}, {-1, false, true}};
    for (const Case& c : cases) {
        SetUp();
        // SetUp leaves the recorder alone. Without this, the last case would count two alerts: its
        // own and the one from the four-day case.
        boxes.clear();
        // today's file for Autos is not on the server; the missing records are
        fixture->serveRecordFile(QStringLiteral("Autos"), lines(2, 500), QStringLiteral("datamisd"));
        if (c.daysAgo >= 0) fixture->addDownloadRow(3, 3, now.addDays(-c.daysAgo).addSecs(-3600));
        fixture->writeUsrSet({{3, QStringLiteral("Omar"), 3, QStringLiteral("Autos")}});
        EXPECT_EQ(run(), 0) << c.daysAgo;
        const QStringList requests = server->requests();
        ASSERT_EQ(requests.size(), c.missingFetch ? 2 : 1) << c.daysAgo;
        if (c.missingFetch) {
            // The request carries the date of the last success, so three days ago gives
            // mdt=20240625. The group keeps its spelling from "Usr.SET" here, while the alert
            // shows it in capitals.
            const QString mdt = now.date().addDays(-c.daysAgo).toString(QStringLiteral("yyyyMMdd"));
            EXPECT_TRUE(requests[1].startsWith(QStringLiteral("GET /brevio/datamisd.php?grp=Autos&mdt=") +
                                               mdt + QStringLiteral("&id=")))
                << qPrintable(requests[1]);
            EXPECT_EQ(clippings(), 2u);
            const auto rows = downloads();
            ASSERT_EQ(rows.size(), 2u); // the earlier success and the missing-data file
            EXPECT_TRUE(std::get<2>(rows[1]).contains(QStringLiteral("datamisd.php")));
        } else {
            EXPECT_EQ(clippings(), 0u);
        }
        if (c.alert) {
            ASSERT_EQ(boxes.boxes().size(), 1u) << c.daysAgo;
            // 28 June 10:30 less four days and one hour. With no earlier success the message
            // simply ends after "on ".
            const QString last = c.daysAgo >= 0 ? QStringLiteral("24/06/2024 09:30:00") : QString();
            EXPECT_EQ(
                boxes.last().prompt,
                QStringLiteral("ALERT: Data synchronisation is not working properly for the group - AUTOS, "
                               "Please verify with your administrator\rLast synchronisation was done on ") +
                    last);
            EXPECT_EQ(boxes.last().title, QStringLiteral("Zentio - Brevio"));
            EXPECT_EQ(boxes.last().icon(), vb::vbInformation);
        } else {
            EXPECT_TRUE(boxes.empty()) << c.daysAgo;
        }
        // a fetch that failed leaves no download row of its own
        for (const auto& row : downloads())
            EXPECT_FALSE(std::get<2>(row).contains(QStringLiteral("opencsv.php"))) << c.daysAgo;
    }
}

TEST_F(Unattended, UseFilesFailingEndsCleanlyWithItsBlockAndKeepsUsrSet) {
    // Taking away one table is enough to make use_files fail, which must happen before any request
    // is sent.
    QFile::remove(fixture->data + QStringLiteral("/Mst/Tbl_Med.dbf"));
    fixture->writeUsrSet({{2, QStringLiteral("Nadia"), 1, QStringLiteral("News")}});
    EXPECT_EQ(run(), 1);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.last().prompt,
              QStringLiteral("Certain data files are missing from your Data Path - data fetching failed"));
    EXPECT_TRUE(QFile::exists(usrSet()));
    EXPECT_TRUE(server->requests().isEmpty());
    EXPECT_FALSE(QFile::exists(fixture->work + QStringLiteral("/Sync_Log.log")));
    const QByteArray block = FileBytes(fixture->work + QStringLiteral("/Errors.log"));
    EXPECT_TRUE(block.contains("*-- Error Mess   : Certain data files are missing")) << block.toStdString();
    // One block is eight lines, so a second report of the same error would give sixteen.
    EXPECT_EQ(block.count("\r\n"), 8);
}

TEST_F(Unattended, AnErrorEndsTheRunWithOneBlockAndNoSection) {
    // dwnlog without its user id: the first download row fails
    fixture->serveRecordFile(QStringLiteral("NEWS"), lines(1, 1));
    fixture->writeUsrSet({{2, QStringLiteral("Nadia"), 1, QStringLiteral("News")}});
    // The run still gets past opening its files and fails only when it records the download, as
    // the INSERT in the block shows.
    QFile::remove(fixture->dwnlog());
    EXPECT_EQ(run(), 1);
    EXPECT_TRUE(QFile::exists(usrSet()));
    EXPECT_FALSE(QFile::exists(fixture->work + QStringLiteral("/Sync_Log.log")));
    const QByteArray block = FileBytes(fixture->work + QStringLiteral("/Errors.log"));
    EXPECT_EQ(block.count("\r\n"), 8);
    EXPECT_TRUE(block.contains("*-- Error No     : 13\r\n")) << block.toStdString();
    EXPECT_TRUE(block.contains("*-- Program Name : dwnlog\r\n")) << block.toStdString();
    EXPECT_TRUE(block.contains("*--              : INSERT INTO dwnlog\r\n")) << block.toStdString();
}

TEST_F(Unattended, AUsrSetChangedDuringTheRunIsLeftForTheNextRun) {
    fixture->serveRecordFile(QStringLiteral("NEWS"), lines(1, 1));
    fixture->writeUsrSet({{2, QStringLiteral("Nadia"), 1, QStringLiteral("News")}});
    // its writer adds a group while the run fetches the first one
    server->setOnRequest([this](const QString&) {
        fixture->writeUsrSet({{2, QStringLiteral("Nadia"), 1, QStringLiteral("News")},
                              {2, QStringLiteral("Nadia"), 2, QStringLiteral("Retail")}});
    });
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(QFile::exists(usrSet()));
    EXPECT_FALSE(host.problems.isEmpty());
}

TEST_F(Unattended, UsrSetGoneBeforeItIsOpenedEndsTheRun) {
    // No "Usr.SET" was written. Unlike an empty one, a missing one leaves no section, yet it is
    // not an error.
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(server->requests().isEmpty());
    EXPECT_FALSE(QFile::exists(fixture->work + QStringLiteral("/Sync_Log.log")));
}

TEST_F(Unattended, ALogThatCannotBeWrittenIsReportedWithAnExitCode) {
    fixture->writeUsrSet({});
    // A folder with the log's name cannot be opened for writing, whatever the rights of the user
    // running the tests.
    QDir().mkpath(fixture->work + QStringLiteral("/Sync_Log.log")); // a folder in its place
    EXPECT_NE(run(), 0);
    ASSERT_FALSE(host.problems.isEmpty());
    EXPECT_TRUE(host.problems.last().contains(QStringLiteral("Sync_Log.log")));
}

TEST_F(Unattended, SecondLanguageTextsFollowArabicTitle) {
    Clipping c = samplegen::RandomClippings(1, 7, 7, fixture->database).front();
    c.aTitle = QStringLiteral("caf\u00e9 title");
    c.aSummary = QStringLiteral("r\u00e9sum\u00e9");
    fixture->serveRecordFile(QStringLiteral("NEWS"), samplegen::ClipCsvLine(c) + "\r\n");
    for (const char* arabic : {"1", "0"}) {
        // A new database for each setting; otherwise the second pass would meet the first one's
        // clipping, and record 0 would show the old texts.
        SetUp();
        fixture->serveRecordFile(QStringLiteral("NEWS"), samplegen::ClipCsvLine(c) + "\r\n");
        fixture->writeConfig({{QStringLiteral("ARABIC_TITLE"), QLatin1String(arabic)}});
        fixture->writeUsrSet({{2, QStringLiteral("Nadia"), 1, QStringLiteral("News")}});
        EXPECT_EQ(run(), 0);
        auto art = dbase::SharedTable::open(fixture->tblArt(), dbase::SharedTable::Access::ReadOnly);
        dbase::SharedTable::Record r;
        ASSERT_TRUE(art->read(0, r));
        const QVariant title = art->value(r, art->fieldIndex(QStringLiteral("A_TITLE")));
        const QVariant summary = art->value(r, art->fieldIndex(QStringLiteral("A_SUMMARY")));
        // Wrapped so that the characters are compared; a bare == on the two pointers would not do
        // that.
        if (QLatin1String(arabic) == QLatin1String("1")) {
            // The title gets a capital on each word, with the accented letter kept, while the
            // summary is stored as it came.
            EXPECT_EQ(title.toString(), QStringLiteral("Caf\u00e9 Title"));
            EXPECT_EQ(summary.toString(), QStringLiteral("r\u00e9sum\u00e9"));
        } else {
            // With the setting off the fields stay null, though the file held both texts.
            EXPECT_TRUE(title.isNull());
            EXPECT_TRUE(summary.isNull());
        }
    }
}

} // namespace
