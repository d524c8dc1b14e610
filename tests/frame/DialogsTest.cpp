// The dialogs' logic: Save As (listing, name rules, rename, delete), Change
// Layout (fitting layouts of the open kind), the folder browser's closing
// paths and name check, and the about box.

#include "frame/MDIForm1.h"
#include "frame/frmAbout.h"
#include "frame/frmBrowseDlg.h"
#include "frame/frmChangeLayout.h"
#include "frame/frmMain.h"
#include "frame/frmSaveAs.h"
#include "report/PublicModule.h"
#include "tests/frame/FrameTestSupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

using namespace frametest;

// The ASSERT leaves only this helper, so a file that can't be opened marks the test failed but the
// test goes on. The default single byte gives a file that exists but is no readable table, which
// is enough for tests that look only at names.
void touch(const QString& path, const QByteArray& data = "x") {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// Keeps the order of the list, so comparing the result checks the sorting as well as the contents.
QStringList names(const frmSaveAs& d) {
    QStringList out;
    for (const auto& item : d.lvFiles)
        out << item.Text;
    return out;
}

// Sorted with case counted, capitals first: "Taken.str" comes before "lonely2.fpt". Expected lists
// must be written in that order.
QStringList files(const QString& dir) {
    return QDir(dir).entryList(QDir::Files, QDir::Name);
}

// ------------------------------------------------------------------ Save As

class SaveAsDialog : public FrameTest {
protected:
    // The kind, folder and caption have to be set before Load, which builds the listing from them.
    // FileName works both ways: it brings in the open layout's caption and later holds the chosen
    // path, or is empty. Default() gives the shared dialog, so a test that needs a fresh one calls
    // ResetDefault first.
    frmSaveAs& load(bool detail = false) {
        gIsDtr = detail;
        frmSaveAs& d = frmSaveAs::Default();
        d.InitDir = layouts();
        d.FileName = QStringLiteral("Sales v1.2.str");
        d.Load();
        return d;
    }
};

TEST_F(SaveAsDialog, ListsOnlyLayoutsOfTheOpenKindInAnyCase) {
    // Mixes the wanted extension in three spellings with the other kind, a memo, a plain table and
    // a name with no extension. Only the first three may be listed while gIsDtr is false.
    for (const char* name : {"a.STR", "b.str", "c.Str", "d.DTR", "a.FPT", "e.dbf", "f"})
        touch(layouts() + "/" + name, "12345");
    // A folder whose name ends like a layout must not be taken for one.
    QDir().mkpath(layouts() + "/sub.str");
    frmSaveAs& d = load();
    EXPECT_EQ(names(d), (QStringList{"a.STR", "b.str", "c.Str"}));
    // The five bytes of "12345" written above, shown as text.
    EXPECT_EQ(d.lvFiles[0].Size, QStringLiteral("5"));
    EXPECT_EQ(d.lvFiles[0].Type, QStringLiteral("STR File"));
    EXPECT_FALSE(d.lvFiles[0].Modified.isEmpty());
    EXPECT_EQ(d.txtFileName, QStringLiteral("Sales v1.2")); // the whole caption, dots included
    EXPECT_FALSE(d.ReportView);                             // "List" at first
    // The same folder is listed again with the detail flag set. The old dialog has to be dropped
    // first so that nothing of its first listing carries over.
    d.Unload();
    frmSaveAs::ResetDefault();
    EXPECT_EQ(names(load(true)), QStringList{"d.DTR"});
}

TEST_F(SaveAsDialog, SaveRefusesNamesTheFolderUses) {
    // Each file blocks a name in its own way: the same kind, the other kind, a memo alone, and a
    // longer dotted name. Typing "Dotted" is refused although only "Dotted.v2.str" exists, so a
    // match up to the first dot is enough.
    for (const char* name : {"Used.STR", "Other.dtr", "Memo.FPT", "Dotted.v2.str"})
        touch(layouts() + "/" + name);
    struct Case {
        const char* typed;
        const char* message; // "" when accepted
    } cases[] = {
        {"used", "This file already exists, change file name"},
        {"Other", "This file already exists, change file name"},
        {"MEMO", "This file already exists, change file name"},
        {"Dotted", "This file already exists, change file name"},
        {"", "File name not specified"},
        {"   ", "File name not specified"},
        {"../evil", "This file name is not valid, change file name"},
        {"a\\b", "This file name is not valid, change file name"},
        {"Fresh", ""},
    };
    // Refused saves leave the dialog open, so each case starts from a new one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        frmSaveAs::ResetDefault();
        frmSaveAs& d = load();
        // Cleared after loading, so that the count below covers only what the save shows.
        recorder->clear();
        d.txtFileName = QString::fromUtf8(c.typed);
        d.cmdSave_Click();
        // An empty message marks the accepted case; the test looks at its first character.
        if (*c.message) {
            ASSERT_EQ(recorder->boxes().size(), 1u);
            EXPECT_EQ(recorder->last().prompt, QString::fromLatin1(c.message));
            EXPECT_EQ(recorder->last().icon(), int(vb::vbCritical));
            // load() had put "Sales v1.2.str" here, so an empty value shows that the refusal
            // cleared it and the caller can't mistake the old caption for a chosen name.
            EXPECT_TRUE(d.FileName.isEmpty());
            EXPECT_TRUE(d.IsLoaded()); // the dialog stays open
            EXPECT_EQ(d.txtFileName, QString::fromUtf8(c.typed));
        } else {
            EXPECT_TRUE(recorder->empty());
            // The bare name gets the folder in front and the open kind's extension in capitals:
            // "Fresh" becomes "/Fresh.STR" under the layouts folder.
            EXPECT_EQ(d.FileName, layouts() + "/Fresh.STR");
            EXPECT_FALSE(d.IsLoaded());
        }
    }
}

