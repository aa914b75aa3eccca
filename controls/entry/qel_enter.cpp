// TQELENTER. See qel_enter.h.
#include "controls/entry/qel_enter.h"

#include "controls/entry/entry_properties.h"

namespace qel::ui {
// Publishes the masked edit as TQELENTER with the whole entry table; its empty rules leave the
// defaults of EntryRules in force.
const ClassInfo TQELENTER::kClass{"TQELENTER", &MaskEdit::kClass, kEntryEditProperties,
                                  &TQELENTER::Create};

Component* TQELENTER::Create(Component* owner)
{
    return new TQELENTER(owner);
}

TQELENTER::TQELENTER(Component* owner) : DataEntry<MaskEdit>(owner, {}) { }

}  // namespace qel::ui
