/*
 * Accumulates sums, averages, counts and extremes over a report's records. For each variable the
 * list's Update works out the reset key, restarts the variable if that key differs from the stored
 * one, and then lets it take in the current record, so it must run once per record while the
 * record set stands on it. Variables share one field reader and a set of plans, which are field
 * lists resolved to positions whose keys and blank tests are remembered by record number.
 * Variables hold plans by index, so whatever clears the plans must also reset those indices.
 */
#include "output/ReportVariables.h"

#include "platform/ado/FieldTypes.h"
#include "platform/ado/Recordset.h"
#include "platform/printer/PrintDocument.h"
#include "platform/vb/Format.h"
#include "platform/vb/Strings.h"
#include "platform/vb/VbError.h"

#include <QStringTokenizer>
#include <cmath>

namespace {

// Where min and max start: any value replaces them.
constexpr double kMinStart = 1.79769313486232E+300;
constexpr double kMaxStart = -1.79769313486232E+300;

// Sums of exact numbers are kept in billionths, as whole numbers: adding the
// decimals of a million records gives their decimal sum, not a binary drift.
constexpr double kUnitsPerOne = 1e9;

// Rounds to the nearest billionth, so 0.1 becomes 100000000 and 0.2 becomes 200000000; their sum
// divides back to 0.3. Decimals past the ninth are lost.
__int128 Units(double value) {
    return __int128(std::round(value * kUnitsPerOne));
}

[[noreturn]] void RaiseMissingField(const QString& name) {
    throw vb::VbError(vb::err::ItemNotFound,
                      QStringLiteral("Item cannot be found in the collection corresponding to the requested "
                                     "name or ordinal: %1.")
                          .arg(name));
}

} // namespace

// ---- clsVariable ---------------------------------------------------------------------------

QVariant clsVariable::Value() const {
    switch (m_function) {
    case Function::Count:
        return QVariant(qlonglong(mCountedRecords));
    case Function::Avg:
        // The count is tested before the Null state, so an average over no counted records raises
        // even when its sum is Null.
        if (mCountedRecords == 0) vb::Raise(vb::err::DivisionByZero);
        if (m_kind == Kind::Null) return {};
        return m_value / double(mCountedRecords);
    default:
        if (m_kind != Kind::Number) return {};
        return m_value;
    }
}

void clsVariable::SetValue(const QVariant& v) {
    bool isNumber = false;
    const double number = v.isValid() ? v.toDouble(&isNumber) : 0;
    // Min and max ignore v here and go back to their start value, so a v that is not a number
    // raises nothing for them.
    if (RestartExtreme()) {
    } else if (!v.isValid()) {
        // m_units may keep an old sum here; Update disregards it until the kind is Number again.
        m_kind = Kind::Empty;
        m_value = 0;
    } else {
        if (!isNumber) vb::Raise(vb::err::TypeMismatch);
        m_kind = Kind::Number;
        m_value = number;
        // Keeps the whole-number sum in step, so the next exact addition continues from v.
        m_units = Units(number);
    }
    // This applies to min and max too. A start value other than 0 leaves the record count running.
    if (v.isValid() && isNumber && number == 0) mCountedRecords = 0;
}

void clsVariable::SetName(const QString& name) {
    if (m_name.isEmpty()) m_name = name;
}

void clsVariable::SetCalculation(const QString& call) {
    // "Sum(Amt_USD*)" becomes "sum amt_usd*" with the field "amt_usd". "count(*)" leaves the field
    // empty, so which records count is then up to NextLevelGroupCriteria.
    QString text = call;
    text.remove(QLatin1Char(')'));
    text = text.toLower();
    const QStringList parts = text.split(QLatin1Char('('));
    if (parts.size() < 2) vb::Raise(vb::err::SubscriptOutOfRange);
    m_calculation = parts[0] + QLatin1Char(' ') + parts[1];
    const QString function = m_calculation.section(QLatin1Char(' '), 0, 0);
    m_field = m_calculation.section(QLatin1Char(' '), 1, 1);
    m_field.remove(QLatin1Char('*'));
    // Both depend on the field: the lookup directly, the detail plan because it falls back to the
    // field when no next-level criteria are set.
    m_fieldIndex = -2;
    m_detailPlan = -1;
    m_function = function == QLatin1String("sum")     ? Function::Sum
                 : function == QLatin1String("avg")   ? Function::Avg
                 : function == QLatin1String("count") ? Function::Count
                 : function == QLatin1String("min")   ? Function::Min
                 : function == QLatin1String("max")   ? Function::Max
                                                      : Function::Other;
    // Puts min and max in the Number state before their first record; Update compares only in that
    // state.
    RestartExtreme();
}

bool clsVariable::RestartExtreme() {
    if (m_function != Function::Min && m_function != Function::Max) return false;
    m_kind = Kind::Number;
    m_value = m_function == Function::Min ? kMinStart : kMaxStart;
    return true;
}

void clsVariable::SetGroupCriteria(const QString& criteria) {
    m_groupCriteria = criteria;
    m_resetPlan = -1;
}

