// TQELComboBox. See qel_combo_box.h.
#include "controls/entry/qel_combo_box.h"

#include "controls/entry/entry_properties.h"
#include "platform/component_messages.h"

namespace qel::ui {
namespace {

// Publishes the combo box with the entry contract and translates between 1-based item numbers and
// the list's 0-based index. Opening and closing the list goes through a posted message, so the
// setter returns before the list has changed.
constexpr EntryRules kRules{.enter = EnterStep::Character, .gridKeys = false};

using CB = TQELComboBox;
constexpr std::array<PropertyInfo, 4> kOwnProperties{
    prop::Integer<&CB::DropDownPrgLoc, &CB::SetDropDownPrgLoc>("DropDownPrgLoc"),
    prop::Integer<&CB::ItemNumber, &CB::SetItemNumber>("ItemNumber").notStored(),
    prop::Boolean<&CB::DropDown, &CB::SetDropDown>("DropDown").notStored(),
    prop::Integer<&ComboBox::SelStart, &ComboBox::SetSelStart>("SelectStart").notStored(),
};
constexpr auto kProperties =
    JoinProperties(kEntryBindingProperties, kEntryGroupProperties, kEntryContractProperties,
                   kEntryAllowedProperties, kOwnProperties);

}  // namespace

const ClassInfo TQELComboBox::kClass{"TQELComboBox", &ComboBox::kClass, kProperties,
                                     &TQELComboBox::Create};

Component* TQELComboBox::Create(Component* owner)
{
    return new TQELComboBox(owner);
}

TQELComboBox::TQELComboBox(Component* owner) : DataEntry<ComboBox>(owner, kRules)
{
    SetFieldName(QStringLiteral("NONE"));
}

void TQELComboBox::SetItemNumber(int32_t number)
{
    // With three items, 2 selects index 1, 0 gives index -1, which clears the selection, and 4
    // returns here with the selection kept.
    if (count() == 0 || number > count()) return;
    SetItemIndex(number > 0 ? number - 1 : -1);
}

void TQELComboBox::SetDropDown(bool open)
{
    // The message waits in the queue, so SetFocus below has already run when the list opens.
    PostMessageTo(this, CB_SHOWDROPDOWN, open ? 1 : 0);
    if (open) SetFocus();
}

}  // namespace qel::ui
