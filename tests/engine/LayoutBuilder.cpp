/*
 * Turns the plain specs of a test into the field arrays and value lists that the report code
 * reads. Dim and Var fill the common members of a spec; a test sets the remaining ones on the
 * result before it passes the specs to BuildLayout. BuildLayout first empties its targets and then
 * appends in spec order, so that dimension i and value list i belong together, both counted from
 * 1.
 */
#include "tests/engine/LayoutBuilder.h"

#include "report/LayoutRules.h"

namespace enginetest {

DimSpec Dim(const QString& name, const QString& desc, const QString& type, int len, int dec,
            const QString& layout, int level) {
    DimSpec d;
    d.name = name;
    d.desc = desc;
    d.type = type;
    d.len = len;
    d.dec = dec;
    d.layout = layout;
    d.level = level;
    return d;
}

VarSpec Var(const QString& name, const QString& desc, int len, int dec, int level, const QString& title) {
    VarSpec v;
    v.name = name;
    v.desc = desc;
    v.len = len;
    v.dec = dec;
    v.level = level;
    v.title = title;
    return v;
}

void BuildLayout(const std::vector<DimSpec>& dims, const std::vector<VarSpec>& vars, FieldArray& dimensions,
                 FieldArray& variables, ValueLists& lists) {
    dimensions.Erase();
    variables.Erase();
    // UBound is read once, before the first Unload, and unloaded gaps are skipped. Index 0 is left
    // alone, since the lists filled below start at 1.
    for (int i = lists.UBound(); i >= 1; --i)
        if (lists.IsLoaded(i)) lists.Unload(i);
    int index = 0;
    for (const DimSpec& d : dims) {
        FieldInfo f;
        f.FName = d.name;
        f.FDesc = d.desc.isEmpty() ? d.name : d.desc;
        f.FType = d.type;
        f.FLen = std::int16_t(d.len);
        f.FDec = std::int16_t(d.dec);
        f.Layout = d.layout;
        f.Level = std::int16_t(d.level);
        f.ShowOthers = d.showOthers;
        f.ShowTotal = d.showTotal;
        dimensions.Append(f);
        // Runs once per dimension, before either continue below, so the third spec gets list 3
        // whatever kind of list it has.
        lists.Load(++index);
        ValueList& list = lists(index);
        list.Tag = d.tag;
        // Without a caption the value itself becomes item 0. value(0) gives an empty string when
        // the spec has no items, so the list still gets one entry.
        if (d.singleValue) {
            list.AddItem(d.items.value(0));
            continue;
        }
        if (d.filtered) {
            SetValueFilter(list, f.FDesc, d.items);
            continue;
        }
        // The caption takes item 0, which puts the first value at item 1.
        list.AddItem(f.FDesc);
        for (const QString& item : d.items)
            list.AddItem(item);
    }
    for (const VarSpec& v : vars) {
        FieldInfo f;
        f.FName = v.name;
        f.FDesc = v.desc.isEmpty() ? v.name : v.desc;
        f.FLen = std::int16_t(v.len);
        f.FDec = std::int16_t(v.dec);
        f.Level = std::int16_t(v.level);
        f.Title = v.title;
        f.ShowTotal = v.showTotal;
        f.Divisor = std::int16_t(v.divisor);
        f.Layout = v.layout.isEmpty() ? VariableNumberFormat(v.len, v.dec) : v.layout;
        variables.Append(f);
    }
}

} // namespace enginetest
