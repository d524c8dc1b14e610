// The value lists cmbField: item access as a combo box answers it, and the
// control array's loading rules.

#include "report/ValueList.h"

#include "platform/vb/VbError.h"

#include <gtest/gtest.h>

namespace {

int errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const vb::VbError& e) {
        return e.Number;
    }
    return 0;
}

TEST(ValueList, ItemsAndSelection) {
    ValueList l;
    l.AddItem(QStringLiteral("Brand"));
    l.AddItem(QStringLiteral("ALPHA"));
    l.AddItem(QStringLiteral("BETA"));
    EXPECT_EQ(l.ListCount(), 3);
    EXPECT_EQ(l.List(1), QStringLiteral("ALPHA"));
    EXPECT_EQ(l.List(3), QString());
    EXPECT_EQ(l.List(-1), QString());
    l.ListIndex = 2;
    l.RemoveItem(1);
    EXPECT_EQ(l.ListIndex, 1);
    l.RemoveItem(1);
    EXPECT_EQ(l.ListIndex, -1);
    EXPECT_EQ(errorOf([&] { l.RemoveItem(5); }), 5);
    EXPECT_EQ(errorOf([&] { l.SetList(1, QStringLiteral("x")); }), 381);
    l.Filtered = true;
    l.Clear();
    EXPECT_EQ(l.ListCount(), 0);
    EXPECT_FALSE(IsFilteredList(l));
}

// The filter is the list's flag: item 0 may be a field's only value, and a value
// that reads "Filtered ..." marks nothing.
TEST(ValueList, FilterIsAFlagNotTheFirstItem) {
    ValueList single;
    single.AddItem(QStringLiteral("Filtered water"));
    EXPECT_FALSE(IsFilteredList(single));

    ValueList l;
    l.AddItem(QStringLiteral("Brand"));
    SetValueFilter(l, QStringLiteral("Brand"), {QStringLiteral("Alpha"), QStringLiteral("Beta")});
    EXPECT_TRUE(IsFilteredList(l));
    EXPECT_EQ(l.Items(), (QStringList{QStringLiteral("Filtered Brand"), QStringLiteral("Alpha"),
                                      QStringLiteral("Beta")}));
}

TEST(ValueLists, ControlArray) {
    ValueLists lists;
    EXPECT_EQ(lists.UBound(), 0);
    EXPECT_TRUE(lists.IsLoaded(0));
    EXPECT_EQ(errorOf([&] { lists(1); }), 340);
    lists.Load(1);
    lists.Load(2);
    EXPECT_EQ(lists.UBound(), 2);
    EXPECT_EQ(errorOf([&] { lists.Load(2); }), 360);
    EXPECT_EQ(errorOf([&] { lists.Load(0); }), 360);
    EXPECT_EQ(errorOf([&] { lists.Unload(0); }), 362);
    lists.Unload(2);
    lists.Unload(1);
    EXPECT_EQ(lists.UBound(), 0);
    EXPECT_EQ(errorOf([&] { lists.Unload(1); }), 340);
}

} // namespace
