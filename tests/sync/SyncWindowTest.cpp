// The window mode end to end, offscreen: users 0 to 3 synchronised group by
// group from the loopback server, the grid's counts and colours, the download
// log, the image pass with its statuses and "Dwnload.log", and the folder source.

#include "sync/BrevioU.h"
#include "tests/support/MessageRecorder.h"
#include "tests/support/TestPaths.h"
#include "tests/sync/SyncFixture.h"

#include "platform/dbase/SharedTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTableWidget>
#include <gtest/gtest.h>

using namespace brevio;
using samplegen::Clipping;
using synctest::FileBytes;

namespace {

QString imagePath(const Clipping& c) {
    return QStringLiteral("%1/%2/%3/%4")
        .arg(c.sdat.year())
        .arg(c.cntry)
        .arg(c.sdat.month(), 2, 10, QLatin1Char('0'))
        .arg(c.fn);
}

class WindowMode : public testsupport::TempDirTest {
protected:
    void SetUp() override {
        server = std::make_unique<synctest::LoopbackServer>(path() + QStringLiteral("/server"));
        ASSERT_NE(server->start(), 0);
        fixture = std::make_unique<synctest::SyncFixture>(path(), server->base());
        context = fixture->context(clock, web, host);
    }
    QByteArray serve(const QString& group, const std::vector<Clipping>& clippings) {
        QByteArray lines;
        for (const Clipping& c : clippings)
            lines += samplegen::ClipCsvLine(c) + "\r\n";
        fixture->serveRecordFile(group, lines);
        return lines;
    }

