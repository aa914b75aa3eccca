// TQELTimeEdit. See time_edit.h.
#include "controls/entry/time_edit.h"

#include "controls/entry/entry_properties.h"

namespace qel::ui {
namespace {

// Only the Enter step is named; the other rules keep the defaults of EntryRules.
constexpr EntryRules kRules{.enter = EnterStep::KeyDown};
constexpr auto kProperties =
    JoinProperties(kEntryBindingProperties, kEntryGroupProperties, kEntryContractProperties);

}  // namespace

const ClassInfo TQELTimeEdit::kClass{"TQELTimeEdit", &TimePicker::kClass, kProperties,
                                     &TQELTimeEdit::Create};

Component* TQELTimeEdit::Create(Component* owner)
{
    return new TQELTimeEdit(owner);
}

TQELTimeEdit::TQELTimeEdit(Component* owner) : DataEntry<TimePicker>(owner, kRules)
{
    // Runs after the base is built, so 100 replaces the width it started with; a width set after
    // construction still wins.
    SetWidth(100);
}

}  // namespace qel::ui
