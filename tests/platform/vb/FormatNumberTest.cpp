// Numbers to text and back: Format with digit masks, the general forms of
// Double and Single, Val and the display-text reading. Every table runs under
// each locale setting (LocaleFixture.h).
#include "platform/vb/Format.h"
#include "platform/vb/VbError.h"
#include "tests/platform/vb/LocaleFixture.h"

#include <cmath>
#include <limits>

namespace {

using vbtest::LocaleTest;

class FormatNumber : public LocaleTest {};
VBTEST_EVERY_LOCALE(FormatNumber);

struct MaskCase {
    double value;
    const char* mask;
    const char* expected;
};

// The masks the program uses: the variable formats built from FLen/FDec
// ("#,###,###.00", "#,###.000", "###,###", "#,###", ".00"), the percent cells
// ("###.00"), the ratio cells ("0.00"), the designer ("###", "#####"), the chart
// labels ("###,###,###,###", "###.00%").
const MaskCase kMaskCases[] = {
    // zero under '#' shows nothing before the point
    {0, "#,###", ""},
    {0, "###,###", ""},
    {0, "###", ""},
    {0, "#####", ""},
    {0, "###,###,###,###", ""},
    {0, "#,###,###.00", ".00"},
    {0, "#,###.000", ".000"},
    {0, ".00", ".00"},
    {0, "###.00", ".00"},
    {0, "###.00%", ".00%"},
    {0, "0.00", "0.00"},
    {0, "#,##0.00", "0.00"},
    {0, "0", "0"},
    // below one: no leading digit under '#'
    {0.4, "###.00", ".40"},
    {0.5, ".00", ".50"},
    {0.005, "#,###,###.00", ".01"},
    {0.4, "#,###", ""},
    {0.4, "0.00", "0.40"},
    // grouping
    {999, "###,###", "999"},
    {1000, "###,###", "1,000"},
    {1234, "#,###", "1,234"},
    {1234567.891, "#,###,###.00", "1,234,567.89"},
    {1234.5678, "#,###.000", "1,234.568"},
    {1234567890123.0, "###,###,###,###", "1,234,567,890,123"},
    {1234, "#,##0.00", "1,234.00"},
    {5, "0,000", "0,005"},
    // no grouping without a comma between placeholders; all integer digits shown
    {1234.5, ".00", "1234.50"},
    {1234.567, "###.00", "1234.57"},
    {12345, "#", "12345"},
    {12345678901.234, "#,###,###.00", "12,345,678,901.23"},
    // half away from zero, on the 15-digit decimal value
    {2.675, "0.00", "2.68"},
    {1.005, "0.00", "1.01"},
    {0.125, "0.00", "0.13"},
    {12.345, ".00", "12.35"},
    {0.5, "0", "1"},
    {1.5, "0", "2"},
    {2.5, "0", "3"},
    {2.5, "#,###", "3"},
    {1234.5, "#,###", "1,235"},
    {0.5, "###,###", "1"},
    {999.995, "#,###,###.00", "1,000.00"},
    {999999.5, "###,###", "1,000,000"},
    {1234567.895, "#,###,###.00", "1,234,567.90"},
    // negatives: the sign in front, none when the value rounds to zero
    {-2.5, "0", "-3"},
    {-0.125, "0.00", "-0.13"},
    {-1234.5, "#,###,###.00", "-1,234.50"},
    {-0.001, "0.00", "0.00"},
    {-0.4, "###,###", ""},
    {-0.4, "###.00", "-.40"},
    // percent: times 100, the sign where the mask has it
    {0.25, "###.00%", "25.00%"},
    {5, "###.00%", "500.00%"},
    {0.001234, "###.00%", ".12%"},
    {0.0285, "###.00%", "2.85%"},
    {0.125, "0%", "13%"},
    // '0' pads, '#' after the point drops trailing zeros but keeps the point
    {5, "00", "05"},
    {1.5, "#.##", "1.5"},
    {1, "#.##", "1."},
    {1.255, "#.##", "1.26"},
    {1.5, "0.0#", "1.5"},
    {1.25, "0.0#", "1.25"},
    // large values, rounded to 15 significant digits first
    {1e20, "#,###", "100,000,000,000,000,000,000"},
    {123456789012345678.0, "#,###", "123,456,789,012,346,000"},
    {1e-10, "0.00", "0.00"},
    // literals around the number are copied; the sign goes in front of them
    {-1234.5, "$#,##0.00", "-$1,234.50"},
    {1500, "#,### units", "1,500 units"},
    // no mask: the general form; no placeholder: the mask itself
    {1234.5, "", "1234.5"},
    {0, "", "0"},
    {5, "Total", "Total"},
};

TEST_P(FormatNumber, DigitMasks) {
    for (const auto& c : kMaskCases)
        EXPECT_EQ(vb::Format(c.value, QString::fromUtf8(c.mask)), QString::fromUtf8(c.expected))
            << "Format(" << c.value << ", \"" << c.mask << "\")";
}

TEST_P(FormatNumber, NonFiniteValuesUseTheGeneralForm) {
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(vb::Format(inf, QStringLiteral("#,###")), QStringLiteral("1.#INF"));
    EXPECT_EQ(vb::Format(-inf, QStringLiteral("0.00")), QStringLiteral("-1.#INF"));
    EXPECT_EQ(vb::Format(std::nan(""), QStringLiteral("0.00")), QStringLiteral("NaN"));
}

struct GeneralCase {
    double value;
    const char* expected;
};

const GeneralCase kDoubleCases[] = {
    {0, "0"},
    {-0.0, "0"},
    {1, "1"},
    {100, "100"},
    {-1.5, "-1.5"},
    {12.5, "12.5"},
    {0.1 + 0.2, "0.3"},
    {1.0 / 3, "0.333333333333333"},
    {2.0 / 3, "0.666666666666667"},
    {1234567.125, "1234567.125"},
    {1e14, "100000000000000"},
    {123456789012345.0, "123456789012345"},
    {999999999999999.0, "999999999999999"},
    // the exponent form from 15 integer digits on, after rounding
    {1e15, "1E+15"},
    {1234567890123456.0, "1.23456789012346E+15"},
    {9999999999999999.0, "1E+16"},
    {1e100, "1E+100"},
    {-2.5e20, "-2.5E+20"},
    // and below 0.0001
    {0.0001, "0.0001"},
    {0.00012345, "0.00012345"},
    {0.00001, "1E-05"},
    {-0.00001, "-1E-05"},
    {1.5e-7, "1.5E-07"},
    {1e-100, "1E-100"},
    {std::numeric_limits<double>::infinity(), "1.#INF"},
    {-std::numeric_limits<double>::infinity(), "-1.#INF"},
};

TEST_P(FormatNumber, GeneralFormOfDouble) {
    for (const auto& c : kDoubleCases)
        EXPECT_EQ(vb::CStr(c.value), QString::fromLatin1(c.expected)) << "CStr(" << c.value << ")";
}

struct SingleCase {
    float value;
    const char* expected;
};

// The text a calculated measure's cell gets: as many digits as the number
// needs, exponent form beyond seven significant digits.
const SingleCase kSingleCases[] = {
    {0.0f, "0"},
    {100.0f, "100"},
    {0.5f, "0.5"},
    {-2.5f, "-2.5"},
    {0.1f, "0.1"}, // 0.100000001490116 in binary
    {1.1f, "1.1"}, // 1.10000002384186
    {12.34f, "12.34"},
    {1.0f / 3, "0.3333333"},
    {3.14159265f, "3.141593"},
    {1234567.0f, "1234567"},
    {9999999.0f, "9999999"},
    {12345678.0f, "1.234568E+07"},
    {16777216.0f, "1.677722E+07"},
    {99999999.0f, "1E+08"},
    {0.0001f, "0.0001"},
    {0.00001f, "1E-05"},
};

TEST_P(FormatNumber, GeneralFormOfSingle) {
    for (const auto& c : kSingleCases)
        EXPECT_EQ(vb::CStrSingle(c.value), QString::fromLatin1(c.expected))
            << "CStrSingle(" << c.value << ")";
}

TEST_P(FormatNumber, GeneralFormReadsBackThroughVal) {
    for (const auto& c : kDoubleCases) {
        if (!std::isfinite(c.value) || c.value == 0) continue;
        const double back = vb::Val(vb::CStr(c.value));
        EXPECT_NEAR(back, c.value, std::fabs(c.value) * 1e-14) << qPrintable(vb::CStr(c.value));
    }
}

struct ValCase {
    const char* text;
    double expected;
};

const ValCase kValCases[] = {
    {"", 0},
    {"   ", 0},
    {"abc", 0},
    {"Others", 0},
    {"2457", 2457},
    {"12abc", 12},
    // blanks, tabs and line feeds are skipped anywhere
    {"    1615 198th Street N.E.", 1615198},
    {" 2 45 7", 2457},
    {"24 and 57", 24},
    {"\t1\n2", 12},
    {"12 345.5", 12345.5},
    {"- 5", -5},
    // a carriage return is not skipped: it ends the number
    {"1\r2", 1},
    // a comma, a second point, a stray sign end it
    {"1,234", 1},
    {"1.2.3", 1.2},
    {"5-", 5},
    {"--5", 0},
    {"+-5", 0},
    {"$5", 0},
    {"50%", 50},
    // the point alone, signs
    {".50", 0.5},
    {"0.00", 0},
    {"5.", 5},
    {"-3.5", -3.5},
    {"+4", 4},
    {"-.5", -0.5},
    {".e5", 0},
    // exponents with E or D
    {"1e3", 1000},
    {"1E+3", 1000},
    {"2.5e-1", 0.25},
    {"1d2", 100},
    {"1.5D+2", 150},
    {"1e", 1},
    {"1e+", 1},
    {"1e-400", 0},
    // characters outside ASCII end it (no-break space, Arabic-Indic digit)
    {"\u00a05", 0},
    {"\u0663", 0},
    {"7\u00a05", 7},
    // radix prefixes: 16-bit values are signed, '&' keeps 32 bits
    {"&HFF", 255},
    {"&hff", 255},
    {"&HFFFF", -1},
    {"&H7FFF", 32767},
    {"&HFFFF&", 65535},
    {"&H10000", 65536},
    {"&HFFFFFFFF", -1},
    {"&O17", 15},
    {"&O177777", -1},
    {"&HG", 0},
};

TEST_P(FormatNumber, ValStoppingRules) {
    for (const auto& c : kValCases)
        EXPECT_EQ(vb::Val(QString::fromUtf8(c.text)), c.expected) << "Val(\"" << c.text << "\")";
}

TEST_P(FormatNumber, ValOverflowRaisesError6) {
    for (const char* text : {"1e400", "-1e400", "&H100000000"}) {
        try {
            vb::Val(QString::fromLatin1(text));
            ADD_FAILURE() << "no error for Val(\"" << text << "\")";
        } catch (const vb::VbError& e) {
            EXPECT_EQ(e.Number, vb::err::Overflow) << text;
        }
    }
}

struct ParseCase {
    const char* text;
    bool ok;
    double expected;
};

const ParseCase kParseCases[] = {
    {"1,234", true, 1234},
    {"1,234.56", true, 1234.56},
    {" 12.5 ", true, 12.5},
    {".50", true, 0.5},
    {"5.", true, 5},
    {"-3", true, -3},
    {"+3", true, 3},
    {"1e3", true, 1000},
    {"1.5E-2", true, 0.015},
    {"(5)", true, -5},
    {"25.00%", true, 0.25},
    {"", false, 0},
    {"   ", false, 0},
    {"abc", false, 0},
    {"12abc", false, 0},
    {"1.2.3", false, 0},
    {"-", false, 0},
    {".", false, 0},
    {"1,5", true, 15}, // commas are grouping only, never a decimal point
    // white space around the number only, of every kind; control characters are no number
    {"\t\v\f\r\n 7 \n", true, 7},
    {"5\n%", false, 0},
    {"(5\n)", false, 0},
    {"5\n,", false, 0},
    {"\x01"
     "5",
     false, 0},
    {"5\x1f", false, 0},
    // beyond the Double range either way is no number, rather than 0 or infinity
    {"1e400", false, 0},
    {"-1e400", false, 0},
    {"1e-400", false, 0},
    {"1.7976931348623157e308", true, 1.7976931348623157e308},
    {"4.9e-324", true, 4.9e-324},
};

TEST_P(FormatNumber, DisplayTextReading) {
    for (const auto& c : kParseCases) {
        double out = -999;
        EXPECT_EQ(vb::TryParseNumber(QString::fromLatin1(c.text), out), c.ok) << "\"" << c.text << "\"";
        if (c.ok) {
            EXPECT_EQ(out, c.expected) << "\"" << c.text << "\"";
        }
    }
}

TEST_P(FormatNumber, FormattedTextsReadBackAsTheirNumbers) {
    // what the grid builder writes, the grid readers must read back ("%" divides by 100 again)
    const std::pair<double, const char*> written[] = {
        {1234567.89, "#,###,###.00"}, {1234, "#,###"}, {0.4, "###.00"}, {12.5, "0.00"}, {25, "###.00%"}};
    for (const auto& [value, mask] : written) {
        double out = 0;
        const QString text = vb::Format(value, QString::fromLatin1(mask));
        ASSERT_TRUE(vb::TryParseNumber(text, out)) << qPrintable(text);
        EXPECT_DOUBLE_EQ(out, value) << qPrintable(text);
    }
}

} // namespace
