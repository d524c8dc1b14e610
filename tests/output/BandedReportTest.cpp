// The banded report's renderer on small record sets with fixed metrics (an
// 8-point text row is 180 twips high, a character 80 wide): orientation,
// sizes, cell texts and masks, page overflow with the page footer and header,
// suppressed zeros and blank lines, line spacing, rules and pictures, the
// group sections with their aggregates, and the failures that reach the caller.

#include "platform/printer/TextMetrics.h"
#include "platform/vb/Cursor.h"
#include "platform/vb/VbError.h"
#include "tests/output/BandedTestSupport.h"
#include "tests/platform/printer/PageReader.h"

#include <QDate>
#include <gtest/gtest.h>
#include <numeric>

namespace {

using bandedtest::Records;
using printtest::ItemsOf;
using printtest::TextsOf;

class BandedReport : public bandedtest::BandedTest {
protected:
    void SetUp() override {
        BandedTest::SetUp();
        data = Records({{"N", ado::adNumeric}}, {});
    }
    // Records 1 .. n in field N.
    void numbers(int n) {
        std::vector<std::vector<QVariant>> rows;
        for (int i = 1; i <= n; ++i)
            rows.push_back({i});
        data = Records({{"N", ado::adNumeric}}, rows);
    }
    int loadError() {
        try {
            load();
        } catch (const vb::VbError& e) {
            return e.Number;
        }
        return 0;
    }
};

TEST_F(BandedReport, LandscapeWhenThePageHeaderIsWiderThanThePage) {
    const struct {
        const char* header;
        bool landscape;
    } cases[] = {
        {"lbl;x;11906", false}, // as wide as the printable width
        {"lbl;x;11907", true},
        {"lbl;a;6000|lbl;b;5907", true},
        {"lbl;a;6000\r\nlbl;b;5906", false}, // the widest line counts, not the sum
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header);
        frmPrint::ResetDefault();
        preview().PHFormat = QString::fromLatin1(c.header);
        frmPrint& p = load();
        EXPECT_EQ(p.VP.GetOrientation(),
                  c.landscape ? printer::Orientation::Landscape : printer::Orientation::Portrait);
        EXPECT_EQ(p.PageRect.Width(), c.landscape ? printer::kA4HeightTwips : printer::kA4WidthTwips);
        EXPECT_EQ(p.VP.PageCount(), 1);
    }
}

TEST_F(BandedReport, ALineThatDoesNotFitClosesThePageWithItsFooter) {
    numbers(200);
    frmPrint& p = preview();
    p.MarginTop = 720;
    p.MarginBottom = 720;
    p.PHFormat = QStringLiteral("lbl;Page;1000|fun;pagecount;500");
    p.DetFormat = QStringLiteral("txt;N;1000");
    p.PFFormat = QStringLiteral("lbl;Foot;1000|fun;sum(N);1000");
    p.RFFormat = QStringLiteral("lbl;End");
    load();
    EXPECT_EQ(p.PageFooterReserve, 180);
    // The body is 15398 high: the header and 83 lines leave no room for an
    // 84th above the footer's reserve. The record that moves to the next page
    // was taken in under the page it was updated on.
    ASSERT_EQ(p.VP.PageCount(), 3);
    QStringList first{"Page\t1"}, second{"Page\t2"}, third{"Page\t3"};
    for (int n = 1; n <= 200; ++n)
        (n <= 83 ? first : n <= 166 ? second : third) << QString::number(n);
    first << QStringLiteral("Foot\t3570");                          // 1 .. 83 and the 84th
    second << QStringLiteral("Foot\t10458");                        // 85 .. 167
    third << QStringLiteral("Foot\t6072") << QStringLiteral("End"); // 168 .. 200
    EXPECT_EQ(lines(1), first);
    EXPECT_EQ(lines(2), second);
    EXPECT_EQ(lines(3), third);
    for (int page = 1; page <= 3; ++page)
        for (const auto& t : TextsOf(p.VP, page))
            EXPECT_LE(t.box.bottom, p.PageRect.bottom) << t.text.toStdString();
}

