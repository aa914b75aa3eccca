// What a published collection offers the form-file reader and writer: its items in order,
// each an object of the collection's item class, made by the collection itself.
//
// Invariants: ItemAt(i) is valid for 0 <= i < ItemCount(); AddItem() appends an item with a
// new item's values and returns it; ClearItems() leaves no item.
#pragma once

#include <cstdint>

#include "controls/base/component.h"

namespace qel::ui {

class Collection : public Persistent {
public:
    virtual int32_t ItemCount() const = 0;
    virtual Persistent& ItemAt(int32_t index) const = 0;
    virtual Persistent& AddItem() = 0;
    virtual void ClearItems() = 0;

protected:
    Collection() = default;
    Collection(const Collection&) = default;
    Collection& operator=(const Collection&) = default;
};

}  // namespace qel::ui
