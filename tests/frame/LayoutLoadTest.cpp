// Loading a layout table: the measure selection, detail columns, captions, the
// settings file, and the dimension value lists with their checks.

#include "frame/MDIForm1.h"
#include "frame/frmMain.h"
#include "platform/ado/AccessSource.h"
#include "platform/ado/Connection.h"
#include "platform/vb/Strings.h"
#include "report/PublicModule.h"
#include "tests/frame/FrameTestSupport.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

using namespace frametest;

// Sets just what a dimension needs; width, total, title and the rest keep the defaults of
// LayoutRow.
LayoutRow dimension(const char* name, const char* caption, const char* type, const char* axis, int level) {
    LayoutRow r;
    r.FName = QString::fromLatin1(name);
    r.FDesc = QString::fromLatin1(caption);
    r.FType = QString::fromLatin1(type);
    r.Layout = QString::fromLatin1(axis);
    r.Level = level;
    return r;
}

// Every measure reads the same SPEND column, so tests tell measures apart by caption and level
// alone.
LayoutRow measure(const char* caption, int level, bool showTotal = true) {
    LayoutRow r;
    r.FName = QStringLiteral("SPEND");
    r.FDesc = QString::fromLatin1(caption);
    r.FType = QStringLiteral("N");
    r.FLen = 10;
    r.FDec = 2;
    r.Level = level;
    r.ShowTotal = showTotal;
    return r;
}

class LayoutLoad : public FrameTest {
protected:
    // Opens ADS.DBF with one layout written from `rows`.
    bool openLayout(const std::vector<LayoutRow>& rows, const QString& file = QStringLiteral("x.str")) {
        // Each call gets its own folder (r1, r2, ...), so a test that opens several layouts never
        // meets the tables of an earlier case.
        const QString dir = folder(QStringLiteral("r") + QString::number(++m_count));
        writeAds(dir + "/ADS.DBF");
        writeLayout(dir + QLatin1Char('/') + file, rows);
        return open(dir + QLatin1Char('/') + file);
    }
    int m_count = 0;
};

// Levels are looked up as 1, 2, 3 and so on until one is missing, and then the measures of level 0
// follow in reading order. With levels 1, 2, 0, 3 that takes M1, M2 and M4, finds no level 4, and
// adds M3. With 1, 3, 0 the search ends at the missing level 2, so M2 is left out and M3 follows
// M1. Of two measures on one level the first read wins: 2, 1, 2 gives M2, M1 and drops M3. A lone
// level 2 yields nothing.
TEST_F(LayoutLoad, MeasuresAreTakenByLevelUpToTheFirstGap) {
    struct Case {
        std::vector<int> levels; // of measures "M1", "M2", ... in reading order
        QStringList taken;       // captions of gVariables in order
    } cases[] = {
        {{1, 2, 0, 3}, {"M1", "M2", "M4", "M3"}},
        {{1, 3, 0}, {"M1", "M3"}},
        {{2, 1, 2}, {"M2", "M1"}},
        {{1, 2, 2, 0, 0}, {"M1", "M2", "M4", "M5"}},
        {{0}, {"M1"}},
        {{2}, {}},
    };
    for (const Case& c : cases) {
        // The caption begins with A, so this dimension reads ahead of the measures and the layout
        // has a row to report on.
        std::vector<LayoutRow> rows = {dimension("MEDIA", "A Media", "C", "R", 1)};
        for (size_t i = 0; i < c.levels.size(); ++i)
            rows.push_back(measure(qPrintable(QStringLiteral("M%1").arg(i + 1)), c.levels[i]));
        // Names the level list in a failure message, since all the cases share the same
        // assertions.
        SCOPED_TRACE(::testing::PrintToString(c.levels));
        ASSERT_TRUE(openLayout(rows)) << prompts().join('|').toStdString();
        QStringList taken;
        for (const FieldInfo& v : gVariables)
            taken << v.FDesc;
        EXPECT_EQ(taken, c.taken);
        for (const FieldInfo& v : gVariables) {
            // The rows were all written with ShowTotal true, so a false value on a level 0 measure
            // can come from the load alone.
            EXPECT_EQ(v.ShowTotal, v.Level != 0) << v.FDesc.toStdString();
            // Width 10 with 2 decimals leaves 7 digits once the point is counted: 10 - 2 - 1.
            EXPECT_EQ(v.Layout, QStringLiteral("#,###,###.00"));
            EXPECT_TRUE(v.FType.isEmpty());
        }
    }
}

