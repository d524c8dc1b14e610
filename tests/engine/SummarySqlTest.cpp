// The page statements and page descriptors of a cross-tab layout, compared
// character for character.

#include "engine/SummarySql.h"
#include "platform/vb/VbError.h"
#include "tests/engine/EngineFixtures.h"
#include "tests/engine/LayoutBuilder.h"
#include "tests/support/MessageRecorder.h"

#include <gtest/gtest.h>

using enginetest::DimSpec;
using enginetest::VarSpec;

namespace {

// Holds one layout state that both helpers refill from specs, so a test describes only dimensions
// and variables and reads back the generated text. Each call replaces the state of the one before;
// after a call the arrays still hold that layout and can be passed to other engine functions.
class SummarySqlTest : public ::testing::Test {
protected:
    // Runs the whole path from specs to page statements. The table name is fixed, which is why
    // every expected statement reads from ADS.DBF.
    engine::SummarySql Build(const std::vector<DimSpec>& dims, const std::vector<VarSpec>& vars,
                             const QString& kind = QStringLiteral("FoxPro"), const QString& criteria = {}) {
        enginetest::BuildLayout(dims, vars, m_dims, m_vars, m_lists);
        engine::LayoutInput in{m_dims, m_vars, m_lists, kind, QStringLiteral("ADS.DBF"), criteria};
        return engine::BuildSummarySql(in);
    }
    // Builds the descriptor of one page alone, without variables. field is the 1-based array
    // position of the level-1 column dimension; rest lists the positions of the deeper levels and
    // is empty for a single level.
    QString Descriptor(const std::vector<DimSpec>& dims, int field, const QString& rest) {
        enginetest::BuildLayout(dims, {}, m_dims, m_vars, m_lists);
        return engine::BuildPageDescriptor(m_dims, m_lists, field, rest, {}, {});
    }

