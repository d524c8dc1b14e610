// Opening a report: the open argument's forms and refusals, the working copy,
// the layout table, the dimension check, and the state a failed open leaves.

#include "frame/MDIForm1.h"
#include "frame/frmMain.h"
#include "platform/flexgrid/FlexGrid.h"
#include "platform/os/FileSystem.h"
#include "platform/os/TempFolders.h"
#include "report/PublicModule.h"
#include "tests/frame/FrameTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using namespace frametest;

const QString kUnauthorized = QStringLiteral("Unauthorized execution. Can't continue!");
const QString kNoLayout =
    QStringLiteral("No structure file (*.str/*.dtr) found in the folder. Can't continue!");
const QString kNoData = QStringLiteral("No database file (*.dbf) found in the folder. Can't continue!");

class OpenReport : public FrameTest {};

TEST_F(OpenReport, EmptyArgumentOpensNothing) {
    EXPECT_TRUE(open(QString()));
    EXPECT_TRUE(recorder->empty());
    EXPECT_FALSE(IsReportOpen());
    EXPECT_TRUE(gDataTable.isEmpty());
}

// The argument forms over one folder holding ADS.DBF, a.str and b.dtr.
TEST_F(OpenReport, ArgumentForms) {
    const QString dir = adsFolder(QStringLiteral("data"), {{QStringLiteral("a.str"), adsCrossTab()},
                                                           {QStringLiteral("b.dtr"), adsDetail()},
                                                           {QStringLiteral("C.str"), adsCrossTab()}});
    QString backslashed = dir;
    backslashed.replace(QLatin1Char('/'), QLatin1Char('\\'));
    struct Case {
        QString argument;
        QString layout; // the layout table's file name, "" for a fixed-format run
        bool isDtr;
        bool result;
    } cases[] = {
        {dir + "/ADS.DBF", "a.str", false, true},          // a "*.str" match wins, the first by name
        {dir + "/ads.dbf", "a.str", false, true},          // names match without regard to case
        {"\"" + dir + "/ADS.DBF\"", "a.str", false, true}, // quotes are removed
        {backslashed + "\\ADS.DBF", "a.str", false, true}, // '\' separators
        {dir + "/b.dtr", "b.dtr", true, true},             // a layout names itself
        {dir + "/B.DTR", "b.dtr", true, true},
        {dir + "/C.str", "C.str", false, true},
        // a fixed-format report runs instead (and fails on this table, which lacks its fields)
        {dir + "/ADS.DBF,1", "", false, false},
        {dir + "/b.dtr,4", "", true, false}, // an unknown report number runs nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument.toStdString());
        recorder->clear();
        bool ended = false;
        EXPECT_EQ(open(c.argument, &ended), c.result);
        EXPECT_FALSE(ended);
        if (c.argument.endsWith(QLatin1String(",1"))) {
            ASSERT_EQ(recorder->prompts().size(), 1);
            EXPECT_TRUE(recorder->prompts()[0].startsWith(QLatin1String("Error ")))
                << recorder->prompts()[0].toStdString();
        } else {
            EXPECT_TRUE(recorder->empty()) << recorder->prompts().join('|').toStdString();
        }
        EXPECT_EQ(gDbKind, QStringLiteral("FoxPro"));
        EXPECT_EQ(gIsDtr, c.isDtr);
        EXPECT_EQ(IsReportOpen(), c.result);
        EXPECT_TRUE(gDataFolder.startsWith(WorkingCopyRoot(0) + "/")) << gDataFolder.toStdString();
        EXPECT_TRUE(gDataFolder.endsWith('/'));
        if (c.result) {
            EXPECT_EQ(gDataTable, QStringLiteral("ADS.DBF"));
            EXPECT_EQ(gStructFile, gDataFolder + c.layout);
            EXPECT_TRUE(QFile::exists(gStructFile));
            EXPECT_EQ(gPage, 1);
            EXPECT_GT(gDimensions.Count(), 0);
        } else {
            EXPECT_EQ(gDimensions.Count(), 0);
            EXPECT_TRUE(gDataTable.isEmpty()); // a fixed-format run leaves no report open
        }
    }
}

