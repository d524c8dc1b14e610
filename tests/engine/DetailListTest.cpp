// The detail list's query: filter literals per field type, and the failures of
// a query the database refuses; groups only for fields with a level.

#include "frame/MDIForm1.h"
#include "frame/frmMain.h"
#include "platform/flexgrid/FlexGrid.h"
#include "report/PublicModule.h"
#include "tests/engine/EngineTest.h"

#include <gtest/gtest.h>

using enginetest::DetailField;

namespace {

class DetailListTest : public enginetest::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        const QString data = folder("report");
        enginetest::WriteData(data + "/ADS.DBF",
                              {{"BRAND", 'C', 8},
                               {"MONTH", 'N', 2},
                               {"ADDATE", 'D', 8},
                               {"PAID", 'L', 1},
                               {"SPEND", 'N', 8, 2}},
                              {{"O'Neil", 1, QDate(2024, 3, 5), true, 10},
                               {"Acme", 3, QDate(2024, 1, 2), false, 20},
                               {"Acme", 2, QDate(2024, 3, 5), true, 30}});
        enginetest::WriteLayout(data + "/ADS.DTR", {DetailField("BRAND", "Brand", "C", 8, 0, true, 1),
                                                    DetailField("MONTH", "Month", "N", 2, 0, true, 2),
                                                    DetailField("ADDATE", "Date", "D", 8, 0, true, 3),
                                                    DetailField("PAID", "Paid", "L", 1, 0, false, 0),
                                                    DetailField("SPEND", "Spend", "N", 8, 2, true, 4)});
        ASSERT_TRUE(Open(data + "/ADS.DTR"));
    }
    int Index(const char* name) { return FindDimensionByName(QString::fromLatin1(name)); }
    void Filter(const char* name, const QStringList& values, const QString& tag = {}) {
        ValueList& list = MDIForm1::Default().cmbField(Index(name));
        SetValueFilter(list, list.List(0), values);
        list.Tag = tag;
    }
    QStringList Column(int col) {
        const flexgrid::FlexGrid& g = frmMain::Default().VSFlexGrid1;
        QStringList texts;
        for (int r = 1; r < g.Rows(); ++r)
            texts << g.TextMatrix(r, col);
        return texts;
    }
};

TEST_F(DetailListTest, FilterLiteralsByFieldType) {
    Filter("BRAND", {"O'Neil"});
    Filter("MONTH", {"Jan", "Mar"}, QStringLiteral("MonthStrRev"));
    Filter("ADDATE", {"05/03/2024", "not a date"});
    Filter("SPEND", {"10", "Others", "1) OR (1=1"});
    Filter("PAID", {"True"});
    frmMain& report = frmMain::Default();
    EXPECT_EQ(report.GetFilterValueList(Index("BRAND")), QStringLiteral("'O''Neil'"));
    EXPECT_EQ(report.GetFilterValueList(Index("MONTH")), QStringLiteral("1,3"));
    EXPECT_EQ(report.GetFilterValueList(Index("ADDATE")),
              QStringLiteral("CTOD('03/05/2024'),CTOD('not a date')"));
    EXPECT_EQ(report.GetFilterValueList(Index("SPEND")), QStringLiteral("10,0,'1) OR (1=1'"));
    // A logical field's values as the list shows them.
    Filter("PAID", {"True", "false", "maybe"});
    EXPECT_EQ(report.GetFilterValueList(Index("PAID")), QStringLiteral(".T.,.F."));
    // Month names on a number field named MONTH whose list has no month tag; the
    // "Others" of a tagged list is a condition of its own, not a literal.
    Filter("MONTH", {"Jan", "3"});
    EXPECT_EQ(report.GetFilterValueList(Index("MONTH")), QStringLiteral("1,3"));
    Filter("MONTH", {"Feb", "Others"}, QStringLiteral("MonthStrRev"));
    EXPECT_EQ(report.GetFilterValueList(Index("MONTH")), QStringLiteral("2"));
    // Access data reads neither CTOD nor .T.: its own date and logical forms.
    gDbKind = QStringLiteral("Access");
    Filter("ADDATE", {"05/03/2024"});
    EXPECT_EQ(report.GetFilterValueList(Index("ADDATE")), QStringLiteral("#2024-03-05#"));
    Filter("PAID", {"True", "false"});
    EXPECT_EQ(report.GetFilterValueList(Index("PAID")), QStringLiteral("True,False"));
}

