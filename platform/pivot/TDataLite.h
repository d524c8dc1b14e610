#pragma once
// The pivot data control: turns a grouped record set into a pivoted one.
//
// The source holds one record per combination of row values and column values
// with one or more data (measure) fields. The pivoted record set holds one
// record per distinct combination of the row fields, in the order the source
// first shows them; its first fields are the row fields (text as variable-length
// text, adVarChar), then, for every entry of the column-value list, one adDouble
// field per data field, named by the entry's caption. A field holds the sum of
// the data field over the source records whose column fields equal the entry's
// values, and 0 where none does (never Null).
//
// A column-value list is a descriptor: entries joined by ";", each
// "value,value,...:caption" with one value per column field. A value between
// single quotes is text: it matches the source text with trailing blanks
// ignored on both sides, and everything between the outer quotes counts, single
// quotes included. Any other value is compared as a number with a numeric
// source field (an empty one matches a Null there), else as text with the
// source value's text form. A value that can match nothing (text over a numeric
// field) leaves its entry at 0.
//
//   pivot::TDataLite p;
//   p.SetRowFields("MEDIA;BRAND");
//   p.SetColumnFields("YEAR");
//   p.SetDataSource(&rs);
//   p.SetColumnValues("SPEND", "2019:2019;2020:2020;-9999:Total Year");
//   p.Refresh();                 // one pass over rs
//   ado::Recordset& out = p.Recordset();
//
// Refresh reads the source once (hash lookups per record, no search per entry)
// and raises VbError for a field name the source lacks or a descriptor whose
// entries do not have one value per column field; there is then no pivoted
// record set (a closed one without fields), as after Clear().

#include "platform/ado/Recordset.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace pivot {

class TDataLite {
public:
    TDataLite();
    ~TDataLite();
    TDataLite(const TDataLite&) = delete;
    TDataLite& operator=(const TDataLite&) = delete;

    // Field lists joined by ";" (names compared without regard to case).
    QString RowFields() const { return m_rowFields; }
    void SetRowFields(const QString& fields) { m_rowFields = fields; }
    QString ColumnFields() const { return m_columnFields; }
    void SetColumnFields(const QString& fields) { m_columnFields = fields; }

    // The grouped record set (not owned; it must live until Refresh has run).
    ado::Recordset* DataSource() const { return m_source; }
    void SetDataSource(ado::Recordset* source);

    // The column values of one data field; the data fields are pivoted in the
    // order they were first given. Raises 3265 when the source has no such field.
    void SetColumnValues(const QString& dataField, const QString& descriptor);
    QString ColumnValues(const QString& dataField) const;
    QStringList DataFields() const;

    // Forgets source, field lists and column values; the pivoted record set becomes empty.
    void Clear();

    // Builds the pivoted record set.
    void Refresh();

    // The pivoted record set, on its first record after Refresh; before and after
    // a failed Refresh a closed record set without fields.
    ado::Recordset& Recordset() { return *m_result; }
    const ado::Recordset& Recordset() const { return *m_result; }

private:
    struct DataField {
        QString name;
        QString descriptor;
    };
    void resetResult();

    QString m_rowFields;
    QString m_columnFields;
    ado::Recordset* m_source = nullptr;
    std::vector<DataField> m_dataFields;
    std::unique_ptr<ado::Recordset> m_result;
};

// One entry of a descriptor: its values and its caption.
struct DescriptorEntry {
    QStringList values;
    QString caption;
};
// Splits a descriptor into its entries ("" gives none).
std::vector<DescriptorEntry> ParseDescriptor(const QString& descriptor);

} // namespace pivot