TEST_F(SaveAsDialog, CancelAndTheCloseBoxGiveNoName) {
    frmSaveAs& d = load();
    d.cmdCancel_Click();
    EXPECT_TRUE(d.FileName.isEmpty());
    EXPECT_FALSE(d.IsLoaded());
    // load() fills FileName again, so the empty result below comes from the close box and is not
    // left over from the cancel above.
    frmSaveAs& e = load();
    e.txtFileName = QStringLiteral("Typed");
    e.CloseBox();
    EXPECT_TRUE(e.FileName.isEmpty());
    EXPECT_FALSE(e.IsLoaded());
}

TEST_F(SaveAsDialog, RenamingMovesTableAndMemoTogether) {
    const QString dir = layouts();
    writeLayout(dir + "/Old.STR", adsCrossTab());
    // Gives the memo's extension another case than writeLayout used. The rename has to find it all
    // the same, and keeps the capitals: the final listing has "new.FPT".
    QFile::rename(dir + "/Old.fpt", dir + "/Old.FPT");
    touch(dir + "/Taken.str");
    touch(dir + "/Lonely.STR");
    touch(dir + "/lonely2.fpt"); // a memo that the rename of Lonely would not touch
    struct Case {
        const char* from;
        const char* to;
        const char* error; // "" for a rename that happens
    } cases[] = {
        {"Old.STR", "TAKEN.str", "Error File already exists"}, // another file in any case
        {"Old.STR", "a/b.str", "Error Bad file name or number"},
        {"Lonely.STR", "Lonely2.str", "Error File already exists"}, // its memo name is another's
        {"Old.STR", "New.str", ""},
        {"New.str", "new.STR", ""}, // only the case changes
    };
    // The cases build on each other and can't be reordered: Old.STR survives two refused renames,
    // becomes New.str, and that file is then the start of the last case. The dialog is reloaded
    // each time to list the folder as it now stands.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to);
        frmSaveAs::ResetDefault();
        frmSaveAs& d = load();
        // The row is looked up by exact name because its place shifts as files are renamed.
        const int item = int(names(d).indexOf(QString::fromLatin1(c.from)));
        ASSERT_GE(item, 0);
        recorder->clear();
        d.lvFiles_ItemClick(item);
        // Starts as true so that the check below proves the handler set it to false.
        bool cancel = true;
        d.lvFiles_AfterLabelEdit(item, QString::fromUtf8(c.to), cancel);
        // The edit is accepted even when the rename fails. The list then shows the typed label
        // while the file keeps its old name, as the checks below confirm.
        EXPECT_FALSE(cancel);
        if (*c.error) {
            ASSERT_EQ(recorder->boxes().size(), 1u);
            EXPECT_TRUE(recorder->last().prompt.startsWith(QString::fromLatin1(c.error)))
                << recorder->last().prompt.toStdString();
            // Rename errors come in a box without an icon, unlike the critical ones of the save
            // checks.
            EXPECT_EQ(recorder->last().icon(), 0);
            EXPECT_EQ(d.lvFiles[size_t(item)].Text, QString::fromUtf8(c.to)); // the label as typed
            EXPECT_TRUE(QFile::exists(dir + "/" + c.from));
        } else {
            EXPECT_TRUE(recorder->empty()) << recorder->prompts().join('|').toStdString();
            // The remembered name has to follow the rename, or a later action on the selected row
            // would look for a file that is gone.
            EXPECT_EQ(d.RememberedName(), QString::fromUtf8(c.to));
        }
    }
    // Still five files: Old's table and memo moved together through New to new, and the refused
    // renames changed nothing.
    EXPECT_EQ(files(dir), (QStringList{"Lonely.STR", "Taken.str", "lonely2.fpt", "new.FPT", "new.STR"}));
    // The renamed layout reads with its memo intact.
    EXPECT_TRUE(
        readWithDbfread(dir + "/new.STR").join('\n').contains(QStringLiteral("TITLE='Spend by Media'")));
    // An empty label goes back and renames nothing.
    frmSaveAs& d = load();
    d.lvFiles_ItemClick(1);
    // Starts as false here, the reverse of the loop above, so that true can only come from the
    // handler.
    bool cancel = false;
    d.lvFiles_AfterLabelEdit(1, QString(), cancel);
    EXPECT_TRUE(cancel);
    EXPECT_EQ(files(dir).size(), 5);
}