TEST_F(OpenReport, RefusalsEndTheProgram) {
    const QString onlyData = folder(QStringLiteral("onlydata"));
    writeAds(onlyData + "/ADS.DBF");
    const QString onlyTemp = folder(QStringLiteral("onlytemp"));
    writeAds(onlyTemp + "/tempstr.dbf");
    writeLayout(onlyTemp + "/x.str", adsCrossTab());
    const QString dimsOnly = folder(QStringLiteral("dimsonly"));
    writeAds(dimsOnly + "/ADS.DBF");
    std::vector<LayoutRow> rows = adsCrossTab();
    std::erase_if(rows, [](const LayoutRow& r) { return r.Layout.isEmpty(); });
    writeLayout(dimsOnly + "/dims.str", rows);

    struct Case {
        QString argument;
        QString message;
    } cases[] = {
        {"sales.dbf", kUnauthorized},
        {"\"sales.str\",1", kUnauthorized},
        {onlyData + "/ADS.DBF", kNoLayout},
        {onlyTemp + "/x.str", kNoData},
        {dimsOnly + "/dims.str", kUnauthorized},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument.toStdString());
        recorder->clear();
        ResetProgramEnded();
        bool ended = false;
        EXPECT_FALSE(open(c.argument, &ended));
        EXPECT_TRUE(ended);
        EXPECT_TRUE(ProgramHasEnded());
        ASSERT_EQ(recorder->boxes().size(), 1u);
        EXPECT_EQ(recorder->last().prompt, c.message);
        EXPECT_EQ(recorder->last().icon(), int(vb::vbCritical));
        EXPECT_EQ(recorder->last().title, QStringLiteral("Corvex Report"));
        EXPECT_FALSE(IsReportOpen());
        EXPECT_TRUE(gDataTable.isEmpty());
        EXPECT_EQ(gDimensions.Count(), 0);
        MDIForm1::Default().Load(); // the next case starts from loaded windows again
        frmMain::Default().Load();
    }
}

TEST_F(OpenReport, RelativeAndLinkedPathsAreFollowed) {
    const QString dir = adsFolder(QStringLiteral("data"), {{QStringLiteral("a.str"), adsCrossTab()}});
    const QString links = folder(QStringLiteral("links"));
    ASSERT_TRUE(QFile::link(dir + "/ADS.DBF", links + "/sales.dbf"));
    ASSERT_TRUE(QFile::link(dir + "/a.str", links + "/mine.str"));
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir));
    struct Case {
        QString argument;
        QString table, layout;
    } cases[] = {
        {"ADS.DBF", "ADS.DBF", "a.str"},            // from the current folder
        {"ads.dbf", "ADS.DBF", "a.str"},            // without regard to case
        {"../data/a.str", "ADS.DBF", "a.str"},      // relative with separators
        {links + "/sales.dbf", "ADS.DBF", "a.str"}, // a link, to the table in its folder
        {links + "/mine.str", "ADS.DBF", "a.str"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument.toStdString());
        recorder->clear();
        EXPECT_TRUE(open(c.argument)) << prompts().join('|').toStdString();
        EXPECT_TRUE(recorder->empty()) << prompts().join('|').toStdString();
        EXPECT_EQ(gDataTable, c.table);
        EXPECT_EQ(os::GetFileName(gStructFile), c.layout);
    }
    QDir::setCurrent(before);
}

