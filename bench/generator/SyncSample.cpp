/*
 * Builds the folders for exercising a sync against a web server on the local machine: a data
 * folder with the clipping tables, a server tree of CSV files, and work folders whose
 * breviosync.ini ties the two together. One entry point makes a single large CSV next to an
 * optionally prefilled table, the other a small CSV per group with page images. Both start from
 * the same sample database, so the users and groups agree with the records generated from it.
 */
#include "bench/generator/SyncSample.h"

#include "bench/generator/ClipImages.h"
#include "bench/generator/ClippingDatabase.h"
#include "platform/dbase/DbfTable.h"
#include "platform/vb/Format.h"
#include "platform/vb/VbError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace samplegen {
namespace {

// The parent folders are made first because QFile creates a file but not its directories.
void write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(bytes);
}

// The URLs must match the server tree built below: /brevio and /img are its top folders. ImgPath
// gets its closing slash here, so pass images without one.
QByteArray configFor(const QString& data, const QString& images, quint16 port) {
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(port);
    return (QStringLiteral("Datapath=") + data + QStringLiteral("\r\n") +
            QStringLiteral("app_title=Brevio\r\n") + QStringLiteral("SYNC_FROM=WEBFOLDER\r\n") +
            QStringLiteral("DATA_ACS=") + base + QStringLiteral("/brevio/data.php\r\n") +
            QStringLiteral("DATA_FLD=") + base + QStringLiteral("/brevio\r\n") + QStringLiteral("WEBIMG=") +
            base + QStringLiteral("/img\r\n") + QStringLiteral("ImgPath=") + images +
            QStringLiteral("/\r\n") + QStringLiteral("SY_IMG=TRUE\r\n") +
            QStringLiteral("IMGSYNCFROM=01/01/2023\r\n") + QStringLiteral("OVER_WRITE_DATA=FALSE\r\n") +
            QStringLiteral("ARABIC_TITLE=1\r\n"))
        .toUtf8();
}

} // namespace

void WriteSyncBenchmark(const QString& folder, quint16 port, std::size_t existing, std::size_t lines) {
    const QDir root(folder);
    const QString data = root.absoluteFilePath(QStringLiteral("data"));
    root.mkpath(QStringLiteral("images"));
    const ClippingDatabase db = SampleClippingDatabase();
    WriteClippingDatabase(data, db);
    // With existing at 0 the table stays as WriteClippingDatabase left it.
    if (existing) FillClippingTable(data, existing, 1, 1, 2, 1, db);
    QFile file(root.absoluteFilePath(QStringLiteral("server/brevio/opencsv/NEWS.csv")));
    root.mkpath(QStringLiteral("server/brevio/opencsv"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        vb::Raise(vb::err::PermissionDenied, QStringLiteral("Cannot write %1").arg(file.fileName()));
    // Batches keep at most 50000 generated clippings in memory. With lines = 120000 and existing =
    // 1000 the batches hold 50000, 50000 and 20000 clippings, and their start numbers are 1001,
    // 51001 and 101001, which follow on from the rows already in the table.
    const std::size_t batch = 50000;
    for (std::size_t done = 0; done < lines; done += batch)
        for (const Clipping& c :
             RandomClippings(std::min(batch, lines - done), 7 + done, existing + 1 + done, db))
            file.write(ClipCsvLine(c) + "\r\n");
    file.close();
    write(root.absoluteFilePath(QStringLiteral("work/breviosync.ini")),
          configFor(data, root.absoluteFilePath(QStringLiteral("images")), port));
    WriteUsrSet(root.absoluteFilePath(QStringLiteral("work/Usr.SET")),
                {{2, QStringLiteral("Nadia Haddad"), 1, QStringLiteral("News")}});
}

void WriteSyncSample(const QString& folder, quint16 port) {
    const QDir root(folder);
    const QString data = root.absoluteFilePath(QStringLiteral("data"));
    const QString server = root.absoluteFilePath(QStringLiteral("server"));
    const QString images = root.absoluteFilePath(QStringLiteral("images"));
    root.mkpath(QStringLiteral("images"));
    const ClippingDatabase db = SampleClippingDatabase();
    WriteClippingDatabase(data, db);

    // each group's record file, and the page images of most of its clippings
    std::size_t number = 1;
    for (const ClipGroup& g : db.groups) {
        const auto clippings = RandomClippings(25, 100 + std::uint64_t(g.id), number, db);
        // Carries the numbering into the next group, so that no two groups start from the same
        // number.
        number += clippings.size();
        QByteArray lines;
        int picture = 0;
        for (const Clipping& c : clippings) {
            lines += ClipCsvLine(c) + "\r\n";
            // Tests the count before the increment, so the 5th, 10th and 15th clippings go without
            // an image. Their CSV lines are already added, which leaves records that name a
            // missing picture.
            if (picture++ % 5 == 4) continue; // a few images the server lacks
            // The month is padded to two digits, so March gives the folder 03.
            write(server + QStringLiteral("/img/%1/%2/%3/%4")
                               .arg(c.sdat.year())
                               .arg(c.cntry)
                               .arg(c.sdat.month(), 2, 10, QLatin1Char('0'))
                               .arg(c.fn),
                  ClipImage(picture));
        }
        // Only the opencsv copy has its name in capitals; the other two keep the group's own
        // spelling.
        const QByteArray upper = g.desc.toUpper().toUtf8();
        write(server + QStringLiteral("/brevio/opencsv/") + QString::fromUtf8(upper) + QStringLiteral(".csv"),
              lines);
        write(server + QStringLiteral("/brevio/data/") + g.desc + QStringLiteral(".csv"), lines);
        write(server + QStringLiteral("/brevio/datamisd/") + g.desc + QStringLiteral(".csv"), lines);
    }

    const QByteArray config = configFor(data, images, port);
    write(root.absoluteFilePath(QStringLiteral("work/breviosync.ini")), config);
    write(root.absoluteFilePath(QStringLiteral("work-unattended/breviosync.ini")), config);

    // Usr.SET: the groups of the users with a grid row
    std::vector<UsrSetRow> rows;
    for (const auto& [user, group] : db.memberships) {
        // Users numbered 1 or below get no row. A user in two groups gets two rows, one for each
        // membership.
        if (user <= 1) continue;
        QString name, desc;
        for (const ClipUser& u : db.users)
            if (u.id == user) name = u.fullname;
        for (const ClipGroup& g : db.groups)
            if (g.id == group) desc = g.desc;
        rows.push_back({user, name, group, desc});
    }
    WriteUsrSet(root.absoluteFilePath(QStringLiteral("work-unattended/Usr.SET")), rows);
}

} // namespace samplegen
