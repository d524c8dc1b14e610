#pragma once
// A 1-based array in the manner of the runtime's dynamic arrays: erased it has
// no bounds (UBound raises "Subscript out of range"), and an index outside
// 1..UBound raises the same error.

#include "platform/vb/VbError.h"

#include <vector>

template <class T> class VbArray {
public:
    bool IsAllocated() const { return m_allocated; }
    int LBound() const {
        check();
        return 1;
    }
    int UBound() const {
        check();
        return int(m_items.size());
    }
    // The number of elements; 0 when erased (no error, for loops that allow it).
    int Count() const { return int(m_items.size()); }

    T& operator()(int index) {
        checkIndex(index);
        return m_items[size_t(index - 1)];
    }
    const T& operator()(int index) const {
        checkIndex(index);
        return m_items[size_t(index - 1)];
    }

    // ReDim Preserve a(UBound + 1): the array grows by one and keeps its entries.
    T& Append(T item) {
        m_allocated = true;
        m_items.push_back(std::move(item));
        return m_items.back();
    }
    // ReDim a(1 To n): n fresh elements.
    void ReDim(int count) {
        m_allocated = true;
        m_items.assign(size_t(count), T{});
    }
    void Erase() {
        m_allocated = false;
        m_items.clear();
    }

    auto begin() { return m_items.begin(); }
    auto end() { return m_items.end(); }
    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }

private:
    void check() const {
        if (!m_allocated) vb::Raise(vb::err::SubscriptOutOfRange);
    }
    void checkIndex(int index) const {
        if (!m_allocated || index < 1 || index > int(m_items.size())) vb::Raise(vb::err::SubscriptOutOfRange);
    }

    std::vector<T> m_items;
    bool m_allocated = false;
};