TEST_F(OpenReport, FailuresNameTheUsersFileOnce) {
    const auto put = [](const QString& path, const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    const auto head = [](const QString& path, int size) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.read(size) : QByteArray();
    };
    const QString damaged = adsFolder(QStringLiteral("damaged"), {{QStringLiteral("a.str"), adsCrossTab()}});
    put(damaged + "/ADS.DBF", head(damaged + "/ADS.DBF", 300)); // the header, and records cut off
    const QString brackets =
        adsFolder(QStringLiteral("brackets"), {{QStringLiteral("a.str"), adsCrossTab()}});
    ASSERT_TRUE(QFile::rename(brackets + "/ADS.DBF", brackets + "/AD[1].DBF"));
    const QString badLayout = adsFolder(QStringLiteral("badlayout"), {});
    put(badLayout + "/a.str", "no table at all");
    const QString locked = adsFolder(QStringLiteral("locked"), {{QStringLiteral("a.str"), adsCrossTab()}});
    ASSERT_TRUE(QFile::setPermissions(locked + "/ADS.DBF", QFile::Permissions()));
    const QString lockedLayout =
        adsFolder(QStringLiteral("lockedlayout"), {{QStringLiteral("a.str"), adsCrossTab()}});
    ASSERT_TRUE(QFile::setPermissions(lockedLayout + "/a.str", QFile::Permissions()));
    struct Case {
        QString argument;
        QString message; // the one message begins so
    } cases[] = {
        {damaged + "/ADS.DBF", damaged + "/ADS.DBF is not a valid table"},
        {damaged + "/a.str", damaged + "/ADS.DBF is not a valid table"},
        {brackets + "/AD[1].DBF", "Bad file name or number: " + brackets + "/AD[1].DBF"},
        {brackets + "/a.str", "Bad file name or number: " + brackets + "/AD[1].DBF"},
        {badLayout + "/a.str", badLayout + "/a.str is not a valid table"},
        {badLayout + "/NOPE.DBF", "File not found: " + badLayout + "/NOPE.DBF"},
        {badLayout + "/nope.str", "File not found: " + badLayout + "/nope.str"},
        {locked + "/ADS.DBF", "Permission denied: " + locked + "/ADS.DBF"},
        {locked + "/a.str", "Permission denied: " + locked + "/ADS.DBF"},
        {lockedLayout + "/ADS.DBF", "Permission denied: " + lockedLayout + "/a.str"},
        {lockedLayout + "/a.str", "Permission denied: " + lockedLayout + "/a.str"},
    };
    testsupport::ModesApply modes;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument.toStdString());
        recorder->clear();
        EXPECT_FALSE(open(c.argument));
        ASSERT_EQ(recorder->boxes().size(), 1u) << prompts().join('|').toStdString();
        EXPECT_TRUE(recorder->last().prompt.startsWith(c.message)) << recorder->last().prompt.toStdString();
        EXPECT_FALSE(recorder->last().prompt.contains(temp())) << recorder->last().prompt.toStdString();
        EXPECT_EQ(recorder->last().icon(), int(vb::vbCritical));
        EXPECT_FALSE(IsReportOpen());
    }
}

TEST_F(OpenReport, WhatAReportDoesNotNeedIsNoObstacle) {
    // A table without records, beside a file nobody may read and a named pipe.
    const QString dir = folder(QStringLiteral("d"));
    writeData(dir + "/ADS.DBF", adsColumns(), {});
    writeLayout(dir + "/a.str", adsCrossTab());
    {
        QFile f(dir + "/private.txt");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QFile::setPermissions(dir + "/private.txt", QFile::Permissions()));
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir + "/pipe").constData(), 0600), 0);
    testsupport::ModesApply modes;
    ASSERT_TRUE(open(dir + "/ADS.DBF")) << prompts().join('|').toStdString();
    frmMain::Default().BuildReport();
    EXPECT_TRUE(recorder->empty()) << prompts().join('|').toStdString();
    const flexgrid::FlexGrid& grid = frmMain::Default().VSFlexGrid1;
    EXPECT_EQ(grid.Rows(), grid.FixedRows());
}

