// Saving: report folders ("save"), the layouts folder ("saveas"), and the
// layout tables written, read back with dbfread.

#include "frame/LayoutWriter.h"
#include "frame/MDIForm1.h"
#include "frame/frmBrowseDlg.h"
#include "frame/frmMain.h"
#include "frame/frmSaveAs.h"
#include "platform/vb/Strings.h"
#include "report/PublicModule.h"
#include "tests/frame/FrameTestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace frametest;

// A missing or unreadable file gives an empty array, the same as an empty file. A comparison of
// two paths therefore speaks about content where one of them is known to exist; presence itself is
// checked with entries().
QByteArray bytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Hidden files are listed too, so a leftover dot file fails an exact comparison. Sorting by name
// is case-sensitive: "NOTES.FPT" comes before "a.fpt", and "Mine.STR" before "Mine.fpt".
// Subfolders are not listed.
QStringList entries(const QString& dir) {
    return QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// The value of one field in a dbfread line ("FIELD=repr|...").
QString fieldOf(const QString& line, const QString& name) {
    // The equals sign belongs to the match, so asking for "LEVEL" cannot hit a longer field name
    // that begins the same way. The value keeps its repr form: "FNAME='SPEND'|..." gives 'SPEND'
    // with its quotes, which is why the expected texts below carry them.
    for (const QString& part : line.split(QLatin1Char('|')))
        if (part.startsWith(name + QLatin1Char('='))) return part.mid(name.size() + 1);
    // An absent field gives a null string, which equals none of the quoted or numeric texts the
    // tests expect.
    return {};
}

// The advertising columns and a memo column, with one record.
void writeTableWithMemo(const QString& path) {
    std::vector<Column> columns = adsColumns();
    // REMARK comes last, so it takes the seventh value of the record below. The memo column is
    // what brings an .FPT file into being beside the table, and several tests depend on that
    // second file.
    columns.push_back({"REMARK", 'M', 4});
    writeData(path, columns, {{"A", "TV", 1, 2020, 1.0, 1, "a remark that must stay"}});
}

class SaveLayout : public FrameTest {
protected:
    // The browser's part: choose `parent` and type `name`.
    void answerBrowser(const QString& parent, const QString& name) {
        // The script runs later, when SaveReport shows the dialog, so both strings are captured by
        // value; references to the arguments would be dead by then.
        host.scripts[QStringLiteral("frmBrowseDlg")] = [parent, name](Dialog& d) {
            // The cast rests on the key above: a script registered under this name is handed the
            // dialog of that name.
            auto& dlg = static_cast<frmBrowseDlg&>(d);
            dlg.FTV1_SelectionChanged(parent, false);
            dlg.txtFolder = name;
            dlg.ClickOk();
        };
    }
};

// Both saves are tried twice, by direct call and through the toolbar's button keys, so the check
// for an open report has to hold on either way in. Neither a message nor a dialog may appear.
TEST_F(SaveLayout, WithoutAReportNothingHappens) {
    frmMain::Default().SaveReport();
    frmMain::Default().SaveLayoutAs();
    MDIForm1::Default().ClickButton(QStringLiteral("save"));
    MDIForm1::Default().ClickButton(QStringLiteral("saveas"));
    EXPECT_TRUE(recorder->empty());
    EXPECT_TRUE(host.shown.empty());
}

TEST_F(SaveLayout, FirstSaveAsksForTheFolderTheSecondDoesNot) {
    const QString dir = folder(QStringLiteral("data"));
    writeTableWithMemo(dir + "/ADS.DBF");
    writeLayout(dir + "/Sales_2020.str", adsCrossTab());
    frmMain::Default().CommandLine = dir + "/ADS.DBF";
    ASSERT_TRUE(open(dir + "/ADS.DBF"));
    const QString out = folder(QStringLiteral("out"));
    // The dot in the typed name is deliberate: the folder keeps "Q1.2004" whole, while the layout
    // inside takes the part before the dot, giving Q1.str and Q1.fpt.
    answerBrowser(out, QStringLiteral("Q1.2004"));
    frmMain::Default().SaveReport();
    EXPECT_TRUE(recorder->empty()) << prompts().join('|').toStdString();
    ASSERT_EQ(host.shown, std::vector<QString>{QStringLiteral("frmBrowseDlg")});
    const QString report = out + "/Q1.2004";
    // Four files make a complete report folder: the data table with its memo, copied under their
    // own names, and the layout with its memo, named after the folder.
    EXPECT_EQ(entries(report), (QStringList{"ADS.DBF", "ADS.FPT", "Q1.fpt", "Q1.str"}));
    EXPECT_EQ(bytes(report + "/ADS.DBF"), bytes(dir + "/ADS.DBF"));
    EXPECT_EQ(bytes(report + "/ADS.FPT"), bytes(dir + "/ADS.FPT"));
    // This remembered path is what lets the second save below go without the browser.
    EXPECT_EQ(gLayoutPath, report + "/Q1.str");
    // The browser's proposal was the layout's caption.
    // The second save writes the same layout again without asking, and copies no data.
    QFile::remove(report + "/ADS.DBF");
    // A changed flag gives the second save something to show in the table that is read back at the
    // end.
    gDimensions(2).ShowTotal = false;
    frmMain::Default().SaveReport();
    // The list of shown dialogs runs over the whole test, so a count still at 1 means the second
    // save opened none. The table removed just before stays absent, which shows that data is
    // copied with the first save and not with this one.
    EXPECT_EQ(host.shown.size(), 1u);
    EXPECT_FALSE(QFile::exists(report + "/ADS.DBF"));
    EXPECT_TRUE(readWithDbfread(report + "/Q1.str").join('\n').contains(QStringLiteral("SHOWTOTAL=False")));
}

TEST_F(SaveLayout, TheBrowserProposesTheCaptionAndItsCancelWritesNothing) {
    const QString dir =
        adsFolder(QStringLiteral("data"), {{QStringLiteral("Sales_2020.str"), adsCrossTab()}});
    frmMain::Default().CommandLine = dir + "/Sales_2020.str";
    ASSERT_TRUE(open(dir + "/Sales_2020.str"));
    QString proposed, prompt;
    // Captured by reference, since SaveReport runs the script while this scope is still alive. The
    // proposal has to be read before the dialog is closed.
    host.scripts[QStringLiteral("frmBrowseDlg")] = [&](Dialog& d) {
        auto& dlg = static_cast<frmBrowseDlg&>(d);
        proposed = dlg.txtFolder;
        prompt = dlg.labPrompt1;
        EXPECT_EQ(dlg.Owner(), &frmMain::Default());
        // A folder is picked before cancelling, so the empty folder checked below proves that
        // Cancel drops a valid choice, not that there was nothing to act on.
        dlg.FTV1_SelectionChanged(folder(QStringLiteral("out")), false);
        dlg.ClickCancel();
    };
    frmMain::Default().SaveReport();
    // The proposal comes from the layout's name: "Sales_2020.str" loses its extension and the
    // underscore becomes a blank.
    EXPECT_EQ(proposed, QStringLiteral("Sales 2020"));
    EXPECT_EQ(prompt, QStringLiteral("Select the folder where you want to save report"));
    EXPECT_TRUE(entries(folder(QStringLiteral("out"))).isEmpty());
    // entries() lists files alone, so a report folder created too early would escape it;
    // subfolders need this check of their own.
    EXPECT_TRUE(QDir(folder(QStringLiteral("out"))).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_TRUE(gLayoutPath.isEmpty());
    EXPECT_TRUE(recorder->empty());
}

TEST_F(SaveLayout, CrossTabRowsOutOfCaptionOrderKeepTheirOwnValues) {
    const QString dir = adsFolder(QStringLiteral("data"), {{QStringLiteral("x.str"), adsCrossTab()}});
    ASSERT_TRUE(open(dir + "/x.str"));
    // The arrangement the designer would leave: Brand before Media, Year a second page key.
    gDimensions(FindDimensionByName(QStringLiteral("BRAND"))).Level = 1;
    gDimensions(FindDimensionByName(QStringLiteral("MEDIA"))).Level = 2;
    gDimensions(FindDimensionByName(QStringLiteral("MEDIA"))).ShowTotal = false;
    gDimensions(FindDimensionByName(QStringLiteral("YEAR"))).FDec = 2;
    gDimensions(FindDimensionByName(QStringLiteral("MONTH"))).Layout = QStringLiteral("C");
    // Measures live in gVariables, apart from the dimensions, so FindDimensionByName does not
    // serve here and SPEND is found by walking the array.
    for (FieldInfo& v : gVariables)
        if (v.FName == QLatin1String("SPEND")) v.ShowTotal = false;
    const QString target = folder(QStringLiteral("out")) + "/x.str";
    ASSERT_TRUE(frmMain::Default().WriteLayoutFile(target)) << prompts().join('|').toStdString();
    const QStringList rows = readWithDbfread(target);
    // Asserted, not just expected: the checks below index rows 0 to 5 and must not run on a
    // shorter list.
    ASSERT_EQ(rows.size(), 6);
    // Table order as written: SPEND, MEDIA, YEAR, BRAND, MONTH, SPOTS.
    auto row = [&](int i, const char* field) { return fieldOf(rows[i], QString::fromLatin1(field)); };
    EXPECT_EQ(row(0, "FNAME"), QStringLiteral("'SPEND'"));
    EXPECT_EQ(row(0, "SHOWTOTAL"), QStringLiteral("False"));
    EXPECT_EQ(row(0, "LEVEL"), QStringLiteral("2"));
    EXPECT_EQ(row(1, "LEVEL"), QStringLiteral("2"));
    EXPECT_EQ(row(1, "SHOWTOTAL"), QStringLiteral("False"));
    // FDEC is written for the dimension YEAR, where the test set it to 2, but left alone for the
    // measure SPEND, whose 2 further down is the value it had before the save.
    EXPECT_EQ(row(2, "FDEC"), QStringLiteral("2"));
    EXPECT_EQ(row(3, "LEVEL"), QStringLiteral("1"));
    EXPECT_EQ(row(3, "TITLE"), QStringLiteral("'Spend by Media'"));
    EXPECT_EQ(row(4, "LAYOUT"), QStringLiteral("'C'"));
    EXPECT_EQ(row(5, "LEVEL"), QStringLiteral("1"));
    // Columns the cross-tab does not write keep their values.
    EXPECT_EQ(row(0, "FDESC"), QStringLiteral("'Spend'"));
    EXPECT_EQ(row(0, "FDEC"), QStringLiteral("2"));
    // The memo is the open layout's, byte for byte, and the open table is untouched.
    EXPECT_EQ(bytes(folder(QStringLiteral("out")) + "/x.fpt"), bytes(dir + "/x.fpt"));
    EXPECT_EQ(bytes(gStructFile), bytes(dir + "/x.str"));
    EXPECT_TRUE(IsReportOpen());
    // The exact list also rules out temporary and lock files left beside the target, hidden ones
    // included.
    EXPECT_EQ(entries(folder(QStringLiteral("out"))), (QStringList{"x.fpt", "x.str"}));
}

TEST_F(SaveLayout, DetailRowsGetCaptionLevelShownFlagAndColumn) {
    const QString dir = adsFolder(QStringLiteral("data"), {{QStringLiteral("x.dtr"), adsDetail()}});
    ASSERT_TRUE(open(dir + "/x.dtr"));
    // The three positions are looked up before anything is changed. The lookup goes by FName, so
    // after SPEND is renamed to OTHER below it could no longer be found under its old name.
    const int media = FindDimensionByName(QStringLiteral("MEDIA"));
    const int month = FindDimensionByName(QStringLiteral("MONTH"));
    const int spend = FindDimensionByName(QStringLiteral("SPEND"));
    gDimensions(media).FDesc = QStringLiteral("Medium");
    gDimensions(media).Level = 2;
    gDimensions(month).Displayed = true;
    gDimensions(month).Divisor = 4;
    gDimensions(spend).FName = QStringLiteral("OTHER"); // the SPEND row has no entry now
    const QString target = folder(QStringLiteral("out")) + "/x.dtr";
    ASSERT_TRUE(frmMain::Default().WriteLayoutFile(target)) << prompts().join('|').toStdString();
    const QStringList rows = readWithDbfread(target); // MEDIA, BRAND, SPEND, MONTH
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(fieldOf(rows[0], "FDESC"), QStringLiteral("'Medium'"));
    EXPECT_EQ(fieldOf(rows[0], "LEVEL"), QStringLiteral("2"));
    // BRAND was not touched, so its column number stays 2 while its neighbours change.
    EXPECT_EQ(fieldOf(rows[1], "DIVISOR"), QStringLiteral("2"));
    // A row without a matching entry is not dropped: it stays in the table, marked as not
    // displayed, and still reads column 3.
    EXPECT_EQ(fieldOf(rows[2], "DISPLAYED"), QStringLiteral("False"));
    EXPECT_EQ(fieldOf(rows[2], "DIVISOR"), QStringLiteral("3"));
    EXPECT_EQ(fieldOf(rows[3], "DISPLAYED"), QStringLiteral("True"));
    EXPECT_EQ(fieldOf(rows[3], "DIVISOR"), QStringLiteral("4"));
    EXPECT_EQ(fieldOf(rows[1], "TITLE"), QStringLiteral("'Ad list'"));
}

TEST_F(SaveLayout, MemoFilesFollowTheTableAndNoStaleOneStays) {
    // Detail layouts need no memo column (a cross-tab's measures read theirs).
    const QString withMemo = adsFolder(QStringLiteral("a"), {{QStringLiteral("x.dtr"), adsDetail()}});
    const QString noMemo = folder(QStringLiteral("b"));
    writeAds(noMemo + "/ADS.DBF");
    // The last argument leaves the memo column out, so this layout is a single file with no .fpt
    // beside it.
    writeLayout(noMemo + "/y.dtr", adsDetail(), false);
    const QString out = folder(QStringLiteral("out"));
    // The lambda returns nothing because ASSERT_TRUE can be used just in functions returning void.
    // A failed assertion inside it leaves the lambda, not the test. The text written is no valid
    // table, so a save over it cannot depend on reading the old target.
    auto put = [&](const QString& name, const QByteArray& data) {
        QFile f(out + QLatin1Char('/') + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    };

    // A table without memo over an old table with memos in two spellings: no memo remains.
    put("Q1.dtr", "old");
    put("Q1.FPT", "old memo");
    // On a case-sensitive file system Q1.FPT and q1.fpt are two separate files. Both count as a
    // memo of Q1.dtr once case is ignored, so removing just the exact spelling would leave one
    // behind.
    put("q1.fpt", "old memo");
    ASSERT_TRUE(open(noMemo + "/y.dtr")) << prompts().join('|').toStdString();
    ASSERT_TRUE(frmMain::Default().WriteLayoutFile(out + "/Q1.dtr"));
    EXPECT_EQ(entries(out), QStringList{"Q1.dtr"});
    EXPECT_EQ(readWithDbfread(out + "/Q1.dtr").size(), 4);

    // A table with memo: exactly one memo, the open layout's, beside it.
    put("Q1.FPT", "old memo");
    ASSERT_TRUE(open(withMemo + "/x.dtr"));
    ASSERT_TRUE(frmMain::Default().WriteLayoutFile(out + "/Q1.dtr"));
    // The new memo is spelled Q1.fpt, and the old Q1.FPT is gone. With both present, which memo
    // belongs to the table would depend on how a reader looks it up.
    EXPECT_EQ(entries(out), (QStringList{"Q1.dtr", "Q1.fpt"}));
    EXPECT_EQ(bytes(out + "/Q1.fpt"), bytes(withMemo + "/x.fpt"));
    EXPECT_TRUE(readWithDbfread(out + "/Q1.dtr").join('\n').contains(QStringLiteral("TITLE='Ad list'")));
}

TEST_F(SaveLayout, AFailedWriteLeavesTheTargetAsItWas) {
    const QString dir = adsFolder(QStringLiteral("data"), {{QStringLiteral("x.str"), adsCrossTab()}});
    frmMain::Default().CommandLine = dir + "/ADS.DBF";
    ASSERT_TRUE(open(dir + "/ADS.DBF"));
    // The layout table to start from lacks the columns a cross-tab writes.
    const QString broken = folder(QStringLiteral("broken")) + "/x.str";
    writeData(broken, {{"FNAME", 'C', 10}, {"FDESC", 'C', 20}}, {{"MEDIA", "Media"}});
    // The save takes its starting table from gStructFile. Redirecting it after a good open lets
    // the save get as far as the report folder and the data copy, and fail when the layout is
    // written.
    gStructFile = broken;
    const QString out = folder(QStringLiteral("out"));
    QDir().mkpath(out + "/R");
    {
        // The block closes the file, which flushes the text to disk before the save looks at it.
        QFile f(out + "/R/R.str");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("previous table");
    }
    answerBrowser(out, QStringLiteral("R"));
    frmMain::Default().SaveReport();
    ASSERT_EQ(recorder->boxes().size(), 1u);
    EXPECT_EQ(recorder->last().icon(), int(vb::vbCritical));
    // Both columns are absent from the two-column table above, so either may be the first one
    // missed; the test does not tie the writer to an order of columns.
    EXPECT_TRUE(recorder->last().prompt.contains(QStringLiteral("ShowTotal")) ||
                recorder->last().prompt.contains(QStringLiteral("Layout")))
        << recorder->last().prompt.toStdString();
    EXPECT_EQ(bytes(out + "/R/R.str"), QByteArray("previous table"));
    // ADS.DBF is there because the data is copied before the layout is written, and a layout that
    // fails does not take the copy away again.
    EXPECT_EQ(entries(out + "/R"), (QStringList{"ADS.DBF", "R.str"})); // no temporary file stays
    EXPECT_TRUE(gLayoutPath.isEmpty()); // remembered only after a written layout
}

// A data table with a memo, NOTES.DBF and NOTES.FPT, and a layout over it.
QString notesFolder(const QString& dir) {
    // Four files result: NOTES.DBF and NOTES.FPT for the data, a.str and a.fpt for the layout. The
    // folder is returned so that calls can be nested in folder().
    writeTableWithMemo(dir + "/NOTES.DBF");
    writeLayout(dir + "/a.str", adsCrossTab());
    return dir;
}

TEST_F(SaveLayout, AReportFolderNeverReplacesADataTableOrItsMemo) {
    const QString parent = folder(QStringLiteral("reports"));
    const QString data = notesFolder(folder(QStringLiteral("reports/data")));
    // Another folder whose copy of the table another program has appended to.
    const QString appended = notesFolder(folder(QStringLiteral("reports/appended")));
    {
        QFile f(appended + "/NOTES.DBF");
        ASSERT_TRUE(f.open(QIODevice::Append));
        // The added bytes make this table differ from the open one, so putting a copy in its place
        // would lose what the other program wrote.
        f.write("appended record");
    }
    const QString onlyMemo = folder(QStringLiteral("reports/memo"));
    // The copy is spelled in lower case, yet the message expected below names NOTES.FPT: names are
    // compared without regard to case, and the message uses the spelling of the open data.
    QFile::copy(data + "/NOTES.FPT", onlyMemo + "/notes.fpt");
    // The last case fails for another reason than the first three. A report folder called NOTES
    // would hold the layout NOTES.str with its memo NOTES.fpt, which clashes with NOTES.FPT, the
    // memo of the data to be copied there.
    struct Case {
        QString name; // the report folder typed in the browser, below `parent`
        QString message;
    } cases[] = {
        {"data", "already holds the data table NOTES.DBF"}, // the data's own folder
        {"appended", "already holds the data table NOTES.DBF"},
        {"memo", "already holds the data table NOTES.FPT"},
        {"NOTES", "its memo file NOTES.fpt would take the place of the memo of the data table NOTES.DBF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QString into = parent + "/" + c.name;
        // Name and content of each file are recorded, so a changed, added or removed file shows in
        // one comparison. The folder NOTES does not exist yet; its map is empty, and must be empty
        // afterwards as well.
        QMap<QString, QByteArray> before;
        for (const QString& name : entries(into))
            before[name] = bytes(into + "/" + name);
        ASSERT_TRUE(open(data + "/NOTES.DBF")) << prompts().join('|').toStdString();
        // Without a remembered path SaveReport has to ask for the folder, which lets the browser
        // script supply the case's name. Clearing the recorder makes the count of one box hold for
        // this round alone.
        gLayoutPath.clear();
        recorder->clear();
        answerBrowser(parent, c.name);
        frmMain::Default().SaveReport();
        ASSERT_EQ(recorder->boxes().size(), 1u) << prompts().join('|').toStdString();
        EXPECT_TRUE(recorder->last().prompt.contains(c.message)) << recorder->last().prompt.toStdString();
        EXPECT_EQ(recorder->last().icon(), int(vb::vbCritical));
        // Nothing in the folder changed, nothing was added.
        QMap<QString, QByteArray> after;
        for (const QString& name : entries(into))
            after[name] = bytes(into + "/" + name);
        EXPECT_EQ(after, before);
        EXPECT_TRUE(gLayoutPath.isEmpty());
    }
}

TEST_F(SaveLayout, SavingIntoTheDataFolderKeepsTheDataMemo) {
    // The layout opened from a folder named after its data table: "save" writes
    // the layout named after the folder there, whose memo would be the data's.
    const QString dir = notesFolder(folder(QStringLiteral("NOTES")));
    const QByteArray memo = bytes(dir + "/NOTES.FPT");
    ASSERT_TRUE(open(dir + "/a.str")) << prompts().join('|').toStdString();
    gLayoutPath = dir + "/a.str"; // as the open dialog leaves it
    // No browser script is set, because the remembered path sends this save straight to the
    // layout's own folder.
    frmMain::Default().SaveReport();
    ASSERT_EQ(recorder->boxes().size(), 1u);
    EXPECT_TRUE(recorder->last().prompt.contains(QStringLiteral("would take the place of the memo")));
    EXPECT_EQ(bytes(dir + "/NOTES.FPT"), memo);
    // No NOTES.str appears either: the clash is found before the table is put in place, so table
    // and memo are refused together.
    EXPECT_EQ(entries(dir), (QStringList{"NOTES.DBF", "NOTES.FPT", "a.fpt", "a.str"}));
}

TEST_F(SaveLayout, AReadOnlyLayoutIsNotReplaced) {
    const QString dir = adsFolder(QStringLiteral("data"), {{QStringLiteral("x.str"), adsCrossTab()}});
    ASSERT_TRUE(open(dir + "/x.str"));
    const QString out = folder(QStringLiteral("out"));
    // Either file of the pair is enough to refuse the save. With Q1.fpt read-only the writable
    // Q1.str must stay as it was too, or table and memo would no longer match.
    for (const QString& readOnly : {QStringLiteral("Q1.str"), QStringLiteral("Q1.fpt")}) {
        SCOPED_TRACE(readOnly.toStdString());
        // Each round starts from an empty folder. The read-only file of the round before does not
        // hinder this, since on Unix deleting a file takes write permission on its folder, not on
        // the file.
        QDir(out).removeRecursively();
        folder(QStringLiteral("out"));
        ASSERT_TRUE(frmMain::Default().WriteLayoutFile(out + "/Q1.str"));
        const QByteArray table = bytes(out + "/Q1.str"), memo = bytes(out + "/Q1.fpt");
        QFile::setPermissions(out + "/" + readOnly, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
        recorder->clear();
        gDimensions(1).Level = 3;
        EXPECT_FALSE(frmMain::Default().WriteLayoutFile(out + "/Q1.str"));
        ASSERT_EQ(recorder->boxes().size(), 1u);
        // The message names the file that stands in the way: in the second round Q1.fpt, although
        // the caller passed Q1.str.
        EXPECT_EQ(recorder->last().prompt,
                  QStringLiteral("Permission denied: ") + out + "/" + readOnly + " is read-only");
        EXPECT_EQ(bytes(out + "/Q1.str"), table);
        EXPECT_EQ(bytes(out + "/Q1.fpt"), memo);
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(out + "/" + readOnly).constData(), &st), 0);
        // The mode is compared as well as the bytes, because replacing a file by a new one can
        // change its mode even where the content comes out equal. 0444 is read permission for
        // owner, group and others.
        EXPECT_EQ(st.st_mode & 0777, 0444u); // its mode too
        EXPECT_EQ(entries(out), (QStringList{"Q1.fpt", "Q1.str"}));
    }
}

TEST_F(SaveLayout, FailuresNameTheCauseAndTheUsersFolder) {
    const QString dir = adsFolder(QStringLiteral("data"), {{QStringLiteral("x.str"), adsCrossTab()}});
    ASSERT_TRUE(open(dir + "/x.str"));
    const QString out = folder(QStringLiteral("out"));
    ASSERT_TRUE(frmMain::Default().WriteLayoutFile(out + "/Q1.str"));
    const QByteArray table = bytes(out + "/Q1.str");
    // A folder we may not write in.
    {
        // Read and search permission without write: files in the folder can still be opened, but
        // none can be created, renamed or removed there.
        QFile::setPermissions(out, QFile::ReadOwner | QFile::ExeOwner);
        // Permission bits do not hold back root, while this save is expected to fail because of
        // them. The object lives to the end of the block and so covers the save.
        testsupport::ModesApply modes;
        recorder->clear();
        EXPECT_FALSE(frmMain::Default().WriteLayoutFile(out + "/Q1.str"));
        // The mode is put back ahead of the assertion, since a failed ASSERT returns at once and
        // would leave a folder that later steps cannot write in.
        QFile::setPermissions(out, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        ASSERT_EQ(recorder->boxes().size(), 1u);
        EXPECT_EQ(recorder->last().prompt, QStringLiteral("Permission denied: ") + out);
    }
    // Files that cannot grow as large as the layout (as on a full disk).
    {
        struct rlimit old {};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
        // By default SIGXFSZ ends the process when a write passes the size limit. Ignored, it lets
        // the write fail with "File too large" instead, the error the test is after.
        const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = old;
        // Just the soft limit is lowered; the hard one stays, so the old value can be set again
        // without privileges. 200 bytes cannot hold the layout: a DBF header takes 32 bytes plus
        // 32 per column, and the seven columns read in the cross-tab test already need 256.
        small.rlim_cur = 200;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        recorder->clear();
        // The result is kept and checked later, so that limit and signal handling are restored
        // before any assertion can leave the test or write output of its own.
        const bool written = frmMain::Default().WriteLayoutFile(out + "/Q1.str");
        ::setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldSignal);
        EXPECT_FALSE(written);
        ASSERT_EQ(recorder->boxes().size(), 1u);
        // The message carries the path the caller gave, not that of a temporary file, and the
        // system's reason in brackets.
        EXPECT_TRUE(recorder->last().prompt.startsWith(QStringLiteral("Path/File access error: ") + out +
                                                       "/Q1.str (File too large)"))
            << recorder->last().prompt.toStdString();
    }
    EXPECT_EQ(bytes(out + "/Q1.str"), table);
    EXPECT_EQ(entries(out), (QStringList{"Q1.fpt", "Q1.str"})); // no temporary file, no lock
}

TEST_F(SaveLayout, SavesOfOneLayoutTakeTurns) {
    const QString dir = adsFolder(QStringLiteral("data"), {{QStringLiteral("x.str"), adsCrossTab()}});
    const QString out = folder(QStringLiteral("out"));
    const QString target = out + "/Shared.str";
    // An edit that changes nothing puts table and memo in place before the writers start. From
    // here on both names should exist at each moment, so one failed look counts as an error.
    WriteLayoutTable(dir + "/x.str", target, [](dbase::DbfTable&) {});
    // Writers in processes of their own, each saving its own caption many times,
    // while this one looks for the layout under its name.
    constexpr int kWriters = 4, kSaves = 25;
    std::vector<pid_t> writers;
    for (int w = 0; w < kWriters; ++w) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // Failed saves are counted and passed on as the exit status; 25 at most fits its eight
            // bits. The child leaves through _exit, so it neither runs on into the rest of the
            // test nor flushes output buffers inherited from the parent.
            int failed = 0;
            for (int i = 0; i < kSaves; ++i) {
                try {
                    // Each writer puts its own number into the caption of each record. A table
                    // mixed from two saves would then show two different captions when it is read
                    // back.
                    WriteLayoutTable(dir + "/x.str", target, [w](dbase::DbfTable& t) {
                        for (std::uint32_t r = 0; r < t.recordCount(); ++r)
                            t.setValue(r, t.fieldIndex(QStringLiteral("FDESC")),
                                       QStringLiteral("writer %1").arg(w));
                    });
                } catch (const vb::VbError&) {
                    ++failed;
                }
            }
            ::_exit(failed);
        }
        writers.push_back(pid);
    }
    int missing = 0, running = kWriters;
    while (running > 0) {
        // Looks at both names while saves are under way. A writer that removed the old file before
        // placing the new one would leave a gap that this loop can catch.
        if (!QFileInfo::exists(target) || !QFileInfo::exists(out + "/Shared.fpt")) ++missing;
        int status = 0;
        for (pid_t& pid : writers) {
            // WNOHANG returns 0 while the child is still running, so the loop goes back to looking
            // at the files instead of blocking here.
            if (pid > 0 && ::waitpid(pid, &status, WNOHANG) == pid) {
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
                    << "failed saves: " << WEXITSTATUS(status);
                // Zero marks a writer as collected. The test for pid > 0 then skips it, which
                // matters because waitpid with 0 would wait for any child of the process group.
                pid = 0;
                --running;
            }
        }
    }
    EXPECT_EQ(missing, 0);
    // After 4 x 25 = 100 saves the pair stands alone: each save has cleared away its temporary
    // files and its lock.
    EXPECT_EQ(entries(out), (QStringList{"Shared.fpt", "Shared.str"}));
    // One writer's layout, whole, with its memo.
    const QStringList rows = readWithDbfread(target);
    ASSERT_EQ(rows.size(), 6);
    const QString caption = fieldOf(rows[0], QStringLiteral("FDESC"));
    for (const QString& row : rows)
        EXPECT_EQ(fieldOf(row, QStringLiteral("FDESC")), caption);
    EXPECT_TRUE(rows.join('\n').contains(QStringLiteral("TITLE='Spend by Media'")));
}

TEST_F(SaveLayout, SaveAsWritesIntoTheLayoutsFolder) {
    const QString dir = adsFolder(QStringLiteral("data"), {{QStringLiteral("Sales_Q1.str"), adsCrossTab()}});
    ASSERT_TRUE(open(dir + "/Sales_Q1.str"));
    QString initDir, proposed;
    host.scripts[QStringLiteral("frmSaveAs")] = [&](Dialog& d) {
        auto& dlg = static_cast<frmSaveAs&>(d);
        initDir = dlg.InitDir;
        proposed = dlg.txtFileName;
        dlg.txtFileName = QStringLiteral("Mine");
        dlg.cmdSave_Click();
    };
    frmMain::Default().SaveLayoutAs();
    EXPECT_TRUE(recorder->empty()) << prompts().join('|').toStdString();
    EXPECT_EQ(initDir, layouts());
    EXPECT_EQ(proposed, QStringLiteral("Sales Q1"));
    // "Mine" was typed without an extension. The save adds .STR to the cross-tab's table, while
    // the memo gets .fpt in lower case.
    EXPECT_EQ(entries(layouts()), (QStringList{"Mine.STR", "Mine.fpt"}));
    // Cancelled: nothing more is written.
    host.scripts[QStringLiteral("frmSaveAs")] = [](Dialog& d) {
        static_cast<frmSaveAs&>(d).cmdCancel_Click();
    };
    frmMain::Default().SaveLayoutAs();
    EXPECT_EQ(entries(layouts()).size(), 2);
}

TEST_F(SaveLayout, SaveAsWithoutALayoutsFolderShowsTheError) {
    const QString dir = adsFolder(QStringLiteral("data"), {{QStringLiteral("x.str"), adsCrossTab()}});
    ASSERT_TRUE(open(dir + "/x.str"));
    QDir(layouts()).removeRecursively();
    frmMain::Default().SaveLayoutAs();
    // The missing folder is noticed before the dialog opens, so the user is not asked for a name
    // that could not be used.
    EXPECT_TRUE(host.shown.empty());
    ASSERT_EQ(recorder->boxes().size(), 1u);
    EXPECT_TRUE(recorder->last().prompt.startsWith(QStringLiteral("Error Path not found")));
    // Icon 0 means a plain box, unlike the critical icon with which SaveReport shows its errors in
    // the tests above.
    EXPECT_EQ(recorder->last().icon(), 0);
}

} // namespace
