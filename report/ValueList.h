#pragma once
// The per-dimension value lists `cmbField` of the main window: hidden combo
// boxes that are the program's filter store. Item 0 is the field's caption
// ("Filtered " + caption while a value filter is set); items 1.. are values.
// Whether a filter is set is the list's Filtered flag, never read from item 0:
// a list of one value holds that value as item 0, whatever its text.

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class ValueList {
public:
    int ListCount() const { return int(m_items.size()); }
    // The item text; "" for an index outside the list, as a combo box answers.
    QString List(int index) const;
    void SetList(int index, const QString& text); // index < ListCount
    void AddItem(const QString& text) { m_items.push_back(text); }
    void RemoveItem(int index);
    // Empties the list; a list without items has no filter.
    void Clear();
    const QStringList& Items() const { return m_items; }

    int ListIndex = -1; // the selected item, -1 for none
    QString Tag;        // "MonthStrRev", "WeekDayStrRev" or ""
    bool Visible = false;
    bool Filtered = false; // a value filter is set: items 1.. are the selected values

private:
    QStringList m_items;
};

// The control array: element 0 exists from the start and is never a list;
// elements 1.. are loaded per layout. Indexing an element that is not loaded
// raises error 340.
class ValueLists {
public:
    ValueLists();
    ValueList& operator()(int index);
    const ValueList& operator()(int index) const;
    bool IsLoaded(int index) const;
    void Load(int index);   // a new, empty, hidden list
    void Unload(int index); // element 0 cannot be unloaded
    int UBound() const;     // the highest loaded index (0 when only element 0)

private:
    std::vector<std::unique_ptr<ValueList>> m_lists;
};

// True when the list holds a value filter.
bool IsFilteredList(const ValueList& list);
// Sets a value filter as the filter dialog leaves it: item 0 "Filtered " and the
// caption, then the selected values.
void SetValueFilter(ValueList& list, const QString& caption, const QStringList& values);