TEST_F(SaveAsDialog, DeleteKeyAsksAndTakesTheMemoAlong) {
    const QString dir = layouts();
    touch(dir + "/Gone.STR");
    touch(dir + "/Gone.FPT");
    touch(dir + "/Keep.str");
    frmSaveAs& d = load();
    d.lvFiles_KeyUp(46); // nothing remembered yet: nothing happens
    EXPECT_TRUE(recorder->empty());
    // Row 0 is Gone.STR, as the memo is not listed. The click remembers the file and puts its
    // name, without extension, in the text box.
    d.lvFiles_ItemClick(0);
    EXPECT_EQ(d.txtFileName, QStringLiteral("Gone"));
    // The answer must be set before the key is sent, because the question is asked and answered
    // within that call.
    recorder->answer(vb::vbNo);
    d.lvFiles_KeyUp(46);
    EXPECT_EQ(recorder->boxes().size(), 1u);
    EXPECT_EQ(names(d).size(), 2);
    EXPECT_TRUE(QFile::exists(dir + "/Gone.STR"));
    d.lvFiles_KeyUp(45); // another key: nothing
    // The recorder is not cleared in this test, so the counts add up: one question so far, and two
    // after the confirmed delete.
    EXPECT_EQ(recorder->boxes().size(), 1u);
    recorder->answer(vb::vbYes);
    d.lvFiles_KeyUp(46);
    EXPECT_EQ(recorder->boxes().size(), 2u);
    EXPECT_EQ(names(d), QStringList{"Keep.str"});
    EXPECT_EQ(files(dir), QStringList{"Keep.str"});
}

