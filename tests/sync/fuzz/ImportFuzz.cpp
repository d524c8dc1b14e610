// libFuzzer targets for what the synchroniser reads from outside.
//
// The record import (the default): an input is a record file. Byte 0 chooses
// the text variant (even: the window's, odd: the unattended run's) and the
// user; the rest is the file. Each input is imported into a fresh copy of the
// sample clipping database, which already holds the records of one of the
// sample's record files for every user. Only VbError may come out; afterwards
// the clipping table's index must hold exactly its records, and the records
// stored before must be as they were, but for the texts a re-import refreshes
// (ART, A_TITLE, SUMMARY, A_SUMMARY), which never become empty.
//
// "Usr.SET" (TALLYON_SYNC_FUZZ=usrset): an input is the table; its rows are
// read as the unattended run reads them. Only VbError may come out.

#include "bench/generator/ClippingDatabase.h"
#include "platform/dbase/SharedTable.h"
#include "platform/vb/MsgBox.h"
#include "sync/Invupdt.h"
#include "sync/MyDataSet.h"
#include "sync/RecordFields.h"
#include "sync/RecordImport.h"
#include "sync/SyncContext.h"
#include "sync/Updata.h"
#include "sync/WebFetch.h"

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QString>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <unistd.h>

namespace {

class FixedClock : public brevio::Clock {
public:
    QDateTime now() const override { return QDateTime(QDate(2024, 6, 28), QTime(10, 0), Qt::UTC); }
};

class QuietHost : public brevio::SyncHost {
public:
    void notice(const QString&) override {}
    void status(const QString&) override {}
    void problem(const QString&) override {}
};

class QuietBoxes : public vb::MessageSink {
public:
    int messageBox(const vb::MessageRequest& request) override { return vb::DefaultAnswer(request.style); }
    std::optional<QString> inputBox(const vb::InputRequest&) override { return std::nullopt; }
};

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) std::abort();
}

struct Setup {
    QString root, data, work;
    std::map<QString, QByteArray> pristine; // every file of the database before an input
    std::vector<dbase::SharedTable::Record> stored;
};

QString clippingTable(const Setup& s) {
    return s.data + QStringLiteral("/Data/Tbl_Art.dbf");
}

std::vector<dbase::SharedTable::Record> records(const Setup& s) {
    auto t = dbase::SharedTable::open(clippingTable(s), dbase::SharedTable::Access::ReadOnly);
    std::vector<dbase::SharedTable::Record> out(t->recordCount());
    for (std::uint32_t i = 0; i < out.size(); ++i)
        if (!t->read(i, out[i])) std::abort();
    return out;
}

// One record file imported as the program imports it.
void import(const Setup& s, const QByteArray& lines, int user, brevio::TextVariant variant) {
    const QString file = s.work + QStringLiteral("/MyData.csv");
    writeFile(file, lines);
    FixedClock clock;
    QuietHost host;
    brevio::WebFetch web;
    brevio::SyncContext context;
    context.workFolder = s.work + QLatin1Char('/');
    context.clock = &clock;
    context.web = &web;
    context.host = &host;
    context.errors.setPath(context.file(QStringLiteral("Errors.log")));
    context.config.load(context.file(QStringLiteral("breviosync.ini")));
    dbase::LockRetry fast;
    fast.moreTries = 0;
    context.tables.setRetry(fast);
    try {
        brevio::MyDataSet dataSet(context);
        brevio::Updata library(context);
        dataSet.setLibrary(&library);
        if (!dataSet.use_files()) std::abort(); // the sample database always opens
        context.syncLog.create(*context.codec);
        brevio::RecordImport run(context, dataSet, library);
        run.importFile(file, user, 1, variant);
        context.tables.closeAll();
    } catch (const vb::VbError&) {
        context.tables.closeAll();
    }
}

