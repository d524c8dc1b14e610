// The rules both workbook writers share: sheet names, link targets, widths,
// cell texts, references moved by inserted rows, and the sheet description's
// order of rows and cells.

#include "platform/excel/CellBlock.h"
#include "platform/excel/FormulaShift.h"
#include "platform/excel/SheetContent.h"
#include "platform/excel/SheetRules.h"
#include "platform/vb/VbError.h"

#include <gtest/gtest.h>

using namespace excel;

namespace {

// Checks the workbook rules in memory, on single functions and on a sheet description read back
// row by row; no file is written. Where the wording of a refusal matters, the action goes through
// failureOf, which requires error number 1004 and returns the description, so an empty string
// means the action was accepted. Only VbError is caught there, and another exception fails the
// test by itself. The tests of names, links and formulas are tables of input and expected result,
// while the row tests build up state call by call, so the order of their statements decides the
// numbers.
QString failureOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const vb::VbError& e) {
        EXPECT_EQ(e.Number, 1004);
        return e.Description;
    }
    return {};
}

} // namespace

TEST(ExcelRules, SheetNames) {
    const QStringList others = {QStringLiteral("Data"), QStringLiteral("Überblick")};
    struct Case {
        QString name;
        const char* fault; // a piece of the message; null: accepted
    };
    // The two runs of x lie on either side of the length limit. An apostrophe may stand inside a
    // name but not at either end, and "Data (2)" passes because only the whole name can clash. The
    // last two names differ from existing ones in case alone, one of them in a letter outside
    // ASCII.
    const Case cases[] = {
        {QStringLiteral("Report 2024"), nullptr},
        {QString(31, u'x'), nullptr},
        {QStringLiteral("it's"), nullptr},
        {QStringLiteral("Data (2)"), nullptr},
        {QString(), "blank"},
        {QString(32, u'x'), "longer than 31"},
        {QStringLiteral("a:b"), "holds the character :"},
        {QStringLiteral("a\\b"), "holds the character \\"},
        {QStringLiteral("a/b"), "holds the character /"},
        {QStringLiteral("why?"), "holds the character ?"},
        {QStringLiteral("a*"), "holds the character *"},
        {QStringLiteral("[x"), "holds the character ["},
        {QStringLiteral("x]"), "holds the character ]"},
        {QStringLiteral("'quoted"), "apostrophe"},
        {QStringLiteral("quoted'"), "apostrophe"},
        {QStringLiteral("DATA"), "named \"Data\""},
        {QStringLiteral("ÜBERBLICK"), "named \"Überblick\""},
    };
    for (const Case& c : cases) {
        const QString message = failureOf([&] { CheckSheetName(c.name, others); });
        // Only a fragment is compared, so the rest of the message may be reworded. For a clash the
        // fragment holds the existing sheet's spelling, not the one proposed.
        if (!c.fault)
            EXPECT_TRUE(message.isEmpty()) << qPrintable(c.name) << ": " << qPrintable(message);
        else
            EXPECT_TRUE(message.contains(QString::fromUtf8(c.fault)))
                << qPrintable(c.name) << ": " << qPrintable(message);
    }
}