TEST_F(LayoutLoad, CrossTabDimensionsAndToolbar) {
    ASSERT_TRUE(openLayout(adsCrossTab(), QStringLiteral("Monthly_TV_Spend.str")));
    // Reading order is caption order.
    QStringList names;
    for (const FieldInfo& d : gDimensions)
        names << d.FName;
    // SPEND and SPOTS have no axis letter and are missing here, as they are measures. The order
    // follows the captions Brand, Media, Month, Year, which makes MEDIA number 2 in the one-based
    // checks below.
    EXPECT_EQ(names, (QStringList{"BRAND", "MEDIA", "MONTH", "YEAR"}));
    EXPECT_EQ(gDimensions(2).Layout, QStringLiteral("R"));
    EXPECT_TRUE(gDimensions(2).ShowTotal);
    EXPECT_FALSE(gDimensions(2).Displayed);
    EXPECT_EQ(gDimensions(2).Divisor, 0);
    EXPECT_TRUE(gDimensions(2).Title.isEmpty());
    // The title is written on the Brand row and ends up on the form, while the Media dimension
    // checked above keeps an empty one.
    EXPECT_EQ(frmMain::Default().mReportTitle, QStringLiteral("Spend by Media"));
    // The caption comes from the file name: the extension is dropped and underscores turn into
    // spaces.
    EXPECT_EQ(frmMain::Default().Caption, QStringLiteral("Monthly TV Spend"));
    EXPECT_EQ(MDIForm1::Default().Caption(), QStringLiteral("Monthly TV Spend"));
    EXPECT_FALSE(MDIForm1::Default().Picture2Visible);
    Toolbar& tb = MDIForm1::Default().Toolbar1;
    for (const char* key : {"graph2D", "graph3D", "report", "sep30", "changeLayout", "saveas"})
        EXPECT_TRUE(tb.IsVisible(QString::fromLatin1(key))) << key;
    // This button belongs to detail layouts; the detail test below expects the reverse for it and
    // for the graph buttons.
    EXPECT_FALSE(tb.IsVisible(QStringLiteral("export2")));
}

TEST_F(LayoutLoad, DetailColumnsFollowTheirNumbersWithoutGaps) {
    // The letters A to E in the captions fix the reading order. The lower-case type and the
    // lower-case clipdet are there to show that both come back in capitals.
    std::vector<LayoutRow> rows = {
        {"MEDIA", "A Media", "c", 10, 0, "", 1, false, true, 0, ""},
        {"BRAND", "B Brand", "C", 10, 0, "", 0, false, false, 0, ""},
        {"SPEND", "C Spend", "N", 10, 2, "", 0, false, true, 5, ""},
        {"clipdet", "D Clip", "C", 60, 0, "", 0, false, true, 0, ""},
        {"MONTH", "E Month", "N", 2, 0, "", 0, false, true, 9, ""},
    };
    // The files named in CLIPDET: the data table has none, so add the column.
    const QString dir = folder(QStringLiteral("detail"));
    writeData(dir + "/ADS.DBF",
              {{"BRAND", 'C', 10},
               {"MEDIA", 'C', 10},
               {"MONTH", 'N', 2},
               {"SPEND", 'N', 10, 2},
               {"CLIPDET", 'C', 60}},
              {{"A", "TV", 1, 1.0, ""}});
    writeLayout(dir + "/x.dtr", rows);
    ASSERT_TRUE(open(dir + "/x.dtr")) << prompts().join('|').toStdString();
    EXPECT_TRUE(gIsDtr);
    EXPECT_TRUE(gHasClipDet);
    // All five fields become dimensions, the undisplayed Brand and the clip column included, so
    // the numbers below match the rows above.
    ASSERT_EQ(gDimensions.Count(), 5);
    EXPECT_EQ(gDimensions(1).FType, QStringLiteral("C"));
    EXPECT_EQ(gDimensions(4).FName, QStringLiteral("CLIPDET"));
    EXPECT_FALSE(gDimensions(4).Displayed);
    // A (no number: its count 1), C (5), E (9): columns 1, 2, 3; B and the clip column none.
    EXPECT_EQ(gDimensions(1).Divisor, 1);
    EXPECT_EQ(gDimensions(2).Divisor, 0);
    // Numbers 5 and 9 close up to columns 2 and 3: the order of the numbers counts, not their
    // size.
    EXPECT_EQ(gDimensions(3).Divisor, 2);
    EXPECT_EQ(gDimensions(4).Divisor, 0);
    EXPECT_EQ(gDimensions(5).Divisor, 3);
    // SPEND is numeric, yet in a detail layout it is a column and no measure is made of it.
    EXPECT_EQ(gVariables.Count(), 0);
    for (int i = 1; i <= 5; ++i) // a detail layout's lists hold just the caption
        EXPECT_EQ(MDIForm1::Default().cmbField(i).Items(), QStringList{gDimensions(i).FDesc});
    Toolbar& tb = MDIForm1::Default().Toolbar1;
    for (const char* key : {"graph2D", "graph3D", "report", "sep30"})
        EXPECT_FALSE(tb.IsVisible(QString::fromLatin1(key))) << key;
    for (const char* key : {"changeLayout", "saveas", "export2"})
        EXPECT_TRUE(tb.IsVisible(QString::fromLatin1(key))) << key;
}

