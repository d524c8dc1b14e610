// The group levels of a banded report and the headers and footers their key
// changes print, traced record by record through a recording sink: levels
// and their order, keys joined without separators, blank keys, conditional
// footers and the page breaks that follow a level.

#include "output/GroupBreaks.h"
#include "tests/output/BandedTestSupport.h"

#include <gtest/gtest.h>

namespace {

using bandedtest::Records;

class GroupBreaks : public bandedtest::BandedTest {
protected:
    // The preview's group entries and variables made from its texts, as its load makes them.
    frmPrint& prepare() {
        frmPrint& p = preview();
        p.GroupFormats = std::make_unique<GroupFormatList>();
        p.ReportVariables = std::make_unique<clsVariables>();
        p.ReportVariables->SetSupperssZero(p.SuppressZero);
        p.BuildGroupFormats();
        p.PrepareVariables();
        return p;
    }
    // The report loop with the sections printed as "H2:section", "F1:section +page"
    // (a page break while records remain) and the detail lines as "D:" and field N.
    QStringList run() {
        frmPrint& p = prepare();
        QStringList printed;
        const auto print = [&](const clsGroupFmt& group, bool pageBreak) {
            printed << group.HeaderFooter + QString::number(group.GroupLevel) + QLatin1Char(':') +
                           group.GroupFormat +
                           (pageBreak && !data->Eof() ? QStringLiteral(" +page") : QString());
        };
        const auto keyOf = [&](const QString& fields) { return p.GetGroupValue(fields); };
        for (data->MoveFirst(); !data->Eof();) {
            ProcessGroupBreaks(*p.GroupFormats, QStringLiteral("H"), keyOf, print);
            p.ReportVariables->Update();
            printed << QStringLiteral("D:") + p.GetFieldValue(QStringLiteral("N")).toString().trimmed();
            data->MoveNext();
            ProcessGroupBreaks(*p.GroupFormats, QStringLiteral("F"), keyOf, print);
        }
        return printed;
    }
};

TEST_F(GroupBreaks, LevelsInnermostFirstWithTheirKeysAndSections) {
    frmPrint& p = preview();
    p.GroupCriteria = QStringLiteral("date,media_name*+prog_name+break");
    p.GHFormat = QStringLiteral("+fun;x;10000+lbl;;500|txt;break");
    p.GFFormat = QStringLiteral("lin;a;1*+lin;b;1*");
    p.DetFormat = QStringLiteral("lbl;;1000|txt;product|txt;brand\r\ntxt;reel_durn;800;;;8|fun;sum(x);1");
    p.GroupFormats = std::make_unique<GroupFormatList>();
    p.BuildGroupFormats();
    const struct {
        const char* criteria;
        int level;
        const char* which;
        const char* section;
    } expected[] = {
        {"date,media_name*,prog_name,break", 3, "H", "lbl;;500|txt;break"},
        {"date,media_name*,prog_name,break", 3, "F", ""},
        {"date,media_name*,prog_name", 2, "H", "fun;x;10000"},
        {"date,media_name*,prog_name", 2, "F", "lin;b;1*"},
        {"date,media_name*", 1, "H", ""},
        {"date,media_name*", 1, "F", "lin;a;1*"},
    };
    ASSERT_EQ(p.GroupFormats->Count(), 6);
    for (int i = 1; i <= 6; ++i) {
        const auto& e = expected[i - 1];
        const clsGroupFmt& g = p.GroupFormats->Item(i);
        SCOPED_TRACE(i);
        EXPECT_EQ(g.GroupCriteria, QString::fromLatin1(e.criteria));
        EXPECT_EQ(g.GroupLevel, e.level);
        EXPECT_EQ(g.HeaderFooter, QString::fromLatin1(e.which));
        EXPECT_EQ(g.GroupFormat, QString::fromLatin1(e.section));
        EXPECT_EQ(g.NextLevelGroupCriteria, QStringLiteral("product,brand,reel_durn"));
        EXPECT_EQ(g.GroupValue, QString());
        EXPECT_EQ(p.GroupFormats->Find(g.GroupCriteria + g.HeaderFooter), &g);
    }
}

TEST_F(GroupBreaks, WithoutGroupingOnePairWithEmptySections) {
    data = Records({{"N", ado::adChar, 2}}, {{"1"}, {"2"}});
    preview().GHFormat = QStringLiteral("lbl;h");
    preview().DetFormat = QStringLiteral("txt;N");
    // Only the end of the data changes the empty key: the footer's empty section runs then.
    EXPECT_EQ(run(), (QStringList{"D:1", "D:2", "F0:"}));
    EXPECT_EQ(preview().GroupFormats->Count(), 2);
    EXPECT_NE(preview().GroupFormats->Find(QStringLiteral("H")), nullptr);
}

TEST_F(GroupBreaks, HeadersOuterFirstFootersInnerFirstAndAPageAfterTheStarredLevel) {
    data = Records({{"D", ado::adChar, 2},
                    {"S", ado::adChar, 2},
                    {"P", ado::adChar, 2},
                    {"B", ado::adChar, 2},
                    {"N", ado::adChar, 2}},
                   {{"d1", "s1", "p1", "b1", "1"},
                    {"d1", "s1", "p1", "b2", "2"},
                    {"d1", "s1", "p2", "b1", "3"},
                    {"d1", "s2", "p1", "b1", "4"}});
    frmPrint& p = preview();
    p.GroupCriteria = QStringLiteral("D,S*+P+B");
    p.GHFormat = QStringLiteral("+h2+h3");
    p.GFFormat = QStringLiteral("f1+f2");
    p.DetFormat = QStringLiteral("txt;N");
    EXPECT_EQ(run(), (QStringList{"H1:",   "H2:h2", "H3:h3", "D:1",   "F3:", // a new break
                                  "H3:h3", "D:2",   "F3:",   "F2:f2",        // a new programme
                                  "H2:h2", "H3:h3", "D:3",   "F3:",   "F2:f2", "F1:f1 +page", // a new station
                                  "H1:",   "H2:h2", "H3:h3", "D:4",   "F3:",   "F2:f2",       "F1:f1"}));
}

TEST_F(GroupBreaks, KeysAreJoinedWithoutSeparators) {
    data = Records({{"X", ado::adVarChar, 4}, {"Y", ado::adVarChar, 4}, {"N", ado::adChar, 2}},
                   {{"ab", "c", "1"}, {"a", "bc", "2"}, {"x", "y", "3"}});
    preview().GroupCriteria = QStringLiteral("X,Y");
    preview().GHFormat = QStringLiteral("h");
    preview().GFFormat = QStringLiteral("f");
    preview().DetFormat = QStringLiteral("txt;N");
    // "ab"+"c" and "a"+"bc" are both "abc": one group
    EXPECT_EQ(run(), (QStringList{"H1:h", "D:1", "D:2", "F1:f", "H1:h", "D:3", "F1:f"}));
}

TEST_F(GroupBreaks, AnEmptyKeyPrintsNoHeader) {
    data = Records({{"T", ado::adVarChar, 4}, {"N", ado::adChar, 2}},
                   {{"", "1"}, {"a", "2"}, {QVariant(), "3"}});
    preview().GroupCriteria = QStringLiteral("T");
    preview().GHFormat = QStringLiteral("h");
    preview().GFFormat = QStringLiteral("f");
    preview().DetFormat = QStringLiteral("txt;N");
    // The footers compare with the key the last header pass handed them, blank or not.
    EXPECT_EQ(run(), (QStringList{"D:1", "F1:f", "H1:h", "D:2", "D:3", "F1:f"}));
}

TEST_F(GroupBreaks, AConditionalFooterNeedsDetailRecordsAndSkipsItsPageBreak) {
    data = Records(
        {{"G", ado::adChar, 2}, {"V", ado::adVarChar, 4}, {"R", ado::adNumeric}, {"N", ado::adChar, 2}},
        {{"A", "", 0, "1"}, {"A", QVariant(), 0, "2"}, {"B", "x", 0, "3"}, {"C", "", 0, "4"}});
    frmPrint& p = preview();
    p.GroupCriteria = QStringLiteral("G*");
    p.GHFormat = QStringLiteral("h");
    p.GFFormat = QStringLiteral("f*");
    p.DetFormat = QStringLiteral("txt;V|txt;R");
    p.SuppressZero = true; // R's zeros count as blank
    EXPECT_EQ(run(), (QStringList{"H1:h", "D:1", "D:2", "H1:h", "D:3", "F1:f* +page", "H1:h", "D:4"}));
    // The footer's detail count: the second variable, after the header's.
    EXPECT_EQ(p.GroupFormats->Item(2).DetCount, &p.ReportVariables->Item(2));
    EXPECT_EQ(p.ReportVariables->Item(2).Calculation(), QStringLiteral("count *"));
}

} // namespace
