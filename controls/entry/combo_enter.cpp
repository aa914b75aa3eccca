// TQELComboEnter. See combo_enter.h.
#include "controls/entry/combo_enter.h"

#include "controls/entry/entry_properties.h"

namespace qel::ui {
namespace {

constexpr EntryRules kRules{.enter = EnterStep::KeyDown, .focusOnClick = true};

constexpr std::array<PropertyInfo, 1> kOwn{
    prop::Integer<&MaskEdit::SelStart, &MaskEdit::SetSelStart>("SelectStart").notStored(),
};
constexpr auto kProperties = JoinProperties(kEntryBindingProperties, kEntryGroupProperties,
                                            kEntryContractProperties, kEntryAllowedProperties,
                                            kOwn);

}  // namespace

const ClassInfo TQELComboEnter::kClass{"TQELComboEnter", &ComboEdit::kClass, kProperties,
                                       &TQELComboEnter::Create};

Component* TQELComboEnter::Create(Component* owner)
{
    return new TQELComboEnter(owner);
}

TQELComboEnter::TQELComboEnter(Component* owner) : DataEntry<ComboEdit>(owner, kRules) {}

}  // namespace qel::ui
