#pragma once
// The fields of a banded report's current record, read by the names the
// report texts give them. A "*" in a name marks something for the text (a
// value to trim, a level that starts a new page) and is never part of the
// field's name. Each name and field list is looked up once per record set,
// and each field's value and text are read once per record: the group keys,
// the variables and the lines of a record all read the same few fields.

#include <QHash>
#include <QString>
#include <QVariant>
#include <vector>

namespace ado {
class Recordset;
}

// Whether a text is blanks alone (what Trim leaves empty), without making the trimmed copy.
inline bool IsBlank(QStringView text) {
    for (QChar c : text)
        if (c != QLatin1Char(' ')) return false;
    return true;
}

class ReportFields {
public:
    explicit ReportFields(ado::Recordset* data = nullptr) : m_data(data) {}

    ado::Recordset* Data() const { return m_data; }
    void SetData(ado::Recordset* data);

    // The position of the field a name (its stars removed) names; -1 when
    // there is none or no record set.
    int IndexOf(const QString& name);
    // The positions of the fields of a ","-separated list, -1 for a name the
    // record set lacks; empty names are left out.
    const std::vector<int>& IndicesOf(const QString& fieldList);
    // The field's value in the current record; invalid (as Null) when the
    // record set has no such field or no current record. `found` says
    // whether the field exists.
    QVariant Value(const QString& name, bool* found = nullptr);
    // By position: raises 3265 for a field the record set lacks, 3021 without a current record.
    const QVariant& ValueAt(int index);
    // Its text form (vb::CStr); raises as ValueAt.
    const QString& TextAt(int index);
    // The same, empty without a current record.
    QString TextOrEmpty(int index);
    // The field's type (ado::DataTypeEnum) and decimals.
    int TypeAt(int index) const;
    int ScaleAt(int index) const;
    bool Eof() const;

    // The values of the ","-separated fields in their text form, joined
    // without separators; a field the record set lacks adds nothing; "<EOF>"
    // after the last record.
    QString GroupValue(const QString& fieldList);

private:
    struct Cached {
        long position = 0; // the record it was read for; 0: none
        bool hasText = false;
        QVariant value;
        QString text;
    };
    Cached& CachedAt(int index);

    struct List {
        std::vector<int> indices;
        long position = 0; // the record `key` was made for; 0: none
        QString key;
    };
    List& ListOf(const QString& fieldList);

    ado::Recordset* m_data = nullptr;
    QHash<QString, int> m_index;
    QHash<QString, List> m_lists;
    std::vector<Cached> m_cache;
};