TEST_F(DetailListTest, FiltersRestrictTheRows) {
    Filter("BRAND", {"O'Neil", "Acme"});
    Filter("MONTH", {"Jan", "Feb"}, QStringLiteral("MonthStrRev"));
    frmMain::Default().ShowDetailReport();
    EXPECT_TRUE(recorder->empty()) << qPrintable(recorder->prompts().join('\n'));
    EXPECT_EQ(Column(1), (QStringList{"Acme", "O'Neil"}));
    EXPECT_EQ(Column(3), (QStringList{"05/03/2024", "05/03/2024"}));
    EXPECT_EQ(frmMain::Default().VSFlexGrid1.TextMatrix(0, 1), QStringLiteral("Filtered Brand"));
}

// Filters on a logical field and on a month's "Others" select their records; a
// filter whose values give no literal is refused with a message, never answered
// with no records.
TEST_F(DetailListTest, LogicalAndOthersFiltersAndAnEmptyList) {
    Filter("PAID", {"True"});
    frmMain::Default().ShowDetailReport();
    EXPECT_TRUE(recorder->empty()) << qPrintable(recorder->prompts().join('\n'));
    EXPECT_EQ(Column(1), (QStringList{"Acme", "O'Neil"}));

    ASSERT_TRUE(Open(file("report/ADS.DTR")));
    Filter("MONTH", {"Jan", "Others"}, QStringLiteral("MonthStrRev"));
    frmMain::Default().ShowDetailReport();
    EXPECT_TRUE(recorder->empty()) << qPrintable(recorder->prompts().join('\n'));
    EXPECT_EQ(Column(1), (QStringList{"O'Neil"}));

    ASSERT_TRUE(Open(file("report/ADS.DTR")));
    Filter("PAID", {"maybe"});
    frmMain::Default().ShowDetailReport();
    ASSERT_EQ(recorder->boxes().size(), 1u);
    EXPECT_TRUE(
        recorder->last().prompt.startsWith(QStringLiteral("Error Syntax error: IN needs at least one value")))
        << qPrintable(recorder->last().prompt);
}

TEST_F(DetailListTest, RefusedQueriesAreReported) {
    struct Case {
        const char* what;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"column numbers 1, 2, 4: the order clause names a column the list lacks",
         [] { gDimensions(FindDimensionByName(QStringLiteral("SPEND"))).Divisor = 5; }},
        {"no displayed field",
         [] {
             for (FieldInfo& f : gDimensions)
                 f.Displayed = false;
         }},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(Open(file("report/ADS.DTR")));
        recorder->clear();
        c.change();
        frmMain::Default().ShowDetailReport();
        ASSERT_EQ(recorder->boxes().size(), 1u) << c.what;
        EXPECT_TRUE(recorder->last().prompt.startsWith(QStringLiteral("Error "))) << c.what;
        EXPECT_EQ(recorder->last().icon(), 0) << c.what;
    }
}

TEST_F(DetailListTest, GroupsOnlyForFieldsWithALevel) {
    frmMain::Default().ShowDetailReport();
    const flexgrid::FlexGrid& g = frmMain::Default().VSFlexGrid1;
    EXPECT_EQ(g.Rows(), 4);
    for (int r = 1; r < g.Rows(); ++r)
        EXPECT_FALSE(g.IsSubtotal(r)) << r;
    for (int c = 0; c < g.Cols(); ++c)
        EXPECT_FALSE(g.MergeCol(c)) << c;
    EXPECT_EQ(g.OutlineCol(), 0);
    EXPECT_EQ(Column(4), (QStringList{"30.00", "20.00", "10.00"}));
}

} // namespace
