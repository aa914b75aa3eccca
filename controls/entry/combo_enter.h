// TQELComboEnter: the side-button edit with the data-entry contract. Enter is taken on key
// down (the hook, or Tab); a click that gives it the focus goes no further.
#pragma once

#include "controls/base/combo_edit.h"
#include "controls/entry/data_entry.h"

namespace qel::ui {

class TQELComboEnter : public DataEntry<ComboEdit> {
public:
    static const ClassInfo kClass;
    static Component* Create(Component* owner);

    explicit TQELComboEnter(Component* owner = nullptr);

    const ClassInfo& classInfo() const override { return kClass; }
    QString CurrentValue() const override { return Text(); }
};

}  // namespace qel::ui