TEST_F(BandedReport, ThePageFooterReservesTheHeightOfAllItsLines) {
    const struct {
        const char* footer;
        double reserve;
    } cases[] = {{"", 0}, {"lbl;a", 180}, {"lbl;a\r\nlbl;b;;400", 580}};
    for (const auto& c : cases) {
        frmPrint::ResetDefault();
        preview().PFFormat = QString::fromLatin1(c.footer);
        EXPECT_EQ(load().PageFooterReserve, c.reserve) << c.footer;
    }
}

TEST_F(BandedReport, APageHeaderTallerThanThePagePrintsOncePerPage) {
    numbers(3);
    QStringList header;
    for (int i = 0; i < 100; ++i)
        header << QStringLiteral("lbl;h");
    preview().PHFormat = header.join(QStringLiteral("\r\n"));
    preview().DetFormat = QStringLiteral("txt;N");
    ASSERT_EQ(loadError(), 0);
    // Every page gets the whole header once; each line then breaks the page.
    EXPECT_EQ(preview().VP.PageCount(), 4);
    for (int page = 1; page <= 4; ++page) {
        EXPECT_EQ(lines(page).mid(0, 100), QStringList(100, QStringLiteral("h"))) << page;
        EXPECT_EQ(lines(page).size(), page == 1 ? 100 : 101) << page;
    }
    EXPECT_EQ(lines(4).last(), QStringLiteral("3"));
}

TEST_F(BandedReport, SizesOfItemsWithoutWidthOrHeight) {
    data = Records({{"NAME", ado::adVarChar, 60}}, {{"a value much longer than the field's name"}});
    preview().DetFormat =
        QStringLiteral("lbl;Total :;8000|lbl;Total :|txt;NAME|lbl;x;500;400|fun;concat(NAME)");
    load();
    const auto texts = TextsOf(preview().VP, 1);
    ASSERT_EQ(texts.size(), 5u);
    const double widths[] = {8000, 7 * 80 + 100, 4 * 80 + 100, 500, 41 * 80 + 100};
    double left = 0;
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(texts[i].box.left, left) << i;
        EXPECT_EQ(texts[i].box.Width(), widths[i]) << i;
        EXPECT_EQ(texts[i].box.Height(), 400) << i; // the line is as high as its highest item
        left += widths[i];
    }
}

TEST_F(BandedReport, CellTextsByKindAndMask) {
    data = Records(
        {{"PROG", ado::adChar, 14},
         {"TYPO", ado::adChar, 12},
         {"TS", ado::adChar, 8},
         {"TE", ado::adChar, 8},
         {"DUR", ado::adChar, 8},
         {"D", ado::adDBDate},
         {"AMT", ado::adNumeric},
         {"T", ado::adVarChar, 10}},
        {{"Quiz Night", "Game Show", "20:00:00", "21:00:00", "01:00:00", QDate(2023, 3, 15), 2.5, "abc"},
         {"", "", "", "", "", QVariant(), QVariant(), QVariant()}});
    // An item with a mask in its format field.
    const auto masked = [](const char* item, const char* mask) {
        return QString::fromLatin1(item) + QString(11, QLatin1Char(';')) + QString::fromLatin1(mask);
    };
    const QString blank8(8, QLatin1Char(' '));
    const struct {
        QString item;
        QString first, second; // the texts printed for the first and the second record
    } cases[] = {
        {"fun;concat(PROG*, - ,TYPO*, [ ,TS, - ,TE, ], ,DUR)",
         "Quiz Night - Game Show [ 20:00:00 - 21:00:00 ] 01:00:00",
         " -  [ " + blank8 + " - " + blank8 + " ] " + blank8},
        {"txt;D", "15/03/2023", ""},
        {masked("txt;D", "ddd dd/mm/yy"), "Wed 15/03/23", ""},
        {masked("txt;TS", "hh:mm"), "20:00", blank8},
        {"txt;AMT", "2.5", ""},
        {masked("txt;AMT", "0.00"), "2.50", ""},
        {"txt;T;;;2", "ab", ""}, // cut to MaxChars; a Null prints empty
        {masked("txt;T", "0.00"), "abc", ""},
        {"lbl;Total;;;3", "Tot", "Tot"},
        {masked("lbl;15/03/2023", "mmmm yyyy"), "March 2023", "March 2023"},
        {"fun;time", "09:05:07", "09:05:07"},
        {masked("fun;date", "dddd, mmmm dd, yyyy"), "Monday, July 01, 2024", "Monday, July 01, 2024"},
        {"fun;pagecount", "1", "1"},
        {"fun;sum(AMT)", "", ""}, // a detail section's aggregate is no variable
        {"fun;nosuch", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item.toStdString());
        frmPrint::ResetDefault();
        data->MoveFirst();
        preview().DetFormat = c.item;
        load();
        const auto texts = TextsOf(preview().VP, 1);
        QStringList printed;
        for (const auto& t : texts)
            printed << t.text;
        QStringList expected;
        for (const QString& text : {c.first, c.second})
            if (!text.isEmpty()) expected << text;
        EXPECT_EQ(printed, expected);
    }
}