TEST_F(OpenReport, WorkingCopiesNeedNoUsableTmpdir) {
    const QString dir = adsFolder(QStringLiteral("data"), {{QStringLiteral("a.str"), adsCrossTab()}});
    // A folder that does not exist, and one whose name a connection text or a
    // statement cannot carry: the system's temporary folder takes the copies.
    for (const QString& tmpdir : {file(QStringLiteral("no such folder")), folder(QStringLiteral("t;x[1]"))}) {
        SCOPED_TRACE(tmpdir.toStdString());
        qputenv("TMPDIR", QFile::encodeName(tmpdir));
        recorder->clear();
        ASSERT_TRUE(open(dir + "/a.str")) << prompts().join('|').toStdString();
        EXPECT_TRUE(recorder->empty()) << prompts().join('|').toStdString();
        const QString copy = gDataFolder;
        EXPECT_TRUE(copy.startsWith(os::SystemTempFolder())) << copy.toStdString();
        frmMain::Default().CloseReport();
        ReleaseWorkingCopies();
        QDir(copy).removeRecursively();
        QFile::remove(copy.chopped(1) + ".lock");
        // The shared folder keeps nothing of the test: its root and the user's folder go when empty.
        const QString root = os::GetParentFolderName(copy);
        QDir().rmdir(root);
        QDir().rmdir(os::GetParentFolderName(root));
    }
}

TEST_F(OpenReport, TempstrIsSkippedForTheNextDataTable) {
    const QString dir = folder(QStringLiteral("d"));
    writeAds(dir + "/tempstr.dbf");
    writeAds(dir + "/zdata.dbf");
    writeLayout(dir + "/x.str", adsCrossTab());
    EXPECT_TRUE(open(dir + "/x.str"));
    EXPECT_EQ(gDataTable, QStringLiteral("zdata.dbf"));
}

TEST_F(OpenReport, UnknownKindIsRefusedClearlyAndKeepsTheOpenReport) {
    const QString dir = adsFolder(QStringLiteral("d"), {{QStringLiteral("a.str"), adsCrossTab()}});
    ASSERT_TRUE(open(dir + "/a.str"));
    const QString table = gDataTable;
    recorder->clear();
    bool ended = false;
    EXPECT_FALSE(open(dir + "/notes.txt", &ended));
    EXPECT_FALSE(ended);
    ASSERT_EQ(recorder->boxes().size(), 1u);
    EXPECT_TRUE(recorder->last().prompt.contains(QStringLiteral("notes.txt")));
    EXPECT_EQ(recorder->last().icon(), int(vb::vbCritical));
    EXPECT_TRUE(IsReportOpen());
    EXPECT_EQ(gDataTable, table);
}

TEST_F(OpenReport, AFailedOpenLeavesNoHalfOpenReport) {
    const QString good = adsFolder(QStringLiteral("good"), {{QStringLiteral("a.str"), adsCrossTab()}});
    // A value with a comma in a row dimension: the dimension check refuses the open.
    std::vector<LayoutRow> comma = adsCrossTab();
    const QString commaDir = folder(QStringLiteral("comma"));
    writeData(commaDir + "/ADS.DBF",
              {{"BRAND", 'C', 10},
               {"MEDIA", 'C', 10},
               {"YEAR", 'N', 4},
               {"MONTH", 'N', 2},
               {"SPEND", 'N', 10, 2},
               {"SPOTS", 'N', 6}},
              {{"A,B", "TV", 2020, 1, 1.0, 1}, {"C", "TV", 2020, 1, 2.0, 1}});
    writeLayout(commaDir + "/a.str", comma);
    // A layout table without a column the load needs.
    const QString noColumn = folder(QStringLiteral("nocolumn"));
    writeAds(noColumn + "/ADS.DBF");
    writeData(noColumn + "/a.str", {{"FNAME", 'C', 10}, {"FDESC", 'C', 20}, {"FTYPE", 'C', 1}},
              {{"MEDIA", "Media", "C"}, {"SPEND", "Spend", "N"}});

    for (const QString& failing : {commaDir + "/a.str", noColumn + "/a.str"}) {
        SCOPED_TRACE(failing.toStdString());
        ASSERT_TRUE(open(good + "/a.str"));
        ASSERT_TRUE(IsReportOpen());
        recorder->clear();
        EXPECT_FALSE(open(failing));
        EXPECT_FALSE(recorder->empty());
        EXPECT_FALSE(IsReportOpen());
        EXPECT_TRUE(gDataTable.isEmpty());
        EXPECT_TRUE(gStructFile.isEmpty());
        EXPECT_EQ(gDimensions.Count(), 0);
        EXPECT_EQ(gVariables.Count(), 0);
        EXPECT_EQ(MDIForm1::Default().cmbField.UBound(), 0);
        EXPECT_EQ(frmMain::Default().VSFlexGrid1.Rows(), frmMain::Default().VSFlexGrid1.FixedRows());
        // The commands that need a report find none.
        recorder->clear();
        MDIForm1::Default().ClickButton(QStringLiteral("criteria"));
        frmMain::Default().SaveReport();
        EXPECT_TRUE(recorder->empty());
        EXPECT_TRUE(host.shown.empty());
    }
}

