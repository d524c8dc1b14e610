// Saving: report folders ("save"), the layouts folder ("saveas"), and the
// layout tables written, read back with dbfread.

#include "frame/MDIForm1.h"
#include "frame/frmBrowseDlg.h"
#include "frame/frmMain.h"
#include "frame/frmSaveAs.h"
#include "platform/vb/Strings.h"
#include "report/PublicModule.h"
#include "tests/frame/FrameTestSupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

using namespace frametest;

QByteArray bytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList entries(const QString& dir) {
    return QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// The value of one field in a dbfread line ("FIELD=repr|...").
QString fieldOf(const QString& line, const QString& name) {
    for (const QString& part : line.split(QLatin1Char('|')))
        if (part.startsWith(name + QLatin1Char('='))) return part.mid(name.size() + 1);
    return {};
}

class SaveLayout : public FrameTest {
protected:
    // The browser's part: choose `parent` and type `name`.
    void answerBrowser(const QString& parent, const QString& name) {
        host.scripts[QStringLiteral("frmBrowseDlg")] = [parent, name](Dialog& d) {
            auto& dlg = static_cast<frmBrowseDlg&>(d);
            dlg.FTV1_SelectionChanged(parent, false);
            dlg.txtFolder = name;
            dlg.ClickOk();
        };
    }
};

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
    writeData(dir + "/ADS.DBF",
              {{"BRAND", 'C', 10},
               {"MEDIA", 'C', 10},
               {"YEAR", 'N', 4},
               {"MONTH", 'N', 2},
               {"SPEND", 'N', 10, 2},
               {"SPOTS", 'N', 6},
               {"NOTES", 'M', 4}},
              {{"A", "TV", 2020, 1, 1.0, 1, "a note"}});
    writeLayout(dir + "/Sales_2020.str", adsCrossTab());
    frmMain::Default().CommandLine = dir + "/ADS.DBF";
    ASSERT_TRUE(open(dir + "/ADS.DBF"));
    const QString out = folder(QStringLiteral("out"));
    answerBrowser(out, QStringLiteral("Q1.2004"));
    frmMain::Default().SaveReport();
    EXPECT_TRUE(recorder->empty()) << prompts().join('|').toStdString();
    ASSERT_EQ(host.shown, std::vector<QString>{QStringLiteral("frmBrowseDlg")});
    const QString report = out + "/Q1.2004";
    EXPECT_EQ(entries(report), (QStringList{"ADS.DBF", "ADS.FPT", "Q1.fpt", "Q1.str"}));
    EXPECT_EQ(bytes(report + "/ADS.DBF"), bytes(dir + "/ADS.DBF"));
    EXPECT_EQ(bytes(report + "/ADS.FPT"), bytes(dir + "/ADS.FPT"));
    EXPECT_EQ(gLayoutPath, report + "/Q1.str");
    // The browser's proposal was the layout's caption.
    // The second save writes the same layout again without asking, and copies no data.
    QFile::remove(report + "/ADS.DBF");
    gDimensions(2).ShowTotal = false;
    frmMain::Default().SaveReport();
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
    host.scripts[QStringLiteral("frmBrowseDlg")] = [&](Dialog& d) {
        auto& dlg = static_cast<frmBrowseDlg&>(d);
        proposed = dlg.txtFolder;
        prompt = dlg.labPrompt1;
        EXPECT_EQ(dlg.Owner(), &frmMain::Default());
        dlg.FTV1_SelectionChanged(folder(QStringLiteral("out")), false);
        dlg.ClickCancel();
    };
    frmMain::Default().SaveReport();
    EXPECT_EQ(proposed, QStringLiteral("Sales 2020"));
    EXPECT_EQ(prompt, QStringLiteral("Select the folder where you want to save report"));
    EXPECT_TRUE(entries(folder(QStringLiteral("out"))).isEmpty());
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
    for (FieldInfo& v : gVariables)
        if (v.FName == QLatin1String("SPEND")) v.ShowTotal = false;
    const QString target = folder(QStringLiteral("out")) + "/x.str";
    ASSERT_TRUE(frmMain::Default().WriteLayoutFile(target)) << prompts().join('|').toStdString();
    const QStringList rows = readWithDbfread(target);
    ASSERT_EQ(rows.size(), 6);
    // Table order as written: SPEND, MEDIA, YEAR, BRAND, MONTH, SPOTS.
    auto row = [&](int i, const char* field) { return fieldOf(rows[i], QString::fromLatin1(field)); };
    EXPECT_EQ(row(0, "FNAME"), QStringLiteral("'SPEND'"));
    EXPECT_EQ(row(0, "SHOWTOTAL"), QStringLiteral("False"));
    EXPECT_EQ(row(0, "LEVEL"), QStringLiteral("2"));
    EXPECT_EQ(row(1, "LEVEL"), QStringLiteral("2"));
    EXPECT_EQ(row(1, "SHOWTOTAL"), QStringLiteral("False"));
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
    EXPECT_EQ(entries(folder(QStringLiteral("out"))), (QStringList{"x.fpt", "x.str"}));
}