TEST_F(BandedReport, AFieldTheRecordsLackPrintsEmptyOutsideTheDetail) {
    numbers(1);
    preview().RHFormat = QStringLiteral("txt;NOPE|lbl;x");
    preview().GroupCriteria = QStringLiteral("N");
    preview().GHFormat = QStringLiteral("txt;NOPE;;;1|txt;N");
    load();
    EXPECT_EQ(lines(1), (QStringList{"x", "1"}));
}

TEST_F(BandedReport, AlignmentsOtherThanCentreAndRightAreLeft) {
    const struct {
        int code;
        printer::Align align;
    } cases[] = {{6, printer::Align::Left},
                 {7, printer::Align::Center},
                 {8, printer::Align::Right},
                 {0, printer::Align::Left},
                 {3, printer::Align::Left}};
    QString line;
    for (const auto& c : cases)
        line += QStringLiteral("lbl;x;1000;;;%1|").arg(c.code);
    preview().RHFormat = line;
    load();
    const auto texts = TextsOf(preview().VP, 1);
    ASSERT_EQ(texts.size(), std::size(cases));
    for (std::size_t i = 0; i < texts.size(); ++i)
        EXPECT_EQ(texts[i].align, cases[i].align) << cases[i].code;
}

TEST_F(BandedReport, ZerosPrintEmptyWhenSuppressed) {
    for (const bool suppress : {false, true}) {
        frmPrint::ResetDefault();
        preview().RHFormat = QStringLiteral("lbl;0;500|lbl;0.00;500|lbl;00;500|lbl; 0;500");
        preview().SuppressZero = suppress;
        load();
        EXPECT_EQ(lines(1),
                  QStringList{suppress ? QStringLiteral("0.00\t00\t 0") : QStringLiteral("0\t0.00\t00\t 0")});
    }
}

TEST_F(BandedReport, BlankLinesAndRuleLinesTakeNoSpaceWhenSuppressed) {
    data = Records({{"T", ado::adVarChar, 4}, {"N", ado::adNumeric}}, {{"x", 1}, {"", 0}, {QVariant(), 2}});
    for (const bool suppress : {false, true}) {
        SCOPED_TRACE(suppress);
        frmPrint::ResetDefault();
        data->MoveFirst();
        frmPrint& p = preview();
        p.RHFormat = QStringLiteral("lbl;a\r\nlin;r;5000;;;2\r\nlbl;b");
        p.DetFormat = QStringLiteral("txt;T;500|txt;N;500");
        p.SuppressZero = suppress;
        p.SuppressBlankLines = suppress;
        load();
        const auto texts = TextsOf(p.VP, 1);
        const printtest::PrintedText* b = printtest::Find(texts, QStringLiteral("b"));
        ASSERT_NE(b, nullptr);
        const auto rules = ItemsOf(p.VP, 1, printer::ItemKind::Line);
        ASSERT_EQ(rules.size(), 1u);
        EXPECT_EQ(rules[0].y, 180); // drawn at the top of its line
        EXPECT_EQ(b->box.top, suppress ? 180 : 360);
        EXPECT_EQ(lines(1), suppress ? (QStringList{"a", "b", "x\t1", "2"})
                                     : (QStringList{"a", "b", "x\t1", "0", "2"}));
    }
}

