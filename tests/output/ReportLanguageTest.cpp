// The report layout language: item texts to records and back, the fields a
// call is read from, the lines and levels of a section, and text made safe
// for splicing into an item.

#include "output/FormatItem.h"
#include "platform/vb/VbError.h"

#include <gtest/gtest.h>

namespace {

// The defaults of a record parsed with the printer's Tahoma 8.
FormatItem Item(const char* kind, const char* text) {
    FormatItem item;
    item.Kind = QString::fromLatin1(kind);
    item.Text = QString::fromUtf8(text);
    item.FontName = QStringLiteral("Tahoma");
    item.FontSize = 8;
    return item;
}

template <class F> FormatItem With(FormatItem item, F&& change) {
    change(item);
    return item;
}

int ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const vb::VbError& e) {
        return e.Number;
    }
    return 0;
}

TEST(ReportLanguage, ItemsParseToRecordsAndBack) {
    const struct {
        const char* item;
        FormatItem record;
    } cases[] = {
        {"lbl;Total :", Item("lbl", "Total :")},
        {"LBL;Total", Item("lbl", "Total")},
        {"Img;0,0", Item("img", "0,0")},
        // the page header's rule, and the section's closing star stuck to its last item
        {"lin;solidline2;13350;;;2*", With(Item("lin", "solidline2"),
                                           [](FormatItem& i) {
                                               i.Width = 13350;
                                               i.Align = 2;
                                           })},
        {"lbl;a**", Item("lbl", "a*")}, // one star only
        {"txt;date;1500;;;;;;;;;;ddd dd/mm/yy", With(Item("txt", "date"),
                                                     [](FormatItem& i) {
                                                         i.Width = 1500;
                                                         i.Format = QStringLiteral("ddd dd/mm/yy");
                                                     })},
        {"txt;break;5000;;;;;;;true", With(Item("txt", "break"),
                                           [](FormatItem& i) {
                                               i.Width = 5000;
                                               i.Italic = true;
                                           })},
        {"fun;date;2800;;;;;;true;;;;dddd, mmmm dd, yyyy", With(Item("fun", "date"),
                                                                [](FormatItem& i) {
                                                                    i.Width = 2800;
                                                                    i.Bold = true;
                                                                    i.Format =
                                                                        QStringLiteral("dddd, mmmm dd, yyyy");
                                                                })},
        {"lbl;Kelvora;;;;0;;14;true;;;;;;16711680", With(Item("lbl", "Kelvora"),
                                                         [](FormatItem& i) {
                                                             i.Align = 0;
                                                             i.FontSize = 14;
                                                             i.Bold = true;
                                                             i.ForeColor = 16711680;
                                                         })},
        {"lbl;x;;;;;;;TRUE;1;0;False", With(Item("lbl", "x"),
                                            [](FormatItem& i) {
                                                i.Bold = true;
                                                i.Italic = true;
                                            })},
        // numbers: the leading number, 0 without one; whole-number fields rounded
        {"lbl;x;12.5cm;abc;3.6;7.4", With(Item("lbl", "x"),
                                          [](FormatItem& i) {
                                              i.Width = 12.5;
                                              i.MaxChars = 4;
                                              i.Align = 7;
                                          })},
        {"lbl;x;;;;;Arial;10.5;;;true;true", With(Item("lbl", "x"),
                                                  [](FormatItem& i) {
                                                      i.FontName = QStringLiteral("Arial");
                                                      i.FontSize = 10.5;
                                                      i.Underline = true;
                                                      i.Strikethru = true;
                                                  })},
        {"lin;dotline2;13350;;;2;;;;;;;,2", With(Item("lin", "dotline2"),
                                                 [](FormatItem& i) {
                                                     i.Width = 13350;
                                                     i.Align = 2;
                                                     i.Format = QStringLiteral(",2");
                                                 })},
        // the fields after the fifteenth are ignored
        {"lbl;x;;;;;;;;;;;;255;65280;more;fields", With(Item("lbl", "x"),
                                                        [](FormatItem& i) {
                                                            i.BackColor = 255;
                                                            i.ForeColor = 65280;
                                                        })},
        // an aggregate call followed by ";" and one that ends the item
        {"fun;sum(amt_usd);1200;;;;;;true", With(Item("fun", "sum(amt_usd)"),
                                                 [](FormatItem& i) {
                                                     i.Width = 1200;
                                                     i.Bold = true;
                                                 })},
        {"fun;count(break)", Item("fun", "count(break)")},
        {"", Item("", "")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        const FormatItem parsed = ParseFormatItem(QString::fromUtf8(c.item), QStringLiteral("Tahoma"), 8);
        EXPECT_EQ(parsed, c.record);
        const QString written = SerializeFormatItem(parsed);
        EXPECT_TRUE(written.endsWith(QLatin1Char(';')));
        EXPECT_EQ(ParseFormatItem(written, QStringLiteral("Courier"), 12), parsed) << written.toStdString();
    }
}

TEST(ReportLanguage, SerializedFieldsInOrder) {
    FormatItem item = Item("lbl", "Month in(Jan)");
    item.Width = 1200;
    item.FontName = QStringLiteral("Tahoma");
    item.FontSize = 8.25;
    item.Bold = true;
    item.Align = 7;
    item.ForeColor = 16711680;
    EXPECT_EQ(SerializeFormatItem(item),
              QStringLiteral("lbl;Month in(Jan);1200;0;0;7;Tahoma;8.25;True;False;False;False;;0;16711680;"));
}

TEST(ReportLanguage, ABooleanFieldOfOtherTextIsAnError) {
    EXPECT_EQ(
        ErrorOf([] { ParseFormatItem(QStringLiteral("lbl;x;;;;;;;yes"), QStringLiteral("Tahoma"), 8); }),
        vb::err::TypeMismatch);
}

TEST(ReportLanguage, NextFieldReadsUpToTheNextSemicolon) {
    const QString line = QStringLiteral("lbl;Total :;1200|fun;sum(amt_usd);1200;;");
    EXPECT_EQ(NextField(line, 22), QStringLiteral("sum(amt_usd)"));
    EXPECT_EQ(NextField(line, 1), QStringLiteral("lbl"));
    EXPECT_EQ(ErrorOf([] { NextField(QStringLiteral("fun;sum(x)"), 5); }), vb::err::InvalidProcedureCall);
}

TEST(ReportLanguage, LinesAndLevels) {
    EXPECT_TRUE(SectionLines(QString()).isEmpty());
    EXPECT_EQ(SectionLines(QStringLiteral("a|b\r\nc")), (QStringList{"a|b", "c"}));
    EXPECT_EQ(LineItems(QStringLiteral("a|b;c")), (QStringList{"a", "b;c"}));
    // a leading "+" leaves level 1 without a section; a missing level is empty too
    const QString headers = QStringLiteral("+fun;x+lbl;;500|txt;break");
    EXPECT_EQ(PlusPart(headers, 0), QString());
    EXPECT_EQ(PlusPart(headers, 1), QStringLiteral("fun;x"));
    EXPECT_EQ(PlusPart(headers, 2), QStringLiteral("lbl;;500|txt;break"));
    EXPECT_EQ(PlusPart(headers, 3), QString());
}

TEST(ReportLanguage, SplicedTextCannotSplitFieldsItemsLinesOrLevels) {
    EXPECT_EQ(SpliceableText(QStringLiteral("TV;Radio|Press+Web\r\nAll")),
              QStringLiteral("TV,Radio/Press&Web  All"));
    EXPECT_EQ(SpliceableText(QStringLiteral("Spend by Media")), QStringLiteral("Spend by Media"));
    const QString line =
        QStringLiteral("lbl;") + SpliceableText(QStringLiteral("a;b|c")) + QStringLiteral(";4000");
    EXPECT_EQ(LineItems(line).size(), 1);
    EXPECT_EQ(ParseFormatItem(line, QStringLiteral("Tahoma"), 8).Width, 4000);
}

} // namespace
