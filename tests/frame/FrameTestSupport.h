#pragma once
// What the frame tests share: a fresh program state per test (globals, default
// windows, a private temporary folder and program folder), a window host that
// plays scripted parts for the dialogs, and writers of small dBase tables.

#include "report/WindowHost.h"
#include "tests/support/ProgramTest.h"
#include "tests/support/ReportTables.h"
#include "tests/support/TestPaths.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace frametest {

// Plays the user's part in each dialog by its FormName(); a dialog without a
// script is closed with its close box. Records what it showed.
class ScriptedHost : public WindowHost {
public:
    std::map<QString, std::function<void(Dialog&)>> scripts;
    std::vector<QString> shown;
    std::optional<QString> openAnswer; // the open dialog's choice; std::nullopt is Cancel
    std::vector<FileDialogRequest> openRequests;
    std::optional<QString> saveAnswer; // the save dialog's choice; std::nullopt is Cancel
    std::vector<FileDialogRequest> saveRequests;
    int programEndings = 0;

    void ShowModal(Dialog& dialog) override;
    std::optional<QString> ShowOpen(const FileDialogRequest& request) override;
    std::optional<QString> ShowSave(const FileDialogRequest& request) override;
    void ProgramEnding() override { ++programEndings; }
};

using testsupport::LayoutRow;

// Writes a layout table (Visual FoxPro, with a memo file for Title unless withMemo is false).
inline void writeLayout(const QString& path, const std::vector<LayoutRow>& rows, bool withMemo = true) {
    testsupport::WriteLayoutTable(path, rows, withMemo);
}

// A data column and the data table.
using testsupport::Column;
inline void writeData(const QString& path, const std::vector<Column>& columns,
                      const std::vector<std::vector<QVariant>>& rows) {
    testsupport::WriteDataTable(path, columns, rows);
}

// The advertising table of most tests: BRAND, MEDIA (C), MONTH, YEAR (N 4), SPEND (N 10.2), SPOTS (N 6).
void writeAds(const QString& path);
std::vector<Column> adsColumns();
// A cross-tab layout over it: rows Media and Brand, columns Year, page Month; measures Spots, Spend.
std::vector<LayoutRow> adsCrossTab();
// A detail layout over it.
std::vector<LayoutRow> adsDetail();

// A fresh program per test (testsupport::ProgramTest) with a scripted host
// installed, the layouts folder made and the main window (with the report
// window) loaded.
class FrameTest : public testsupport::ProgramTest {
protected:
    void SetUp() override;
    void TearDown() override;

    QString layouts() const { return folder(QStringLiteral("home/layouts")); }
    // A data folder with ADS.DBF and the given layouts written into it.
    QString adsFolder(const QString& name, const std::map<QString, std::vector<LayoutRow>>& layouts);

    // OpenCorvex as the open dialog or the command line calls it; ProgramEnded is caught
    // and reported as `ended`.
    bool open(const QString& argument, bool* ended = nullptr);
    QStringList prompts() const { return recorder->prompts(); }

    ScriptedHost host;
};

// Reads a dBase table with dbfread: one line per record, "FIELD=value" joined by "|".
QStringList readWithDbfread(const QString& path);

} // namespace frametest
