// TQELENTER. See qel_enter.h.
#include "controls/entry/qel_enter.h"

#include "controls/entry/entry_properties.h"

namespace qel::ui {
namespace {

constexpr std::array<PropertyInfo, 1> kOwn{
    prop::Integer<&MaskEdit::SelStart, &MaskEdit::SetSelStart>("SelectStart").notStored(),
};
constexpr auto kProperties = JoinProperties(kEntryBindingProperties, kEntryGroupProperties,
                                            kEntryContractProperties, kEntryAllowedProperties,
                                            kOwn);

}  // namespace

const ClassInfo TQELENTER::kClass{"TQELENTER", &MaskEdit::kClass, kProperties, &TQELENTER::Create};

Component* TQELENTER::Create(Component* owner)
{
    return new TQELENTER(owner);
}

TQELENTER::TQELENTER(Component* owner) : DataEntry<MaskEdit>(owner, {}) {}

}  // namespace qel::ui
