// The shared routines: title alignment, month and weekday names, the shell's
// messages and its refusal of programs, the recycle bin, the field lookups,
// value texts, and the private working copies.

#include "platform/os/TempFolders.h"
#include "platform/vb/MsgBox.h"
#include "platform/vb/VbError.h"
#include "report/PublicModule.h"
#include "tests/frame/FrameTestSupport.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace frametest;

// The code follows the bars in front of the text: none gives 6, one gives 7, and two with
// something after them give 8. So "|Sales|" is 7 and "||Sales" is 8. The edge cases are "||"
// alone, which is 6, "|||", which is 8, and " |x|", where a leading blank makes the bar no longer
// the first character and gives 6.
TEST(SharedRoutines, HeaderAlignment) {
    struct Case {
        const char* title;
        int code;
    } cases[] = {{"", 6},        {"||", 6},     {"|", 7},     {"Sales||", 6}, {"|Sales|", 7},
                 {"||Sales", 8}, {"|Sales", 7}, {"Sales", 6}, {"|||", 8},     {" |x|", 6}};
    for (const Case& c : cases)
        EXPECT_EQ(HeaderAlignment(QString::fromLatin1(c.title)), c.code) << c.title;
}

TEST(SharedRoutines, MonthsAndWeekdays) {
    const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (int n = 1; n <= 12; ++n) {
        EXPECT_EQ(MonthAbbrev(std::int16_t(n)), QString::fromLatin1(months[n - 1]));
        // The way back returns text, not a number, hence the comparison with QString::number. Name
        // and number must undo each other for all twelve months.
        EXPECT_EQ(MonthNumber(MonthAbbrev(std::int16_t(n))), QString::number(n));
    }
    // Values on both sides of the range, and a negative one, share the name "Others".
    for (int n : {0, 13, -1})
        EXPECT_EQ(MonthAbbrev(std::int16_t(n)), QStringLiteral("Others")) << n;
    EXPECT_EQ(MonthNumber(QStringLiteral("Others")), QString());
    // A full month name is understood as well as the abbreviation; weekdays are stricter, as the
    // checks further down show.
    EXPECT_EQ(MonthNumber(QStringLiteral("February")), QStringLiteral("2"));
    EXPECT_EQ(MonthNumber(QString()), QString());

    const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    for (int n = 1; n <= 7; ++n) {
        EXPECT_EQ(WeekdayAbbrev(std::int16_t(n)), QString::fromLatin1(days[n - 1]));
        EXPECT_EQ(WeekdayNumber(WeekdayAbbrev(std::int16_t(n))), QString::number(n));
    }
    for (int n : {0, 8})
        EXPECT_EQ(WeekdayAbbrev(std::int16_t(n)), QStringLiteral("Others"));
    // "Others" turns into 8 here, one past Saturday's 7, whereas MonthNumber gives an empty text
    // for the same word.
    EXPECT_EQ(WeekdayNumber(QStringLiteral("Others")), QStringLiteral("8"));
    // Weekday names must match exactly: neither another case nor the full name is accepted, and
    // both give an empty text.
    EXPECT_EQ(WeekdayNumber(QStringLiteral("sun")), QString());
    EXPECT_EQ(WeekdayNumber(QStringLiteral("Sunday")), QString());
}

