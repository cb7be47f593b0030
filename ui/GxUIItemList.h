// What the list box and the menu share of their item lists: an item by index, a column offset by
// index, the selected item and its label and ID. Item is GxUIListItem or GxUIMenuItem (both have
// Label and ID).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The item at the index, or null past the end.
template <class Item>
Item* GxUIItemAt(std::vector<Item>& items, uint32_t index)
{
    return index < items.size() ? &items[index] : nullptr;
}

// The column offset at the index; past the end, none (set to 0 at each call).
inline int32_t& GxUIColumnAt(std::vector<int32_t>& columns, uint32_t index, int32_t& none)
{
    if (index < columns.size()) return columns[index];
    none = 0;
    return none;
}

// The item at the selection index, or null when nothing (or nothing that exists) is selected.
template <class Item>
const Item* GxUISelectedItem(const std::vector<Item>& items, int32_t selectIndex)
{
    if (selectIndex < 0 || static_cast<size_t>(selectIndex) >= items.size()) return nullptr;
    return &items[static_cast<size_t>(selectIndex)];
}

// The selected item's label, empty without one; its ID, -1 without one.
template <class Item>
std::u16string GxUISelectedLabel(const std::vector<Item>& items, int32_t selectIndex)
{
    const Item* item = GxUISelectedItem(items, selectIndex);
    return item ? item->Label : std::u16string();
}
template <class Item>
int32_t GxUISelectedID(const std::vector<Item>& items, int32_t selectIndex)
{
    const Item* item = GxUISelectedItem(items, selectIndex);
    return item ? item->ID : -1;
}