void clsVariable::SetNextLevelGroupCriteria(const QString& criteria) {
    m_nextLevelCriteria = criteria;
    m_detailPlan = -1;
}

void clsVariable::SetParent(clsVariables* parent) {
    if (!m_parent) m_parent = parent;
}

double clsVariable::FieldNumber(bool& isNull) {
    // The lookup happens once per record set and also settles whether sums use billionths. A field
    // that was not found stays at -1, so later calls raise again.
    if (m_fieldIndex == -2) {
        m_fieldIndex = m_parent->m_fields.IndexOf(m_field);
        if (m_fieldIndex >= 0)
            m_exactField = ado::IsExactNumericType(m_parent->m_fields.TypeAt(m_fieldIndex),
                                                   m_parent->m_fields.ScaleAt(m_fieldIndex));
    }
    if (m_fieldIndex < 0) RaiseMissingField(m_field);
    const QVariant& value = m_parent->m_fields.ValueAt(m_fieldIndex);
    isNull = !value.isValid() || value.isNull();
    if (isNull) return 0;
    if (value.typeId() == QMetaType::QString) {
        double number = 0;
        if (!vb::TryParseNumber(value.toString(), number)) vb::Raise(vb::err::TypeMismatch);
        return number;
    }
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (!ok) vb::Raise(vb::err::TypeMismatch);
    return number;
}

void clsVariable::Update() {
    if (!m_parent) vb::Raise(91, QStringLiteral("Object variable or With block variable not set"));
    bool isNull = false;
    switch (m_function) {
    case Function::Sum:
    case Function::Avg: {
        const double number = FieldNumber(isNull);
        if (isNull) {
            // One Null makes the whole sum Null until SetValue restarts it: 5, Null, 3 ends as
            // Null, not 8.
            m_kind = Kind::Null;
        } else if (m_kind != Kind::Null) {
            const bool started = m_kind == Kind::Number;
            if (m_exactField) {
                // The first number after an empty state starts from 0 instead of whatever m_units
                // still holds.
                m_units = (started ? m_units : 0) + Units(number);
                m_value = double(m_units) / kUnitsPerOne;
            } else {
                m_value = (started ? m_value : 0) + number;
            }
            m_kind = Kind::Number;
        }
        break;
    }
    case Function::Min:
    case Function::Max: {
        const double number = FieldNumber(isNull);
        // Nulls are passed over here, unlike in a sum: the minimum of 5, Null, 3 is 3.
        if (!isNull && m_kind == Kind::Number &&
            (m_function == Function::Min ? m_value > number : m_value < number))
            m_value = number;
        break;
    }
    default:
        break;
    }
    if (m_detailPlan < 0)
        m_detailPlan = m_parent->PlanFor(m_nextLevelCriteria.isEmpty() ? m_field : m_nextLevelCriteria, true);
    // Counting looks at the detail fields, not at the aggregated value, so a record whose amount
    // is Null can still count.
    if (!m_parent->DetailBlank(m_detailPlan)) ++mCountedRecords;
}

// ---- clsVariables --------------------------------------------------------------------------

clsVariables::clsVariables() = default;
clsVariables::~clsVariables() = default;

clsVariable& clsVariables::Add() {
    if (!Data())
        throw vb::VbError(vb::ClassErrorBase, QStringLiteral("Data recordset is not set"),
                          QStringLiteral("clsVariables"));
    const QString key = QStringLiteral("Var") + QString::number(mNextNumber);
    auto variable = std::make_unique<clsVariable>();
    variable->SetName(key);
    variable->SetParent(this);
    // The position is taken before the push, so it is the 0-based index of the new variable.
    m_keys.insert(key.toLower(), int(m_items.size()));
    m_items.push_back(std::move(variable));
    ++mNextNumber;
    return *m_items.back();
}

clsVariable& clsVariables::Item(int position) {
    if (position < 1 || position > Count()) vb::Raise(vb::err::SubscriptOutOfRange);
    return *m_items[std::size_t(position - 1)];
}

clsVariable& clsVariables::Item(const QString& key) {
    clsVariable* variable = Find(key);
    if (!variable) vb::Raise(vb::err::InvalidProcedureCall);
    return *variable;
}

clsVariable* clsVariables::Find(const QString& key) {
    const auto found = m_keys.constFind(key.toLower());
    return found == m_keys.constEnd() ? nullptr : m_items[std::size_t(found.value())].get();
}

void clsVariables::SetData(ado::Recordset* data) {
    m_fields.SetData(data);
    m_plans.clear();
    // Clearing the plans makes the stored indices stale, so they are resolved again on next use.
    // Running values and stored group keys stay.
    for (auto& variable : m_items) {
        variable->m_resetPlan = variable->m_detailPlan = -1;
        variable->m_fieldIndex = -2;
    }
}

