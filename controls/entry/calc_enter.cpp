// TQELCalcEdit. See calc_enter.h.
#include "controls/entry/calc_enter.h"

#include "controls/entry/entry_properties.h"

namespace qel::ui {
namespace {

constexpr EntryRules kRules{};

constexpr std::array<PropertyInfo, 1> kOwn{
    prop::Integer<&MaskEdit::SelStart, &MaskEdit::SetSelStart>("SelectStart").notStored(),
};
constexpr auto kProperties = JoinProperties(kEntryBindingProperties, kEntryGroupProperties,
                                            kEntryContractProperties, kEntryAllowedProperties,
                                            kOwn);

}  // namespace

const ClassInfo TQELCalcEdit::kClass{"TQELCalcEdit", &CalcEdit::kClass, kProperties,
                                       &TQELCalcEdit::Create};

Component* TQELCalcEdit::Create(Component* owner)
{
    return new TQELCalcEdit(owner);
}

TQELCalcEdit::TQELCalcEdit(Component* owner) : DataEntry<CalcEdit>(owner, kRules) {}

}  // namespace qel::ui
