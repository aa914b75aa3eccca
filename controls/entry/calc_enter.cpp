// TQELCalcEdit. See calc_enter.h.
#include "controls/entry/calc_enter.h"

#include "controls/entry/entry_properties.h"

namespace qel::ui {
namespace {

// Defines the calculator edit's class record, creator and constructor; the default rules take
// Enter on the character step and let navigation keys reach the attached grid.
constexpr EntryRules kRules{};

}  // namespace

const ClassInfo TQELCalcEdit::kClass{"TQELCalcEdit", &CalcEdit::kClass, kEntryEditProperties,
                                     &TQELCalcEdit::Create};

Component* TQELCalcEdit::Create(Component* owner)
{
    return new TQELCalcEdit(owner);
}

TQELCalcEdit::TQELCalcEdit(Component* owner) : DataEntry<CalcEdit>(owner, kRules) { }

}  // namespace qel::ui