TEST(SharedRoutines, ShellErrorMessages) {
    // Results without a classic error number get one by a fixed offset: 31 becomes 31 - 2147220456
    // = -2147220425, which the last line of the test confirms.
    auto objectNumber = [](int result) { return QString::number(qint64(result) - 2147220456LL); };
    // Results 0 and 8 share one message. 1 and 25 stand for results with no text of their own:
    // they get the general sentence, while their numbers still differ through the offset.
    struct Case {
        int result;
        QString number;
        const char* text;
    } cases[] = {
        {0, "7", "Out of memory"},
        {8, "7", "Out of memory"},
        {2, "53", "File not found"},
        {3, "76", "Path not found"},
        {5, "75", "Path/file access error"},
        {11, objectNumber(11), "The executable file is invalid or corrupt"},
        {26, "75", "A sharing violation occurred."},
        {27, objectNumber(27), "This file type does not have a valid file association."},
        {28, "286", "The file could not be opened due to time out. Please try again in a moment."},
        {29, "285",
         "The file could not be opened because the DDE transaction failed. Please try again in a moment."},
        {30, "285",
         "The file could not be opened because the target application is busy. Please try again in a "
         "moment."},
        {31, objectNumber(31), "No application is associated with this file type."},
        {32, "48", "The specified dynamic-link library was not found."},
        {1, objectNumber(1), "An error occurred whilst trying to open or print the selected file."},
        {25, objectNumber(25), "An error occurred whilst trying to open or print the selected file."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShellErrorMessage(c.result), "Error " + c.number + "\r\n" + QString::fromLatin1(c.text))
            << c.result;
    // A literal checks the helper itself; otherwise an error in its formula would pass unnoticed
    // into the expected texts of the table.
    EXPECT_EQ(objectNumber(31), QStringLiteral("-2147220425"));
}

// Takes over the fixture unchanged and just gives these tests a suite name of their own.
class SharedFiles : public FrameTest {};

TEST_F(SharedFiles, ShellOpenNeverStartsAProgram) {
    // Each case is marked as a program in a different way: by the extensions .exe, .sh and
    // .desktop, by a first line starting with "#!" in a file without extension, and by the execute
    // permission alone.
    struct Case {
        const char* name;
        const char* content;
        bool executable;
    } cases[] = {
        {"clip.exe", "MZ", false},
        {"run.sh", "echo hi", false},
        {"script", "#!/bin/sh\necho hi\n", false},
        {"tool", "binary", true},
        {"app.desktop", "[Desktop Entry]\nExec=xterm\n", false},
    };
    for (const Case& c : cases) {
        const QString path = file(QString::fromLatin1(c.name));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.content);
        // Closing flushes the content first, so ShellOpen finds it on disk when it judges the
        // file.
        f.close();
        if (c.executable) f.setPermissions(f.permissions() | QFile::ExeOwner);
        recorder->clear();
        EXPECT_FALSE(ShellOpen(path, 1, QString(), QString(), QStringLiteral("open"), 0)) << c.name;
        ASSERT_EQ(recorder->boxes().size(), 1u) << c.name;
        EXPECT_EQ(recorder->last().prompt, QStringLiteral("Error 75\r\nPath/file access error"));
        EXPECT_EQ(recorder->last().style, int(vb::vbOKOnly));
        EXPECT_EQ(recorder->last().title, QStringLiteral("Corvex Report"));
    }
    recorder->clear();
    // The two calls differ in what is absent: a file in an existing folder gives error 53, a file
    // whose folder does not exist gives 76.
    EXPECT_FALSE(ShellOpen(file(QStringLiteral("missing.pdf")), 1, {}, {}, QStringLiteral("open"), 0));
    EXPECT_EQ(recorder->last().prompt, QStringLiteral("Error 53\r\nFile not found"));
    EXPECT_FALSE(
        ShellOpen(file(QStringLiteral("nofolder/missing.pdf")), 1, {}, {}, QStringLiteral("open"), 0));
    EXPECT_EQ(recorder->last().prompt, QStringLiteral("Error 76\r\nPath not found"));
}

