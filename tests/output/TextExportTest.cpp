// The text export: the bytes of the file for hand-made and built grids, the
// save dialog, and its failures.

#include "output/TextExport.h"
#include "frame/MDIForm1.h"
#include "frame/frmMain.h"
#include "platform/flexgrid/FlexGrid.h"
#include "report/PublicModule.h"
#include "tests/output/ExportTest.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

using exporttest::ExportTest;

class TextExport : public ExportTest {
protected:
    // Exports through the toolbar to `name` in the test's folder; the file's bytes.
    QByteArray exportTo(const QString& name = QStringLiteral("out.txt")) {
        host.saveAnswer = file(name);
        RunEvent([] { MDIForm1::Default().ClickButton(QStringLiteral("export2")); });
        return bytes(file(name));
    }
    // Lines joined with CR LF after each, as Windows-1252 bytes.
    static QByteArray lines(std::initializer_list<const char*> texts) {
        QByteArray out;
        for (const char* t : texts)
            out += QByteArray(t) + "\r\n";
        return out;
    }
};

TEST_F(TextExport, ColumnsPaddedToTheirWidestTextInWindows1252) {
    buildDetail(); // a report is open: the toolbar's guard lets the export through
    setGrid({{"", "Name", "Qty", "", "Note", "Mid", "clip"},
             {"", QString::fromUtf8("Café"), "5", "", "tab\there", "h", "/a"},
             {"", QString::fromUtf8("€uro 日本"), "1,234", "", "  out  ", "a\nb", "/b"},
             {"", QString::fromUtf8("😀"), "", "", "x", "hidden", ""}},
            1);
    grid().SetColAlignment(2, flexgrid::AlignRightTop);    // padded in front
    grid().SetColAlignment(4, flexgrid::AlignRightCenter); // only code 6 counts: padded behind
    grid().SetColHidden(5, true);                          // a hidden column inside is written
    grid().SetColHidden(6, true);                          // the hidden last one is not
    grid().SetRowHidden(2, true);                          // rows of a collapsed outline are written
    EXPECT_EQ(exportTo(), lines({"Name      Qty  Note     Mid   ", "Caf\xe9        5  tab here h     ",
                                 "\x80uro ?? 1,234    out    a\nb   ", "?              x        hidden"}));
    EXPECT_TRUE(recorder->empty()) << prompts().join('|').toStdString();
}

TEST_F(TextExport, ABuiltDetailList) {
    buildDetail();
    const QString before = dump();
    EXPECT_EQ(exportTo(), lines({"Media Note     Ad type  Spend", "PRESS                    3.00",
                                 "PRESS          Page      3.00", "TV                     120.75",
                                 "TV    Caf\xe9     Spot    100.50", "TV    tab here Spot     20.25"}));
    EXPECT_EQ(dump(), before); // the report grid is as it was
}

TEST_F(TextExport, ABuiltCrossTabIsLeftJustified) {
    const QString dir =
        adsFolder(QStringLiteral("data"), {{QStringLiteral("x.str"), frametest::adsCrossTab()}});
    ASSERT_TRUE(open(dir + QStringLiteral("/x.str")));
    form().BuildReport();
    EXPECT_EQ(exportTo(), lines({"Media Brand 2020  2020   2020   2021  2021  2021  ",
                                 "            Spots Spend  Spend% Spots Spend Spend%",
                                 "            4     150.50 100.00 6     30.25 100.00",
                                 "PRESS       0     .00    .00    6     30.25 100.00",
                                 "PRESS ALPHA                     4     10.00 33.06 ",
                                 "PRESS BETA                      2     20.25 66.94 ",
                                 "TV          4     150.50 100.00 0     .00   .00   ",
                                 "TV    ALPHA 1     50.00  33.22                    ",
                                 "TV    BETA  3     100.50 66.78                    "}));
}

TEST_F(TextExport, TheSaveDialogStartsWhereTheLastExportWent) {
    buildDetail();
    form().Caption = QStringLiteral("Ad list");
    exportTo(QStringLiteral("first.txt"));
    exportTo(QStringLiteral("second.txt"));
    ASSERT_EQ(host.saveRequests.size(), 2u);
    const FileDialogRequest& first = host.saveRequests[0];
    EXPECT_EQ(first.filter, QStringLiteral("Text Files (*.txt)|*.txt"));
    EXPECT_EQ(first.defaultExtension, QStringLiteral("txt"));
    EXPECT_EQ(first.fileName, QStringLiteral("Ad list.txt"));
    EXPECT_EQ(first.initialFolder, QString()); // opened from the command line: the dialog's own choice
    EXPECT_EQ(host.saveRequests[1].initialFolder, path() + QLatin1Char('/'));
    // The open command gives the report window's dialog its own start folder.
    host.openAnswer = gStructFile;
    RunEvent([] { MDIForm1::Default().ClickButton(QStringLiteral("open")); });
    ASSERT_EQ(host.openRequests.size(), 1u);
    exportTo(QStringLiteral("third.txt"));
    EXPECT_EQ(host.saveRequests.back().initialFolder, host.openRequests[0].initialFolder + QLatin1Char('/'));
}

TEST_F(TextExport, CancelAndFilesThatCannotBeWritten) {
    buildDetail();
    host.saveAnswer.reset();
    RunEvent([] { MDIForm1::Default().ClickButton(QStringLiteral("export2")); });
    ASSERT_EQ(recorder->boxes().size(), 1u);
    EXPECT_EQ(recorder->last().prompt, QStringLiteral("Cancel was selected."));
    EXPECT_EQ(recorder->last().style, int(vb::vbOKOnly));
    EXPECT_EQ(recorder->last().title, QStringLiteral("Corvex Report"));

    recorder->clear();
    EXPECT_TRUE(exportTo(QStringLiteral("missing/out.txt")).isEmpty());
    ASSERT_EQ(recorder->boxes().size(), 1u);
    EXPECT_TRUE(recorder->last().prompt.contains(file(QStringLiteral("missing/out.txt"))))
        << recorder->last().prompt.toStdString();
    EXPECT_EQ(recorder->last().style, int(vb::vbOKOnly));

    // An existing file is replaced without a question.
    QFile old(file(QStringLiteral("out.txt")));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old contents that are longer than the new ones will be, by far, really\r\n");
    old.close();
    recorder->clear();
    EXPECT_TRUE(exportTo().startsWith("Media Note"));
    EXPECT_TRUE(recorder->empty());
}

TEST(CharacterCount, SurrogatePairsCountOnce) {
    EXPECT_EQ(output::CharacterCount(u""), 0);
    EXPECT_EQ(output::CharacterCount(u"abc"), 3);
    EXPECT_EQ(output::CharacterCount(QString::fromUtf8("a😀b")), 3);
    EXPECT_EQ(output::CharacterCount(QStringView(u"\xD800x")), 2); // an unpaired surrogate is one
}

} // namespace
