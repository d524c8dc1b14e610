#include "report/ValueList.h"

#include "platform/vb/VbError.h"

QString ValueList::List(int index) const {
    return index >= 0 && index < m_items.size() ? m_items[index] : QString();
}

void ValueList::SetList(int index, const QString& text) {
    if (index < 0 || index >= m_items.size()) vb::Raise(381, QStringLiteral("Invalid property array index"));
    m_items[index] = text;
}

void ValueList::RemoveItem(int index) {
    if (index < 0 || index >= m_items.size())
        vb::Raise(5, QStringLiteral("Invalid procedure call or argument"));
    m_items.removeAt(index);
    if (ListIndex == index)
        ListIndex = -1;
    else if (ListIndex > index)
        --ListIndex;
}

void ValueList::Clear() {
    m_items.clear();
    ListIndex = -1;
    Filtered = false;
}

ValueLists::ValueLists() {
    m_lists.push_back(std::make_unique<ValueList>());
}

ValueList& ValueLists::operator()(int index) {
    if (!IsLoaded(index))
        vb::Raise(340, QStringLiteral("Control array element '%1' doesn't exist").arg(index));
    return *m_lists[size_t(index)];
}

const ValueList& ValueLists::operator()(int index) const {
    return const_cast<ValueLists&>(*this)(index);
}

bool ValueLists::IsLoaded(int index) const {
    return index >= 0 && size_t(index) < m_lists.size() && m_lists[size_t(index)] != nullptr;
}

void ValueLists::Load(int index) {
    if (index <= 0) vb::Raise(360, QStringLiteral("Object already loaded"));
    if (size_t(index) >= m_lists.size()) m_lists.resize(size_t(index) + 1);
    if (m_lists[size_t(index)]) vb::Raise(360, QStringLiteral("Object already loaded"));
    m_lists[size_t(index)] = std::make_unique<ValueList>();
}

void ValueLists::Unload(int index) {
    if (index == 0) vb::Raise(362, QStringLiteral("Can't unload controls created at design time"));
    if (!IsLoaded(index))
        vb::Raise(340, QStringLiteral("Control array element '%1' doesn't exist").arg(index));
    m_lists[size_t(index)].reset();
    while (m_lists.size() > 1 && !m_lists.back())
        m_lists.pop_back();
}

int ValueLists::UBound() const {
    return int(m_lists.size()) - 1;
}

bool IsFilteredList(const ValueList& list) {
    return list.Filtered;
}

void SetValueFilter(ValueList& list, const QString& caption, const QStringList& values) {
    list.Clear();
    list.AddItem(QStringLiteral("Filtered ") + caption);
    for (const QString& value : values)
        list.AddItem(value);
    list.Filtered = true;
}
