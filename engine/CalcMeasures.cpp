#include "engine/CalcMeasures.h"

#include "platform/vb/Format.h"
#include "platform/vb/Strings.h"
#include "platform/vb/VbError.h"

#include <QRegularExpression>
#include <cmath>
#include <limits>
#include <vector>

namespace engine {

namespace {

bool ReadDecimal(const QString& operand, double& out) {
    static const QRegularExpression number(QStringLiteral("^ *(\\d+\\.?\\d*|\\.\\d+)([eE][-+]?\\d+)? *$"));
    if (!number.match(operand).hasMatch()) return false;
    out = vb::Val(operand);
    return true;
}

double FieldAsDouble(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::Bool:
        return value.toDouble();
    default:
        break;
    }
    double parsed = 0;
    if (value.typeId() == QMetaType::QString && vb::TryParseNumber(value.toString(), parsed)) return parsed;
    vb::Raise(vb::err::TypeMismatch, QStringLiteral("A field of the page is not a number"));
}

// Evaluates operands and operators, "*" and "/" before "+" and "-", left to
// right. False for a division by zero or a result that is not finite.
bool Evaluate(std::vector<double> values, const std::vector<QChar>& ops, double& result) {
    std::vector<double> terms{values[0]};
    std::vector<QChar> addOps;
    for (size_t i = 0; i < ops.size(); ++i) {
        double v = values[i + 1];
        if (ops[i] == QLatin1Char('*')) {
            terms.back() *= v;
        } else if (ops[i] == QLatin1Char('/')) {
            if (v == 0) return false;
            terms.back() /= v;
        } else {
            terms.push_back(v);
            addOps.push_back(ops[i]);
        }
    }
    double r = terms[0];
    for (size_t i = 0; i < addOps.size(); ++i)
        r = addOps[i] == QLatin1Char('+') ? r + terms[i + 1] : r - terms[i + 1];
    if (!std::isfinite(r)) return false;
    result = r;
    return true;
}

float ToSingle(double value) {
    if (!std::isfinite(value) || std::fabs(value) > double(std::numeric_limits<float>::max())) return 0.0f;
    return float(value);
}

} // namespace

QString CalcType(const QString& typeLine) {
    if (!typeLine.contains(QLatin1String("type"), Qt::CaseInsensitive)) return QStringLiteral("N");
    int eq = typeLine.indexOf(QLatin1Char('='));
    return vb::UCase(eq < 0 ? typeLine : typeLine.mid(eq + 1));
}

int MaskDecimals(const QString& mask) {
    int point = mask.indexOf(QLatin1Char('.'));
    if (point < 0) return 0;
    int n = 0;
    for (int i = point + 1; i < mask.size(); ++i)
        if (mask[i] == QLatin1Char('0') || mask[i] == QLatin1Char('#')) ++n;
    return n;
}

float EvaluateCalcVariable(int fieldPos, const FieldInfo& variable, QString& typ, const PivotField& field,
                           const LevelByName& levelOf) {
    const QStringList lines = variable.Title.split(QStringLiteral("\r\n"));
    typ = CalcType(lines[0]);
    if (lines.size() < 2)
        vb::Raise(vb::err::SubscriptOutOfRange,
                  QStringLiteral("The calculated measure %1 has no expression line").arg(variable.FDesc));
    const QString expression = lines[1];
    // A ratio's type is its expression as soon as the expression is known, also
    // when this record's value fails: the column keeps a formula the subtotal
    // pass can recompute, whatever the last record held.
    const bool ratio = typ == QLatin1String("P");
    if (ratio) typ = expression;

    std::vector<double> values;
    std::vector<QChar> ops;
    QString operand;
    auto takeOperand = [&](const QString& text) -> bool {
        double number = 0;
        if (ReadDecimal(text, number)) {
            values.push_back(number);
            return true;
        }
        QString name = vb::Trim(text);
        int level = name.isEmpty() ? 0 : levelOf(name);
        if (level == 0) return false;
        values.push_back(FieldAsDouble(field(fieldPos + (level - variable.Level))));
        return true;
    };
    for (QChar c : expression) {
        if (c == QLatin1Char('+') || c == QLatin1Char('-') || c == QLatin1Char('*') ||
            c == QLatin1Char('/')) {
            if (!takeOperand(operand)) return 0.0f;
            ops.push_back(c);
            operand.clear();
        } else {
            operand += c;
        }
    }
    if (!takeOperand(operand)) return 0.0f;

    double value = 0;
    if (!Evaluate(values, ops, value)) return 0.0f;
    if (ratio) return ToSingle(vb::RoundHalfAway(value, 2));
    return ToSingle(vb::RoundHalfAway(value, MaskDecimals(variable.Layout)));
}

QString RatioExpression(const FieldInfo& variable) {
    if (variable.Title.isEmpty()) return {};
    const QStringList lines = variable.Title.split(QStringLiteral("\r\n"));
    return lines.size() >= 2 && CalcType(lines[0]) == QLatin1String("P") ? lines[1] : QString();
}

float EvaluateRatioFormula(const QString& expression, int col, int pos,
                           const std::function<int(int)>& widthOf, const LevelByName& levelOf,
                           const std::function<double(int)>& valueAt) {
    const QStringList parts = expression.split(QLatin1Char('/'));
    if (parts.size() < 2)
        vb::Raise(vb::err::InvalidProcedureCall,
                  QStringLiteral("The ratio expression \"%1\" has no divisor").arg(expression));
    int star = parts[1].indexOf(QLatin1Char('*'));
    if (star < 0)
        vb::Raise(
            vb::err::InvalidProcedureCall,
            QStringLiteral("The ratio expression \"%1\" has no factor after its divisor").arg(expression));
    const QString a = vb::Trim(parts[0]);
    const QString b = vb::Trim(parts[1].left(star));
    double factor = 100;
    if (!ReadDecimal(parts[1].mid(star + 1), factor)) factor = 100;

    auto columnOf = [&](const QString& name) {
        int level = levelOf(name);
        if (level == 0)
            vb::Raise(vb::err::SubscriptOutOfRange,
                      QStringLiteral("The ratio expression names %1, which is no measure in use").arg(name));
        int c = col;
        if (pos > level) {
            for (int i = level; i < pos; ++i)
                c -= widthOf(i);
        } else {
            for (int i = pos; i < level; ++i)
                c += widthOf(i);
            if (pos == level) c += widthOf(pos);
        }
        return c;
    };
    const int colA = columnOf(a);
    const int colB = columnOf(b);
    const double va = valueAt(colA);
    const double vb_ = valueAt(colB);
    if (vb_ == 0) {
        if (va == 0) vb::Raise(vb::err::Overflow);
        vb::Raise(vb::err::DivisionByZero);
    }
    double result = va / vb_ * factor;
    if (std::fabs(result) > double(std::numeric_limits<float>::max())) vb::Raise(vb::err::Overflow);
    return float(result);
}

} // namespace engine