void clsVariables::Update() {
    // Keys are worked out once per record, however many variables share them.
    ++m_record;
    m_updating = true;
    // Clears the flag even when a variable raises midway; otherwise later calls outside Update
    // would go on reusing this record's keys.
    struct EndOfRecord {
        bool& updating;
        ~EndOfRecord() { updating = false; }
    } end{m_updating};
    for (auto& variable : m_items) {
        if (variable->m_resetPlan < 0) variable->m_resetPlan = PlanFor(variable->m_groupCriteria, false);
        // Must be a copy: the variable's Update may add a detail plan, and the growing vector
        // would invalidate a reference into it.
        const QString key = PlanKey(variable->m_resetPlan);
        // An empty stored key means there is nothing to compare with yet, so the first record does
        // not reset. "Never Changes" always gives an empty key and so never gets past this test.
        // Going from "US" to "FR" restarts the variable before the first "FR" record is added.
        if (!variable->m_groupValue.isEmpty() && variable->m_groupValue != key) variable->SetValue(0);
        variable->Update();
        variable->m_groupValue = key;
    }
}

int clsVariables::PlanFor(const QString& text, bool detail) {
    // The detail flag is part of the match because the same text gives different keys: detail keys
    // are trimmed and can drop zeros, reset keys are not.
    for (std::size_t i = 0; i < m_plans.size(); ++i)
        if (m_plans[i].detail == detail && m_plans[i].text == text) return int(i);
    Plan plan;
    plan.text = text;
    plan.detail = detail;
    QString names = text;
    names.remove(QLatin1Char('*'));
    if (!detail && names.compare(kNeverChanges, Qt::CaseInsensitive) == 0) {
        plan.kind = Plan::Kind::Never;
    } else if (!detail && names.compare(kWhenPageChanges, Qt::CaseInsensitive) == 0) {
        plan.kind = Plan::Kind::Page;
    } else {
        for (QStringView name : QStringTokenizer(names, QLatin1Char(','))) {
            if (name.isEmpty()) continue;
            const int index = m_fields.IndexOf(name.toString());
            // Raises before the plan is stored, so no half-resolved plan remains and the next call
            // raises again.
            if (index < 0) RaiseMissingField(name.toString());
            plan.fields.push_back(index);
            plan.exact.push_back(ado::IsExactNumericType(m_fields.TypeAt(index), m_fields.ScaleAt(index)));
        }
    }
    m_plans.push_back(std::move(plan));
    return int(m_plans.size()) - 1;
}

const QString& clsVariables::PlanKey(int index) {
    Plan& plan = m_plans[std::size_t(index)];
    // Outside the list's Update (a variable updated on its own) the key is made afresh.
    if (!m_updating || plan.keyRecord != m_record) {
        plan.key = MakeKey(plan);
        plan.keyRecord = m_record;
    }
    return plan.key;
}

bool clsVariables::DetailBlank(int index) {
    Plan& plan = m_plans[std::size_t(index)];
    // Reuse is limited to the list's Update, where m_record identifies the record; outside it the
    // record set may have moved without the number changing.
    if (m_updating && plan.blankRecord == m_record) return plan.blank;
    bool blank = true;
    if (!m_fields.Eof()) {
        // Stops at the first field with visible text. A suppressed zero leaves blank true, so an
        // amount of 0 beside a name of blanks does not count. A plan without fields, or a record
        // set past its end, is blank.
        for (std::size_t i = 0; i < plan.fields.size() && blank; ++i) {
            const int field = plan.fields[i];
            if (m_suppressZero && plan.exact[i]) {
                const QVariant& value = m_fields.ValueAt(field);
                if (value.isValid() && value.toDouble() == 0) continue;
            }
            blank = IsBlank(m_fields.TextAt(field));
        }
    }
    plan.blank = blank;
    plan.blankRecord = m_record;
    return blank;
}

QString clsVariables::MakeKey(const Plan& plan) {
    if (m_fields.Eof() || plan.kind == Plan::Kind::Never) return {};
    // Without a printer the key is always "0", so page variables then never see a change.
    if (plan.kind == Plan::Kind::Page) return QString::number(m_printer ? m_printer->PageCount() : 0);
    // The values of a group's fields: the key the group breaks make of them too.
    if (!plan.detail) return m_fields.GroupValue(plan.text);
    QString key;
    for (std::size_t i = 0; i < plan.fields.size(); ++i) {
        const int index = plan.fields[i];
        if (m_suppressZero && plan.exact[i]) {
            const QVariant& value = m_fields.ValueAt(index);
            // A suppressed zero adds nothing: quantity 0 and name "Bolt " give "Bolt" after
            // trimming.
            if (value.isValid() && value.toDouble() == 0) continue;
        }
        key += m_fields.TextAt(index);
    }
    return vb::Trim(key);
}

QString clsVariables::ResetKey(const QString& criteria) {
    // The plan is resolved first, so a field the record set lacks raises even after the last
    // record.
    return PlanKey(PlanFor(criteria, false));
}

QString clsVariables::DetailKey(const QString& fieldList) {
    return PlanKey(PlanFor(fieldList, true));
}