    const QDateTime now{QDate(2024, 6, 28), QTime(10, 30), Qt::UTC};
    synctest::FixedClock clock{now};
    WebFetch web;
    synctest::RecordingHost host;
    testsupport::MessageRecorder boxes;
    std::unique_ptr<synctest::LoopbackServer> server;
    std::unique_ptr<synctest::SyncFixture> fixture;
    std::unique_ptr<SyncContext> context;
};

TEST_F(WindowMode, SynchronisesEveryUserAndGroupThenEnds) {
    // News: four clippings; two images on the server, one also here already, one missing
    const auto news = samplegen::RandomClippings(4, 11, 1, fixture->database);
    serve(QStringLiteral("NEWS"), news);
    fixture->serveImage(imagePath(news[0]), "jpeg one");
    fixture->serveImage(imagePath(news[1]), "jpeg two");
    fixture->serveImage(imagePath(news[2]), "jpeg three");
    QDir().mkpath(QFileInfo(fixture->images + QLatin1Char('/') + imagePath(news[2])).absolutePath());
    QFile here(fixture->images + QLatin1Char('/') + imagePath(news[2]));
    ASSERT_TRUE(here.open(QIODevice::WriteOnly));
    here.write("jpeg three");
    here.close();
    // Retail: one clipping, with its image
    auto retail = samplegen::RandomClippings(1, 12, 100, fixture->database);
    serve(QStringLiteral("RETAIL"), retail);
    fixture->serveImage(imagePath(retail[0]), "jpeg retail");
    // Autos: no file on the server
    const synctest::RunInvariants before = synctest::RunInvariants::before(*fixture, false);

    BrevioU window(*context, nullptr, WindowTiming{10, 10, 10});
    EXPECT_EQ(window.run(), 0);
    EXPECT_EQ(before.check(*fixture).join('\n').toStdString(), "");
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Synchronise Data from Web"));

    // users 0 and 1 have no row; the headers are the groups' descriptions
    QTableWidget* grid = window.grid();
    ASSERT_EQ(grid->rowCount(), 2);
    ASSERT_EQ(grid->columnCount(), 4);
    EXPECT_EQ(grid->horizontalHeaderItem(0)->text(), QStringLiteral("User Name"));
    EXPECT_EQ(grid->horizontalHeaderItem(1)->text(), QStringLiteral("News"));
    EXPECT_EQ(grid->horizontalHeaderItem(3)->text(), QStringLiteral("Autos"));
    EXPECT_EQ(grid->horizontalHeaderItem(1)->background().color(), QColor(192, 192, 192));
    EXPECT_EQ(grid->item(0, 0)->text(), QStringLiteral("Nadia Haddad"));
    struct Cell {
        int row, column;
        const char* text;
        QColor background, foreground;
    };
    const QColor white(255, 255, 255), pink(255, 204, 204), green(140, 255, 198), black(0, 0, 0);
    const Cell cells[] = {
        {0, 1, "4", green, black}, // Nadia, News: four new records
        {0, 2, "1", pink, pink},   // Nadia, Retail: one, a pink cell without visible text
        {0, 3, "", white, white},  // Nadia is not in Autos
        {1, 1, "", white, white},  // Omar is not in News
        {1, 2, "1", pink, pink},   // Omar, Retail
        {1, 3, "", white, white},  // Omar, Autos: the file did not arrive
    };
    for (const Cell& c : cells) {
        const QTableWidgetItem* item = grid->item(c.row, c.column);
        EXPECT_EQ(item->text().toStdString(), c.text) << c.row << "," << c.column;
        EXPECT_EQ(item->background().color(), c.background) << c.row << "," << c.column;
        EXPECT_EQ(item->foreground().color(), c.foreground) << c.row << "," << c.column;
        EXPECT_FALSE(item->flags() & Qt::ItemIsEditable);
    }

    // every user's groups were fetched, users 0 and 1 too; Autos failed and left no download row
    int opencsv = 0;
    for (const QString& r : server->requests())
        if (r.contains(QStringLiteral("opencsv.php"))) ++opencsv;
    EXPECT_EQ(opencsv, 5);
    auto log = dbase::SharedTable::open(fixture->dwnlog(), dbase::SharedTable::Access::ReadOnly);
    std::vector<std::pair<int, int>> rows;
    dbase::SharedTable::Record r;
    for (std::uint32_t i = 0; i < log->recordCount() && log->read(i, r); ++i) {
        rows.emplace_back(int(log->value(r, 0).toDouble()), int(log->value(r, 1).toDouble()));
        EXPECT_EQ(log->value(r, 4).toDateTime(), now);
    }
    // user 0's records are all refused, yet his group has its row
    EXPECT_EQ(rows, (std::vector<std::pair<int, int>>{{0, 1}, {2, 1}, {2, 2}, {3, 2}}));
    EXPECT_NE(window.statusText().indexOf(QStringLiteral("Download failed")), -1)
        << qPrintable(window.statusText());

    // the images: two fetched, one there already, one missing and listed
    for (int i : {0, 1})
        EXPECT_EQ(FileBytes(fixture->images + QLatin1Char('/') + imagePath(news[std::size_t(i)])),
                  i == 0 ? QByteArray("jpeg one") : QByteArray("jpeg two"));
    EXPECT_FALSE(QFile::exists(fixture->images + QLatin1Char('/') + imagePath(news[3])));
    const QList<QByteArray> missed = FileBytes(fixture->work + QStringLiteral("/Dwnload.log")).split('\n');
    ASSERT_EQ(missed.size(), 3); // one header, one miss, the end
    EXPECT_EQ(missed[0],
              QByteArray("Following files are missed while last syncronisation as on 28/06/2024 10:30:00\r"));
    EXPECT_EQ(missed[1],
              (server->base() + QStringLiteral("/img/") + imagePath(news[3]) + QLatin1Char('\r')).toUtf8());
    const QByteArray section = FileBytes(fixture->work + QStringLiteral("/Sync_Log.log"));
    for (const QString& expected :
         {QStringLiteral("Downloaded"), QStringLiteral("Failed    "), QStringLiteral("Existing  ")})
        EXPECT_TRUE(section.contains((QStringLiteral(" | ") + expected).toLatin1())) << qPrintable(expected);
    EXPECT_FALSE(window.panelShown());
    EXPECT_FALSE(QFile::exists(fixture->work + QStringLiteral("/Errors.log")));
}

TEST_F(WindowMode, WithTheImageOptionOffNoFolderIsMadeAndNoListWritten) {
    serve(QStringLiteral("NEWS"), samplegen::RandomClippings(2, 3, 1, fixture->database));
    fixture->writeConfig({{QStringLiteral("SY_IMG"), QStringLiteral("false")}});
    context = fixture->context(clock, web, host);
    BrevioU window(*context, nullptr, WindowTiming{10, 10, 10});
    EXPECT_EQ(window.run(), 0);
    EXPECT_TRUE(QDir(fixture->images).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_FALSE(QFile::exists(fixture->work + QStringLiteral("/Dwnload.log")));
}

TEST_F(WindowMode, UseFilesFailingEndsWithItsMessageAndBlock) {
    fixture->writeConfig({{QStringLiteral("Datapath"), path() + QStringLiteral("/nowhere")}});
    context = fixture->context(clock, web, host);
    BrevioU window(*context, nullptr, WindowTiming{10, 10, 10});
    EXPECT_EQ(window.run(), 1);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.last().prompt, QStringLiteral("Server folder not found - data fetching failed"));
    EXPECT_TRUE(FileBytes(fixture->work + QStringLiteral("/Errors.log")).contains("Server folder not found"));
    EXPECT_TRUE(server->requests().isEmpty());
}

// The folder source reads each group's file from a folder the user chooses.
class FolderHost : public synctest::QuietWindowHost {
public:
    explicit FolderHost(QString folder) : m_folder(std::move(folder)) {}
    std::optional<QString> chooseFolder() override {
        ++asked;
        return m_folder.isEmpty() ? std::nullopt : std::optional<QString>(m_folder);
    }
    int asked = 0;

private:
    QString m_folder;
};

TEST_F(WindowMode, TheFolderSourceCopiesEachGroupsFile) {
    const QString folder = path() + QStringLiteral("/chosen");
    QDir().mkpath(folder);
    QFile f(folder + QStringLiteral("/NEWS.csv"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    for (const Clipping& c : samplegen::RandomClippings(2, 5, 1, fixture->database))
        f.write(samplegen::ClipCsvLine(c) + "\r\n");
    f.close();
    QFile::link(QStringLiteral("/etc/hostname"),
                folder + QStringLiteral("/RETAIL.csv")); // a link is no record file
    fixture->writeConfig({{QStringLiteral("SYNC_FROM"), QStringLiteral("FOLDER")},
                          {QStringLiteral("SY_IMG"), QStringLiteral("FALSE")}});
    context = fixture->context(clock, web, host);
    FolderHost folders(folder);
    SyncWindowLogic logic(*context, folders);
    ASSERT_TRUE(logic.Load());
    EXPECT_EQ(logic.syncdata(), SyncWindowLogic::Outcome::Completed);
    EXPECT_EQ(folders.asked, 1);
    EXPECT_TRUE(server->requests().isEmpty());
    const UView& view = logic.view();
    EXPECT_EQ(view.rows[0].cells[0], 2); // Nadia, News
    EXPECT_EQ(view.rows[0].cells[1], 0); // Nadia, Retail: the link was not read
    context->tables.closeAll();

    // no folder chosen: the synchronisation does not start
    FolderHost none{QString()};
    SyncWindowLogic idle(*context, none);
    ASSERT_TRUE(idle.Load());
    EXPECT_EQ(idle.syncdata(), SyncWindowLogic::Outcome::Cancelled);
}

} // namespace