TEST_F(SaveAsDialog, ColumnClicksSortAndReverse) {
    touch(layouts() + "/b.str", "1");
    touch(layouts() + "/A.str", "333");
    touch(layouts() + "/c.str", "22");
    frmSaveAs& d = load();
    // The list loads in ascending order by name, so the first click on that column already
    // reverses it.
    d.lvFiles_ColumnClick(0);
    EXPECT_EQ(names(d), (QStringList{"c.str", "b.str", "A.str"}));
    // Changing to another column starts ascending: b.str has 1 byte, c.str 2 and A.str 3. The
    // second click on the same column turns that round.
    d.lvFiles_ColumnClick(1);
    EXPECT_EQ(names(d), (QStringList{"b.str", "c.str", "A.str"})); // by the size's text
    d.lvFiles_ColumnClick(1);
    EXPECT_EQ(names(d), (QStringList{"A.str", "c.str", "b.str"}));
    d.OptDet_Click();
    EXPECT_TRUE(d.ReportView);
    d.OptList_Click();
    EXPECT_FALSE(d.ReportView);
}

// ------------------------------------------------------------------ Change Layout

class ChangeLayoutDialog : public FrameTest {};

TEST_F(ChangeLayoutDialog, OffersOnlyFittingLayoutsOfTheOpenKind) {
    // The open layout lies in the data folder, apart from the layouts folder, so it is not among
    // those offered.
    const QString dir = adsFolder(QStringLiteral("data"), {{QStringLiteral("open.str"), adsCrossTab()}});
    writeLayout(layouts() + "/Sales.STR", adsCrossTab());
    std::vector<LayoutRow> foreign = adsCrossTab();
    // One field name that the open table lacks is enough to make the whole layout unfit.
    foreign[1].FName = QStringLiteral("NOSUCH");
    writeLayout(layouts() + "/Foreign.str", foreign);
    writeLayout(layouts() + "/Empty.str", {});
    writeLayout(layouts() + "/Detail.dtr", adsDetail());
    std::vector<LayoutRow> fewer = adsCrossTab();
    // A layout need not use every field: one with a row missing still fits.
    fewer.pop_back();
    writeLayout(layouts() + "/fewer.Str", fewer);
    // A calculated measure names no field of the table, and fits all the same.
    std::vector<LayoutRow> calculated = adsCrossTab();
    calculated.push_back(
        {"CPS", "Spend per Spot", "N", 10, 2, "", 3, false, false, 0, "Type=N\r\nSPEND/SPOTS"});
    writeLayout(layouts() + "/Calc.str", calculated);
    // A file that is no table: left out, and the listing goes on.
    {
        QFile f(layouts() + "/Broken.str");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("no table");
    }
    // The report has to be open before the dialog loads, since the layouts are matched against its
    // table and its kind.
    ASSERT_TRUE(open(dir + "/open.str"));
    const QString dataCopy = gDataFolder;

    frmChangeLayout& d = frmChangeLayout::Default();
    d.Load();
    EXPECT_TRUE(recorder->empty()) << prompts().join('|').toStdString();
    // Extensions are dropped and case is ignored in sorting; with case counted, "fewer" would come
    // after "Sales".
    EXPECT_EQ(d.lvLayout, (QStringList{"Calc", "fewer", "Sales"}));
    // The first row is selected from the start, so Apply has a layout to use without a click.
    EXPECT_EQ(d.lvLayoutSelected, 0);
    bool cancel = false;
    // Labels can't be edited here, unlike in Save As: the handler cancels each edit before it
    // starts.
    d.lvLayout_BeforeLabelEdit(cancel);
    EXPECT_TRUE(cancel);
    EXPECT_TRUE(QDir(dataCopy).exists()); // the copy of the layouts folder left the data's copy alone
    EXPECT_EQ(gDataFolder, dataCopy);
}

