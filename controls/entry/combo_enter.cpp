// TQELComboEnter. See combo_enter.h.
#include "controls/entry/combo_enter.h"

#include "controls/entry/entry_properties.h"

namespace qel::ui {
namespace {

// Defines the side-button edit's class record, creator and constructor; its rules take Enter on
// key down, so DataEntry::KeyPress drops the character that follows, and eat a focusing click.
constexpr EntryRules kRules{.enter = EnterStep::KeyDown, .focusOnClick = true};

}  // namespace

const ClassInfo TQELComboEnter::kClass{"TQELComboEnter", &ComboEdit::kClass, kEntryEditProperties,
                                       &TQELComboEnter::Create};

Component* TQELComboEnter::Create(Component* owner)
{
    return new TQELComboEnter(owner);
}

TQELComboEnter::TQELComboEnter(Component* owner) : DataEntry<ComboEdit>(owner, kRules) { }

}  // namespace qel::ui
