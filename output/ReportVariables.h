#pragma once
// The aggregate variables of a banded report: every aggregate call of its
// headers and footers ("sum(amt_usd)") becomes a clsVariable of the report's
// clsVariables, named "Var" and a running number. Once per record, before
// its detail line, the list's Update restarts every variable whose reset key
// changed (a group's key fields, the page number, or never) and lets every
// variable take the record in; sections read the values by name. No display:
// the record set is an ado::Recordset, the page number the print document's.

#include "output/ReportFields.h"

#include <QHash>
#include <QString>
#include <QVariant>
#include <cstdint>
#include <memory>
#include <vector>

namespace printer {
class PrintDocument;
}

class clsVariables;

// The reset criteria of a variable that restarts on every page, and of one that never does.
inline const QString kWhenPageChanges = QStringLiteral("When Page Changes");
inline const QString kNeverChanges = QStringLiteral("Never Changes");

class clsVariable {
public:
    // The running sum (sum, avg: divided by the records counted; the decimal
    // sum for an exact-numeric field), the record
    // count (count), the extreme value (min, max). Invalid before a sum's
    // first update and while a sum met a Null (IsNull tells which). An
    // average over no counted records raises error 11.
    QVariant Value() const;
    // Starts the variable again: min and max from values any number replaces,
    // the others from v; v = 0 also sets the record count to 0.
    void SetValue(const QVariant& v);
    bool IsNull() const { return m_kind == Kind::Null; }
    // The records counted since the last reset.
    std::int64_t CountedRecords() const { return mCountedRecords; }

    const QString& Name() const { return m_name; }
    void SetName(const QString& name); // only while it has none
    // The call, normalised: the function, a blank and the field ("sum amt_usd",
    // "count *"). Setting a text without "(" raises error 9.
    const QString& Calculation() const { return m_calculation; }
    void SetCalculation(const QString& call);
    // The reset key's fields (","-separated), "When Page Changes" or "Never Changes".
    const QString& GroupCriteria() const { return m_groupCriteria; }
    void SetGroupCriteria(const QString& criteria);
    // The fields that decide whether a record counts.
    const QString& NextLevelGroupCriteria() const { return m_nextLevelCriteria; }
    void SetNextLevelGroupCriteria(const QString& criteria);
    // The reset key of the last update.
    const QString& GroupValue() const { return m_groupValue; }
    void SetGroupValue(const QString& value) { m_groupValue = value; }

    clsVariables* Parent() const { return m_parent; }
    // Only while it has none; takes the list's record set and page counter.
    void SetParent(clsVariables* parent);

    // Takes in the current record. Raises 3265 for a field the record set lacks.
    void Update();

private:
    friend class clsVariables;
    enum class Function : std::uint8_t { Sum, Avg, Count, Min, Max, Other };
    enum class Kind : std::uint8_t { Empty, Number, Null };

    double FieldNumber(bool& isNull);
    // min and max start from values any number replaces; false for the other functions.
    bool RestartExtreme();

    Kind m_kind = Kind::Empty;
    double m_value = 0;
    // The running sum of an exact-numeric field in billionths (m_value is its double).
    __int128 m_units = 0;
    bool m_exactField = false;
    std::int64_t mCountedRecords = 0;
    QString m_name;
    QString m_calculation;
    Function m_function = Function::Other;
    QString m_field; // the call's field, its stars removed
    QString m_groupCriteria;
    QString m_nextLevelCriteria;
    QString m_groupValue;
    clsVariables* m_parent = nullptr;
    // Plans of the list for the reset key and the detail key; -1 until first used.
    int m_resetPlan = -1;
    int m_detailPlan = -1;
    int m_fieldIndex = -2; // -2: not looked up yet
};

class clsVariables {
public:
    clsVariables();
    ~clsVariables();
    clsVariables(const clsVariables&) = delete;
    clsVariables& operator=(const clsVariables&) = delete;

    // A new variable under "Var" and the next number, its Name that key and
    // its Parent this list. Raises 0x80040201 "Data recordset is not set"
    // while no record set was given.
    clsVariable& Add();
    // By 1-based position (error 9 outside) or by key, letter case ignored (error 5 for none).
    clsVariable& Item(int position);
    clsVariable& Item(const QString& key);
    // The variable of a key, or nullptr.
    clsVariable* Find(const QString& key);
    std::int32_t Count() const { return std::int32_t(m_items.size()); }

    ado::Recordset* Data() const { return m_fields.Data(); }
    void SetData(ado::Recordset* data);
    const printer::PrintDocument* VSPrn() const { return m_printer; }
    void SetVSPrn(const printer::PrintDocument* printer) { m_printer = printer; }
    bool SupperssZero() const { return m_suppressZero; }
    void SetSupperssZero(bool on) { m_suppressZero = on; }
    // The reader of the record set's current record, for whoever reads the same records.
    ReportFields& Fields() { return m_fields; }

    // Takes in the current record: each variable in creation order is reset
    // when its reset key changed, updated, and keeps the key.
    void Update();

    // The reset key of a criteria text for the current record: "" after the
    // last record and for "Never Changes", the page count for "When Page
    // Changes", else the fields' values joined without separators.
    QString ResetKey(const QString& criteria);
    // The detail key of a field list: the values joined, zero values of exact
    // numeric fields empty while SupperssZero, trimmed; "" after the last record.
    QString DetailKey(const QString& fieldList);

private:
    friend class clsVariable;
    // A field list resolved once; its key is worked out once per record.
    struct Plan {
        QString text;
        bool detail = false;
        enum class Kind : std::uint8_t { Fields, Page, Never } kind = Kind::Fields;
        std::vector<int> fields;
        std::vector<bool> exact;     // of each field: an exact-numeric type
        std::uint64_t keyRecord = 0; // the record number the key was made for
        QString key;
        std::uint64_t blankRecord = 0; // the record number `blank` was worked out for
        bool blank = false;
    };
    int PlanFor(const QString& text, bool detail);
    const QString& PlanKey(int plan);
    QString MakeKey(const Plan& plan);
    // Whether a detail plan's key is empty, without making it.
    bool DetailBlank(int plan);

    std::vector<std::unique_ptr<clsVariable>> m_items;
    QHash<QString, int> m_keys; // lower-case key -> position
    std::int64_t mNextNumber = 1;
    ReportFields m_fields;
    const printer::PrintDocument* m_printer = nullptr;
    bool m_suppressZero = false;
    std::vector<Plan> m_plans;
    std::uint64_t m_record = 0; // the list's updates so far: which record the plans' keys belong to
    bool m_updating = false;
};