TEST_F(ChangeLayoutDialog, ApplyRebuildsOkCloses) {
    const QString dir = adsFolder(QStringLiteral("data"), {{QStringLiteral("open.str"), adsCrossTab()}});
    std::vector<LayoutRow> other = adsCrossTab();
    other[0].Level = 0; // SPEND unused
    writeLayout(layouts() + "/Sales.STR", other);
    ASSERT_TRUE(open(dir + "/open.str"));
    // Set by hand so that its being empty after Apply shows that a new layout drops the old
    // filter.
    gCriteriaSql = QStringLiteral("MONTH in(1)");
    const QString layoutPath = gLayoutPath;

    frmChangeLayout& d = frmChangeLayout::Default();
    d.ShowModal(); // the scripted host closes it with its close box: nothing applied
    // gDataFolder already ends in a separator, whereas layouts() does not and needs "/" added
    // below.
    EXPECT_EQ(gStructFile, gDataFolder + "open.str");
    frmChangeLayout::ResetDefault();

    frmChangeLayout& e = frmChangeLayout::Default();
    e.Load();
    e.cmdApply_Click();
    EXPECT_TRUE(e.IsLoaded()); // Apply keeps it open
    // The report now reads the chosen layout from the layouts folder itself. The caption "Sales"
    // was turned back into the file name with its extension as found on disk.
    EXPECT_EQ(gStructFile, layouts() + "/Sales.STR");
    EXPECT_TRUE(IsReportOpen());
    EXPECT_TRUE(gCriteriaSql.isEmpty());
    EXPECT_EQ(gLayoutPath, layoutPath);
    // Table order now, not caption order: SPEND's row first among the measures.
    EXPECT_EQ(gDimensions(1).FName, QStringLiteral("MEDIA"));
    EXPECT_EQ(gVariables(1).FName, QStringLiteral("SPOTS"));
    EXPECT_EQ(gVariables(2).FName, QStringLiteral("SPEND")); // level 0, taken last
    e.cmdOk_Click();
    EXPECT_FALSE(e.IsLoaded());
}

TEST_F(ChangeLayoutDialog, EmptyListDoesNothingAndAMissingTableClosesTheReport) {
    const QString dir = adsFolder(QStringLiteral("data"), {{QStringLiteral("open.str"), adsCrossTab()}});
    ASSERT_TRUE(open(dir + "/open.str"));
    frmChangeLayout& d = frmChangeLayout::Default();
    d.Load();
    EXPECT_TRUE(d.lvLayout.isEmpty());
    // With nothing selected Apply leaves the report alone, while the double click still closes the
    // dialog.
    d.cmdApply_Click();
    d.lvLayout_DblClick();
    EXPECT_FALSE(d.IsLoaded());
    EXPECT_TRUE(IsReportOpen());
    EXPECT_TRUE(recorder->empty());
    // A layout that vanished after the listing: its error, and no report left half open.
    d.ApplyLayout(QStringLiteral("Vanished"));
    ASSERT_EQ(recorder->boxes().size(), 1u);
    EXPECT_TRUE(recorder->last().prompt.startsWith(QStringLiteral("Error ")));
    EXPECT_EQ(recorder->last().icon(), 0);
    EXPECT_FALSE(IsReportOpen());
    EXPECT_TRUE(gDataTable.isEmpty());
    EXPECT_EQ(gDimensions.Count(), 0);
}

// ------------------------------------------------------------------ Folder browser

class BrowseDialog : public FrameTest {
protected:
    // Shows the browser modally; `play` is the user's part while it is shown.
    frmBrowseDlg& show(const std::function<void(frmBrowseDlg&)>& play,
                       const QString& defaultName = QStringLiteral("Report")) {
        frmBrowseDlg::ResetDefault();
        // The host runs the script stored under the dialog's name during ShowModal. `play` is
        // captured by copy because the script stays in the host after this function returns, when
        // a reference would no longer be valid.
        host.scripts[QStringLiteral("frmBrowseDlg")] = [play](Dialog& d) {
            auto& dlg = static_cast<frmBrowseDlg&>(d);
            // Picks a folder in the tree first, so each script starts with "/data/reports" as the
            // parent of the typed name.
            dlg.FTV1_SelectionChanged(QStringLiteral("/data/reports"), false);
            play(dlg);
        };
        frmBrowseDlg& d = frmBrowseDlg::Default();
        d.SetStructFile(defaultName);
        d.ShowModal();
        return d;
    }
};

