// The workbook object model: sheets by name and in order, a worksheet added
// after the last one, names by Excel's rules, saving once.

#include "platform/excel/Workbook.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

using namespace excel;

class WorkbookModel : public testsupport::TempDirTest {};

TEST_F(WorkbookModel, SheetsOfANewAndOfAnOpenedWorkbook) {
    auto book = Workbook::Create();
    ASSERT_EQ(book->Count(), 1);
    EXPECT_TRUE(book->IsNew());
    EXPECT_EQ(book->Item(0).Name(), QStringLiteral("Sheet1"));
    book->Item(0).SetName(QStringLiteral("Report"));
    Worksheet& second = book->Add();
    EXPECT_EQ(second.Name(), QStringLiteral("Sheet2"));
    EXPECT_THROW(second.SetName(QStringLiteral("REPORT")), vb::VbError);
    EXPECT_EQ(second.Name(), QStringLiteral("Sheet2")); // a refused name changes nothing
    second.SetName(QStringLiteral("Sheet1"));           // free again
    EXPECT_THROW(book->Item(2), vb::VbError);
    book->Save(file("book.xlsx"));
    EXPECT_THROW(book->Save(file("book.xlsx")), vb::VbError);

    auto opened = Workbook::Open(file("book.xlsx"));
    EXPECT_FALSE(opened->IsNew());
    EXPECT_EQ(opened->SheetNames(), (QStringList{QStringLiteral("Report"), QStringLiteral("Sheet1")}));
    ASSERT_NE(opened->Find(QStringLiteral("Report")), nullptr);
    EXPECT_EQ(opened->Find(QStringLiteral("report")), nullptr); // the existing-sheet test is exact
    Worksheet& existing = *opened->Find(QStringLiteral("Report"));
    EXPECT_TRUE(existing.IsExisting());
    EXPECT_THROW(existing.SetName(QStringLiteral("Renamed")), vb::VbError);
    // "Sheet3": the first free name from the count on, without regard to case.
    EXPECT_EQ(opened->Add().Name(), QStringLiteral("Sheet3"));
    EXPECT_EQ(opened->Count(), 3);
    EXPECT_EQ(opened->Item(2).Name(), QStringLiteral("Sheet3"));
}

TEST_F(WorkbookModel, MissingFilesAndContentGivenOutOfOrder) {
    try {
        Workbook::Open(file("none.xlsx"));
        FAIL() << "opened a missing file";
    } catch (const vb::VbError& e) {
        EXPECT_EQ(e.Number, vb::err::FileNotFound);
        EXPECT_TRUE(e.Description.contains(file("none.xlsx")));
    }
    auto book = Workbook::Create();
    SheetContent& content = book->Item(0).Content();
    content.setText(1, 1, u"first");
    EXPECT_THROW(content.pasteBlock(CellBlock(1, 1)), vb::VbError); // the block comes first
}
