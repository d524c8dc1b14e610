/*
 * Plays the user's side of the program and writes the small tables the frame tests open. The
 * fixture registers its scripted host before it loads the main window, so a dialog or file prompt
 * routed to that host is recorded and answered without waiting for anyone. Layouts and records
 * come from plain functions and are written into a folder by adsFolder, after which open hands a
 * path to the main form and turns a program end into a flag.
 */
#include "tests/frame/FrameTestSupport.h"

#include "frame/MDIForm1.h"
#include "frame/frmMain.h"
#include "platform/dbase/DbfTable.h"

#include <QDate>

namespace frametest {

// The name is recorded and the form activated before its script runs, so a script sees the dialog
// as activation left it. A script that leaves the dialog showing, or no script at all, ends in
// CloseBox.
void ScriptedHost::ShowModal(Dialog& dialog) {
    shown.push_back(dialog.FormName());
    dialog.Form_Activate();
    auto it = scripts.find(dialog.FormName());
    if (it != scripts.end()) it->second(dialog);
    if (dialog.IsShown()) dialog.CloseBox();
}

std::optional<QString> ScriptedHost::ShowOpen(const FileDialogRequest& request) {
    openRequests.push_back(request);
    return openAnswer;
}

std::optional<QString> ScriptedHost::ShowSave(const FileDialogRequest& request) {
    saveRequests.push_back(request);
    return saveAnswer;
}

std::vector<Column> adsColumns() {
    return {{"BRAND", 'C', 10}, {"MEDIA", 'C', 10},    {"MONTH", 'N', 2},
            {"YEAR", 'N', 4},   {"SPEND", 'N', 10, 2}, {"SPOTS", 'N', 6}};
}

void writeAds(const QString& path) {
    // BRAND and MEDIA repeat across the records, and the last one carries month 13, outside the
    // calendar.
    writeData(path, adsColumns(),
              {{"BETA", "TV", 1, 2020, 100.5, 3},
               {"ALPHA", "TV", 2, 2020, 50.0, 1},
               {"BETA", "PRESS", 2, 2021, 20.25, 2},
               {"ALPHA", "PRESS", 13, 2021, 10.0, 4}});
}

std::vector<LayoutRow> adsCrossTab() {
    // Deliberately not in caption order: the open reads them ordered by FDesc.
    return {
        {"SPEND", "Spend", "N", 10, 2, "", 2, true, false, 0, ""},
        {"MEDIA", "Media", "C", 10, 0, "R", 1, true, false, 0, ""},
        {"YEAR", "Year", "N", 4, 0, "C", 1, false, false, 0, ""},
        {"BRAND", "Brand", "C", 10, 0, "R", 2, false, false, 0, "Spend by Media"}, // first by caption
        {"MONTH", "Month", "N", 2, 0, "P", 1, false, false, 0, ""},
        {"SPOTS", "Spots", "N", 6, 0, "", 1, false, false, 0, ""},
    };
}

std::vector<LayoutRow> adsDetail() {
    return {
        {"MEDIA", "Media", "C", 10, 0, "", 1, false, true, 1, ""},
        {"BRAND", "Brand", "C", 10, 0, "", 0, false, true, 2, "Ad list"},
        {"SPEND", "Spend", "N", 10, 2, "", 0, false, true, 3, ""},
        {"MONTH", "Month", "N", 2, 0, "", 0, false, false, 0, ""},
    };
}

void FrameTest::SetUp() {
    ProgramTest::SetUp();
    layouts();
    SetWindowHost(&host);
    MDIForm1::Default().Load();
}

void FrameTest::TearDown() {
    // The host is a member of this fixture, so the pointer is withdrawn before the fixture is
    // destroyed.
    SetWindowHost(nullptr);
    ProgramTest::TearDown();
}

QString FrameTest::adsFolder(const QString& name,
                             const std::map<QString, std::vector<LayoutRow>>& layoutTables) {
    QString dir = folder(name);
    writeAds(dir + QStringLiteral("/ADS.DBF"));
    for (const auto& [file, rows] : layoutTables)
        writeLayout(dir + QLatin1Char('/') + file, rows);
    return dir;
}

bool FrameTest::open(const QString& argument, bool* ended) {
    QString path = argument;
    // Cleared first, so that false with ended unset means a refused open and false with ended set
    // means the program ended.
    if (ended) *ended = false;
    try {
        return frmMain::Default().OpenCorvex(path);
    } catch (const ProgramEnded&) {
        if (ended) *ended = true;
        return false;
    }
}

QStringList readWithDbfread(const QString& path) {
    const QString script = QStringLiteral(
        "import sys, dbfread\n"
        "t = dbfread.DBF(sys.argv[1], ignore_missing_memofile=True, char_decode_errors='replace')\n"
        "for r in t:\n"
        "    print('|'.join('%s=%s' % (k, repr(v)) for k, v in r.items()))\n");
    // The path travels as an argument, not inside the script text, so quotes or backslashes in it
    // need no escaping.
    return testsupport::runPython(script, {path}).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace frametest
