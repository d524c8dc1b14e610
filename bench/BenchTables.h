#pragma once
// The large tables the benchmarks share: the sample generator's advertising
// folder of a number of records, generated once into
// ${XDG_CACHE_HOME:-~/.cache}/tallyon-bench/engine-<N>/ads (the folder of the
// grid engine's benchmark), and layout tables written beside it.

#include "bench/generator/SampleGenerator.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <cstdio>

namespace bench {

inline QString BenchCache() {
    QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    if (cache.isEmpty()) cache = QDir::homePath() + QStringLiteral("/.cache");
    return cache + QStringLiteral("/tallyon-bench");
}

// The advertising folder of `records` records, as tallyon-generate writes it.
inline QString AdsFolder(std::uint32_t records) {
    const QString folder = BenchCache() + QStringLiteral("/engine-%1/ads").arg(records);
    if (!QFile::exists(folder + QStringLiteral("/ADS.DBF"))) {
        std::printf("generating %u records into %s ...\n", records, qPrintable(folder));
        std::fflush(stdout);
        samplegen::Options options = samplegen::SampleOptions();
        options.adsRecords = options.progLogRecords = records;
        options.seed = 1;
        QDir().mkpath(folder);
        samplegen::WriteAdsFolder(folder, options);
    }
    return folder;
}

// The layout table `name` in `folder`, written with `rows` when missing.
inline QString BenchLayout(const QString& folder, const QString& name,
                           const std::vector<samplegen::LayoutRow>& rows) {
    const QString path = folder + QLatin1Char('/') + name;
    if (!QFile::exists(path)) samplegen::WriteLayout(path, rows, samplegen::SampleOptions());
    return path;
}

} // namespace bench