TEST_F(BandedReport, LineSpacingFollowsEveryPrintedLine) {
    preview().RHFormat = QStringLiteral("lbl;a\r\nlbl;b\r\nlbl;c;;400");
    preview().LineSpacing = 100;
    load();
    const auto texts = TextsOf(preview().VP, 1);
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0].box.top, 0);
    EXPECT_EQ(texts[1].box.top, 280);
    EXPECT_EQ(texts[2].box.top, 560);
}

TEST_F(BandedReport, RulesAndPictures) {
    QImage logo(100, 100, QImage::Format_RGB32); // 100 dpi: an inch, 1440 twips
    logo.setDotsPerMeterX(3937);
    logo.setDotsPerMeterY(3937);
    logo.fill(Qt::blue);
    grid.SetCellData(0, 0, QVariant::fromValue(logo));
    frmPrint& p = preview();
    p.RHFormat = QStringLiteral("img;0,0|lbl;Kelvora;;;;0;;14;true\r\n"
                                "lin;h;3000;;;2;;;;;;;255,2,30\r\n"
                                "lin;v;;500;;3\r\n"
                                "lin;d;400;300;;5\r\n"
                                "lin;n;400;300;;4\r\n"
                                "lin;s;800;;;2;;;;;;;16711680,1\r\n"
                                "img;5,5|img;0,1|lbl;after");
    load();
    const auto pictures = ItemsOf(p.VP, 1, printer::ItemKind::Picture);
    ASSERT_EQ(pictures.size(), 1u); // cells without a picture print nothing
    EXPECT_EQ(printtest::BoxOf(pictures[0]), (printer::RectTwips{0, 0, 1440, 1440}));
    const auto texts = TextsOf(p.VP, 1);
    const printtest::PrintedText* name = printtest::Find(texts, QStringLiteral("Kelvora"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->box, (printer::RectTwips{1440, 0, 1440 + 7 * 140 + 100, 1440}));
    EXPECT_TRUE(name->font.bold);
    EXPECT_EQ(name->font.size, 14);

    const auto rules = ItemsOf(p.VP, 1, printer::ItemKind::Line);
    ASSERT_EQ(rules.size(), 4u); // alignment 4 draws nothing
    EXPECT_EQ(printtest::BoxOf(rules[0]), (printer::RectTwips{0, 1440, 3000, 1440}));
    EXPECT_EQ(p.VP.PenAt(rules[0].style), (printer::Pen{255, 30, printer::PenStyle::Dot}));
    EXPECT_EQ(printtest::BoxOf(rules[1]), (printer::RectTwips{0, 1620, 0, 2120}));
    EXPECT_EQ(p.VP.PenAt(rules[1].style), (printer::Pen{0, 0, printer::PenStyle::Solid}));
    EXPECT_EQ(printtest::BoxOf(rules[2]), (printer::RectTwips{0, 2120, 400, 2420}));
    // Only pen style 2 means something (dots): any other style draws solid.
    EXPECT_EQ(p.VP.PenAt(rules[3].style), (printer::Pen{16711680, 0, printer::PenStyle::Solid}));
    const printtest::PrintedText* after = printtest::Find(texts, QStringLiteral("after"));
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->box.left, 0);
}

TEST_F(BandedReport, CellBordersWithShowColumn) {
    for (const bool borders : {false, true}) {
        frmPrint::ResetDefault();
        preview().RHFormat = QStringLiteral("lbl;a;500|lbl;b;500|lin;r;500;;;2");
        preview().ShowColumn = borders;
        load();
        EXPECT_EQ(ItemsOf(preview().VP, 1, printer::ItemKind::Rectangle).size(), borders ? 3u : 0u);
    }
}

