// TQELSpinEdit. See spin_enter.h.
#include "controls/entry/spin_enter.h"

#include "controls/entry/entry_properties.h"

namespace qel::ui {
namespace {

constexpr EntryRules kRules{.enter = EnterStep::None, .gridKeys = false, .contractKeys = false};
constexpr auto kProperties = JoinProperties(kEntryBindingProperties, kEntryGroupProperties);

}  // namespace

const ClassInfo TQELSpinEdit::kClass{"TQELSpinEdit", &SpinEdit::kClass, kProperties,
                                     &TQELSpinEdit::Create};

Component* TQELSpinEdit::Create(Component* owner)
{
    return new TQELSpinEdit(owner);
}

TQELSpinEdit::TQELSpinEdit(Component* owner) : DataEntry<SpinEdit>(owner, kRules) { }

}  // namespace qel::ui