TEST(ExcelRules, LinkTargetsAreFilePathsWithTheirSpecialCharactersEncoded) {
    // The percent sign is itself encoded, or "100%" could not be told from an escape. A letter
    // such as é becomes its two UTF-8 bytes, %C3%A9. Backslashes turn into slashes, a drive path
    // gets a third slash after "file:", a share's server becomes the host, and a relative path
    // stays without a scheme.
    const std::pair<const char*, const char*> cases[] = {
        {"/data/clips/a.pdf", "file:///data/clips/a.pdf"},
        {"/data/clips/ad #12.pdf", "file:///data/clips/ad%20%2312.pdf"},
        {"/data/100%/a?.pdf", "file:///data/100%25/a%3F.pdf"},
        {"/data/été [1].jpg", "file:///data/%C3%A9t%C3%A9%20%5B1%5D.jpg"},
        {"C:\\clips\\a.pdf", "file:///C:/clips/a.pdf"},
        {"\\\\server\\share\\a.pdf", "file://server/share/a.pdf"},
        {"clips\\a.pdf", "clips/a.pdf"},
    };
    for (const auto& [path, target] : cases)
        EXPECT_EQ(FileLinkTarget(QString::fromUtf8(path)), target) << path;

    // Anything that already carries a scheme is refused, even file:, and so is a path that is
    // empty or only blanks.
    for (const char* refused :
         {"http://example.com/a.pdf", "mailto:a@b.c", "file:///etc/passwd", "javascript:x()", "", "   "})
        EXPECT_FALSE(failureOf([&] { FileLinkTarget(QString::fromUtf8(refused)); }).isEmpty()) << refused;
    EXPECT_TRUE(
        failureOf([] { FileLinkTarget(u'/' + QString(2100, u'a')); }).contains(QStringLiteral("2079")));
}

TEST(ExcelRules, ColumnWidths) {
    // Twips to characters of Calibri 11, and the stored widths a new workbook writes.
    EXPECT_DOUBLE_EQ(ColumnWidthFromTwips(1440), 13.0); // 96 pixels
    // (64 - 5) / 7 = 8.4286, kept to two decimals: 5 pixels of padding, 7 for each digit. The 96
    // pixels above give 91 / 7 = 13 exactly.
    EXPECT_DOUBLE_EQ(ColumnWidthFromTwips(960), 8.43);  // the grid's default, 64 pixels
    // Below 12 pixels, one digit and its padding, the width is a plain share of those 12: 6 / 12 =
    // 0.5.
    EXPECT_DOUBLE_EQ(ColumnWidthFromTwips(90), 0.5);    // 6 pixels, narrower than a digit and padding
    EXPECT_DOUBLE_EQ(ColumnWidthFromTwips(0), 0.0);
    // The stored width includes the padding and is cut down to a 256th: 64 / 7 = 9.1428 becomes
    // 2340 / 256 = 9.140625.
    EXPECT_DOUBLE_EQ(StoredColumnWidth(kDefaultColumnWidth), 9.140625);
    EXPECT_DOUBLE_EQ(StoredColumnWidth(10), 10.7109375);
    EXPECT_DOUBLE_EQ(StoredColumnWidth(0.5), 0.85546875);
    EXPECT_DOUBLE_EQ(StoredColumnWidth(0), 0.0);
}

TEST(ExcelRules, CellTexts) {
    // Look-alikes of the file's escapes are escaped, control characters on request.
    EXPECT_EQ(EscapeCellText("a_x0041_b", false), "a_x005F_x0041_b");
    // Only an underscore, x, four hex digits and an underscore make an escape; three digits or
    // letters beyond F are left as they are.
    EXPECT_EQ(EscapeCellText("a_x004_b _xZZZZ_", false), "a_x004_b _xZZZZ_");
    // Tab and line feed stay, because XML can hold them, while character 1 cannot be written as it
    // is.
    EXPECT_EQ(EscapeCellText("a\x01\tb\n", true), "a_x0001_\tb\n");
    EXPECT_EQ(EscapeCellText("a\x01", false), "a\x01");

    CellBlock block(1, 3);
    // With the pair the text has kMaxCellText + 1 units. Cutting at the limit would leave half a
    // pair, so the whole pair has to go and one unit stays unused.
    QString longText(kMaxCellText - 1, u'a');
    longText += QChar(0xD83D);
    longText += QChar(0xDE00); // a pair that would straddle the limit
    block.setText(0, 0, longText);
    EXPECT_EQ(block.text(block.at(0, 0)).size(), std::size_t(kMaxCellText - 1));
    // A lone surrogate and U+FFFE are not valid XML characters; each is replaced by U+FFFD, the
    // bytes EF BF BD.
    block.setText(0, 1, QStringView(u"\xD800x\xFFFE"));
    EXPECT_EQ(block.text(block.at(0, 1)), "\xEF\xBF\xBDx\xEF\xBF\xBD");
    EXPECT_THROW(block.setNumber(0, 2, std::numeric_limits<double>::infinity()), vb::VbError);
    EXPECT_THROW(CellBlock(kMaxRows + 1, 1), vb::VbError);
}

