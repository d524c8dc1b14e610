// The Excel export: the questions it asks and the files it refuses, and the
// sheets it writes, read back with openpyxl; both exports' writes that fail
// part way.

#include "frame/MDIForm1.h"
#include "frame/frmMain.h"
#include "output/GridSheet.h"
#include "platform/excel/SheetRules.h"
#include "platform/flexgrid/FlexGrid.h"
#include "report/PublicModule.h"
#include "tests/output/ExportTest.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>

namespace {

using exporttest::ExportTest;

// Message box styles are zero or positive (vbOKOnly is 0), so -1 cannot be mistaken for one.
constexpr int kInput = -1; // an input box in a list of expected boxes

// Runs each export through the main window's button. Answers to the input and message boxes are
// queued on the recorder before exportTo is called, which itself supplies the answer to the file
// dialog; afterwards the recorder holds the boxes shown, in order, and readBack gives the written
// workbook as JSON.
class ExcelExport : public ExportTest {
protected:
    void exportTo(const QString& name) {
        host.saveAnswer = file(name);
        RunEvent([] { MDIForm1::Default().ClickButton(QStringLiteral("export")); });
    }
    // The boxes shown: an input box as kInput, a message box as its style.
    std::vector<int> styles() const {
        std::vector<int> out;
        for (const auto& box : recorder->boxes())
            out.push_back(box.isInput ? kInput : box.style);
        return out;
    }
    // Output that does not parse as JSON gives an empty object, so a broken read shows up as
    // failed comparisons in the test and not as a crash.
    QJsonObject readBack(const QString& name) {
        const QString json = testsupport::runProgram(
            testsupport::systemPython(),
            {testsupport::sourceDir() + QStringLiteral("/tests/output/read_workbook.py"), file(name)});
        return QJsonDocument::fromJson(json.toUtf8()).object();
    }
    // A workbook of two sheets, "Data" and "Notes", made by openpyxl.
    void makeWorkbook(const QString& name) {
        // The text in A1 marks the old content: a test can tell whether the sheet was replaced or
        // left alone. "Data" comes first and "Notes" second, which the sheet order checks rely on.
        testsupport::runPython(QStringLiteral("import sys, openpyxl\n"
                                              "wb = openpyxl.Workbook()\n"
                                              "wb.active.title = 'Data'\n"
                                              "wb.active['A1'] = 'kept'\n"
                                              "wb.create_sheet('Notes')\n"
                                              "wb.save(sys.argv[1])\n"),
                               {file(name)});
    }
};

// Each lookup on a missing key gives an empty object, so a sheet or cell that was not written can
// be asked for without a check first.
QJsonObject cellOf(const QJsonObject& sheet, const char* coordinate) {
    return sheet.value("cells").toObject().value(QLatin1String(coordinate)).toObject();
}

// A cell's property; null for a cell that is not there.
QJsonValue propertyOf(const QJsonObject& sheet, const char* coordinate, const char* property) {
    // Qt keeps undefined and null apart when comparing. Turning undefined into null lets a missing
    // cell, a missing property and a JSON null all equal QJsonValue().
    const QJsonValue v = cellOf(sheet, coordinate).value(QLatin1String(property));
    return v.isUndefined() ? QJsonValue() : v;
}

QJsonValue valueOf(const QJsonObject& sheet, const char* coordinate) {
    return propertyOf(sheet, coordinate, "value");
}

TEST_F(ExcelExport, TheDialogAndTheProposedSheetName) {
    buildDetail();
    form().Caption = QStringLiteral("Ad list");
    // The cancel is queued before the click. It ends the export at the sheet name box, so the
    // proposal can be read without a workbook being written.
    recorder->answerInputCancel();
    exportTo(QStringLiteral("my.report.xlsx"));
    ASSERT_EQ(host.saveRequests.size(), 1u);
    EXPECT_EQ(host.saveRequests[0].filter, QStringLiteral("Excel Files (*.xlsx)|*.xlsx"));
    EXPECT_EQ(host.saveRequests[0].defaultExtension, QStringLiteral("xlsx"));
    EXPECT_EQ(host.saveRequests[0].fileName, QStringLiteral("Ad list.xlsx"));
    ASSERT_EQ(styles(), std::vector<int>{kInput});
    EXPECT_EQ(recorder->last().prompt, QStringLiteral("Name of Worksheet"));
    EXPECT_EQ(recorder->last().title, QStringLiteral("Corvex Report"));
    EXPECT_EQ(recorder->last().defaultText, QStringLiteral("my.report")); // the extension alone goes

    // With a value filter the filter text is proposed.
    gCriteriaText = QStringLiteral(" Media in(TV)");
    recorder->clear();
    recorder->answerInputCancel();
    exportTo(QStringLiteral("my.report.xlsx"));
    // The criteria text begins with a space, and the proposal comes without it. It also takes
    // precedence over the file's name, which was proposed above for the same answer to the dialog.
    EXPECT_EQ(recorder->last().defaultText, QStringLiteral("Media in(TV)"));
    EXPECT_FALSE(QFile::exists(file(QStringLiteral("my.report.xlsx"))));
}

TEST_F(ExcelExport, TheSheetNameIsAskedUntilExcelWouldTakeIt) {
    buildDetail();
    makeWorkbook(QStringLiteral("old.xlsx"));
    const QByteArray old = bytes(file(QStringLiteral("old.xlsx")));
    // One export per case: the answers are given to the name box in turn, and boxes lists what
    // must appear, with a critical message after each refused name and then the name box again.
    struct Case {
        const char* name;
        QString file;
        std::vector<std::optional<QString>> answers; // std::nullopt: Cancel
        std::vector<int> boxes;
        QString written; // the sheet written; empty: nothing written
    };
    const int critical = vb::vbCritical;
    const QString fresh = QStringLiteral("new.xlsx"), existing = QStringLiteral("old.xlsx");
    // For "a/b" then "Good" the boxes are input, critical, input, and the sheet "Good" is written.
    // The 32 characters are one more than Excel's limit of 31. Excel compares sheet names without
    // regard to case, so "data" clashes with "Data" and is refused, whereas the exact name leads
    // to the overwrite question tested below. "Sheet1" in a new file is taken at once, with no
    // question about overwriting.
    const std::vector<Case> cases = {
        {"cancel ends the export", fresh, {std::nullopt}, {kInput}, {}},
        {"blank, then cancel", fresh, {QString(), std::nullopt}, {kInput, critical, kInput}, {}},
        {"a forbidden character", fresh, {"a/b", "Good"}, {kInput, critical, kInput}, "Good"},
        {"too long", fresh, {QString(32, 'x'), std::nullopt}, {kInput, critical, kInput}, {}},
        {"a leading apostrophe", fresh, {"'q", std::nullopt}, {kInput, critical, kInput}, {}},
        {"another sheet's name in another case",
         existing,
         {"data", std::nullopt},
         {kInput, critical, kInput},
         {}},
        {"a name of the new workbook's own sheet", fresh, {"Sheet1"}, {kInput}, "Sheet1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs the new file to be absent. A workbook left by the case that writes
        // "Good" would turn the later cases into exports to an existing file and would break the
        // check that nothing was written.
        QFile::remove(file(fresh));
        recorder->clear();
        for (const auto& answer : c.answers)
            answer ? recorder->answerInput(*answer) : recorder->answerInputCancel();
        exportTo(c.file);
        EXPECT_EQ(styles(), c.boxes) << prompts().join('|').toStdString();
        // Applies where a non-empty name was refused: box 0 is the first question, box 1 the
        // refusal and box 2 the repeated question. The size test comes first so that box 1 exists
        // when it is looked at. Blank and cancelled answers are left out, as they hold no name to
        // propose again.
        if (c.boxes.size() > 1 && c.boxes[1] == critical && c.answers[0] && !c.answers[0]->isEmpty()) {
            EXPECT_EQ(recorder->boxes()[2].defaultText, *c.answers[0]); // the refused name is proposed again
        }
        if (c.file == existing) {
            EXPECT_EQ(bytes(file(existing)), old);
        }
        if (c.written.isEmpty()) {
            EXPECT_FALSE(QFile::exists(file(fresh)));
        } else {
            EXPECT_EQ(readBack(fresh).value("names").toArray(), QJsonArray{c.written});
        }
    }
}

TEST_F(ExcelExport, AnExistingSheetIsOverwrittenOnlyAfterYes) {
    buildDetail();
    makeWorkbook(QStringLiteral("old.xlsx"));
    const QByteArray old = bytes(file(QStringLiteral("old.xlsx")));
    // The answers are queued in the order of the questions: the sheet name first, then the reply
    // to the overwrite question.
    recorder->answerInput(QStringLiteral("Data"));
    recorder->answer(vb::vbNo);
    exportTo(QStringLiteral("old.xlsx"));
    ASSERT_EQ(recorder->boxes().size(), 2u);
    EXPECT_EQ(recorder->last().prompt, QStringLiteral("Worksheet Data is already existing. Overwrite?"));
    // The second button, No, is the default, so pressing Enter without reading keeps the old
    // sheet.
    EXPECT_EQ(recorder->last().style, int(vb::vbYesNo | vb::vbDefaultButton2));
    EXPECT_EQ(bytes(file(QStringLiteral("old.xlsx"))), old);

    recorder->answerInput(QStringLiteral("Data"));
    recorder->answer(vb::vbYes);
    exportTo(QStringLiteral("old.xlsx"));
    const QJsonObject book = readBack(QStringLiteral("old.xlsx"));
    // The replaced sheet keeps its place before "Notes", and the other sheet survives the rewrite
    // of the file.
    EXPECT_EQ(book.value("names").toArray(), (QJsonArray{"Data", "Notes"}));
    const QJsonObject data = book.value("sheets").toObject().value("Data").toObject();
    EXPECT_EQ(valueOf(data, "A2").toString(), QStringLiteral("Media"));
    EXPECT_EQ(valueOf(data, "A3").toString(), QStringLiteral("PRESS")); // the old A1 lay inside the block

    // A sheet of a new name goes after the last one.
    recorder->answerInput(QStringLiteral("More"));
    exportTo(QStringLiteral("old.xlsx"));
    EXPECT_EQ(readBack(QStringLiteral("old.xlsx")).value("names").toArray(),
              (QJsonArray{"Data", "Notes", "More"}));
}

TEST_F(ExcelExport, FilesItRefusesStayAsTheyWere) {
    buildDetail();
    // ASSERT_TRUE returns from this lambda alone. A file that cannot be opened is recorded as a
    // failure, but the test body carries on.
    auto write = [&](const QString& name, const QByteArray& content) {
        QFile f(file(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    };
    // Eight leading bytes and 504 zeros make a file of 512 bytes. The content is kept in a
    // variable to be compared with the file after the export.
    const QByteArray oldFormat = QByteArray::fromHex("d0cf11e0a1b11ae1") + QByteArray(504, '\0');
    write(QStringLiteral("old.xls"), oldFormat);
    write(QStringLiteral("damaged.xlsx"), "PK\x03\x04 not really a workbook");
    struct Case {
        const char* name;
        std::optional<QString> answer;
        QString mentions;
    };
    // The cancelled dialog is answered with a fixed text; each refused file must be named by its
    // full path in the message.
    const std::vector<Case> cases = {
        {"cancel in the dialog", std::nullopt, QStringLiteral("Cancel was selected.")},
        {"an old-format workbook", file(QStringLiteral("old.xls")), file(QStringLiteral("old.xls"))},
        {"a new file of the old format's name", file(QStringLiteral("new.xls")),
         file(QStringLiteral("new.xls"))},
        {"a damaged workbook", file(QStringLiteral("damaged.xlsx")), file(QStringLiteral("damaged.xlsx"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorder->clear();
        host.saveAnswer = c.answer;
        RunEvent([] { MDIForm1::Default().ClickButton(QStringLiteral("export")); });
        // One message box and no input box: these refusals come before the sheet name is asked, so
        // no answer is queued for it.
        ASSERT_EQ(styles(), std::vector<int>{int(vb::vbOKOnly)}) << prompts().join('|').toStdString();
        EXPECT_TRUE(recorder->last().prompt.contains(c.mentions)) << recorder->last().prompt.toStdString();
    }
    EXPECT_EQ(bytes(file(QStringLiteral("old.xls"))), oldFormat);
    EXPECT_EQ(bytes(file(QStringLiteral("damaged.xlsx"))), QByteArray("PK\x03\x04 not really a workbook"));
    EXPECT_FALSE(QFile::exists(file(QStringLiteral("new.xls"))));

    // A folder that does not exist: the workbook cannot be written.
    recorder->clear();
    // Here a name has to be queued. The missing folder is noticed after the question, when the
    // workbook is to be saved, so the boxes are the input and then the error.
    recorder->answerInput(QStringLiteral("Report"));
    exportTo(QStringLiteral("missing/out.xlsx"));
    ASSERT_EQ(styles(), (std::vector<int>{kInput, int(vb::vbOKOnly)}));
    EXPECT_TRUE(recorder->last().prompt.contains(QStringLiteral("missing")))
        << recorder->last().prompt.toStdString();
}

TEST_F(ExcelExport, ADetailListSheet) {
    buildDetail();
    const flexgrid::FlexGrid& g = grid();
    // Taken before the export and compared after it, because the sheet is made from the live
    // report grid, whose contents and looks the user goes on working with.
    const QString before = dump();
    recorder->answerInput(QStringLiteral("Ads"));
    exportTo(QStringLiteral("out.xlsx"));
    EXPECT_EQ(styles(), std::vector<int>{kInput}) << prompts().join('|').toStdString();
    EXPECT_EQ(dump(), before);               // the report grid is as it was
    EXPECT_EQ(form().VSFlexGrid2.Rows(), 0); // and its copy holds nothing

    const QJsonObject book = readBack(QStringLiteral("out.xlsx"));
    EXPECT_EQ(book.value("names").toArray(), QJsonArray{"Ads"});
    const QJsonObject sheet = book.value("sheets").toObject().value("Ads").toObject();
    // One title row and one header row stand above the data, so the frozen part ends above row 3
    // and the same two rows repeat at the top of each printed page.
    EXPECT_EQ(sheet.value("freeze").toString(), QStringLiteral("A3"));
    EXPECT_EQ(sheet.value("titles").toString(), QStringLiteral("$1:$2"));
    EXPECT_EQ(valueOf(sheet, "A1").toString(), QStringLiteral("Ad list"));
    // Header texts, bordered on every edge; the title row and the data rows are not.
    const char* headers[][2] = {{"A2", "Media"}, {"B2", "Note"}, {"C2", "Ad type"}, {"D2", "Spend"}};
    for (const auto& [at, text] : headers) {
        EXPECT_EQ(valueOf(sheet, at).toString(), QLatin1String(text)) << at;
        EXPECT_EQ(cellOf(sheet, at).value("border").toString(), QStringLiteral("lrtb")) << at;
    }
    EXPECT_EQ(cellOf(sheet, "E2").value("border").toString(), QStringLiteral("lrtb")); // the clip column's
    EXPECT_EQ(cellOf(sheet, "A1").value("border").toString(), QString());
    EXPECT_EQ(cellOf(sheet, "D3").value("border").toString(), QString());

    // Rows in grid order: a group's label once (the export form), numbers as numbers.
    struct Row {
        int row;
        QJsonValue media, note, spend;
    };
    // An empty pair of braces is a null value, meaning a blank cell. Row 3 is the PRESS subtotal
    // over its single record of 3. Row 5 is the TV subtotal, 100.5 + 20.25 = 120.75, over rows 6
    // and 7. The group's label stands in its subtotal row and is blank in the records below it.
    const std::vector<Row> rows = {{3, "PRESS", {}, 3},
                                   {4, {}, {}, 3},
                                   {5, "TV", {}, 120.75},
                                   {6, {}, "Café", 100.5},
                                   {7, {}, "tab\there", 20.25}};
    for (const Row& r : rows) {
        const QByteArray n = QByteArray::number(r.row);
        EXPECT_EQ(valueOf(sheet, "A" + n), r.media.isNull() ? QJsonValue() : r.media) << r.row;
        EXPECT_EQ(valueOf(sheet, "B" + n), r.note.isNull() ? QJsonValue() : r.note) << r.row;
        EXPECT_EQ(valueOf(sheet, "D" + n), r.spend) << r.row;
        EXPECT_EQ(cellOf(sheet, "D" + n).value("format").toString(), QStringLiteral("#,###.00")) << r.row;
        EXPECT_EQ(cellOf(sheet, "D" + n).value("align").toString(), QStringLiteral("right")) << r.row;
    }
    EXPECT_EQ(cellOf(sheet, "D3").value("fore").toString(), QStringLiteral("CC0000")); // the subtotal colour
    // A plain record carries no colour of its own, which shows that the red in row 3 belongs to
    // the subtotal and not to the column.
    EXPECT_EQ(propertyOf(sheet, "D4", "fore"), QJsonValue());
    // The five data rows end at row 7, so nothing may follow them.
    EXPECT_EQ(valueOf(sheet, "A8"), QJsonValue());

    // The one record whose clip file exists links to the user's file (not the
    // working copy's, which the grid holds); its text stays.
    ASSERT_TRUE(g.CellData(5, 0).toString().isEmpty()); // its clip file does not exist
    const QString copied = g.CellData(4, 0).toString();
    const QString clip = QString::fromStdString(excel::FileLinkTarget(UserPathsIn(copied)));
    // The two paths must differ, or the link check below would pass with the working copy's path
    // as well.
    EXPECT_NE(UserPathsIn(copied), copied);
    EXPECT_TRUE(clip.startsWith(QStringLiteral("file:///"))) << clip.toStdString();
    EXPECT_EQ(valueOf(sheet, "C6").toString(), QStringLiteral("Spot"));
    EXPECT_EQ(cellOf(sheet, "C6").value("link").toString(), clip);
    // The other rows of the link column have no link, and A6 shows that the link is confined to
    // its own cell and does not cover the row.
    for (const char* at : {"C3", "C4", "C5", "C7", "A6"})
        EXPECT_EQ(propertyOf(sheet, at, "link"), QJsonValue()) << at;

    // Column widths from the grid's, the clip column hidden.
    const QJsonObject columns = sheet.value("columns").toObject();
    // Grid column 0 is not exported, so grid column 1 becomes sheet column A. The last grid column
    // is the clip column, which is written but hidden.
    for (int c = 1; c < g.Cols(); ++c) {
        const QString key = QString::fromStdString(excel::ColumnName(c));
        const QJsonObject col = columns.value(key).toObject();
        // The file stores the width with the font's cell padding added (about 0.71 to 0.79).
        EXPECT_NEAR(col.value("width").toDouble(), excel::ColumnWidthFromTwips(g.ColWidth(c)), 1.0) << c;
        EXPECT_EQ(col.value("hidden").toBool(), c == g.Cols() - 1) << c;
    }
}

} // namespace

namespace {

// Covers what a detail list does not have: two header rows, repeated column heads, a grand total
// and nested group labels.
TEST_F(ExcelExport, ACrossTabSheetUnderItsCriteria) {
    const QString dir =
        adsFolder(QStringLiteral("data"), {{QStringLiteral("x.str"), frametest::adsCrossTab()}});
    ASSERT_TRUE(open(dir + QStringLiteral("/x.str")));
    form().BuildReport();
    gCriteriaText = QStringLiteral(" Month in(Jan,Feb)");
    recorder->answerInput(QStringLiteral("Cross"));
    exportTo(QStringLiteral("cross.xlsx"));
    ASSERT_EQ(styles(), std::vector<int>{kInput}) << prompts().join('|').toStdString();
    const QJsonObject sheet =
        readBack(QStringLiteral("cross.xlsx")).value("sheets").toObject().value("Cross").toObject();
    // Two title lines, two header rows (only the second bordered), the grand total first.
    EXPECT_EQ(valueOf(sheet, "A1").toString(), QStringLiteral("Month in(Jan,Feb)"));
    EXPECT_EQ(valueOf(sheet, "A2").toString(), QStringLiteral("Spend by Media"));
    // Two title lines and two header rows push the data down to row 5, and all four rows above it
    // repeat in print.
    EXPECT_EQ(sheet.value("freeze").toString(), QStringLiteral("A5"));
    EXPECT_EQ(sheet.value("titles").toString(), QStringLiteral("$1:$4"));
    const char* row3[] = {"A3", "B3", "C3", "D3", "E3", "F3"};
    const char* row4[] = {"A4", "B4", "C4", "D4", "E4", "F4"};
    // The year stands in each of its columns, not just in the first: 2020 covers C to E with three
    // measures, and 2021 begins at F.
    const QStringList heads3 = {"Media", "Brand", "2020", "2020", "2020", "2021"};
    const QStringList heads4 = {"", "", "Spots", "Spend", "Spend%", "Spots"};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(valueOf(sheet, row3[i]).toString(), heads3[i]) << row3[i];
        EXPECT_EQ(valueOf(sheet, row4[i]).toString(), heads4[i]) << row4[i];
        EXPECT_EQ(propertyOf(sheet, row3[i], "border").toString(), QString()) << row3[i];
        EXPECT_EQ(propertyOf(sheet, row4[i], "border").toString(), QStringLiteral("lrtb")) << row4[i];
        // The header's look in the grid: bold, centred.
        EXPECT_EQ(propertyOf(sheet, row3[i], "bold"), QJsonValue(true)) << row3[i];
        EXPECT_EQ(propertyOf(sheet, row4[i], "align").toString(), QStringLiteral("center")) << row4[i];
    }
    // The title line has a cell with bold explicitly false. A missing cell would give null and
    // fail here.
    EXPECT_EQ(propertyOf(sheet, "A2", "bold"), QJsonValue(false));
    EXPECT_EQ(valueOf(sheet, "C5"), QJsonValue(4));
    EXPECT_EQ(propertyOf(sheet, "C5", "bold"), QJsonValue(true));
    EXPECT_EQ(valueOf(sheet, "D5"), QJsonValue(150.5));
    EXPECT_EQ(propertyOf(sheet, "D5", "format").toString(), gVariables(2).Layout); // Spend's own format
    // The grid shows the percentage as the text "100.00". It must reach the sheet as a number,
    // which openpyxl hands back as an int because it has no fraction.
    EXPECT_EQ(propertyOf(sheet, "E5", "kind").toString(), QStringLiteral("int"));  // "100.00"
    // The Media label once per group (it has subtotals); the brands as they are.
    const char* media[] = {"A6", "A7", "A8", "A9", "A10", "A11"};
    // Each label stands in the first of its group's three rows and the two rows below are blank,
    // so PRESS is in A6 and TV in A9.
    const QJsonValue labels[] = {"PRESS", {}, {}, "TV", {}, {}};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(valueOf(sheet, media[i]), labels[i]) << media[i];
    // The same brand occurs in both groups and is written in both; blanking repeats is confined to
    // the Media column.
    EXPECT_EQ(valueOf(sheet, "B7").toString(), QStringLiteral("ALPHA"));
    EXPECT_EQ(valueOf(sheet, "B10").toString(), QStringLiteral("ALPHA"));
    EXPECT_EQ(propertyOf(sheet, "A9", "fore").toString(), QStringLiteral("CC0000"));
}

TEST_F(ExcelExport, ALinkThatFailsIsReportedWithItsNumber) {
    buildDetail();
    // Grid row 2 is sheet row 4, above row 6 with the clip that does exist. The failure therefore
    // comes first, and the missing link in C6 shows that link making stopped there.
    grid().SetCellData(2, 0, QStringLiteral("http://example.com/clip.jpg")); // no file path
    recorder->answerInput(QStringLiteral("Ads"));
    exportTo(QStringLiteral("out.xlsx"));
    ASSERT_EQ(styles(), (std::vector<int>{kInput, int(vb::vbOKOnly)}));
    // 1004 is Excel's general run-time error, and the message has to lead with the number.
    EXPECT_TRUE(recorder->last().prompt.startsWith(QStringLiteral("Error 1004: ")))
        << recorder->last().prompt.toStdString();
    // The links after the failing one are not added; the workbook is written.
    const QJsonObject sheet =
        readBack(QStringLiteral("out.xlsx")).value("sheets").toObject().value("Ads").toObject();
    EXPECT_EQ(valueOf(sheet, "C4").toString(), QStringLiteral("Page"));
    EXPECT_EQ(propertyOf(sheet, "C4", "link"), QJsonValue());
    EXPECT_EQ(propertyOf(sheet, "C6", "link"), QJsonValue());
}

// Needs no form, recorder or workbook, as both functions work on plain texts, so it is a TEST
// without the fixture.
TEST(NumberCells, TextsReadAsNumbersOnlyWhereTheCellShowsThemSo) {
    struct Case {
        const char* text;
        const char* mask;
        std::optional<double> value;
        const char* format;
    };
    // Each row gives the grid's text, the column's mask, the value expected and the cell format
    // expected. "12.50%" becomes 0.125, since the percent format multiplies by 100 when it is
    // shown. "1234.5" under "#,###" would lose its decimal, so it gets "0.0" from its own digits.
    // ".03" gets "#.00" because it is written without a leading zero. "007" would come back as 7,
    // and 16 digits exceed the 15 that Excel keeps, so both stay texts.
    const std::vector<Case> cases = {
        {"1,234", "#,###", 1234, "#,###"},
        {"1,234.50", "#,###.00", 1234.5, "#,###.00"},
        {".50", "###.00", 0.5, "###.00"},
        {"-5", "#,###", -5, "#,###"},
        {"12.50%", "0.00%", 0.125, "0.00%"},
        {"$1,234", "$#,###", 1234, "\"$\"#,###"},
        // A text the column's format does not write: its own form.
        {"1234.5", "#,###", 1234.5, "0.0"},
        {"1,234,567.891", "", 1234567.891, "#,##0.000"},
        {".03", "", 0.03, "#.00"},
        {"0", "", 0, "0"},
        {"1.234568E+07", "", 12345680, "0.000000E+00"},
        {"1E+15", "", 1e15, "0E+00"},
        // Codes, grouping out of step, words and the digits a cell cannot keep stay texts.
        {"007", "", {}, ""},
        {"12,34", "#,###", {}, ""},
        {"1,2345", "", {}, ""},
        {"(5)", "#,###", {}, ""},
        {"5.", "", {}, ""},
        {" 5", "", {}, ""},
        {"Total", "", {}, ""},
        {"1234567890123456", "", {}, ""},
        {"", "#,###", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<output::NumberCell> cell =
            output::ReadNumberCell(QString::fromLatin1(c.text), QString::fromLatin1(c.mask));
        // A fatal check, since the lines below read both values: past it, either both are present
        // or the text was rightly left as text and the case is done.
        ASSERT_EQ(cell.has_value(), c.value.has_value());
        if (!cell) continue;
        EXPECT_DOUBLE_EQ(cell->value, *c.value);
        EXPECT_EQ(cell->format, QString::fromLatin1(c.format));
    }
    // Masks whose marks mean something else to Excel have no equivalent.
    for (const char* mask : {"", "#,", "0.0.0", "#;#", "@", "x,#"})
        EXPECT_FALSE(output::ExcelNumberFormat(QString::fromLatin1(mask))) << mask;
}

} // namespace

namespace {

// A file size limit makes the disk fill up part way through a write.
class FileSizeLimit {
public:
    // Applies to the whole process, so an object of this class should live just as long as the
    // writes it is meant to break. Anything else written to a file meanwhile, such as a log, is
    // under the same limit.
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &m_old);
        // The default action of SIGXFSZ ends the process. With the signal ignored, a write past
        // the limit returns an error instead, which is what the export has to handle.
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        // Only the soft limit is lowered. The hard limit stays as it was, because an ordinary
        // process could not raise it again afterwards.
        const rlimit limit{bytes, m_old.rlim_max};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        // The limit goes back before the signal handler; in the other order a write in between
        // could still hit the limit and end the test program.
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_handler);
    }

private:
    rlimit m_old{};
    void (*m_handler)(int);
};

TEST_F(ExcelExport, AWriteThatFailsPartWayLeavesTheOldFiles) {
    buildDetail();
    // Enough rows of their own that the new sheet cannot fit under the limit.
    flexgrid::FlexGrid& g = grid();
    const int first = g.Rows();
    g.SetRows(first + 3000);
    // The last number jumps from row to row (9141 for row 10, 7053 for row 11). An xlsx file is
    // zipped, and texts that repeated exactly would shrink far more and might fit under the limit.
    for (int r = first; r < g.Rows(); ++r)
        for (int c = 1; c < g.Cols(); ++c)
            g.SetTextMatrix(r, c, QStringLiteral("row %1 column %2 %3").arg(r).arg(c).arg(r * 7919 % 10007));
    makeWorkbook(QStringLiteral("old.xlsx"));
    const QByteArray oldBook = bytes(file(QStringLiteral("old.xlsx")));
    QFile text(file(QStringLiteral("old.txt")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("the old text\r\n");
    text.close();
    {
        // The limit is 4096 bytes above the old workbook's size. It holds for this block alone, so
        // that the files can be compared afterwards under normal conditions.
        const FileSizeLimit limit(rlim_t(oldBook.size()) + 4096);
        recorder->answerInput(QStringLiteral("Ads"));
        exportTo(QStringLiteral("old.xlsx"));
        host.saveAnswer = file(QStringLiteral("old.txt"));
        // The second button writes the text export, which asks for no sheet name, so nothing is
        // queued for it.
        RunEvent([] { MDIForm1::Default().ClickButton(QStringLiteral("export2")); });
    }
    // The name box and an error for the workbook, then an error alone for the text file: the first
    // failure does not keep the second export from running.
    ASSERT_EQ(styles(), (std::vector<int>{kInput, int(vb::vbOKOnly), int(vb::vbOKOnly)}));
    // The message names the file the user chose, not a temporary one that the write may have gone
    // through.
    EXPECT_TRUE(recorder->boxes()[1].prompt.contains(file(QStringLiteral("old.xlsx"))))
        << recorder->boxes()[1].prompt.toStdString();
    EXPECT_TRUE(recorder->boxes()[2].prompt.contains(file(QStringLiteral("old.txt"))))
        << recorder->boxes()[2].prompt.toStdString();
    EXPECT_EQ(bytes(file(QStringLiteral("old.xlsx"))), oldBook);
    EXPECT_EQ(bytes(file(QStringLiteral("old.txt"))), QByteArray("the old text\r\n"));
    // entryList sorts by name by default, so the two names can be compared in a fixed order.
    QStringList left = QDir(path()).entryList(QDir::Files);
    EXPECT_EQ(left, (QStringList{"old.txt", "old.xlsx"})); // no temporary file stays behind
}

} // namespace
