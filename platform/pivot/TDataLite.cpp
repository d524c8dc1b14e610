#include "platform/pivot/TDataLite.h"

#include "platform/ado/FieldTypes.h"
#include "platform/vb/Format.h"
#include "platform/vb/Strings.h"
#include "platform/vb/VbError.h"

#include <QByteArray>
#include <QHash>
#include <algorithm>
#include <optional>

namespace pivot {

namespace {

QStringList SplitFields(const QString& list) {
    QStringList names;
    if (list.isEmpty()) return names;
    for (const QString& name : list.split(QLatin1Char(';')))
        names << vb::Trim(name);
    return names;
}

bool IsQuoted(const QString& literal) {
    return literal.size() >= 2 && literal.startsWith(QLatin1Char('\'')) &&
           literal.endsWith(QLatin1Char('\''));
}

// One column field: its source field and the distinct values the descriptors
// name, each with a small id.
struct ColumnLevel {
    ado::Field* field = nullptr;
    bool numeric = false;
    QHash<double, int> numbers;
    QHash<QString, int> texts;
    int nullId = -1;
    int nextId = 0;

    // The id of a descriptor value, registering it; -1 when it can match nothing.
    int idOfLiteral(const QString& literal) {
        QString text = IsQuoted(literal) ? literal.mid(1, literal.size() - 2) : literal;
        if (numeric) {
            if (!IsQuoted(literal) && vb::Trim(text).isEmpty()) {
                if (nullId < 0) nullId = nextId++;
                return nullId;
            }
            bool ok = false;
            double number = vb::Trim(text).toDouble(&ok);
            if (!ok) return -1;
            auto it = numbers.constFind(number);
            if (it != numbers.constEnd()) return *it;
            numbers.insert(number, nextId);
            return nextId++;
        }
        QString key = IsQuoted(literal) ? vb::RTrim(text) : vb::Trim(text);
        auto it = texts.constFind(key);
        if (it != texts.constEnd()) return *it;
        texts.insert(key, nextId);
        return nextId++;
    }

