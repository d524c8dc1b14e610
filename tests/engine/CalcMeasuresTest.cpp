// Calculated and ratio measures: the type line, the evaluation on a pivot
// record, and the ratio recomputed from subtotal cells.

#include "engine/CalcMeasures.h"
#include "platform/vb/VbError.h"

#include <QHash>
#include <gtest/gtest.h>

namespace {

// Variables by name (any case) and level, as the layout lookups answer.
int LevelOf(const QString& name) {
    static const QHash<QString, int> levels{{QStringLiteral("SPEND"), 1},
                                            {QStringLiteral("SPOTS"), 2},
                                            {QStringLiteral("CPS"), 3},
                                            {QStringLiteral("HIDDEN"), 0}};
    return levels.value(name.toUpper(), 0);
}

FieldInfo Calc(const QString& title, const QString& layout = QStringLiteral("#,###.00"), int level = 3) {
    FieldInfo f;
    f.FName = QStringLiteral("CPS");
    f.FDesc = QStringLiteral("Cost per spot");
    f.Level = std::int16_t(level);
    f.Title = title;
    f.Layout = layout;
    return f;
}

TEST(CalcMeasures, TypeLines) {
    struct Case {
        const char* line;
        const char* type;
    };
    const Case cases[] = {
        {"type=P", "P"},  {"TYPE=p", "P"}, {"type = P", " P"},    {"ratio", "N"},
        {"Type", "TYPE"}, {"", "N"},       {"mytype=x=y", "X=Y"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(engine::CalcType(QString::fromUtf8(c.line)), QString::fromUtf8(c.type)) << c.line;
    EXPECT_EQ(engine::MaskDecimals(QStringLiteral("#,###,###.00")), 2);
    EXPECT_EQ(engine::MaskDecimals(QStringLiteral("###,###")), 0);
    EXPECT_EQ(engine::MaskDecimals(QStringLiteral(".000")), 3);
}

TEST(CalcMeasures, EvaluationOnAPivotRecord) {
    struct Case {
        const char* what;
        const char* title;
        double spend;
        double spots;
        float value;
        const char* type;
        const char* layout;
    };
    const Case cases[] = {
        {"no type word: N, expression from line 2", "plain\r\nSPEND/SPOTS", 100, 8, 12.5f, "N", "#,###.00"},
        {"names in any case, blanks around", "type=N\r\n spend * 2 + 1", 100, 8, 201, "N", "#,###"},
        {"* before +", "type=N\r\nSPEND + SPOTS * 2", 100, 8, 116, "N", "#,###"},
        {"left to right", "type=N\r\nSPEND - SPOTS - 2", 100, 8, 90, "N", "#,###"},
        {"division left to right", "type=N\r\nSPEND/SPOTS/2", 100, 8, 6.25f, "N", "#,###.00"},
        {"rounded half away to the layout's decimals", "type=N\r\nSPEND/SPOTS", 1, 8, 0.13f, "N", "#,###.00"},
        {"numbers with point and exponent", "type=N\r\nSPEND * 1.5E2", 100, 8, 15000, "N", "#,###"},
        {"ratio: two decimals, the expression as type", "type=P\r\nSPEND/SPOTS*100", 100, 8, 1250,
         "SPEND/SPOTS*100", "#,###"},
        {"ratio by zero: 0, still the expression", "type=P\r\nSPEND/SPOTS*100", 100, 0, 0, "SPEND/SPOTS*100",
         "#,###"},
        {"division by zero gives 0", "type=N\r\nSPEND/SPOTS", 100, 0, 0, "N", "#,###"},
        {"unknown name gives 0", "type=N\r\nSPEND/VOLUME", 100, 8, 0, "N", "#,###"},
        {"a measure not in use gives 0", "type=N\r\nSPEND+HIDDEN", 100, 8, 0, "N", "#,###"},
        {"leading minus: empty operand gives 0", "type=N\r\n-SPEND", 100, 8, 0, "N", "#,###"},
        {"type with a blank is no ratio", "type = P\r\nSPEND/SPOTS*100", 100, 8, 1250, " P", "#,###"},
        {"lines after the second are ignored", "type=N\r\nSPEND\r\nSPOTS", 100, 8, 100, "N", "#,###"},
    };
    for (const Case& c : cases) {
        const double record[] = {0, c.spend, c.spots, 0};
        auto field = [&](int position) -> QVariant {
            if (position == 0) return QStringLiteral("TV");
            return record[position];
        };
        QString typ;
        float value = engine::EvaluateCalcVariable(
            3, Calc(QString::fromUtf8(c.title), QString::fromUtf8(c.layout)), typ, field, LevelOf);
        EXPECT_FLOAT_EQ(value, c.value) << c.what;
        EXPECT_EQ(typ, QString::fromUtf8(c.type)) << c.what;
    }
}

TEST(CalcMeasures, BrokenDefinitionsRaise) {
    auto field = [](int position) -> QVariant {
        if (position < 0 || position > 3) vb::Raise(vb::err::SubscriptOutOfRange);
        if (position == 0) return QStringLiteral("TV");
        return 5.0;
    };
    QString typ;
    // No expression line: the type is known, the value is not.
    EXPECT_THROW(engine::EvaluateCalcVariable(3, Calc(QStringLiteral("type=P")), typ, field, LevelOf),
                 vb::VbError);
    EXPECT_EQ(typ, QStringLiteral("P"));
    // A field outside the record.
    EXPECT_THROW(
        engine::EvaluateCalcVariable(3, Calc(QStringLiteral("x\r\nSPOTS"), {}, 1), typ, field, LevelOf),
        vb::VbError);
    // A field that is no number (the row label).
    EXPECT_THROW(engine::EvaluateCalcVariable(2, Calc(QStringLiteral("x\r\nSPEND")), typ, field, LevelOf),
                 vb::VbError);
}

TEST(CalcMeasures, RatioFromSubtotalCells) {
    // Block: SPEND (with percent column) at 2-3, SPOTS at 4, CPS at 5.
    auto widths = [](int level) { return level == 1 ? 2 : 1; };
    auto cells = [](double spend, double spots) {
        return [=](int col) { return col == 2 ? spend : col == 4 ? spots : -1.0; };
    };
    EXPECT_FLOAT_EQ(engine::EvaluateRatioFormula(QStringLiteral("SPEND/SPOTS*100"), 5, 3, widths, LevelOf,
                                                 cells(50, 200)),
                    25);
    // The factor is that of the data rows, so that a total stands on their scale;
    // one that is no number counts as 100.
    EXPECT_FLOAT_EQ(engine::EvaluateRatioFormula(QStringLiteral(" spend / spots * 10"), 5, 3, widths, LevelOf,
                                                 cells(50, 200)),
                    2.5);
    EXPECT_FLOAT_EQ(
        engine::EvaluateRatioFormula(QStringLiteral("SPEND/SPOTS*1"), 5, 3, widths, LevelOf, cells(50, 200)),
        0.25);
    EXPECT_FLOAT_EQ(engine::EvaluateRatioFormula(QStringLiteral("SPEND/SPOTS*SPOTS"), 5, 3, widths, LevelOf,
                                                 cells(50, 200)),
                    25);
    // Operands to the right of the ratio column.
    auto right = [](int col) { return col == 3 ? 30.0 : col == 4 ? 60.0 : -1.0; };
    auto ones = [](int) { return 1; };
    auto levels = [](const QString& name) {
        return name == QLatin1String("A")   ? 2
               : name == QLatin1String("B") ? 3
               : name == QLatin1String("R") ? 1
                                            : 0;
    };
    EXPECT_FLOAT_EQ(engine::EvaluateRatioFormula(QStringLiteral("A/B*100"), 2, 1, ones, levels, right), 50);

    struct Failure {
        const char* expression;
        double spend;
        double spots;
        int number;
    };
    const Failure failures[] = {
        {"SPEND/SPOTS*100", 50, 0, vb::err::DivisionByZero},
        {"SPEND/SPOTS*100", 0, 0, vb::err::Overflow},
        {"SPEND*100", 50, 200, vb::err::InvalidProcedureCall},
        {"SPEND/SPOTS", 50, 200, vb::err::InvalidProcedureCall},
        {"SPEND/VOLUME*100", 50, 200, vb::err::SubscriptOutOfRange},
    };
    for (const Failure& f : failures) {
        try {
            engine::EvaluateRatioFormula(QString::fromUtf8(f.expression), 5, 3, widths, LevelOf,
                                         cells(f.spend, f.spots));
            ADD_FAILURE() << f.expression << " did not raise";
        } catch (const vb::VbError& e) {
            EXPECT_EQ(e.Number, f.number) << f.expression;
        }
    }
}

} // namespace
