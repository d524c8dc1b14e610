#pragma once
// The fields of a banded report's current record, read by the names the
// report texts give them. A "*" in a name marks something for the text (a
// value to trim, a level that starts a new page) and is never part of the
// field's name. Each name is looked up once per record set.

#include <QHash>
#include <QString>
#include <QVariant>

namespace ado {
class Recordset;
}

class ReportFields {
public:
    explicit ReportFields(ado::Recordset* data = nullptr) : m_data(data) {}

    ado::Recordset* Data() const { return m_data; }
    void SetData(ado::Recordset* data);

    // The position of the field a name (its stars removed) names; -1 when
    // there is none or no record set.
    int IndexOf(const QString& name);
    // The field's value in the current record; invalid (as Null) when the
    // record set has no such field or no current record. `found` says
    // whether the field exists.
    QVariant Value(const QString& name, bool* found = nullptr);
    // Raises 3265 for a field the record set lacks, 3021 without a current record.
    QVariant ValueAt(int index) const;
    // The field's type (ado::DataTypeEnum) and decimals.
    int TypeAt(int index) const;
    int ScaleAt(int index) const;
    bool Eof() const;

    // The values of the ","-separated fields in their text form, joined
    // without separators; a field the record set lacks adds nothing; "<EOF>"
    // after the last record.
    QString GroupValue(const QString& fieldList);

private:
    ado::Recordset* m_data = nullptr;
    QHash<QString, int> m_index;
};
