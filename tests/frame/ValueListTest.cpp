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
    l.SetList(0, QStringLiteral("Filtered Brand"));
    EXPECT_TRUE(IsFilteredList(l));
    l.Clear();
    EXPECT_EQ(l.ListCount(), 0);
}

TEST(ValueList, FilterMarker) {
    struct Case {
        const char* item0;
        bool filtered;
    } cases[] = {{"Filtered Brand", true},  {"Filtered", true}, {" Filtered Brand", false},
                 {"filtered Brand", false}, {"Brand", false},   {"", false},
                 {"Filtere", false},        {"FilteredX", true}};
    for (const Case& c : cases) {
        ValueList l;
        l.AddItem(QString::fromUtf8(c.item0));
        EXPECT_EQ(IsFilteredList(l), c.filtered) << c.item0;
    }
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