TEST_F(OpenReport, ACommaInAColumnValueFailsTheOpen) {
    const QString dir = folder(QStringLiteral("d"));
    writeData(dir + "/ADS.DBF", {{"BRAND", 'C', 10}, {"MEDIA", 'C', 10}, {"SPEND", 'N', 10, 2}},
              {{"A,B", "TV", 1.0}, {"C", "TV", 2.0}});
    writeLayout(dir + "/x.str", {{"BRAND", "Brand", "C", 10, 0, "R", 1, false, false, 0, ""},
                                 {"MEDIA", "Media", "C", 10, 0, "C", 1, false, false, 0, ""},
                                 {"SPEND", "Spend", "N", 10, 2, "", 1, false, false, 0, ""}});
    EXPECT_FALSE(open(dir + "/x.str"));
    ASSERT_FALSE(recorder->empty());
    EXPECT_EQ(recorder->last().prompt,
              QStringLiteral("Dimension unfit for column \r\ncontaining invalid character (,)"));
    EXPECT_EQ(recorder->last().icon(), 0);
    EXPECT_FALSE(IsReportOpen());
}

TEST_F(OpenReport, ACaptionThatWouldBreakTheColumnHeadsFailsTheOpen) {
    struct Case {
        const char* caption;
        const char* axis;
        const char* message;
    } cases[] = {
        {"Net;Media", "C", "Caption 'Net;Media' unfit for column \r\ncontaining invalid character (;)"},
        {"Media|Kind", "R", "Caption 'Media|Kind' unfit for column \r\ncontaining invalid character (|)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        const QString dir = folder(QString::fromLatin1(c.axis));
        writeAds(dir + "/ADS.DBF");
        writeLayout(dir + "/x.str", {{"BRAND", "Brand", "C", 10, 0, "R", 1, false, false, 0, ""},
                                     {"MEDIA", QString::fromLatin1(c.caption), "C", 10, 0, c.axis,
                                      c.axis[0] == 'R' ? 2 : 1, false, false, 0, ""},
                                     {"SPEND", "Spend", "N", 10, 2, "", 1, false, false, 0, ""}});
        recorder->clear();
        EXPECT_FALSE(open(dir + "/x.str"));
        ASSERT_EQ(recorder->boxes().size(), 1u) << prompts().join('|').toStdString();
        EXPECT_EQ(recorder->last().prompt, QString::fromLatin1(c.message));
        EXPECT_FALSE(IsReportOpen());
    }
}

TEST_F(OpenReport, AnotherReportStartsWithoutTheFiltersAndTitleOfTheOneBefore) {
    const QString a = adsFolder(QStringLiteral("a"), {{QStringLiteral("a.str"), adsCrossTab()}});
    std::vector<LayoutRow> untitled = adsCrossTab();
    for (LayoutRow& r : untitled)
        r.Title.clear();
    const QString b = adsFolder(QStringLiteral("b"), {{QStringLiteral("b.str"), untitled}});
    ASSERT_TRUE(open(a + "/a.str"));
    EXPECT_EQ(frmMain::Default().mReportTitle, QStringLiteral("Spend by Media"));
    gCriteriaSql = QStringLiteral("MONTH in(1)");
    gCriteriaText = QStringLiteral(" Month in(Jan)");
    ASSERT_TRUE(open(b + "/b.str"));
    EXPECT_TRUE(gCriteriaSql.isEmpty());
    EXPECT_TRUE(gCriteriaText.isEmpty());
    EXPECT_TRUE(frmMain::Default().mReportTitle.isEmpty());
}

TEST_F(OpenReport, DetailLayoutWithSharedColumnNumbersIsReset) {
    const QString dir = folder(QStringLiteral("d"));
    writeAds(dir + "/ADS.DBF");
    std::vector<LayoutRow> rows = adsDetail();
    rows[0].Divisor = 3;
    rows[1].Divisor = 3;
    writeLayout(dir + "/x.dtr", rows);
    ASSERT_TRUE(open(dir + "/x.dtr"));
    // The working copy's column is reset; the source is never touched.
    for (const QString& line : readWithDbfread(gStructFile))
        EXPECT_TRUE(line.contains(QStringLiteral("DIVISOR=0"))) << line.toStdString();
    EXPECT_TRUE(readWithDbfread(dir + "/x.dtr").join('\n').contains(QStringLiteral("DIVISOR=3")));
    // Reading order (by caption): Brand, Media, Month, Spend; the displayed ones number 1, 2, 3.
    EXPECT_EQ(gDimensions(1).FName, QStringLiteral("BRAND"));
    EXPECT_EQ(gDimensions(1).Divisor, 1);
    EXPECT_EQ(gDimensions(2).Divisor, 2);
    EXPECT_EQ(gDimensions(3).Divisor, 0);
    EXPECT_EQ(gDimensions(4).Divisor, 3);
}

TEST_F(OpenReport, WorkingCopiesArePrivateAndTheOpenOneSurvivesTheNext) {
    const QString a = adsFolder(QStringLiteral("a"), {{QStringLiteral("a.str"), adsCrossTab()}});
    ASSERT_TRUE(open(a + "/a.str"));
    const QString first = gDataFolder;
    EXPECT_EQ(QFile::permissions(WorkingCopyRoot(0)) &
                  (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              QFile::Permissions());
    ASSERT_TRUE(open(a + "/a.str"));
    const QString second = gDataFolder;
    EXPECT_NE(first, second);
    EXPECT_TRUE(QDir(second).exists());
    // The copy before was released when the second open succeeded; the third open clears it.
    ASSERT_TRUE(open(a + "/a.str"));
    EXPECT_FALSE(QDir(first).exists());
    EXPECT_TRUE(QDir(gDataFolder).exists());
}

} // namespace

namespace {

TEST_F(OpenReport, AccessDatabaseWithoutItsReportTablesFails) {
    TALLYON_FIXTURE_OR_SKIP(mdb, "access/nwind.mdb");
    const QString copy = folder(QStringLiteral("db")) + "/media.mdb";
    ASSERT_TRUE(QFile::copy(mdb, copy));
    struct Case {
        QString argument;
        QString message; // contained in the one message shown
    } cases[] = {
        {copy, QStringLiteral("needs a report type after its path")},
        {copy + ",str", QStringLiteral("ReportSpecification")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument.toStdString());
        recorder->clear();
        bool ended = false;
        EXPECT_FALSE(open(c.argument, &ended));
        EXPECT_FALSE(ended);
        ASSERT_EQ(recorder->boxes().size(), 1u);
        EXPECT_TRUE(recorder->last().prompt.contains(c.message)) << recorder->last().prompt.toStdString();
        EXPECT_EQ(recorder->last().icon(), int(vb::vbCritical));
        EXPECT_EQ(gDbKind, QStringLiteral("Access"));
        EXPECT_FALSE(IsReportOpen());
    }
}

} // namespace