    FieldArray m_dims;
    FieldArray m_vars;
    ValueLists m_lists;
};

// Level 1 comes from the default, so it is displayed; the two decimals give the 2 in
// ROUND(SUM(SPEND),2).
const VarSpec kSpend = enginetest::Var(QStringLiteral("SPEND"), QStringLiteral("Spend"), 12, 2);

// An unfiltered character dimension with the default length of 10. That length shows in the cases
// with Others, where the literal is padded to ten characters.
DimSpec Row(const QString& name, int level = 1) {
    DimSpec d;
    d.name = name;
    d.level = level;
    d.items = {QStringLiteral("A"), QStringLiteral("B")};
    return d;
}

// A numeric column dimension of length 4, which gives the four zeros of an Others value and the
// four nines of a total key. key goes into the Dec member, which for a level-1 column decides the
// page; on deeper levels the tests leave it 0.
DimSpec Col(const QString& name, int level, int key = 0) {
    DimSpec d;
    d.name = name;
    d.type = QStringLiteral("N");
    d.len = 4;
    d.layout = QStringLiteral("C");
    d.level = level;
    d.dec = key;
    d.items = {QStringLiteral("2019"), QStringLiteral("2020")};
    return d;
}

// The tag makes month names comparable with a numeric field: Jan and Mar reach the filter as 1 and
// 3.
TEST_F(SummarySqlTest, FilteredMonthColumnUnderAYearColumn) {
    DimSpec month = Col(QStringLiteral("MONTH"), 2);
    month.len = 2;
    month.items = {QStringLiteral("Jan"), QStringLiteral("Mar")};
    month.filtered = true;
    month.tag = QStringLiteral("MonthStrRev");
    auto out = Build({Row(QStringLiteral("CHANNEL")), Col(QStringLiteral("YEAR"), 1), month}, {kSpend});
    // Element 0 is an unused empty string, so one page makes a list of two and page n is found at
    // index n.
    ASSERT_EQ(out.pageSql.size(), 2);
    EXPECT_EQ(out.pageSql[0], QString());
    // WHERE 1=1 lets every further condition start with AND, whether or not another stands before
    // it. YEAR has no filter and adds no condition; three selected fields give the grouping
    // positions 1 to 3.
    EXPECT_EQ(out.pageSql[1],
              QStringLiteral("select CHANNEL, YEAR, MONTH,  ROUND(SUM(SPEND),2) AS SPEND from ADS.DBF "
                             "WHERE 1=1  AND INLIST(MONTH,1,3) group by 1 ,2 ,3 order by 1 ,2 ,3"));
    EXPECT_EQ(out.downLevels, 1);
    EXPECT_EQ(out.acrossLevels, 2);
    EXPECT_EQ(out.rowFieldList, QStringLiteral("CHANNEL"));
}

// Checks the select item and the filter condition of a dimension together, because they depend on
// each other. The Others form folds unselected values into one value in the select list, so the
// same records must not be filtered away and the condition is empty.
TEST_F(SummarySqlTest, DimensionItems) {
    struct Case {
        const char* what;
        DimSpec dim;
        const char* item;
        const char* term;
    };
    DimSpec year = Col(QStringLiteral("YEAR"), 1);
    year.filtered = true;
    // Copied after filtered was set, so it differs from year in showOthers alone. The variants
    // below build on each other the same way, and moving a line changes every later copy.
    DimSpec yearOthers = year;
    yearOthers.showOthers = true;
    DimSpec region =
        enginetest::Dim(QStringLiteral("REGION"), QStringLiteral("Region"), QStringLiteral("C"), 4);
    // The blank after East must vanish from the literal, since the field is compared through
    // ALLTRIM.
    region.items = {QStringLiteral("East "), QStringLiteral("West")};
    region.filtered = true;
    DimSpec regionOthers = region;
    regionOthers.showOthers = true;
    // Others has six letters. At length 4 it is neither cut nor padded; at length 10 four blanks
    // follow it.
    DimSpec region10 = regionOthers;
    region10.len = 10;
    // A double quote ends a literal, so one inside the value is written twice: 5" disc becomes
    // "5"" disc".
    DimSpec quoted = regionOthers;
    quoted.items = {QStringLiteral("5\" disc")};
    // Others is picked here as one of the list's values while showOthers is off. Mon becomes 2;
    // Others becomes a test for anything outside 1 to 7, null included, so both select item and
    // condition change.
    DimSpec weekday = Col(QStringLiteral("WEEKDAY"), 2);
    weekday.items = {QStringLiteral("Mon"), QStringLiteral("Others")};
    weekday.filtered = true;
    weekday.tag = QStringLiteral("WeekDayStrRev");
    // Without a tag Others is simply the number 0: the condition lists 0 and 30, and the select
    // item stays plain until showOthers is set. The length of 3 then gives 000.
    DimSpec duration = Col(QStringLiteral("DURATION"), 1);
    duration.len = 3;
    duration.items = {QStringLiteral("Others"), QStringLiteral("30")};
    duration.filtered = true;
    DimSpec durationOthers = duration;
    durationOthers.showOthers = true;
    // The text is no number, so it goes into the list as one quoted literal and its brackets and
    // OR remain part of the value.
    DimSpec odd = Col(QStringLiteral("CODE"), 1);
    odd.items = {QStringLiteral("1) OR (1=1")};
    odd.filtered = true;
    // Filtered with Others but with no value selected: there is nothing to test against, so the
    // field is selected as it is and no condition arises. Without showOthers the same empty
    // selection is an error, as tested further down.
    DimSpec onlyCaption = yearOthers;
    onlyCaption.items = {};
    // The same filter as year, on a page field. Such a selection reaches the statement through the
    // criteria text instead.
    DimSpec page = year;
    page.layout = QStringLiteral("P");
    DimSpec unfiltered = Col(QStringLiteral("YEAR"), 1);

    const Case cases[] = {
        {"plain", unfiltered, "YEAR, ", ""},
        {"filtered, numeric", year, "YEAR, ", " AND INLIST(YEAR,2019,2020)"},
        {"numeric Others form", yearOthers, "IIF(INLIST(YEAR,2019,2020),YEAR,0000) AS YEAR, ", ""},
        {"character filter trims", region, "REGION, ", " AND INLIST(ALLTRIM(REGION),\"East\",\"West\")"},
        {"short character Others keeps six letters", regionOthers,
         "IIF(INLIST(ALLTRIM(REGION),\"East\",\"West\"),REGION,\"Others\") AS REGION, ", ""},
        {"Others padded to FLen", region10,
         "IIF(INLIST(ALLTRIM(REGION),\"East\",\"West\"),REGION,\"Others    \") AS REGION, ", ""},
        {"double quote doubled", quoted,
         "IIF(INLIST(ALLTRIM(REGION),\"5\"\" disc\"),REGION,\"Others\") AS REGION, ", ""},
        // "Others" stands for every weekday number out of range: the page query
        // gives them one value, and the filter keeps them.
        {"weekday names as numbers", weekday, "IIF(INLIST(WEEKDAY,1,2,3,4,5,6,7),WEEKDAY,0000) AS WEEKDAY, ",
         " AND (INLIST(WEEKDAY,2) OR NOT INLIST(WEEKDAY,1,2,3,4,5,6,7) OR WEEKDAY IS NULL)"},
        {"duration Others is 0", duration, "DURATION, ", " AND INLIST(DURATION,0,30)"},
        {"duration Others form", durationOthers, "IIF(INLIST(DURATION,0,30),DURATION,000) AS DURATION, ", ""},
        {"a value that is no number is quoted", odd, "CODE, ", " AND INLIST(CODE,\"1) OR (1=1\")"},
        {"Others form needs a selected value", onlyCaption, "YEAR, ", ""},
        {"page field gets no term", page, "YEAR, ", ""},
    };
    // Each case is loaded as the only dimension, so both calls read dimension 1 together with its
    // list 1.
    for (const Case& c : cases) {
        enginetest::BuildLayout({c.dim}, {}, m_dims, m_vars, m_lists);
        EXPECT_EQ(engine::DimensionItem(m_dims(1), m_lists(1)), QString::fromUtf8(c.item)) << c.what;
        EXPECT_EQ(engine::FilterTerm(m_dims(1), m_lists(1)), QString::fromUtf8(c.term)) << c.what;
    }

    // A filter that selects nothing is said so, not written as a list without values.
    DimSpec none = year;
    // Copied from year, so it is filtered and has showOthers off, the combination in which an
    // empty selection must raise an error.
    none.items = {};
    enginetest::BuildLayout({none}, {}, m_dims, m_vars, m_lists);
    try {
        engine::FilterTerm(m_dims(1), m_lists(1));
        // Reached only when FilterTerm returns, which would otherwise let the test pass without
        // checking the message.
        ADD_FAILURE() << "no error";
    } catch (const vb::VbError& e) {
        EXPECT_EQ(e.Description, QStringLiteral("The value filter of YEAR selects no value"));
    }
    // A null selected among the numbers, and alone.
    DimSpec nulls = year;
    // INLIST cannot match a null, so the null gets its own IS NULL test beside the list, and
    // brackets keep the OR inside the one AND condition.
    nulls.items = {QStringLiteral("2019"), QString()};
    enginetest::BuildLayout({nulls}, {}, m_dims, m_vars, m_lists);
    EXPECT_EQ(engine::FilterTerm(m_dims(1), m_lists(1)),
              QStringLiteral(" AND (INLIST(YEAR,2019) OR YEAR IS NULL)"));
    // With the null as the only value no INLIST is written; IS NULL alone becomes the condition of
    // the Others form.
    nulls.items = {QString()};
    nulls.showOthers = true;
    enginetest::BuildLayout({nulls}, {}, m_dims, m_vars, m_lists);
    EXPECT_EQ(engine::DimensionItem(m_dims(1), m_lists(1)),
              QStringLiteral("IIF(YEAR IS NULL,YEAR,0000) AS YEAR, "));
}

// Covers which variables reach the select list and how each is named. Variables are taken by level
// from 1 up, and the database kind decides between an alias from the field name and one from the
// caption.
TEST_F(SummarySqlTest, MeasureLists) {
    VarSpec spots = enginetest::Var(QStringLiteral("SPOTS"), QStringLiteral("Spots"), 8, 0, 2);
    // The title makes this a calculated measure. It is selected as a constant 0 under its own
    // name, so the result still has a column for it although nothing is summed.
    VarSpec cps = enginetest::Var(QStringLiteral("CPS"), QStringLiteral("Cost per spot"), 10, 2, 3,
                                  QStringLiteral("type=N\r\nSPEND/SPOTS"));
    // Level 0 means not displayed. Placed before a level 4 variable, it also shows that the gap
    // ends the list: that variable is left out.
    VarSpec hidden = enginetest::Var(QStringLiteral("HIDDEN"), QStringLiteral("Hidden"), 8, 0, 0);
    VarSpec after = enginetest::Var(QStringLiteral("AFTER"), QStringLiteral("After"), 8, 0, 4);
    // For Access the caption gives the alias, with the blank turned into an underscore: Net Spend
    // becomes Net_Spend.
    VarSpec net = enginetest::Var(QStringLiteral("NET"), QStringLiteral("Net Spend"), 10, 1, 1);
    // A closing bracket does not fit a plain name, so the alias is put in brackets and the inner
    // one is doubled: Net] Spend becomes [Net]]_Spend].
    VarSpec odd = enginetest::Var(QStringLiteral("ODD"), QStringLiteral("Net] Spend"), 10, 1, 1);
    struct Case {
        const char* what;
        std::vector<VarSpec> vars;
        const char* kind;
        const char* list;
    };
    const Case cases[] = {
        {"sums and a calculated measure",
         {kSpend, spots, cps},
         "FoxPro",
         " ROUND(SUM(SPEND),2) AS SPEND, ROUND(SUM(SPOTS),0) AS SPOTS, 0 AS CPS"},
        {"stops at the first Level 0", {kSpend, hidden, after}, "FoxPro", " ROUND(SUM(SPEND),2) AS SPEND"},
        {"Access aliases by caption", {net}, "Access", " ROUND(SUM(NET),1) AS Net_Spend"},
        {"an Access caption beyond a plain name is bracketed",
         {odd},
         "Access",
         " ROUND(SUM(ODD),1) AS [Net]]_Spend]"},
        {"another dialect has none", {kSpend}, "Other", ""},
        {"no displayed variable", {hidden}, "FoxPro", ""},
    };
    // No dimensions are loaded, since the measure list depends on the variables and the kind
    // alone.
    for (const Case& c : cases) {
        enginetest::BuildLayout({}, c.vars, m_dims, m_vars, m_lists);
        EXPECT_EQ(engine::MeasureList(m_vars, QString::fromUtf8(c.kind)), QString::fromUtf8(c.list))
            << c.what;
    }
}

// FoxPro groups by position, so only the count matters and the list may be empty. Access repeats
// the field list without its trailing comma and blank. An unknown kind gives an empty text.
TEST_F(SummarySqlTest, GroupingLists) {
    EXPECT_EQ(engine::GetGroupByList(3, {}, QStringLiteral("FoxPro")), QStringLiteral("1 ,2 ,3"));
    EXPECT_EQ(engine::GetGroupByList(1, {}, QStringLiteral("FoxPro")), QStringLiteral("1"));
    EXPECT_EQ(engine::GetGroupByList(0, {}, QStringLiteral("FoxPro")), QString());
    EXPECT_EQ(engine::GetGroupByList(2, QStringLiteral("CHANNEL, YEAR, "), QStringLiteral("Access")),
              QStringLiteral("CHANNEL, YEAR"));
    EXPECT_EQ(engine::GetGroupByList(2, QStringLiteral("CHANNEL, YEAR, "), QStringLiteral("Other")),
              QString());
    // The month's place in the year is its code, returned as text so that it can go straight into
    // a statement.
    EXPECT_EQ(engine::TaggedValueToCode(QStringLiteral("MonthStrRev"), QStringLiteral("Mar")),
              QStringLiteral("3"));
    // One past the seven weekdays, so the code cannot meet a real day.
    EXPECT_EQ(engine::TaggedValueToCode(QStringLiteral("WeekDayStrRev"), QStringLiteral("Others")),
              QStringLiteral("8"));
    // Tags are compared with regard to case; an unknown tag gives an empty string and no error.
    EXPECT_EQ(engine::TaggedValueToCode(QStringLiteral("monthstrrev"), QStringLiteral("Mar")), QString());
}

// Runs whole layouts with something left out or unusual and checks the statement, the number of
// row fields and their list together. The three must agree, because they describe the same leading
// columns of the query result.
TEST_F(SummarySqlTest, LayoutEdgeCases) {
    DimSpec filteredRow = Row(QStringLiteral("BRAND"));
    filteredRow.filtered = true;
    // Differs from filteredRow in showOthers alone, which moves the selection from the WHERE
    // clause into the select item.
    DimSpec othersRow = filteredRow;
    othersRow.showOthers = true;
    // Carries a filter of its own, yet the expected statement restricts MEDIA only through the
    // criteria text of the case.
    DimSpec page = enginetest::Dim(QStringLiteral("MEDIA"), QStringLiteral("Media"), QStringLiteral("C"), 6,
                                   0, QStringLiteral("P"), 0);
    page.items = {QStringLiteral("TV")};
    page.filtered = true;
    VarSpec hidden = enginetest::Var(QStringLiteral("HIDDEN"), QStringLiteral("Hidden"), 8, 0, 0);
    // pages holds the expected statements from page 1 on, without the empty element 0. down counts
    // row fields and not levels: two dimensions of level 1 make 2.
    struct Case {
        const char* what;
        std::vector<DimSpec> dims;
        std::vector<VarSpec> vars;
        const char* kind;
        const char* criteria;
        QStringList pages;
        int down;
        const char* rowFields;
    };
    // Row levels are followed from 1 up to the first gap, so a row of level 3 without a level 2 is
    // missing from the select list, the grouping and rowFields alike. Without a level-1 column
    // there is no statement, but the row fields are still counted.
    const Case cases[] = {
        {"no level-1 column dimension: no page",
         {Row(QStringLiteral("CHANNEL")), Col(QStringLiteral("YEAR"), 2)},
         {kSpend},
         "FoxPro",
         "",
         {},
         1,
         "CHANNEL"},
        {"no row dimension",
         {Col(QStringLiteral("YEAR"), 1)},
         {kSpend},
         "FoxPro",
         "",
         {"select YEAR,  ROUND(SUM(SPEND),2) AS SPEND from ADS.DBF WHERE 1=1  group by 1 order by 1"},
         0,
         ""},
        {"row levels with a gap: only level 1",
         {Row(QStringLiteral("CHANNEL")), Row(QStringLiteral("BRAND"), 3), Col(QStringLiteral("YEAR"), 1)},
         {kSpend},
         "FoxPro",
         "",
         {"select CHANNEL, YEAR,  ROUND(SUM(SPEND),2) AS SPEND from ADS.DBF WHERE 1=1  group by 1 ,2 order "
          "by 1 ,2"},
         1,
         "CHANNEL"},
        {"two rows of one level, in array order",
         {Row(QStringLiteral("CHANNEL")), Row(QStringLiteral("BRAND")), Col(QStringLiteral("YEAR"), 1)},
         {kSpend},
         "FoxPro",
         "",
         {"select CHANNEL, BRAND, YEAR,  ROUND(SUM(SPEND),2) AS SPEND from ADS.DBF WHERE 1=1  group by 1 ,2 "
          ",3 "
          "order by 1 ,2 ,3"},
         2,
         "CHANNEL;BRAND"},
        {"filtered row without Others: plain item and a term",
         {filteredRow, Col(QStringLiteral("YEAR"), 1)},
         {kSpend},
         "FoxPro",
         "",
         {"select BRAND, YEAR,  ROUND(SUM(SPEND),2) AS SPEND from ADS.DBF WHERE 1=1  AND "
          "INLIST(ALLTRIM(BRAND),"
          "\"A\",\"B\") group by 1 ,2 order by 1 ,2"},
         1,
         "BRAND"},
        {"filtered row with Others: the Others form, no term",
         {othersRow, Col(QStringLiteral("YEAR"), 1)},
         {kSpend},
         "FoxPro",
         "",
         {"select IIF(INLIST(ALLTRIM(BRAND),\"A\",\"B\"),BRAND,\"Others    \") AS BRAND, YEAR,  "
          "ROUND(SUM(SPEND),2) "
          "AS SPEND from ADS.DBF WHERE 1=1  group by 1 ,2 order by 1 ,2"},
         1,
         "BRAND"},
        {"filtered page field: only the criteria",
         {Row(QStringLiteral("CHANNEL")), page, Col(QStringLiteral("YEAR"), 1)},
         {kSpend},
         "FoxPro",
         "MEDIA in('TV')",
         {"select CHANNEL, YEAR,  ROUND(SUM(SPEND),2) AS SPEND from ADS.DBF WHERE 1=1  AND MEDIA in('TV') "
          "group by "
          "1 ,2 order by 1 ,2"},
         1,
         "CHANNEL"},
        {"no displayed variable: the list ends before from",
         {Row(QStringLiteral("CHANNEL")), Col(QStringLiteral("YEAR"), 1)},
         {hidden},
         "FoxPro",
         "",
         {"select CHANNEL, YEAR,  from ADS.DBF WHERE 1=1  group by 1 ,2 order by 1 ,2"},
         1,
         "CHANNEL"},
        {"Access groups by its select list",
         {Row(QStringLiteral("CHANNEL")), Col(QStringLiteral("YEAR"), 1)},
         {enginetest::Var(QStringLiteral("NET"), QStringLiteral("Net Spend"), 10, 1, 1)},
         "Access",
         "",
         {"select CHANNEL, YEAR,  ROUND(SUM(NET),1) AS Net_Spend from ADS.DBF WHERE 1=1  group by CHANNEL, "
          "YEAR "
          "order by CHANNEL, YEAR"},
         1,
         "CHANNEL"},
        {"another dialect: no measures, no grouping",
         {Row(QStringLiteral("CHANNEL")), Col(QStringLiteral("YEAR"), 1)},
         {kSpend},
         "Other",
         "",
         {"select CHANNEL, YEAR,  from ADS.DBF WHERE 1=1 "},
         1,
         "CHANNEL"},
    };
    for (const Case& c : cases) {
        auto out = Build(c.dims, c.vars, QString::fromUtf8(c.kind), QString::fromUtf8(c.criteria));
        // mid(1) drops the unused element 0. It also gives an empty list when there are no pages
        // at all.
        EXPECT_EQ(out.pageSql.mid(1), c.pages) << c.what;
        EXPECT_EQ(out.downLevels, c.down) << c.what;
        EXPECT_EQ(out.rowFieldList, QString::fromUtf8(c.rowFields)) << c.what;
    }
}

// A page comes from a level-1 column dimension, its number from the key and not from the array
// order. Deeper column levels are shared by all pages.
TEST_F(SummarySqlTest, PagesFollowTheirKeys) {
    // The key-2 dimension comes first in the array; the key-5 one fits no page.
    DimSpec second = Col(QStringLiteral("QUARTER"), 1, 2);
    // Key 0 makes this page 1 although it stands behind QUARTER in the array; key 2 makes QUARTER
    // page 2.
    DimSpec first = Col(QStringLiteral("YEAR"), 1, 0);
    DimSpec stray = Col(QStringLiteral("WEEK"), 1, 5);
    // Level 2, so it opens no page and appears in the chain of both.
    DimSpec nested = enginetest::Dim(QStringLiteral("REGION"), QStringLiteral("Region"), QStringLiteral("C"),
                                     8, 0, QStringLiteral("C"), 2);
    nested.items = {QStringLiteral("East")};
    // The array order is CHANNEL 1, QUARTER 2, WEEK 3, YEAR 4, REGION 5. The index lists at the
    // end of the test refer to these positions.
    auto out = Build({Row(QStringLiteral("CHANNEL")), second, stray, first, nested}, {kSpend});
    // The empty element 0 and two pages; WEEK gets none.
    ASSERT_EQ(out.pageSql.size(), 3);
    EXPECT_TRUE(out.pageSql[1].startsWith(QStringLiteral("select CHANNEL, YEAR, REGION,  ROUND")))
        << qPrintable(out.pageSql[1]);
    EXPECT_TRUE(out.pageSql[2].startsWith(QStringLiteral("select CHANNEL, QUARTER, REGION,  ROUND")))
        << qPrintable(out.pageSql[2]);
    // The chains join field names with semicolons, for use as keys; acrossNames joins the captions
    // for display.
    EXPECT_EQ(out.acrossChains,
              (QStringList{QString(), QStringLiteral("YEAR;REGION"), QStringLiteral("QUARTER;REGION")}));
    // YEAR and QUARTER have no description, so their names serve as captions, while REGION shows
    // its own.
    EXPECT_EQ(out.acrossNames,
              (QStringList{QString(), QStringLiteral("YEAR, Region"), QStringLiteral("QUARTER, Region")}));
    // Runs parallel to pageSql, with element 0 unused here too.
    EXPECT_EQ(out.pageDescriptors.size(), 3);
    // Turns names back into array positions: YEAR;REGION is 4,5 and QUARTER;REGION is 2,5.
    EXPECT_EQ(engine::GetAcrossIndexLists(m_dims, out.acrossChains),
              (QStringList{QString(), QStringLiteral("4,5"), QStringLiteral("2,5")}));
}

TEST_F(SummarySqlTest, AcrossLevelsCountGaps) {
    // Levels are counted up to the number of dimensions; a gap does not stop the count.
    enginetest::BuildLayout(
        {Row(QStringLiteral("CHANNEL")), Col(QStringLiteral("YEAR"), 1), Col(QStringLiteral("WEEK"), 3)}, {},
        m_dims, m_vars, m_lists);
    // Three dimensions, so levels 1 to 3 are looked at: 1 and 3 hold a column, which counts 2.
    EXPECT_EQ(engine::CountAcrossLevels(m_dims), 2);
    // Without the row dimension only levels 1 and 2 are looked at. WEEK at level 3 is out of reach
    // and the count falls to 1.
    enginetest::BuildLayout({Col(QStringLiteral("YEAR"), 1), Col(QStringLiteral("WEEK"), 3)}, {}, m_dims,
                            m_vars, m_lists);
    EXPECT_EQ(engine::CountAcrossLevels(m_dims), 1);
    enginetest::BuildLayout({Row(QStringLiteral("CHANNEL"))}, {}, m_dims, m_vars, m_lists);
    EXPECT_EQ(engine::CountAcrossLevels(m_dims), 0);
    // No dimensions means no level to look at, so the result is 0 and no element is read.
    FieldArray none;
    EXPECT_EQ(engine::CountAcrossLevels(none), 0);
}

// Each entry is the key values of all levels, a colon, and the captions joined by a bar. The
// deeper level runs fastest, so every year lists its regions and then its region total before the
// next year starts.
TEST_F(SummarySqlTest, DescriptorOfARegionColumnUnderAYearColumn) {
    DimSpec year = Col(QStringLiteral("YEAR"), 1);
    year.desc = QStringLiteral("Year");
    DimSpec region = enginetest::Dim(QStringLiteral("REGION"), QStringLiteral("Region"), QStringLiteral("C"),
                                     8, 0, QStringLiteral("C"), 2);
    region.items = {QStringLiteral("East"), QStringLiteral("West")};
    // Being filtered is enough to add an Others entry after the selected regions; showOthers stays
    // off.
    region.filtered = true;
    auto out = Build({Row(QStringLiteral("CHANNEL")), year, region}, {kSpend});
    ASSERT_EQ(out.pageDescriptors.size(), 2);
    EXPECT_EQ(out.acrossChains[1], QStringLiteral("YEAR;REGION"));
    EXPECT_EQ(out.acrossNames[1], QStringLiteral("Year, Region"));
    // A character total has the key '^', a numeric one a negative number of nines as long as the
    // field: -9999 for length 4. Others is padded to the region's 8 characters, while East and
    // West keep their length. The year total closes the list and spans the regions, so its caption
    // has one part.
    EXPECT_EQ(out.pageDescriptors[1],
              QStringLiteral(
                  "2019,'East':2019|East;2019,'West':2019|West;2019,'Others  ':2019|Others;2019,'^':2019|"
                  "Total Region;2020,'East':2020|East;2020,'West':2020|West;2020,'Others  ':2020|Others;"
                  "2020,'^':2020|Total Region;-9999,'^':Total Year"));
}

// Takes one dimension at a time, so that each entry is a single key and caption and the rules for
// literals, numbers and totals show separately.
TEST_F(SummarySqlTest, DescriptorItems) {
    DimSpec padded = enginetest::Dim(QStringLiteral("BRAND"), QStringLiteral("Brand"), QStringLiteral("C"), 6,
                                     0, QStringLiteral("C"), 1);
    // The key keeps the blanks of the value, because it must match the data; only the caption is
    // trimmed. A blank value would leave no caption, so it gets an underscore.
    padded.items = {QStringLiteral("AB  "), QStringLiteral("   ")};
    DimSpec single = padded;
    // The value is item 0 here, where other lists have their caption. Reading from item 1 would
    // find nothing.
    single.singleValue = true;
    single.items = {QStringLiteral("ONLY")};
    DimSpec shortOthers = padded;
    // Shorter than the word Others, which is still written in full.
    shortOthers.len = 4;
    shortOthers.items = {QStringLiteral("AB")};
    shortOthers.filtered = true;
    DimSpec longOthers = shortOthers;
    longOthers.len = 10;
    // No tag is set, yet Jan comes out as 1. Others is 0, the value the page query gives to
    // numbers out of range, and length 2 makes the total key -99.
    DimSpec month = Col(QStringLiteral("MONTH"), 1);
    month.desc = QStringLiteral("Month");
    month.len = 2;
    month.items = {QStringLiteral("Jan"), QStringLiteral("Others")};
    DimSpec weekday = Col(QStringLiteral("WEEKDAY"), 1);
    weekday.desc = QStringLiteral("Day");
    // One digit, so the total key is -9.
    weekday.len = 1;
    weekday.items = {QStringLiteral("Sun"), QStringLiteral("Others")};
    DimSpec duration = Col(QStringLiteral("DURATION"), 1);
    // The blanks around the description must not reach the caption, which reads Total Length. The
    // value with blanks likewise gives 30 as both key and caption.
    duration.desc = QStringLiteral(" Length ");
    duration.len = 3;
    duration.items = {QStringLiteral("Others"), QStringLiteral(" 30 ")};
    struct Case {
        const char* what;
        DimSpec dim;
        const char* descriptor;
    };
    const Case cases[] = {
        {"blank-padded literal, trimmed caption, blank gets _", padded, "'AB  ':AB;'   ':_;'^':Total Brand"},
        {"a single-item list gives item 0", single, "'ONLY':ONLY;'^':Total Brand"},
        {"a short Others literal keeps six letters", shortOthers, "'AB':AB;'Others':Others;'^':Total Brand"},
        {"Others padded to FLen", longOthers, "'AB':AB;'Others    ':Others;'^':Total Brand"},
        // Out-of-range months and weekdays come from the page query as 0, one "Others" group.
        {"month names become numbers; Others is 0", month, "1:Jan;0:Others;-99:Total Month"},
        {"weekday Others is 0", weekday, "1:Sun;0:Others;-9:Total Day"},
        {"numeric Others is 0; total caption trimmed", duration, "0:Others;30:30;-999:Total Length"},
    };
    // Field 1 with an empty rest describes a page with a single column level.
    for (const Case& c : cases)
        EXPECT_EQ(Descriptor({c.dim}, 1, {}), QString::fromUtf8(c.descriptor)) << c.what;
}

// YEAR is filtered and gets an Others entry with key 0; WEEK is not filtered and gets none. The
// Others year is crossed with the weeks like a real year, so it has its own entry for week 1 and
// its own week total.
TEST_F(SummarySqlTest, FilteredDimensionGetsOthersWithoutShowOthers) {
    DimSpec year = Col(QStringLiteral("YEAR"), 1);
    year.desc = QStringLiteral("Year");
    year.items = {QStringLiteral("2019")};
    year.filtered = true;
    DimSpec week = Col(QStringLiteral("WEEK"), 2);
    week.desc = QStringLiteral("Week");
    week.len = 2;
    week.items = {QStringLiteral("1")};
    // The rest "2" is the array position of WEEK. Each key is a pair: 0,-99 is the week total
    // within the Others year, and -9999,-99 the total of both levels.
    EXPECT_EQ(Descriptor({year, week}, 1, QStringLiteral("2")),
              QStringLiteral("2019,1:2019|1;2019,-99:2019|Total Week;0,1:Others|1;0,-99:Others|Total Week;"
                             "-9999,-99:Total Year"));
}

TEST_F(SummarySqlTest, DescriptorFailureIsShownAndLeavesTheLevelOut) {
    // Must exist before the calls below, so that their messages are recorded and can be counted.
    testsupport::MessageRecorder recorder;
    DimSpec year = Col(QStringLiteral("YEAR"), 1);
    year.desc = QStringLiteral("Year");
    year.items = {QStringLiteral("2019")};
    // Level 2 names a dimension that does not exist: its entries fail, the
    // level above keeps its total.
    EXPECT_EQ(Descriptor({year}, 1, QStringLiteral("7")), QString());
    // Ends the test on a wrong count, since the next line reads the first box by index.
    ASSERT_EQ(recorder.boxes().size(), 2u);
    EXPECT_EQ(recorder.boxes()[0].icon(), vb::vbCritical);
    // A level-1 field that does not exist fails at once.
    recorder.clear();
    // The layout has one dimension, so position 9 does not exist. The recorder was emptied just
    // before, so the single message counted next belongs to this call.
    EXPECT_EQ(Descriptor({year}, 9, QString()), QString());
    EXPECT_EQ(recorder.boxes().size(), 1u);
}

// Literals must be as long as the character column they are compared with. The chain tells which
// field each key belongs to, and the callback gives that field's size.
TEST_F(SummarySqlTest, FittingPadsCharacterLiterals) {
    // Only REGION has a size. YEAR yields none, so its keys pass through unchanged.
    auto sizes = [](const QString& name) -> std::optional<int> {
        if (name == QLatin1String("REGION")) return 8;
        return std::nullopt;
    };
    struct Case {
        const char* what;
        const char* before;
        const char* after;
    };
    // East has 4 characters and gets 4 blanks to reach 8. In 'O'Neil' the literal ends at the last
    // quote of the key, so the inner one counts as a character: 6 letters and 2 blanks.
    const Case cases[] = {
        {"short literal padded", "2019,'East':2019|East", "2019,'East    ':2019|East"},
        {"a literal of the full size stays", "2019,'Atlantic':2019|Atlantic",
         "2019,'Atlantic':2019|Atlantic"},
        {"total keys stay", "2019,'^':2019|Total Region;-9999,'^':Total Year",
         "2019,'^':2019|Total Region;-9999,'^':Total Year"},
        {"a single quote inside the value is kept", "2019,'O'Neil':2019|O'Neil",
         "2019,'O'Neil  ':2019|O'Neil"},
        {"the caption after the first colon is untouched", "2019,'N':2019|N:x", "2019,'N       ':2019|N:x"},
    };
    for (const Case& c : cases) {
        // The chain has two fields, so the first key of every entry is matched with YEAR and the
        // second with REGION.
        QString once =
            engine::FitDescriptorValues(QString::fromUtf8(c.before), QStringLiteral("YEAR;REGION"), sizes);
        EXPECT_EQ(once, QString::fromUtf8(c.after)) << c.what;
        // A second pass over the fitted text must change nothing, so fitting a descriptor twice
        // does no harm.
        EXPECT_EQ(engine::FitDescriptorValues(once, QStringLiteral("YEAR;REGION"), sizes), once) << c.what;
    }
    // With no size known for the field there is no length to pad to, and the literal stays as it
    // was.
    auto noRecord = [](const QString&) -> std::optional<int> { return std::nullopt; };
    EXPECT_EQ(engine::FitDescriptorValues(QStringLiteral("'East':East"), QStringLiteral("REGION"), noRecord),
              QStringLiteral("'East':East"));
}

} // namespace