TEST_F(SharedFiles, RecycleBinAsksFirst) {
    const QString path = file(QStringLiteral("Old.STR"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // The answer is queued before the call, because the question is asked inside it. "No" has to
    // return false and leave the file where it is.
    recorder->answer(vb::vbNo);
    EXPECT_FALSE(SendToRecycleBin(path, true));
    ASSERT_EQ(recorder->boxes().size(), 1u);
    EXPECT_EQ(recorder->last().prompt,
              QStringLiteral("Are you sure you want to send 'Old.STR' to the Recycle Bin ?"));
    EXPECT_EQ(recorder->last().title, QStringLiteral("Confirm File Delete"));
    EXPECT_EQ(recorder->last().style, int(vb::vbYesNo));
    EXPECT_TRUE(QFile::exists(path));
    // A name without extension shows with a bare dot.
    recorder->clear();
    recorder->answer(vb::vbNo);
    // README was not created, and the question is still asked: its text is made from the name
    // alone, as base name, dot and extension, which leaves the bare dot when there is no
    // extension.
    SendToRecycleBin(file(QStringLiteral("README")), true);
    EXPECT_EQ(recorder->last().prompt,
              QStringLiteral("Are you sure you want to send 'README.' to the Recycle Bin ?"));
}

TEST_F(SharedFiles, TheTrashIsMadeWhereTheDesktopLooksForIt) {
    // A user who never used the trash: the data folder of the desktop does not exist yet.
    const QString dataHome = file(QStringLiteral("home/.local/share"));
    // A variable that was not set comes back as an empty one at the end; the XDG rules for base
    // directories treat the two alike.
    const QByteArray oldDataHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome));
    const QString elsewhere = folder(QStringLiteral("elsewhere"));
    const QString before = QDir::currentPath();
    // Working from an empty folder makes a trash built on a relative path visible: it would turn
    // up here, and the check for emptiness below would fail.
    QDir::setCurrent(elsewhere);
    const QString dir = folder(QStringLiteral("layouts"));
    for (const char* name : {"Old.STR", "Old.FPT", "second/Old.STR"}) {
        QDir().mkpath(QFileInfo(dir + "/" + name).path());
        QFile f(dir + "/" + QString::fromLatin1(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    EXPECT_TRUE(SendToRecycleBin(dir + "/Old.STR", false));
    EXPECT_TRUE(SendToRecycleBin(dir + "/Old.FPT", false));
    EXPECT_TRUE(SendToRecycleBin(dir + "/second/Old.STR", false)); // a second file of that name
    // The current folder and the variable belong to the whole process, so they are put back before
    // the checks; later tests would otherwise run with this test's values.
    QDir::setCurrent(before);
    qputenv("XDG_DATA_HOME", oldDataHome);
    EXPECT_TRUE(recorder->empty()) << prompts().join('|').toStdString();
    EXPECT_TRUE(QDir(elsewhere).isEmpty()); // nothing in the current folder
    EXPECT_FALSE(QFile::exists(dir + "/Old.STR"));
    const QString trash = dataHome + "/Trash";
    // The second Old.STR does not replace the first but is filed as Old.STR.2. Its record under
    // info has the same number in its name, while the Path line keeps the full original location,
    // which a restore needs.
    EXPECT_EQ(QDir(trash + "/files").entryList(QDir::Files, QDir::Name),
              (QStringList{"Old.FPT", "Old.STR", "Old.STR.2"}));
    QFile info(trash + "/info/Old.STR.2.trashinfo");
    ASSERT_TRUE(info.open(QIODevice::ReadOnly));
    const QString record = QString::fromUtf8(info.readAll());
    EXPECT_TRUE(
        record.startsWith(QStringLiteral("[Trash Info]\nPath=") + dir + "/second/Old.STR\nDeletionDate="))
        << record.toStdString();
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(trash).constData(), &st), 0);
    // The trash can hold copies of private files, so the folder is open to its owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(SharedFiles, FieldLookups) {
    EXPECT_THROW(FindDimensionByDesc(QStringLiteral("x")), vb::VbError); // arrays not allocated
    try {
        VariableLevelByName(QStringLiteral("x"));
        FAIL();
    } catch (const vb::VbError& e) {
        // The lookup by name fails with the same error type as the one by description, and the
        // number identifies it as a subscript error: an array without elements is not treated as
        // "not found".
        EXPECT_EQ(e.Number, vb::err::SubscriptOutOfRange);
    }
    auto field = [](const char* desc, const char* name, int level) {
        FieldInfo f;
        f.FDesc = QString::fromLatin1(desc);
        f.FName = QString::fromLatin1(name);
        f.Level = std::int16_t(level);
        return f;
    };
    // Appending fills the positions from 1 upwards, so the three dimensions stand at 1, 2 and 3.
    gDimensions.Append(field("Brand", "BRAND", 1));
    gDimensions.Append(field("brand", "BRAND2", 2));
    gDimensions.Append(field("Media", "MEDIA", 1));
    gVariables.Append(field("Spend", "SPEND", 1));
    gVariables.Append(field("Spots", "SPOTS", 0));
    // "BRAND" matches both "Brand" and "brand" once case is ignored; the first position, 1, is
    // returned.
    EXPECT_EQ(FindDimensionByDesc(QStringLiteral("BRAND")), 1);
    EXPECT_EQ(FindDimensionByDesc(QStringLiteral("media")), 3);
    // Positions start at 1, which leaves 0 free to mean that nothing was found.
    EXPECT_EQ(FindDimensionByDesc(QStringLiteral("Year")), 0);
    EXPECT_EQ(FindDimensionByName(QStringLiteral("brand2")), 2);
    EXPECT_EQ(VariableLevelByDesc(QStringLiteral("SPEND")), 1);
    // SPOTS exists with level 0, and an unknown name gives 0 as well. A caller cannot tell the two
    // apart by the level.
    EXPECT_EQ(VariableLevelByName(QStringLiteral("spots")), 0);
    EXPECT_EQ(VariableLevelByName(QStringLiteral("none")), 0);
}

TEST_F(SharedFiles, WorkingCopiesUseOnlyPrivateRootsOfOurs) {
    const QString source = folder(QStringLiteral("src"));
    writeAds(source + "/ADS.DBF");
    QDir().mkpath(source + "/sub");
    QFile::copy(source + "/ADS.DBF", source + "/sub/inner.dbf");
    // Root 0 is a symbolic link (to a folder someone else could read): it is not used.
    const QString elsewhere = folder(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QFile::link(elsewhere, WorkingCopyRoot(0)));
    const QString copy = CopyFolderToTemp(source + "/");
    EXPECT_TRUE(recorder->empty()) << prompts().join('|').toStdString();
    ASSERT_TRUE(copy.startsWith(WorkingCopyRoot(1) + "/")) << copy.toStdString();
    // The returned path ends in a slash, so names can be appended directly, as the next lines do.
    EXPECT_TRUE(copy.endsWith('/'));
    EXPECT_TRUE(QFile::exists(copy + "ADS.DBF"));
    EXPECT_TRUE(QFile::exists(copy + "sub/inner.dbf"));
    // Nothing was written through the link before the next root was chosen.
    EXPECT_TRUE(QDir(elsewhere).isEmpty());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(WorkingCopyRoot(1)).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(SharedFiles, WorkingCopiesAreWholeCopies) {
    const QString source = folder(QStringLiteral("src"));
    QDir().mkpath(source + "/sub/deeper");
    // A table large enough to be copied in slices by several threads, of bytes
    // that tell any slice from another.
    QByteArray big(40 * 1024 * 1024 + 12345, Qt::Uninitialized);
    // The byte at i comes from a product shifted right by 13 bits: i = 1 gives 2654435761 >> 13 =
    // 324027, whose low eight bits are 187. The sum is done in 64 bits and does not overflow at
    // this size. The odd 12345 bytes at the end give the file a length that is no round number.
    for (qsizetype i = 0; i < big.size(); ++i)
        big[i] = char((i * 2654435761u) >> 13);
    const auto write = [](const QString& path, const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(bytes), bytes.size());
    };
    write(source + "/BIG.DBF", big);
    write(source + "/empty.fpt", {});
    write(source + "/sub/deeper/read-only.str", "layout");
    QFile::setPermissions(source + "/sub/deeper/read-only.str", QFile::ReadOwner | QFile::ReadGroup);
    // The link points to a real table in the same folder, and is still expected to be left out of
    // the copy.
    ASSERT_TRUE(QFile::link(source + "/BIG.DBF", source + "/link.dbf"));
    // Passed without a final slash here and with one in the test before; both forms are accepted.
    const QString copy = CopyFolderToTemp(source);
    ASSERT_FALSE(copy.isEmpty()) << prompts().join('|').toStdString();
    const auto read = [](const QString& path) {
        QFile f(path);
        // The marker keeps a missing file apart from an empty one, without which the check of
        // empty.fpt would pass even if it had not been copied.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    };
    // Compared inside EXPECT_TRUE, so a failure does not print two arrays of 40 MB each.
    EXPECT_TRUE(read(copy + "BIG.DBF") == big);
    EXPECT_EQ(read(copy + "empty.fpt"), QByteArray());
    EXPECT_EQ(read(copy + "sub/deeper/read-only.str"), QByteArray("layout"));
    // The copy of a read-only file is ours to change.
    EXPECT_EQ(QFile::permissions(copy + "sub/deeper/read-only.str"),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser | QFile::ReadGroup);
    EXPECT_FALSE(QFileInfo::exists(copy + "link.dbf"));
}

TEST_F(SharedFiles, WorkingCopiesTakeOnlyFilesAndFoldersAndNeverThemselves) {
    // Data kept in the temporary folder itself, beside a named pipe (whose open
    // would wait for a writer) and a file nobody may read.
    const QString source = temp();
    writeAds(source + "/ADS.DBF");
    ASSERT_EQ(::mkfifo(QFile::encodeName(source + "/pipe").constData(), 0600), 0);
    {
        QFile f(source + "/secret.txt");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    ASSERT_TRUE(QFile::setPermissions(source + "/secret.txt", QFile::Permissions()));
    QString copy;
    {
        testsupport::ModesApply modes;
        // The guard is limited to the copying, the one step in which the unreadable file has to be
        // refused.
        copy = CopyFolderToTemp(source);
    }
    ASSERT_FALSE(copy.isEmpty());
    EXPECT_TRUE(recorder->empty()) << prompts().join('|').toStdString();
    // The copy holds the table alone: no pipe, no unreadable file, no copy of the copies.
    EXPECT_EQ(QDir(copy).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList{"ADS.DBF"});
    // The copy succeeds without a message, and the reason for a left-out file is kept until
    // someone asks for it by name. The lookup ignores case, and the answer names the file in the
    // source folder, not in the copy. A file that was copied gives an empty text.
    EXPECT_EQ(WorkingCopyMissing(copy, QStringLiteral("SECRET.TXT")),
              QStringLiteral("Permission denied: ") + source + "/secret.txt");
    EXPECT_EQ(WorkingCopyMissing(copy, QStringLiteral("ADS.DBF")), QString());
}

TEST_F(SharedFiles, EveryUserHasRootsOfTheirOwn) {
    const QString source = folder(QStringLiteral("src"));
    writeAds(source + "/ADS.DBF");
    // The roots' plain names are taken in the shared folder, and so is the name of
    // this user's own folder there: neither is in the way.
    const auto occupy = [](const QString& path) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    };
    for (int n = 0; n < kWorkingCopyRoots; ++n)
        occupy(temp() + "/TallyonTempFolder" + QString::number(n));
    // The folder's name carries the effective user id, which keeps users apart in a shared
    // temporary folder.
    const QString own = temp() + "/tallyon-" + QString::number(::geteuid());
    occupy(own);
    const QString copy = CopyFolderToTemp(source);
    EXPECT_TRUE(recorder->empty()) << prompts().join('|').toStdString();
    // With the plain name taken by a file, the folder gets the same name with a dash and a suffix,
    // and the roots move into it.
    EXPECT_TRUE(copy.startsWith(own + "-")) << copy.toStdString();
    EXPECT_TRUE(copy.startsWith(WorkingCopyRoot(0) + "/")) << copy.toStdString();
    EXPECT_TRUE(QFile::exists(copy + "ADS.DBF"));
    // Without the obstacle, the roots are in the user's folder.
    QFile::remove(own);
    // The root is worked out again on each call, so it returns to the plain name once the obstacle
    // is gone.
    EXPECT_EQ(WorkingCopyRoot(0), own + "/TallyonTempFolder0");
}

TEST_F(SharedFiles, MessagesNameTheFoldersCopied) {
    const QString source = folder(QStringLiteral("src"));
    writeAds(source + "/ADS.DBF");
    const QString copy = CopyFolderToTemp(source);
    ASSERT_FALSE(copy.isEmpty());
    // One character less removes just the final slash, and the path still names the copy. Two less
    // also cut into the folder's name, so that text is no longer the copy's path and must come
    // through unchanged.
    vb::MsgBox(copy + "ADS.DBF is damaged; so is " + copy.chopped(1) + ", not " + copy.chopped(2));
    ASSERT_EQ(recorder->boxes().size(), 1u);
    EXPECT_EQ(recorder->last().prompt,
              source + "/ADS.DBF is damaged; so is " + source + ", not " + copy.chopped(2));
}

TEST_F(SharedFiles, ClearingLeavesCopiesThatAreHeld) {
    const QString source = folder(QStringLiteral("src"));
    writeAds(source + "/ADS.DBF");
    const QString first = CopyFolderToTemp(source);
    const QString second = CopyFolderToTemp(source);
    // Both are held by this program: a third copy clears neither.
    const QString third = CopyFolderToTemp(source);
    EXPECT_TRUE(QDir(first).exists());
    EXPECT_TRUE(QDir(second).exists());
    // Released copies go with the next copy; the open report's copy stays.
    gDataFolder = second;
    // Gives up the holds on the first and second copies but deletes nothing yet; clearing happens
    // when the next copy is made.
    KeepOnlyWorkingCopy(third);
    const QString fourth = CopyFolderToTemp(source);
    EXPECT_FALSE(QDir(first).exists());
    EXPECT_TRUE(QDir(second).exists()); // gDataFolder names it
    EXPECT_TRUE(QDir(third).exists());  // still held
    EXPECT_TRUE(QDir(fourth).exists());
    // A copy whose lock another holder takes is left alone, whoever made it.
    ReleaseWorkingCopies();
    gDataFolder.clear();
    QString other = third;
    other.chop(1);
    // The lock file lies beside the copy, named like it without the final slash plus ".lock". The
    // object keeps the lock until the end of the test, so it spans the copy made next.
    os::FolderLock lock(other + ".lock");
    ASSERT_TRUE(lock.held());
    // Called for its clearing alone, the new path is not needed. The fourth copy has been released
    // and nobody locks it, so it goes, while the third is protected by the lock.
    CopyFolderToTemp(source);
    EXPECT_TRUE(QDir(third).exists());
    EXPECT_FALSE(QDir(fourth).exists());
}

TEST_F(SharedFiles, NoUsableRootGivesUpWithAMessage) {
    const QString source = folder(QStringLiteral("src"));
    writeAds(source + "/ADS.DBF");
    for (int n = 0; n < kWorkingCopyRoots; ++n) {
        QFile f(WorkingCopyRoot(n));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)); // a file where a root would be
    }
    // One message for the whole attempt, not one per blocked root, and an empty path as the sign
    // of failure that callers have to check.
    EXPECT_EQ(CopyFolderToTemp(source), QString());
    ASSERT_EQ(recorder->boxes().size(), 1u);
    EXPECT_EQ(recorder->last().icon(), int(vb::vbCritical));
    // A missing source folder: its error, and no copy.
    QDir(temp()).removeRecursively();
    // Creates the temporary folder again, now without the files that blocked the roots, so the
    // next error can come from the source alone.
    folder(QStringLiteral("tmp"));
    recorder->clear();
    EXPECT_EQ(CopyFolderToTemp(file(QStringLiteral("nosuch"))), QString());
    ASSERT_EQ(recorder->boxes().size(), 1u);
    EXPECT_TRUE(recorder->last().prompt.startsWith(QStringLiteral("Path not found")));
    // Holds whether the root is empty or was not made at all; either way no half-made copy stays
    // behind.
    EXPECT_TRUE(QDir(WorkingCopyRoot(0)).isEmpty());
}

} // namespace