    // The id of the current source value; -1 when no descriptor value names it.
    int idOfValue() const {
        QVariant value = field->Value();
        if (numeric) {
            if (value.isNull()) return nullId;
            return numbers.value(value.toDouble(), -1);
        }
        return texts.value(vb::RTrim(vb::CStr(value)), -1);
    }
};

QByteArray TupleKey(const std::vector<int>& ids) {
    return QByteArray(reinterpret_cast<const char*>(ids.data()), qsizetype(ids.size() * sizeof(int)));
}

// The key of a record's row values.
void AppendRowKey(QString& key, const QVariant& value) {
    if (value.isNull())
        key += QChar(0x1E);
    else
        key += value.toString();
    key += QChar(0x1F);
}

ado::Field* SourceField(ado::Recordset& source, const QString& name, const QString& role) {
    int index = source.Fields().IndexOf(name);
    if (index < 0)
        vb::Raise(vb::err::ItemNotFound,
                  QStringLiteral("The pivot's %1 %2 is not a field of its data source").arg(role, name));
    return &source.Fields().Item(index);
}

} // namespace

std::vector<DescriptorEntry> ParseDescriptor(const QString& descriptor) {
    std::vector<DescriptorEntry> entries;
    if (descriptor.isEmpty()) return entries;
    for (const QString& text : descriptor.split(QLatin1Char(';'))) {
        int colon = text.indexOf(QLatin1Char(':'));
        DescriptorEntry entry;
        entry.values = (colon < 0 ? text : text.left(colon)).split(QLatin1Char(','));
        entry.caption = colon < 0 ? QString() : text.mid(colon + 1);
        entries.push_back(std::move(entry));
    }
    return entries;
}

TDataLite::TDataLite() {
    resetResult();
}

TDataLite::~TDataLite() = default;

void TDataLite::resetResult() {
    m_result = std::make_unique<ado::Recordset>();
}

void TDataLite::SetDataSource(ado::Recordset* source) {
    m_source = source;
}

void TDataLite::SetColumnValues(const QString& dataField, const QString& descriptor) {
    if (m_source) SourceField(*m_source, dataField, QStringLiteral("data field"));
    for (DataField& field : m_dataFields) {
        if (vb::EqualsText(field.name, dataField)) {
            field.descriptor = descriptor;
            return;
        }
    }
    m_dataFields.push_back({dataField, descriptor});
}

QString TDataLite::ColumnValues(const QString& dataField) const {
    for (const DataField& field : m_dataFields)
        if (vb::EqualsText(field.name, dataField)) return field.descriptor;
    return {};
}

QStringList TDataLite::DataFields() const {
    QStringList names;
    for (const DataField& field : m_dataFields)
        names << field.name;
    return names;
}

void TDataLite::Clear() {
    m_rowFields.clear();
    m_columnFields.clear();
    m_source = nullptr;
    m_dataFields.clear();
    resetResult();
}

void TDataLite::Refresh() {
    resetResult();
    if (!m_source) vb::Raise(vb::err::ObjectRequired, QStringLiteral("The pivot has no data source"));
    ado::Recordset& source = *m_source;

    std::vector<ado::Field*> rowFields;
    for (const QString& name : SplitFields(m_rowFields))
        rowFields.push_back(SourceField(source, name, QStringLiteral("row field")));
    std::vector<ColumnLevel> levels;
    for (const QString& name : SplitFields(m_columnFields)) {
        ColumnLevel level;
        level.field = SourceField(source, name, QStringLiteral("column field"));
        level.numeric = ado::IsNumericType(level.field->Type());
        levels.push_back(std::move(level));
    }
    std::vector<ado::Field*> dataFields;
    std::vector<std::vector<DescriptorEntry>> entries;
    size_t mostEntries = 0;
    for (const DataField& data : m_dataFields) {
        dataFields.push_back(SourceField(source, data.name, QStringLiteral("data field")));
        entries.push_back(ParseDescriptor(data.descriptor));
        for (const DescriptorEntry& entry : entries.back()) {
            if (entry.values.size() != qsizetype(levels.size()))
                vb::Raise(vb::err::InvalidProcedureCall,
                          QStringLiteral("The column values of %1 give %2 values for %3 column fields")
                              .arg(data.name)
                              .arg(entry.values.size())
                              .arg(levels.size()));
        }
        mostEntries = std::max(mostEntries, entries.back().size());
    }

    // The output columns: entry by entry, one per data field; and the hash from
    // an entry's values to the (data field, output column) pairs it feeds.
    struct Target {
        int data;
        int column;
    };
    QStringList captions;
    QHash<QByteArray, std::vector<Target>> targets;
    std::vector<int> ids(levels.size());
    for (size_t e = 0; e < mostEntries; ++e) {
        for (size_t d = 0; d < entries.size(); ++d) {
            if (e >= entries[d].size()) continue;
            const DescriptorEntry& entry = entries[d][e];
            int column = int(captions.size());
            captions << entry.caption;
            bool matchable = true;
            for (size_t l = 0; l < levels.size(); ++l) {
                ids[l] = levels[l].idOfLiteral(entry.values[qsizetype(l)]);
                if (ids[l] < 0) matchable = false;
            }
            if (matchable) targets[TupleKey(ids)].push_back({int(d), column});
        }
    }

    // One pass over the source. Each pivoted row keeps the (column, value) pairs
    // its records give, not a cell per column: a page of many row combinations
    // and column items is mostly empty.
    QHash<QString, int> rowIndex;
    std::vector<QVariantList> rowValues;
    std::vector<std::vector<std::pair<int, double>>> values; // by row
    std::vector<double> data(dataFields.size());
    QString key;
    if (source.RecordCount() > 0) {
        source.MoveFirst();
        for (; !source.Eof(); source.MoveNext()) {
            key.clear();
            QVariantList rowValue;
            rowValue.reserve(qsizetype(rowFields.size()));
            for (ado::Field* field : rowFields) {
                rowValue << field->Value();
                AppendRowKey(key, rowValue.back());
            }
            auto found = rowIndex.constFind(key);
            int row;
            if (found == rowIndex.constEnd()) {
                row = int(rowValues.size());
                rowIndex.insert(key, row);
                rowValues.push_back(std::move(rowValue));
                values.emplace_back();
            } else {
                row = *found;
            }
            bool matchable = true;
            for (size_t l = 0; l < levels.size() && matchable; ++l) {
                ids[l] = levels[l].idOfValue();
                matchable = ids[l] >= 0;
            }
            if (!matchable) continue;
            auto hit = targets.constFind(TupleKey(ids));
            if (hit == targets.constEnd()) continue;
            for (size_t d = 0; d < dataFields.size(); ++d)
                data[d] = dataFields[d]->Value().toDouble();
            std::vector<std::pair<int, double>>& cells = values[size_t(row)];
            for (const Target& target : *hit)
                cells.emplace_back(target.column, data[size_t(target.data)]);
        }
        source.MoveFirst();
    }
    // The sums per cell, added in record order.
    for (std::vector<std::pair<int, double>>& cells : values) {
        std::stable_sort(cells.begin(), cells.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        size_t out = 0;
        for (size_t i = 0; i < cells.size(); ++i) {
            if (out > 0 && cells[out - 1].first == cells[i].first)
                cells[out - 1].second += cells[i].second;
            else
                cells[out++] = cells[i];
        }
        cells.resize(out);
    }

    // The pivoted record set.
    auto result = std::make_unique<ado::Recordset>();
    ado::Fields& fields = result->Fields();
    for (ado::Field* field : rowFields) {
        int type = field->Type();
        fields.Append(field->Name(), ado::IsTextType(type) ? int(ado::adVarChar) : type,
                      field->DefinedSize());
    }
    for (const QString& caption : captions)
        fields.Append(caption, ado::adDouble, 0, ado::adFldMostlyZero);
    result->Open();
    const int rowFieldCount = int(rowFields.size());
    for (size_t r = 0; r < rowValues.size(); ++r) {
        result->AddNew();
        for (int i = 0; i < rowFieldCount; ++i)
            result->Fields().Item(i).SetValue(rowValues[r][i]);
        for (const auto& [column, value] : values[r])
            if (value != 0) result->Fields().Item(rowFieldCount + column).SetValue(value);
        result->Update();
    }
    if (result->RecordCount() > 0) result->MoveFirst();
    m_result = std::move(result);
}

} // namespace pivot
