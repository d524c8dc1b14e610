// libFuzzer target for the record import: an input is a record file. Byte 0
// chooses the text variant (even: the window's, odd: the unattended run's) and
// the user; the rest is the file. Each input is imported into a fresh copy of
// the sample clipping database; only VbError may come out, and afterwards the
// clipping table's index must hold exactly its records.

#include "bench/generator/ClippingDatabase.h"
#include "platform/dbase/SharedTable.h"
#include "platform/vb/MsgBox.h"
#include "sync/MyDataSet.h"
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
    std::map<QString, QByteArray> pristine; // every file of the database as written
};

const Setup& setup() {
    static const Setup s = [] {
        Setup s;
        QByteArray pattern = QByteArray(QFile::exists(QStringLiteral("/dev/shm")) ? "/dev/shm" : "/tmp") +
                             "/tallyon-import-fuzz-XXXXXX";
        if (!::mkdtemp(pattern.data())) std::abort();
        s.root = QString::fromLocal8Bit(pattern);
        s.data = s.root + QStringLiteral("/data");
        s.work = s.root + QStringLiteral("/work");
        QDir().mkpath(s.work);
        samplegen::WriteClippingDatabase(s.data, samplegen::SampleClippingDatabase());
        QDirIterator it(s.data, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly)) std::abort();
            s.pristine[path] = f.readAll();
        }
        writeFile(s.work + QStringLiteral("/breviosync.ini"),
                  ("Datapath=" + s.data +
                   "\r\napp_title=Brevio\r\nSYNC_FROM=WEBFOLDER\r\n"
                   "DATA_FLD=http://127.0.0.1:9/brevio\r\nOVER_WRITE_DATA=FALSE\r\n"
                   "ARABIC_TITLE=1\r\n")
                      .toUtf8());
        static QuietBoxes boxes;
        vb::SetMessageSink(&boxes);
        return s;
    }();
    return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const Setup& s = setup();
    // a fresh database: the files as written, and none of the run's own
    QDirIterator left(s.data, QDir::Files, QDirIterator::Subdirectories);
    while (left.hasNext()) {
        const QString path = left.next();
        if (!s.pristine.count(path)) QFile::remove(path);
    }
    for (const auto& [path, bytes] : s.pristine)
        writeFile(path, bytes);
    QFile::remove(s.work + QStringLiteral("/Errors.log"));
    const QString records = s.work + QStringLiteral("/MyData.csv");
    writeFile(records, QByteArray(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1)));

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
    const brevio::TextVariant variant =
        data[0] % 2 ? brevio::TextVariant::Unattended : brevio::TextVariant::Window;
    const int user = 1 + (data[0] >> 1) % 4;
    try {
        brevio::MyDataSet dataSet(context);
        brevio::Updata library(context);
        dataSet.setLibrary(&library);
        if (!dataSet.use_files()) std::abort(); // the sample database always opens
        context.syncLog.create(*context.codec);
        brevio::RecordImport import(context, dataSet, library);
        import.importFile(records, user, 1, variant);
        context.tables.closeAll();
    } catch (const vb::VbError&) {
        context.tables.closeAll();
    }
    // whatever the lines were, the clipping table and its index agree
    auto table = dbase::SharedTable::open(s.data + QStringLiteral("/Data/Tbl_Art.dbf"),
                                          dbase::SharedTable::Access::ReadOnly);
    const QStringList problems = table->check();
    if (!problems.isEmpty()) {
        std::fprintf(stderr, "the clipping table's index is wrong: %s\n", qPrintable(problems.join('\n')));
        std::abort();
    }
    return 0;
}