// The result holds one-based field positions, sorted by column number. Here number 1 is field 3,
// number 3 is shared by fields 1 and 5, which keep their reading order, and number 7 is field 6.
// Field 4 is displayed without a number and goes last, while field 2 is hidden and left out
// although it has number 1. A shared number must not make one field replace another.
TEST_F(LayoutLoad, DetailColumnOrderKeepsEveryDisplayedField) {
    FieldArray fields;
    auto add = [&](bool displayed, int divisor) {
        FieldInfo f;
        f.Displayed = displayed;
        f.Divisor = std::int16_t(divisor);
        fields.Append(f);
    };
    add(true, 3);
    add(false, 1);
    add(true, 1);
    add(true, 0);
    add(true, 3);
    add(true, 7);
    EXPECT_EQ(DetailColumnOrder(fields), (std::vector<int>{3, 1, 5, 6, 4}));
    EXPECT_TRUE(DetailColumnOrder(FieldArray()).empty());
}

// A line hides a button by its quoted key or by its one-based position, and lines of another form
// are passed over. The first key or position that doesn't exist shows a message and ends the
// reading: after "nosuch" the layout button stays hidden, but the help line below it has no
// effect. Keys must match in full, so "export2x" is not taken for "export2".
TEST_F(LayoutLoad, SettingsFileHidesButtons) {
    struct Case {
        const char* text;
        QStringList hidden;  // keys hidden by the file ("" is the separator at 12)
        const char* message; // "" for none
    } cases[] = {
        {"\"help\"\n\"export\"\n", {"export", "help"}, ""},
        {"12\r\n", {""}, ""},
        {"  3  \r\n\"sep10\"", {"saveas", "sep10"}, ""},
        {"a comment\n\n-1\n", {}, ""},
        {"\"export2x\"\n", {}, "Element not found"},
        {"\"layout\"\n\"nosuch\"\n\"help\"\n", {"layout"}, "Element not found"},
        {"99\n\"help\"", {}, "Index out of bounds"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        QFile ini(home() + "/Tallyon.ini");
        // Truncating matters because the cases share one file, and a shorter text would otherwise
        // leave the tail of a longer one.
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write(c.text);
        ini.close();
        // Destroying and rebuilding the toolbar in place keeps its address, so the main window
        // goes on using the same member. Without this, buttons hidden by one case would still be
        // hidden in the next.
        MDIForm1::Default().Toolbar1.~Toolbar(); // a fresh toolbar for each case
        new (&MDIForm1::Default().Toolbar1) Toolbar();
        recorder->clear();
        frmMain::Default().ApplyToolbarSettings();
        Toolbar& tb = MDIForm1::Default().Toolbar1;
        // Collected by toolbar position, not in file order, which is why the first case expects
        // export before help.
        QStringList hidden;
        for (int p = 1; p <= tb.Count(); ++p)
            if (!tb.Button(p).Visible) hidden << tb.Button(p).Key;
        EXPECT_EQ(hidden, c.hidden);
        if (*c.message) {
            ASSERT_EQ(recorder->boxes().size(), 1u);
            EXPECT_EQ(recorder->last().prompt, QString::fromLatin1(c.message));
            EXPECT_EQ(recorder->last().icon(), int(vb::vbCritical));
        } else {
            EXPECT_TRUE(recorder->empty());
        }
    }
}

// Both layout kinds show the saveas button, so it stays hidden only if the settings are applied
// after the buttons of the kind. The second open checks that a later load of the other kind
// doesn't bring it back.
TEST_F(LayoutLoad, SettingsApplyAfterTheKindOfEveryLoad) {
    QFile ini(home() + "/Tallyon.ini");
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("\"saveas\"\n\"help\"\n");
    ini.close();
    ASSERT_TRUE(openLayout(adsCrossTab()));
    EXPECT_FALSE(MDIForm1::Default().Toolbar1.IsVisible(QStringLiteral("saveas")));
    EXPECT_FALSE(MDIForm1::Default().Toolbar1.IsVisible(QStringLiteral("help")));
    ASSERT_TRUE(openLayout(adsDetail(), QStringLiteral("y.dtr")));
    EXPECT_FALSE(MDIForm1::Default().Toolbar1.IsVisible(QStringLiteral("saveas")));
}

TEST_F(LayoutLoad, ValueListsOfRowAndColumnDimensions) {
    const QString dir = folder(QStringLiteral("lists"));
    // The records hold one case per column: a repeated brand, month 13, weekday 8, duration 0, a
    // column with a single value, and a blank rate.
    writeData(dir + "/ADS.DBF",
              {{"BRAND", 'C', 10},
               {"MONTH", 'N', 2},
               {"WEEKDAY", 'N', 1},
               {"DURATION", 'N', 4},
               {"ONE", 'C', 5},
               {"RATE", 'N', 6, 2},
               {"PAGE", 'C', 5},
               {"SPEND", 'N', 10, 2}},
              {{"BETA", 1, 1, 30, "X", 1.5, "P1", 1.0},
               {"ALPHA", 2, 7, 0, "X", QVariant(), "P2", 2.0},
               {"BETA", 13, 8, 30, "X", 12.0, "P1", 3.0}});
    // The leading digits make the reading order equal the list number. MONTH appears twice, once
    // as a column and once as a page field, to compare a filled list with an unfilled one.
    writeLayout(dir + "/x.str",
                {dimension("BRAND", "1 Brand", "C", "R", 1), dimension("MONTH", "2 Month", "N", "C", 1),
                 dimension("WEEKDAY", "3 Day", "N", "R", 2), dimension("DURATION", "4 Dur", "N", "R", 3),
                 dimension("ONE", "5 One", "C", "R", 4), dimension("RATE", "6 Rate", "N", "R", 5),
                 dimension("PAGE", "7 Page", "C", "P", 1), dimension("MONTH", "8 PMonth", "N", "P", 2),
                 measure("9 Spend", 1)});
    ASSERT_TRUE(open(dir + "/x.str")) << prompts().join('|').toStdString();
    const ValueLists& lists = MDIForm1::Default().cmbField;
    // The measure, ninth by caption, gets no list.
    ASSERT_EQ(lists.UBound(), 8);
    auto items = [&](int i) {
        QStringList out;
        for (const QString& s : lists(i).Items())
            out << vb::RTrim(s); // character values come padded to the field's width
        return out;
    };
    EXPECT_EQ(items(1), (QStringList{"1 Brand", "ALPHA", "BETA"}));
    // Months 1 and 2 become names and 13 falls under Others. The caption always holds the first
    // place when a list has several values.
    EXPECT_EQ(items(2), (QStringList{"2 Month", "Jan", "Feb", "Others"}));
    EXPECT_EQ(lists(2).Tag, QStringLiteral("MonthStrRev"));
    EXPECT_EQ(items(3), (QStringList{"3 Day", "Sun", "Sat", "Others"}));
    EXPECT_EQ(lists(3).Tag, QStringLiteral("WeekDayStrRev"));
    // A duration of 0 reads as Others and stands ahead of 30, so the place follows the number and
    // not the text. The repeated 30 is listed once.
    EXPECT_EQ(items(4), (QStringList{"4 Dur", "Others", "30"}));
    EXPECT_EQ(items(5), (QStringList{"X"})); // one value: it takes the caption's place
    // The single value is also selected, as there is nothing to choose between.
    EXPECT_EQ(lists(5).ListIndex, 0);
    EXPECT_EQ(items(6), (QStringList{"6 Rate", "0", "1.5", "12"})); // a blank number reads 0
    EXPECT_EQ(items(7), (QStringList{"7 Page"}));                   // page fields hold their caption
    EXPECT_EQ(items(8), (QStringList{"8 PMonth"}));
    // The tag depends on the field and not on the axis: a page month carries it although its list
    // was not filled.
    EXPECT_EQ(lists(8).Tag, QStringLiteral("MonthStrRev"));
    for (int i = 1; i <= 8; ++i)
        EXPECT_FALSE(lists(i).Visible);
    EXPECT_TRUE(lists(1).Tag.isEmpty());
    EXPECT_TRUE(recorder->empty()) << prompts().join('|').toStdString();
}

// The open must fail as a whole: the message quotes the refused name and no report is left open.
TEST_F(LayoutLoad, FieldNamesOutsideTheRuleNeverReachTheQuery) {
    std::vector<LayoutRow> rows = adsCrossTab();
    // Row 1 of the cross-tab is the Media row dimension; the other rows stay valid, so the refusal
    // can come from this name alone.
    rows[1].FName = QStringLiteral("MEDIA;--");
    EXPECT_FALSE(openLayout(rows));
    ASSERT_FALSE(recorder->empty());
    EXPECT_TRUE(recorder->last().prompt.contains(QStringLiteral("MEDIA;--")));
    EXPECT_EQ(recorder->last().icon(), int(vb::vbCritical));
    EXPECT_FALSE(IsReportOpen());
}

// A double quote is unfit on both axes, while comma, semicolon, colon and bar are unfit for
// columns only. The first unfit character from the left is the one reported: a;b" names the
// semicolon and a"b| names the quote. A value gets one message at most.
TEST_F(LayoutLoad, UnfitCharacterMessages) {
    // This text has a space before the line break and the message for the quote has none. The
    // prompts are compared exactly, so the two can't be merged.
    const QString column = QStringLiteral("Dimension unfit for column \r\ncontaining invalid character (");
    struct Case {
        const char* value;
        const char* kind;
        QString message; // "" when fit
    } cases[] = {
        {"a,b", "C", column + ",)"},
        {"a,b", "R", ""},
        {"a;b\"", "C", column + ";)"},
        {"a:b", "C", column + ":)"},
        {"a|b", "C", column + "|)"},
        {"a|b", "R", ""},
        {"a\"b", "C", QStringLiteral("Dimension unfit for column\r\ncontaining invalid character (\")")},
        {"a\"b", "R", QStringLiteral("Dimension unfit for row\r\ncontaining invalid character (\")")},
        {"a\"b|", "C", QStringLiteral("Dimension unfit for column\r\ncontaining invalid character (\")")},
        {"plain", "C", ""},
    };
    for (const Case& c : cases) {
        recorder->clear();
        const bool fit = ValidateDimensionValue(QString::fromUtf8(c.value), QString::fromLatin1(c.kind));
        EXPECT_EQ(fit, c.message.isEmpty()) << c.value << " " << c.kind;
        if (c.message.isEmpty()) {
            EXPECT_TRUE(recorder->empty());
            continue;
        }
        ASSERT_EQ(recorder->boxes().size(), 1u);
        EXPECT_EQ(recorder->last().prompt, c.message) << c.value;
        EXPECT_EQ(recorder->last().style, int(vb::vbOKOnly));
        EXPECT_EQ(recorder->last().title, QStringLiteral("Corvex Report"));
    }
}

TEST_F(LayoutLoad, CheckDimensionValues) {
    ASSERT_TRUE(openLayout(adsCrossTab()));
    ValueLists& lists = MDIForm1::Default().cmbField;
    // An unfiltered row dimension checked as a row: nothing is queried.
    gDimensions(1).FName = QStringLiteral("NOSUCH");
    // The field name above doesn't exist in the table, so a query would show up as an error box;
    // an empty recorder proves that none was run.
    recorder->clear();
    EXPECT_TRUE(CheckDimensionValues(lists, 1, QStringLiteral("R")));
    EXPECT_TRUE(recorder->empty());
    // As a column it is queried; the error is shown without an icon and the result stays True.
    EXPECT_TRUE(CheckDimensionValues(lists, 1, QStringLiteral("C")));
    ASSERT_EQ(recorder->boxes().size(), 1u);
    EXPECT_EQ(recorder->last().icon(), 0);
    // A filtered list: its selection is checked.
    SetValueFilter(lists(2), QStringLiteral("Media"), {QStringLiteral("TV"), QStringLiteral("a:b")});
    recorder->clear();
    // TV is fit and a:b is not, so one unfit value among the selected ones is enough to refuse the
    // column.
    EXPECT_FALSE(CheckDimensionValues(lists, 2, QStringLiteral("C")));
    ASSERT_EQ(recorder->boxes().size(), 1u);
    EXPECT_EQ(recorder->last().prompt,
              QStringLiteral("Dimension unfit for column \r\ncontaining invalid character (:)"));
    recorder->clear();
    // The same selection passes as a row, because a colon is unfit for columns only.
    EXPECT_TRUE(CheckDimensionValues(lists, 2, QStringLiteral("R")));
    EXPECT_TRUE(recorder->empty());
}

// Values that are Null (an Access table) read as empty text and the fill goes on.
class NullSource : public ado::AccessSource {
public:
    QStringList tableNames() override { return {QStringLiteral("Ads")}; }
    std::vector<Column> columns(const QString&) override {
        return {{QStringLiteral("BRAND"), ado::adVarChar, 20, 0, 0},
                {QStringLiteral("RATE"), ado::adDouble, 8, 0, 0}};
    }
    // The values of a row stand in the order given by columns(). The middle row is Null in both,
    // and the rows are unsorted so that the order of the filled lists can be checked.
    void readRows(const QString&, const std::function<void(const std::vector<QVariant>&)>& row) override {
        row({QStringLiteral("BETA"), 2.5});
        row({QVariant(), QVariant()});
        row({QStringLiteral("ALPHA"), 1.0});
    }
};

// No layout is opened here. The connection, the database kind and the table name are set by hand,
// and each list is loaded with its caption, before FillFieldValues adds the values behind it.
TEST_F(LayoutLoad, NullValuesReadAsEmptyText) {
    gConn->OpenAccessSource(std::make_unique<NullSource>(), QStringLiteral("null.mdb"));
    gDbKind = QStringLiteral("Access");
    gDataTable = QStringLiteral("Ads");
    ValueLists& lists = MDIForm1::Default().cmbField;
    lists.Load(1);
    lists(1).AddItem(QStringLiteral("Brand"));
    lists.Load(2);
    lists(2).AddItem(QStringLiteral("Rate"));
    frmMain::Default().FillFieldValues(1, QStringLiteral("BRAND"), QStringLiteral("C"));
    frmMain::Default().FillFieldValues(2, QStringLiteral("RATE"), QStringLiteral("N"));
    EXPECT_TRUE(recorder->empty()) << prompts().join('|').toStdString();
    // The Null becomes an empty entry ahead of the sorted values, and the rows after it are still
    // read.
    EXPECT_EQ(lists(1).Items(), (QStringList{"Brand", "", "ALPHA", "BETA"}));
    // The numeric list also shows an empty entry for Null, unlike the blank dBase number above,
    // which reads 0.
    EXPECT_EQ(lists(2).Items(), (QStringList{"Rate", "", "1", "2.5"}));
}

// A field the source doesn't have makes the fill fail. The error is shown in a box without an icon
// instead of being thrown to the caller, and the list keeps its caption and gains nothing.
TEST_F(LayoutLoad, FillFieldValuesReportsItsErrorWithTheNumber) {
    gConn->OpenAccessSource(std::make_unique<NullSource>(), QStringLiteral("null.mdb"));
    gDataTable = QStringLiteral("Ads");
    ValueLists& lists = MDIForm1::Default().cmbField;
    lists.Load(1);
    lists(1).AddItem(QStringLiteral("Brand"));
    frmMain::Default().FillFieldValues(1, QStringLiteral("NOSUCH"), QStringLiteral("C"));
    ASSERT_EQ(recorder->boxes().size(), 1u);
    EXPECT_TRUE(recorder->last().prompt.startsWith(QStringLiteral("Error ")));
    EXPECT_TRUE(recorder->last().prompt.contains(QStringLiteral("\r\n")));
    EXPECT_EQ(recorder->last().icon(), 0);
    EXPECT_EQ(lists(1).Items(), QStringList{"Brand"});
}

} // namespace