TEST(ExcelRules, FormulasFollowTheirRowsDown) {
    // Three rows inserted above row 2: old row n ≥ 2 is row n + 3.
    const RowMapping rowOf = [](int row) { return row >= 2 ? row + 3 : row; };
    // Absolute references move like relative ones, since the rows themselves moved. TAX2023 is a
    // real cell, as column TAX comes before XFD, but LOG10 and ATAN2 are functions and A1B2 is a
    // name. Row 1048573 lands exactly on the last row, 1048576; row 1048574 would pass it and
    // becomes #REF!.
    const std::pair<const char*, const char*> cases[] = {
        {"SUM(B1:B9)", "SUM(B1:B12)"},
        {"$A$2+A$3*$B4", "$A$5+A$6*$B7"},
        {"SUM(2:4)+SUM(A:C)", "SUM(5:7)+SUM(A:C)"},
        {"Report!C5+'Report'!D6", "Report!C8+'Report'!D9"},
        {"Data!C5+'Other sheet'!D6+[1]Report!A2", "Data!C5+'Other sheet'!D6+[1]Report!A2"},
        {"Sheet1:Sheet3!A2", "Sheet1:Sheet3!A2"},
        {"\"B2 stays\"&B2", "\"B2 stays\"&B5"},
        {"LOG10(A2)+ATAN2(1,B2)", "LOG10(A5)+ATAN2(1,B5)"},
        {"1.5E+3*TAX2023+A1B2", "1.5E+3*TAX2026+A1B2"},
        {"Table1[[#This Row],[A2]]+A2", "Table1[[#This Row],[A2]]+A5"},
        {"IF(#REF!,XFD2,A1048573)", "IF(#REF!,XFD5,A1048576)"},
        {"A1048574", "#REF!"},
    };
    // The sheet is given as "report" and still matches Report!, so case does not count. The flag
    // true makes unqualified references the sheet's own; those to other sheets, other workbooks or
    // a span of sheets stay.
    for (const auto& [before, after] : cases)
        EXPECT_EQ(ShiftFormulaRows(QString::fromUtf8(before), QStringLiteral("report"), true, rowOf),
                  QString::fromUtf8(after))
            << before;
    // In a defined name only qualified references are the sheet's.
    EXPECT_EQ(ShiftFormulaRows(u"Report!$A$2:$B$3+A2", QStringLiteral("Report"), false, rowOf),
              QStringLiteral("Report!$A$5:$B$6+A2"));

    EXPECT_EQ(ShiftAreaList(u"A1:B2 C3", rowOf), QStringLiteral("A1:B5 C6"));
    // One bad area rejects the whole list instead of giving a partial result.
    EXPECT_FALSE(ShiftAreaList(u"A1:B", rowOf));
    // 1048575 + 3 lies past the last row; an area list has no #REF! to put there, so it fails.
    EXPECT_FALSE(ShiftAreaList(u"A1048575", rowOf));
}

