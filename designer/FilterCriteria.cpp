#include "designer/FilterCriteria.h"

#include "platform/ado/SqlText.h"
#include "platform/vb/Dates.h"
#include "platform/vb/Strings.h"
#include "report/LayoutRules.h"
#include "report/ValueList.h"

namespace designer {

namespace {

const QString kOthers = QStringLiteral("Others");

// 12 for a numeric MONTH, 7 for a numeric WEEKDAY, 0 for any other field.
int NamedRange(const FieldInfo& field) {
    if (field.FType != QLatin1String("N")) return 0;
    if (field.FName == QLatin1String("MONTH")) return 12;
    if (field.FName == QLatin1String("WEEKDAY")) return 7;
    return 0;
}

// The literal of one list item of a field that is not of character type, or ""
// when the item stands for no value of its own (a null, a month's "Others").
QString ValueLiteral(const FieldInfo& field, const QString& value, ado::DbKind dialect) {
    if (NamedRange(field) > 0) {
        const QString number =
            field.FName == QLatin1String("MONTH") ? MonthNumber(value) : WeekdayNumber(value);
        const int n = number.toInt();
        // A name that names nothing travels as text, so that no item changes the statement.
        return n >= 1 && n <= NamedRange(field) ? number : ado::NumberLiteral(value, ado::Quote::Single);
    }
    if (field.FType == QLatin1String("D")) {
        const QDate date = vb::ParseDate(value);
        return date.isValid() ? ado::DateLiteral(date, dialect) : ado::TextLiteral(value, ado::Quote::Single);
    }
    if (field.FType == QLatin1String("L")) {
        if (value.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
            return ado::LogicalLiteral(true, dialect);
        if (value.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
            return ado::LogicalLiteral(false, dialect);
        return ado::TextLiteral(value, ado::Quote::Single);
    }
    if (field.FName == QLatin1String("DURATION") && value == kOthers) return QStringLiteral("0");
    return ado::NumberLiteral(value, ado::Quote::Single);
}

// The condition that the field's value is one of the list's items.
QString FieldCondition(const FieldInfo& field, const ValueList& list, ado::DbKind dialect) {
    CheckFieldName(field.FName);
    const QString name = ado::ColumnName(field.FName);
    QStringList literals;
    bool others = false, null = false;
    for (int item = 1; item < list.ListCount(); ++item) {
        const QString value = vb::Trim(list.List(item));
        if (field.FType == QLatin1String("C"))
            literals << ado::TextLiteral(value, ado::Quote::Single);
        else if (value.isEmpty())
            null = true;
        else if (NamedRange(field) > 0 && value == kOthers)
            others = true;
        else
            literals << ValueLiteral(field, value, dialect);
    }
    QStringList alternatives;
    if (!literals.isEmpty() || (!others && !null))
        alternatives << name + QStringLiteral(" in(") + literals.join(QLatin1Char(',')) + QLatin1Char(')');
    if (others) {
        // "Others" is every value the list showed under that name: those out of range.
        QStringList named;
        for (int n = 1; n <= NamedRange(field); ++n)
            named << QString::number(n);
        alternatives << QStringLiteral("NOT ") + name + QStringLiteral(" in(") +
                            named.join(QLatin1Char(',')) + QLatin1Char(')');
    }
    if (null) alternatives << name + QStringLiteral(" IS NULL");
    if (alternatives.size() == 1) return alternatives.front();
    return QLatin1Char('(') + alternatives.join(QStringLiteral(" OR ")) + QLatin1Char(')');
}

QString FieldText(const FieldInfo& field, const ValueList& list) {
    QStringList values;
    for (int item = 1; item < list.ListCount(); ++item)
        values << QLatin1Char('\'') + vb::Trim(list.List(item)) + QLatin1Char('\'');
    return vb::Trim(field.FDesc) + QStringLiteral(" in(") + values.join(QLatin1Char(',')) + QLatin1Char(')');
}

} // namespace

FilterCriteria BuildFilterCriteria(const FieldArray& dimensions, const ValueLists& lists,
                                   ado::DbKind dialect) {
    FilterCriteria criteria;
    for (int i = 1; i <= lists.UBound() && i <= dimensions.UBound(); ++i) {
        if (!lists.IsLoaded(i)) continue;
        const FieldInfo& field = dimensions(i);
        const ValueList& list = lists(i);
        if (field.Layout != QLatin1String("P") || !IsFilteredList(list)) continue;
        if (!criteria.sql.isEmpty()) {
            criteria.sql += QStringLiteral(" AND");
            criteria.text += QStringLiteral(" AND");
        }
        criteria.sql += QLatin1Char(' ') + FieldCondition(field, list, dialect);
        criteria.text += QLatin1Char(' ') + FieldText(field, list);
    }
    return criteria;
}

} // namespace designer
