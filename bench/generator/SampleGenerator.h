#pragma once
// The sample report data: a folder of advertising records with a cross-tab and a
// detail layout and a few clip files, and a folder with a programme log. The
// same seed and counts always give the same bytes; the committed samples/ and
// the large benchmark tables both come from here.

#include <QDate>
#include <QString>
#include <cstdint>
#include <vector>

namespace samplegen {

struct Options {
    std::uint32_t adsRecords = 3000;
    std::uint32_t progLogRecords = 1500;
    std::uint64_t seed = 2004;
    QDate lastUpdate = QDate(2024, 6, 28); // the tables' date of last update
    int clipFiles = 8;                     // clip files written for the first records that name one
};

// The options of the committed samples/ folders.
Options SampleOptions();

// One row of a layout table.
struct LayoutRow {
    const char* fname;
    const char* fdesc;
    const char* ftype;
    int flen;
    int fdec;
    const char* layout;
    int level;
    bool showTotal;
    bool displayed;
    int divisor;
    const char* title;
};

// A layout table (with its .FPT memo file) of these rows. Throws VbError.
void WriteLayout(const QString& path, const std::vector<LayoutRow>& rows, const Options& options);

// <folder>/ADS.DBF, the layouts Media_Spend.STR and Ad_Details.DTR with their
// .FPT memo files, and <folder>/clips/. Throws VbError.
void WriteAdsFolder(const QString& folder, const Options& options);
// <folder>/PROGLOG.DBF and its cross-tab layout Programme_Log.STR (+ .FPT). Throws VbError.
void WriteProgLogFolder(const QString& folder, const Options& options);
// Both, as <folder>/ads and <folder>/proglog.
void WriteReportFolders(const QString& folder, const Options& options);

} // namespace samplegen
