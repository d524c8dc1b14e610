#include "output/ReportFields.h"

#include "platform/ado/Recordset.h"
#include "platform/vb/Format.h"
#include "platform/vb/VbError.h"

#include <QStringTokenizer>

void ReportFields::SetData(ado::Recordset* data) {
    if (data == m_data) return;
    m_data = data;
    m_index.clear();
}

int ReportFields::IndexOf(const QString& name) {
    if (!m_data) return -1;
    const auto found = m_index.constFind(name);
    if (found != m_index.constEnd()) return found.value();
    QString plain = name;
    plain.remove(QLatin1Char('*'));
    const int index = m_data->Fields().IndexOf(plain);
    m_index.insert(name, index);
    return index;
}

QVariant ReportFields::Value(const QString& name, bool* found) {
    const int index = IndexOf(name);
    if (found) *found = index >= 0;
    if (index < 0 || m_data->Eof() || m_data->Bof()) return {};
    try {
        return m_data->Fields()[index].Value();
    } catch (const vb::VbError&) {
        return {};
    }
}

QVariant ReportFields::ValueAt(int index) const {
    if (!m_data || index < 0)
        throw vb::VbError(vb::err::ItemNotFound,
                          QStringLiteral("Item cannot be found in the collection corresponding to the "
                                         "requested name or ordinal."));
    return m_data->Fields()[index].Value();
}

int ReportFields::TypeAt(int index) const {
    return m_data->Fields()[index].Type();
}

int ReportFields::ScaleAt(int index) const {
    return m_data->Fields()[index].NumericScale();
}

bool ReportFields::Eof() const {
    return !m_data || m_data->Eof();
}

QString ReportFields::GroupValue(const QString& fieldList) {
    if (Eof()) return QStringLiteral("<EOF>");
    QString key;
    for (QStringView name : QStringTokenizer(fieldList, QLatin1Char(',')))
        key += vb::CStr(Value(name.toString()));
    return key;
}
