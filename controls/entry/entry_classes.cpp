// The data-entry classes in the registry. See entry_classes.h.
#include "controls/entry/entry_classes.h"

#include "controls/base/class_registry.h"
#include "controls/entry/calc_enter.h"
#include "controls/entry/check_enter.h"
#include "controls/entry/combo_enter.h"
#include "controls/entry/date_enter.h"
#include "controls/entry/memo_enter.h"
#include "controls/entry/num_enter.h"
#include "controls/entry/qel_combo_box.h"
#include "controls/entry/qel_enter.h"
#include "controls/entry/qel_radio_button.h"
#include "controls/entry/spin_enter.h"
#include "controls/entry/time_edit.h"
#include "controls/entry/time_enter.h"

namespace qel::ui {

// Adds the class record of each data-entry control to the registry that Classes() returns. A new
// control of this family needs its header included above and its kClass put in this list, or this
// function leaves it unregistered.
void RegisterEntryClasses()
{
    // The list holds addresses so that add is given the static kClass objects themselves and not
    // temporary copies.
    for (const ClassInfo* cls :
         {&TQELENTER::kClass, &TQELNumEnter::kClass, &TQELComboEnter::kClass, &TQELDateEdit::kClass,
          &TQELTimeEdit::kClass, &TQELCalcEdit::kClass, &TQELTimeEnter::kClass,
          &TQELSpinEdit::kClass, &TQELCheckBox::kClass, &TQELMemo::kClass, &TQELRTFMemo::kClass,
          &TQELComboBox::kClass, &TQELRadioButton::kClass})
        Classes().add(*cls);
}

}  // namespace qel::ui