const Setup& setup() {
    static const Setup s = [] {
        Setup s;
        QByteArray pattern = QByteArray(QFile::exists(QStringLiteral("/dev/shm")) ? "/dev/shm" : "/tmp") +
                             "/tallyon-sync-fuzz-XXXXXX";
        if (!::mkdtemp(pattern.data())) std::abort();
        s.root = QString::fromLocal8Bit(pattern);
        s.data = s.root + QStringLiteral("/data");
        s.work = s.root + QStringLiteral("/work");
        QDir().mkpath(s.work);
        const samplegen::ClippingDatabase db = samplegen::SampleClippingDatabase();
        samplegen::WriteClippingDatabase(s.data, db);
        writeFile(s.work + QStringLiteral("/breviosync.ini"),
                  ("Datapath=" + s.data +
                   "\r\napp_title=Brevio\r\nSYNC_FROM=WEBFOLDER\r\n"
                   "DATA_FLD=http://127.0.0.1:9/brevio\r\nOVER_WRITE_DATA=FALSE\r\n"
                   "ARABIC_TITLE=1\r\n")
                      .toUtf8());
        static QuietBoxes boxes;
        vb::SetMessageSink(&boxes);
        // the records of the sample's first record file, for every user
        QByteArray lines;
        for (const samplegen::Clipping& c :
             samplegen::RandomClippings(25, 100 + std::uint64_t(db.groups[0].id), 1, db))
            lines += samplegen::ClipCsvLine(c) + "\r\n";
        for (int user = 1; user <= 4; ++user)
            import(s, lines, user, brevio::TextVariant::Window);
        QDirIterator it(s.data, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly)) std::abort();
            s.pristine[path] = f.readAll();
        }
        s.stored = records(s);
        return s;
    }();
    return s;
}

[[noreturn]] void fault(const QString& what) {
    std::fprintf(stderr, "%s\n", qPrintable(what));
    std::abort();
}

int fuzzImport(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const Setup& s = setup();
    // a fresh database: the files as they were, and none of a run's own
    QDirIterator left(s.data, QDir::Files, QDirIterator::Subdirectories);
    while (left.hasNext()) {
        const QString path = left.next();
        if (!s.pristine.count(path)) QFile::remove(path);
    }
    for (const auto& [path, bytes] : s.pristine)
        writeFile(path, bytes);
    QFile::remove(s.work + QStringLiteral("/Errors.log"));
    const brevio::TextVariant variant =
        data[0] % 2 ? brevio::TextVariant::Unattended : brevio::TextVariant::Window;
    import(s, QByteArray(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1)),
           1 + (data[0] >> 1) % 4, variant);

    // whatever the lines were, the clipping table and its index agree
    auto table = dbase::SharedTable::open(clippingTable(s), dbase::SharedTable::Access::ReadOnly);
    const QStringList problems = table->check();
    if (!problems.isEmpty())
        fault(QStringLiteral("the clipping table's index is wrong: ") + problems.join('\n'));
    // and what was stored stays, but for the refreshed texts
    const std::vector<dbase::SharedTable::Record> now = records(s);
    if (now.size() < s.stored.size()) fault(QStringLiteral("stored records are gone"));
    std::vector<bool> refreshed(std::size_t(table->schema().fieldCount()), false);
    for (const char* name : {"art", "a_title", "summary", "a_summary"})
        refreshed[std::size_t(table->fieldIndex(QString::fromLatin1(name)))] = true;
    for (std::size_t i = 0; i < s.stored.size(); ++i) {
        const dbase::SharedTable::Record &before = s.stored[i], &after = now[i];
        if (before.isDeleted() != after.isDeleted())
            fault(QStringLiteral("record %1 was deleted or recalled").arg(i));
        for (int f = 0; f < table->schema().fieldCount(); ++f) {
            const dbase::FieldDef& def = table->schema().field(f);
            if (!refreshed[std::size_t(f)]) {
                if (std::memcmp(before.data() + def.offset, after.data() + def.offset,
                                std::size_t(def.length)))
                    fault(QStringLiteral("field %1 of record %2 changed").arg(def.name).arg(i));
            } else if (!table->value(before, f).toString().trimmed().isEmpty() &&
                       table->value(after, f).toString().trimmed().isEmpty()) {
                fault(QStringLiteral("the text %1 of record %2 became empty").arg(def.name).arg(i));
            }
        }
    }
    return 0;
}

int fuzzUsrSet(const std::uint8_t* data, std::size_t size) {
    static const QString folder = [] {
        QByteArray pattern = QByteArray(QFile::exists(QStringLiteral("/dev/shm")) ? "/dev/shm" : "/tmp") +
                             "/tallyon-usrset-fuzz-XXXXXX";
        if (!::mkdtemp(pattern.data())) std::abort();
        return QString::fromLocal8Bit(pattern);
    }();
    const QString path = folder + QStringLiteral("/Usr.SET");
    writeFile(path, QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    try {
        for (const auto& [user, group, desc] : brevio::ReadUsrSet(path))
            (void)brevio::Str10(user), (void)brevio::Str10(group), (void)desc.size();
    } catch (const vb::VbError&) {
    }
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool usrSet = [] {
        const char* target = std::getenv("TALLYON_SYNC_FUZZ");
        return target && std::strcmp(target, "usrset") == 0;
    }();
    return usrSet ? fuzzUsrSet(data, size) : fuzzImport(data, size);
}