TEST(ExcelRules, InsertedRowsMoveOldRowsAndWhatWasWritten) {
    RowShift shift;
    // Each insert counts rows as they stand after the earlier ones. New rows 1, 2 and 3 to 4
    // touch, so they join into one gap of four and old row 1 ends at 5.
    shift.insert(1, 1); // the export's title rows, one at a time, then its header rows
    shift.insert(2, 1);
    shift.insert(3, 2);
    ASSERT_EQ(shift.gaps().size(), 1u);
    EXPECT_TRUE(shift.uniform());
    EXPECT_EQ(shift.rowOf(1), 5);
    // 0 marks a row that was inserted and has no old row.
    EXPECT_EQ(shift.oldRowAt(4), 0);
    EXPECT_EQ(shift.oldRowAt(5), 1);

    shift.insert(8, 3); // above old row 4, which is now row 8
    EXPECT_FALSE(shift.uniform());
    EXPECT_EQ(shift.rowOf(3), 7);
    EXPECT_EQ(shift.rowOf(4), 11);
    for (int row : {8, 9, 10})
        EXPECT_EQ(shift.oldRowAt(row), 0);
    EXPECT_EQ(shift.oldRowAt(11), 4);
    // Row 9 lies within the new rows 8 to 10, so that gap grows to four and old row 4 moves from
    // 11 to 12. In all 1 + 1 + 2 + 3 + 1 = 8 rows are inserted.
    shift.insert(9, 1); // inside the inserted rows: they grow
    EXPECT_EQ(shift.rowOf(4), 12);
    EXPECT_EQ(shift.inserted(), 8);
}

TEST(ExcelRules, NewRowsComeInOrderWithWrittenCellsOverTheBlock) {
    SheetContent content;
    // The block counts rows and columns from 0, the sheet content from 1.
    CellBlock block(3, 2);
    block.setText(0, 0, u"a");
    block.setNumber(0, 1, 1.5);
    // block row 2 stays empty: no row
    block.setText(2, 1, u"c");
    // The block has to come before other content. It starts at row 1, and the two inserted rows
    // move it to rows 3 to 5, which the calls below count on.
    content.pasteBlock(std::move(block));
    content.insertRows(1, 2);
    content.setText(1, 1, u"Title");
    content.setText(2, 2, u"Head");
    content.setText(5, 1, u"over"); // over the block's "c" row, beside its cell
    // A2 has no text, so its border alone must produce a cell, marked lookOnly.
    content.setBorders(2, 1, 2, 2);
    content.addLink(3, 1, QStringLiteral("/x/a.pdf"));
    content.addLink(4, 1, QStringLiteral("/x/b.pdf")); // a row the block leaves empty
    content.insertRows(1, 1);                          // moves everything down once more

    std::vector<std::string> seen;
    NewRows rows(content);
    // A row number of 0 ends the walk, which works because sheet rows start at 1.
    while (const int row = rows.nextRow()) {
        for (const NewCell& cell : rows.take()) {
            // Numbers are shown times ten as integers, so 1.5 reads 15. The marks added after the
            // text are | for a border, @ for a link and ~ for a cell without a value.
            std::string text = CellName(row, cell.col) + "=" +
                               (cell.kind == CellKind::Number ? std::to_string(int(cell.number * 10))
                                                              : std::string(cell.text));
            if (content.styles()[cell.style].border) text += "|";
            if (cell.link) text += "@" + cell.link->target;
            if (cell.lookOnly) text += "~";
            seen.push_back(text);
        }
    }
    // Row 1 is missing because the last insert put it there and nothing was written to it.
    const std::vector<std::string> expected = {
        "A2=Title", "A3=|~", "B3=Head|", "A4=a@file:///x/a.pdf", "B4=15", "A5=@file:///x/b.pdf~",
        "A6=over",  "B6=c"};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(content.extent(), (CellPos{6, 2}));
}

TEST(ExcelRules, NothingIsPushedOffTheSheet) {
    SheetContent content;
    // The block's height counts even though its cells are empty: two more rows fill the sheet
    // exactly, and a third has no place.
    content.pasteBlock(CellBlock(kMaxRows - 2, 1));
    EXPECT_NO_THROW(content.insertRows(1, 2));
    EXPECT_TRUE(failureOf([&] { content.insertRows(1, 1); }).contains(QStringLiteral("past its last row")));

    SheetContent written;
    // One written cell in the last row is enough to block an insert anywhere above it.
    written.setText(kMaxRows, 1, u"last");
    EXPECT_FALSE(failureOf([&] { written.insertRows(5, 1); }).isEmpty());
}