TEST_F(BrowseDialog, ClosingPaths) {
    struct Case {
        const char* name;
        std::function<void(frmBrowseDlg&)> close;
        QString result;
    } cases[] = {
        {"ok", [](frmBrowseDlg& d) { d.ClickOk(); }, QStringLiteral("/data/reports/ Q1 ")},
        {"cancel", [](frmBrowseDlg& d) { d.ClickCancel(); }, QString()},
        {"escape", [](frmBrowseDlg& d) { d.PressEscape(); }, QString()},
        {"close box", [](frmBrowseDlg& d) { d.CloseBox(); }, QString()},
        {"left open", [](frmBrowseDlg&) {}, QString()}, // the host's close box
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        frmBrowseDlg& d = show([&](frmBrowseDlg& dlg) {
            EXPECT_EQ(dlg.txtFolder, QStringLiteral("Report"));
            EXPECT_EQ(dlg.ActiveControl, frmBrowseDlg::Control::FTV1);
            dlg.SetFocus(frmBrowseDlg::Control::txtFolder);
            dlg.txtFolder = QStringLiteral(" Q1 "); // blanks are kept
            c.close(dlg);
        });
        EXPECT_FALSE(d.IsShown());
        // Closing only hides the dialog so that the caller can still read the result.
        // SelectedFolder must be read before Unload, which clears it.
        EXPECT_TRUE(d.IsLoaded()); // hidden, still loaded for the caller
        EXPECT_EQ(d.SelectedFolder(), c.result);
        d.Unload();
        EXPECT_FALSE(d.IsLoaded());
        EXPECT_EQ(d.SelectedFolder(), QString());
        EXPECT_TRUE(recorder->empty());
    }
}

TEST_F(BrowseDialog, AChosenRootGetsNoSecondSeparator) {
    frmBrowseDlg& d = show([](frmBrowseDlg& dlg) {
        // Replaces the folder picked in show(). The root already ends in a separator, so "/" and
        // "New" give "/New" and not "//New".
        dlg.FTV1_SelectionChanged(QStringLiteral("/"), false);
        dlg.txtFolder = QStringLiteral("New");
        dlg.ClickOk();
    });
    EXPECT_EQ(d.SelectedFolder(), QStringLiteral("/New"));
}

TEST_F(BrowseDialog, AnEmptyNameIsRefusedOnceThenTheDefaultIsUsed) {
    // Cancel runs the same name check as OK: its first click is refused as well, and only the
    // second, with the default name back in place, closes the dialog.
    for (bool ok : {true, false}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        recorder->clear();
        frmBrowseDlg& d = show(
            [&](frmBrowseDlg& dlg) {
                dlg.SetFocus(frmBrowseDlg::Control::txtFolder);
                dlg.txtFolder = QStringLiteral("   ");
                ok ? dlg.ClickOk() : dlg.ClickCancel();
                // A failure here leaves only the script, not the test, so the checks after show()
                // still run.
                ASSERT_EQ(recorder->boxes().size(), 1u);
                EXPECT_EQ(recorder->last().prompt, QStringLiteral("Folder name not specified"));
                EXPECT_EQ(recorder->last().icon(), int(vb::vbCritical));
                EXPECT_TRUE(dlg.IsShown()); // still open, the name back to the default
                EXPECT_EQ(dlg.txtFolder, QStringLiteral("Sales 2020"));
                EXPECT_EQ(dlg.ActiveControl, frmBrowseDlg::Control::txtFolder);
                ok ? dlg.ClickOk() : dlg.ClickCancel();
                EXPECT_EQ(recorder->boxes().size(), 1u);
                EXPECT_FALSE(dlg.IsShown());
            },
            QStringLiteral("Sales 2020"));
        EXPECT_EQ(d.SelectedFolder(), ok ? QStringLiteral("/data/reports/Sales 2020") : QString());
    }
}

