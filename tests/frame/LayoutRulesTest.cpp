// Number formats of measures, lines of the settings file, field names.

#include "report/LayoutRules.h"
#include "frame/Toolbar.h"

#include "platform/vb/VbError.h"

#include <gtest/gtest.h>

namespace {

// With decimals, the point takes one place of the width: 8 and 3 leave 4 digits, giving #,###.000.
// Without decimals the whole width is digits. When nothing is left before the point, as with 3 and
// 2 or even 2 and 3, just the point and the decimals remain, and a width of 0 gives an empty
// format.
TEST(LayoutRules, VariableNumberFormat) {
    struct Case {
        int len, dec;
        const char* format;
    } cases[] = {
        {10, 2, "#,###,###.00"},
        {8, 3, "#,###.000"},
        {6, 0, "###,###"},
        {4, 0, "#,###"},
        {3, 2, ".00"},
        {3, 0, "###"},
        {1, 0, "#"},
        {0, 0, ""},
        {7, 0, "#,###,###"},
        {12, 0, "###,###,###,###"},
        {5, 1, "###.0"},
        {2, 3, ".000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VariableNumberFormat(c.len, c.dec), QString::fromUtf8(c.format)) << c.len << "," << c.dec;
}

// Blanks and a carriage return around the line are ignored. The kind must be checked before the
// values, since an empty quoted key and position 0 both look like a line that says nothing. A
// sign, a decimal point or a missing closing quote makes the line count as nothing.
TEST(LayoutRules, SettingsFileLines) {
    using K = ToolbarSettingLine::Kind;
    struct Case {
        const char* line;
        K kind;
        const char* key;
        int position;
    } cases[] = {
        {"\"export2\"", K::Key, "export2", 0},
        {"  \"help\"  ", K::Key, "help", 0},
        {"\"help\"\r", K::Key, "help", 0},
        {"\"\"", K::Key, "", 0},
        {"12", K::Position, "", 12},
        {" 3 ", K::Position, "", 3},
        {"0", K::Position, "", 0},
        {"", K::Nothing, "", 0},
        {"   ", K::Nothing, "", 0},
        {"export2", K::Nothing, "", 0},
        {"-1", K::Nothing, "", 0},
        {"1.5", K::Nothing, "", 0},
        {"\"help", K::Nothing, "", 0},
        {"; a comment", K::Nothing, "", 0},
    };
    for (const Case& c : cases) {
        ToolbarSettingLine l = ParseToolbarSettingLine(QString::fromUtf8(c.line));
        EXPECT_EQ(l.kind, c.kind) << c.line;
        EXPECT_EQ(l.key, QString::fromUtf8(c.key)) << c.line;
        EXPECT_EQ(l.position, c.position) << c.line;
    }
}

// A name starts with a letter or an underscore and goes on with letters, digits or underscores;
// 129 characters are too many even if each one is allowed.
TEST(LayoutRules, FieldNamesFollowTheDBaseRule) {
    for (const char* good : {"BRAND", "ad_type", "_X", "MONTH2", "A"})
        EXPECT_TRUE(IsValidFieldName(QString::fromUtf8(good))) << good;
    for (const char* bad : {"", "2BRAND", "BRAND NAME", "X;DROP", "A,B", "A)", "[A]", "A--", "\"A\"", "A.B"})
        EXPECT_FALSE(IsValidFieldName(QString::fromUtf8(bad))) << bad;
    EXPECT_FALSE(IsValidFieldName(QString(129, QLatin1Char('A'))));
    EXPECT_NO_THROW(CheckFieldName(QStringLiteral("BRAND")));
    try {
        CheckFieldName(QStringLiteral("1; DELETE"));
        FAIL() << "no error";
    } catch (const vb::VbError& e) {
        // The message must quote the refused name, so the user can find it in the layout.
        EXPECT_TRUE(e.Description.contains(QStringLiteral("1; DELETE")));
    }
}

} // namespace
