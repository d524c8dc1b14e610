// tallyon-generate: writes the sample report folders, or the large tables of
// the benchmarks.
//   tallyon-generate --samples <folder>                 the committed samples/
//   tallyon-generate [--records N] [--seed S] [folder]  large tables (default
//       1,000,000 records under ${XDG_CACHE_HOME:-~/.cache}/tallyon-bench)
//   tallyon-generate --sync-sample <folder> [--port N]   a sample working folder
//       of breviosync for the loopback test server on port N (8765)
//   tallyon-generate --sync-bench <folder> [--port N] [--records N] [--lines M]
//       the synchroniser's benchmark: N clippings stored, M lines to import

#include "bench/generator/SampleGenerator.h"
#include "bench/generator/SyncSample.h"
#include "platform/vb/VbError.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Writes the sample report data and the benchmark tables."));
    parser.addHelpOption();
    QCommandLineOption samples(QStringLiteral("samples"),
                               QStringLiteral("Write the sample folders (ads, proglog)."));
    QCommandLineOption records(QStringLiteral("records"), QStringLiteral("Records per table."),
                               QStringLiteral("N"));
    QCommandLineOption seed(QStringLiteral("seed"), QStringLiteral("Seed of the random values."),
                            QStringLiteral("S"));
    QCommandLineOption syncSample(QStringLiteral("sync-sample"),
                                  QStringLiteral("Write a sample working folder of breviosync."));
    QCommandLineOption port(QStringLiteral("port"), QStringLiteral("The test server's port (--sync-sample)."),
                            QStringLiteral("N"), QStringLiteral("8765"));
    QCommandLineOption syncBench(
        QStringLiteral("sync-bench"),
        QStringLiteral("Write the synchroniser's benchmark folder (--records clippings "
                       "in the table, --lines in the record file)."));
    QCommandLineOption lines(QStringLiteral("lines"),
                             QStringLiteral("Lines of the record file (--sync-bench)."), QStringLiteral("N"),
                             QStringLiteral("100000"));
    parser.addOptions({samples, records, seed, syncSample, port, syncBench, lines});
    parser.addPositionalArgument(QStringLiteral("folder"), QStringLiteral("Where to write."));
    parser.process(app);

    if (parser.isSet(syncSample) || parser.isSet(syncBench)) {
        if (parser.positionalArguments().size() != 1) parser.showHelp(2);
        try {
            const QString folder = parser.positionalArguments()[0];
            const auto where = quint16(parser.value(port).toUInt());
            if (parser.isSet(syncBench))
                samplegen::WriteSyncBenchmark(folder, where, parser.value(records).toULongLong(),
                                              parser.value(lines).toULongLong());
            else
                samplegen::WriteSyncSample(folder, where);
        } catch (const vb::VbError& e) {
            std::fprintf(stderr, "tallyon-generate: %s\n", qPrintable(e.Description));
            return 1;
        }
        return 0;
    }

    samplegen::Options options = samplegen::SampleOptions();
    QString folder;
    const QStringList args = parser.positionalArguments();
    if (parser.isSet(samples)) {
        if (args.size() != 1) parser.showHelp(2);
        folder = args[0];
    } else {
        options.adsRecords = options.progLogRecords = 1000000;
        options.seed = 1;
        if (args.isEmpty()) {
            QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
            if (cache.isEmpty()) cache = QDir::homePath() + QStringLiteral("/.cache");
            folder = cache + QStringLiteral("/tallyon-bench");
        } else {
            folder = args[0];
        }
    }
    bool ok = true;
    if (parser.isSet(records)) {
        options.adsRecords = parser.value(records).toUInt(&ok);
        options.progLogRecords = options.adsRecords;
    }
    if (ok && parser.isSet(seed)) options.seed = parser.value(seed).toULongLong(&ok);
    if (!ok) parser.showHelp(2);

    QElapsedTimer timer;
    timer.start();
    try {
        samplegen::WriteReportFolders(folder, options);
    } catch (const vb::VbError& e) {
        std::fprintf(stderr, "tallyon-generate: %s\n", qPrintable(e.Description));
        return 1;
    }
    std::printf("wrote %u advertising and %u programme-log records into %s in %.1f s\n", options.adsRecords,
                options.progLogRecords, qPrintable(QDir(folder).absolutePath()),
                double(timer.elapsed()) / 1000);
    return 0;
}