TEST_F(BrowseDialog, PositionDependsOnlyOnTheOwnersSize) {
    frmMain& owner = frmMain::Default();
    // Left and Top are set to values that would show up in the result if the position were taken
    // from them; the expected values use width and height alone.
    owner.Left = 5000;
    owner.Top = 3000;
    owner.Width = 12000;
    owner.Height = 9000;
    frmBrowseDlg& d = frmBrowseDlg::Default();
    d.SetOwner(&owner);
    d.Load();
    d.Form_Activate();
    EXPECT_EQ(d.Left, (12000 - frmBrowseDlg::kWidth) / 2);
    EXPECT_EQ(d.Top, (9000 - frmBrowseDlg::kHeight) / 2);
    // Without an owner the dialog is centred on the screen instead. Form_Activate works the
    // position out anew each time, so no reload is needed.
    d.SetOwner(nullptr);
    d.Form_Activate();
    EXPECT_EQ(d.Left, (host.ScreenSizeTwips().width() - frmBrowseDlg::kWidth) / 2);
}

TEST_F(BrowseDialog, WhatsThisOfTheTreeAndButtons) {
    frmBrowseDlg& d = frmBrowseDlg::Default();
    EXPECT_EQ(d.mnuContextWhatsThis_Click(), QString()); // no control remembered
    // The right click remembers the control, and the menu call uses it up: it returns that
    // control's text and then forgets the target.
    d.RightMouseUp(frmBrowseDlg::Control::cmdCancel);
    EXPECT_EQ(d.mnuContextWhatsThis_Click(), frmBrowseDlg::WhatsThisText(28444));
    EXPECT_FALSE(d.HasContextTarget());
    EXPECT_EQ(frmBrowseDlg::WhatsThisHelpID(frmBrowseDlg::Control::FTV1), 2224);
    EXPECT_EQ(frmBrowseDlg::WhatsThisHelpID(frmBrowseDlg::Control::cmdOk), 28443);
}

// ------------------------------------------------------------------ About

class AboutBox : public FrameTest {};

TEST_F(AboutBox, TextsAndTheSystemInformationTool) {
    frmAbout& d = frmAbout::Default();
    d.Load();
    EXPECT_EQ(d.Caption, QStringLiteral("About Corvex Report"));
    EXPECT_EQ(d.lblTitle, QStringLiteral("Corvex Report"));
    EXPECT_EQ(d.lblVersion, QStringLiteral("Version 1.0.0"));
    EXPECT_TRUE(d.lblDesc.endsWith(QStringLiteral("\r\n")));
    EXPECT_EQ(d.lblUrlMousePointer, QStringLiteral("hand"));
    EXPECT_EQ(VersionText(2, 3, 5), QStringLiteral("Version 2.3.5"));
    // The variable names the program to start. Unset and pointing at a missing file are two
    // separate failures, and each click must end in the same message.
    qunsetenv("TALLYON_SYSINFO");
    d.cmdSysInfo_Click();
    qputenv("TALLYON_SYSINFO", file(QStringLiteral("no-such-program")).toUtf8());
    d.cmdSysInfo_Click();
    // Unset before the ASSERT, which could leave the test early; the variable belongs to the whole
    // process and would otherwise reach later tests.
    qunsetenv("TALLYON_SYSINFO");
    ASSERT_EQ(recorder->boxes().size(), 2u);
    for (const auto& box : recorder->boxes()) {
        EXPECT_EQ(box.prompt, QStringLiteral("System Information Is Unavailable At This Time"));
        EXPECT_EQ(box.style, int(vb::vbOKOnly));
        EXPECT_EQ(box.title, QStringLiteral("Corvex Report"));
    }
    d.cmdOk_Click();
    EXPECT_FALSE(d.IsLoaded());
}

} // namespace
