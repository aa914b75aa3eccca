// TQELComboBox: the combo box with the data-entry contract. Enter is taken on the character
// step (the hook, or Tab); no key goes to a grid. Its entry value is the selected item's
// index, so FldModified says whether another item was chosen. Without a field name from the
// form it is "NONE", which binds to nothing.
#pragma once

#include "controls/base/combo_box.h"
#include "controls/entry/data_entry.h"

namespace qel::ui {

class TQELComboBox : public DataEntry<ComboBox> {
public:
    static const ClassInfo kClass;
    static Component* Create(Component* owner);

    explicit TQELComboBox(Component* owner = nullptr);

    const ClassInfo& classInfo() const override { return kClass; }
    QString CurrentValue() const override { return QString::number(ItemIndex()); }

    int32_t DropDownPrgLoc() const { return dropDownPrgLoc_; }
    void SetDropDownPrgLoc(int32_t loc) { dropDownPrgLoc_ = loc; }
    // 1-based; 0 when no item is selected. Writing a number past the last item, or on an
    // empty list, changes nothing; 0 or less clears the selection.
    int32_t ItemNumber() const { return ItemIndex() + 1; }
    void SetItemNumber(int32_t number);
    // Opens or closes the list after the current event; opening gives it the focus.
    bool DropDown() const { return false; }
    void SetDropDown(bool open);

private:
    int32_t dropDownPrgLoc_ = -1;
};

}  // namespace qel::ui
