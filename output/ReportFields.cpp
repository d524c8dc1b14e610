/*
 * Reads the current record's fields through three caches: name to position, field list to
 * positions and joined key, and position to value and text. The first depends on the record set
 * alone; the joined keys, values and texts also carry the record position they were read at and
 * are renewed when it changes. Callers move the record set themselves, and the next read notices
 * the new position.
 */
#include "output/ReportFields.h"

#include "platform/ado/Recordset.h"
#include "platform/vb/Format.h"
#include "platform/vb/VbError.h"

#include <QStringTokenizer>

void ReportFields::SetData(ado::Recordset* data) {
    if (data == m_data) return;
    // Positions and cached values belong to the old record set, so all three caches go together.
    // Setting the same pointer again keeps them.
    m_data = data;
    m_index.clear();
    m_lists.clear();
    m_cache.clear();
}

int ReportFields::IndexOf(const QString& name) {
    if (!m_data) return -1;
    const auto found = m_index.constFind(name);
    if (found != m_index.constEnd()) return found.value();
    QString plain = name;
    plain.remove(QLatin1Char('*'));
    const int index = m_data->Fields().IndexOf(plain);
    // A failed lookup is remembered as -1 too. The name is stored with its stars, so "amt" and
    // "amt*" are two entries with the same position.
    m_index.insert(name, index);
    return index;
}

ReportFields::List& ReportFields::ListOf(const QString& fieldList) {
    if (const auto found = m_lists.find(fieldList); found != m_lists.end()) return found.value();
    List list;
    for (QStringView name : QStringTokenizer(fieldList, QLatin1Char(',')))
        if (!name.isEmpty()) list.indices.push_back(IndexOf(name.toString()));
    // The reference points into the hash, so it must be used before another list is inserted.
    return m_lists.insert(fieldList, std::move(list)).value();
}

const std::vector<int>& ReportFields::IndicesOf(const QString& fieldList) {
    return ListOf(fieldList).indices;
}

ReportFields::Cached& ReportFields::CachedAt(int index) {
    if (!m_data || index < 0 || index >= m_data->Fields().Count()) vb::Raise(vb::err::ItemNotFound);
    if (m_cache.size() <= std::size_t(index)) m_cache.resize(std::size_t(index) + 1);
    Cached& cached = m_cache[std::size_t(index)];
    const long position = m_data->AbsolutePosition();
    // A position of zero or below identifies no record, so the value is then read again on every
    // call.
    if (cached.position != position || position <= 0) {
        cached.value = m_data->Fields()[index].Value(); // raises 3021 without a current record
        cached.hasText = false;
        cached.position = position;
    }
    return cached;
}

QVariant ReportFields::Value(const QString& name, bool* found) {
    const int index = IndexOf(name);
    if (found) *found = index >= 0;
    // Without a record set IndexOf gives -1, so this test ends before m_data is used.
    if (index < 0 || m_data->Eof() || m_data->Bof()) return {};
    try {
        return CachedAt(index).value;
    } catch (const vb::VbError&) {
        return {};
    }
}

const QVariant& ReportFields::ValueAt(int index) {
    return CachedAt(index).value;
}

const QString& ReportFields::TextAt(int index) {
    Cached& cached = CachedAt(index);
    if (!cached.hasText) {
        cached.text = vb::CStr(cached.value);
        cached.hasText = true;
    }
    return cached.text;
}

QString ReportFields::TextOrEmpty(int index) {
    if (Eof() || m_data->Bof()) return {};
    return TextAt(index);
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
    List& list = ListOf(fieldList);
    const long position = m_data->AbsolutePosition();
    if (list.position == position && position > 0) return list.key;
    // The first pass adds up the lengths so that the key is allocated once; the texts it reads are
    // cached for the second pass.
    qsizetype size = 0;
    for (int index : list.indices)
        if (index >= 0) size += TextAt(index).size();
    list.key.clear();
    list.key.reserve(size);
    for (int index : list.indices)
        if (index >= 0) list.key += TextAt(index);
    list.position = position;
    return list.key;
}