TEST_F(BandedReport, GroupHeadersShowThePreviousGroupFootersTheirOwn) {
    data = Records({{"G", ado::adChar, 1}, {"N", ado::adNumeric}}, {{"A", 1}, {"A", 2}, {"B", 5}});
    frmPrint& p = preview();
    p.GroupCriteria = QStringLiteral("G");
    p.GHFormat = QStringLiteral("lbl;H|fun;sum(N);");
    p.GFFormat = QStringLiteral("lbl;F|fun;sum(N);|fun;count(N);|fun;Sum(N);|fun;sum(N);");
    p.DetFormat = QStringLiteral("txt;N");
    p.RFFormat = QStringLiteral("lbl;All|fun;sum(N);|fun;avg(N);|fun;max(N);");
    load();
    EXPECT_EQ(lines(1), (QStringList{"H", "1", "2", "F\t3\t2\t3\t3", "H\t3", "5", "F\t5\t1\t5\t5",
                                     "All\t8\t2.66666666666667\t5"}));
    // One variable per call and section; a call written twice is one variable.
    EXPECT_EQ(p.GFFormat, QStringLiteral("lbl;F|fun;sum(N);|fun;count(N);|fun;Sum(N);|fun;sum(N);"));
    EXPECT_EQ(p.GroupFormats->Item(2).GroupFormat,
              QStringLiteral("lbl;F|fun;Var4;|fun;Var6;|fun;Var5;|fun;Var4;"));
    EXPECT_EQ(p.RFFormat, QStringLiteral("lbl;All|fun;Var7;|fun;Var8;|fun;Var9;"));
    EXPECT_EQ(p.ReportVariables->Item(QStringLiteral("Var5")).Calculation(), QStringLiteral("sum n"));
    EXPECT_EQ(p.ReportVariables->Item(QStringLiteral("Var7")).GroupCriteria(),
              QStringLiteral("Never Changes"));
}

TEST_F(BandedReport, AnEmptyRecordSetPrintsTheReportAndPageSectionsOnly) {
    frmPrint& p = preview();
    p.RHFormat = QStringLiteral("lbl;RH");
    p.PHFormat = QStringLiteral("lbl;PH");
    p.GroupCriteria = QStringLiteral("N");
    p.GHFormat = QStringLiteral("lbl;GH");
    p.GFFormat = QStringLiteral("lbl;GF");
    p.DetFormat = QStringLiteral("txt;N");
    p.PFFormat = QStringLiteral("lbl;PF");
    p.RFFormat = QStringLiteral("lbl;RF");
    load();
    EXPECT_EQ(allLines(), (QStringList{"RH", "PH", "PF", "RF"}));
    EXPECT_FALSE(vb::IsHourglassShown());
}

TEST_F(BandedReport, FailuresReachTheCallerWithTheNormalPointer) {
    numbers(2);
    const struct {
        const char* group;  // GFFormat
        const char* header; // RHFormat
        const char* detail; // DetFormat
        int error;
    } cases[] = {
        {"lbl;T|fun;sum(N)", "", "",
         vb::err::InvalidProcedureCall},                    // an aggregate call without a ";" after it
        {"", "lbl;x;;;;;;;yes", "", vb::err::TypeMismatch}, // a Boolean field of other text
        {"", "", "txt;N|txt;NOPE", vb::err::ItemNotFound},  // a detail field the records lack
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        frmPrint::ResetDefault();
        data->MoveFirst();
        preview().GroupCriteria = QStringLiteral("N");
        preview().GFFormat = QString::fromLatin1(c.group);
        preview().RHFormat = QString::fromLatin1(c.header);
        preview().DetFormat = QString::fromLatin1(c.detail);
        EXPECT_EQ(loadError(), c.error);
        EXPECT_FALSE(vb::IsHourglassShown());
        EXPECT_FALSE(preview().IsLoaded());
    }
}

} // namespace