TEST_F(SaveLayout, DetailRowsGetCaptionLevelShownFlagAndColumn) {
    const QString dir = adsFolder(QStringLiteral("data"), {{QStringLiteral("x.dtr"), adsDetail()}});
    ASSERT_TRUE(open(dir + "/x.dtr"));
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
    EXPECT_EQ(fieldOf(rows[1], "DIVISOR"), QStringLiteral("2"));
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
    writeLayout(noMemo + "/y.dtr", adsDetail(), false);
    const QString out = folder(QStringLiteral("out"));
    auto put = [&](const QString& name, const QByteArray& data) {
        QFile f(out + QLatin1Char('/') + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    };

    // A table without memo over an old table with memos in two spellings: no memo remains.
    put("Q1.dtr", "old");
    put("Q1.FPT", "old memo");
    put("q1.fpt", "old memo");
    ASSERT_TRUE(open(noMemo + "/y.dtr")) << prompts().join('|').toStdString();
    ASSERT_TRUE(frmMain::Default().WriteLayoutFile(out + "/Q1.dtr"));
    EXPECT_EQ(entries(out), QStringList{"Q1.dtr"});
    EXPECT_EQ(readWithDbfread(out + "/Q1.dtr").size(), 4);

    // A table with memo: exactly one memo, the open layout's, beside it.
    put("Q1.FPT", "old memo");
    ASSERT_TRUE(open(withMemo + "/x.dtr"));
    ASSERT_TRUE(frmMain::Default().WriteLayoutFile(out + "/Q1.dtr"));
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
    gStructFile = broken;
    const QString out = folder(QStringLiteral("out"));
    QDir().mkpath(out + "/R");
    {
        QFile f(out + "/R/R.str");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("previous table");
    }
    answerBrowser(out, QStringLiteral("R"));
    frmMain::Default().SaveReport();
    ASSERT_EQ(recorder->boxes().size(), 1u);
    EXPECT_EQ(recorder->last().icon(), int(vb::vbCritical));
    EXPECT_TRUE(recorder->last().prompt.contains(QStringLiteral("ShowTotal")) ||
                recorder->last().prompt.contains(QStringLiteral("Layout")))
        << recorder->last().prompt.toStdString();
    EXPECT_EQ(bytes(out + "/R/R.str"), QByteArray("previous table"));
    EXPECT_EQ(entries(out + "/R"), (QStringList{"ADS.DBF", "R.str"})); // no temporary file stays
    EXPECT_TRUE(gLayoutPath.isEmpty()); // remembered only after a written layout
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
    EXPECT_TRUE(host.shown.empty());
    ASSERT_EQ(recorder->boxes().size(), 1u);
    EXPECT_TRUE(recorder->last().prompt.startsWith(QStringLiteral("Error Path not found")));
    EXPECT_EQ(recorder->last().icon(), 0);
}

} // namespace
