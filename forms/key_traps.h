// The key traps of a bound control or grid column: its KeyTraps text ("F2|SAVEIT|ESC|LEAVE|",
// pairs of a key-trap name and a label name, each item ended by "|", the last one optional)
// parsed into its 129-slot trap table, so that the control posts the label's location when
// one of those keys is typed.
//
// Invariants:
//  - Parsing clears every slot first; only a known trap name with a label the current
//    program has fills a slot, and each other pair is named in a warning and passed over.
//  - A control whose KeyTraps change later is parsed again (its traps-changed hook).
#pragma once

#include <QString>

#include "controls/entry/entry_contract.h"

namespace qel::ui {
class Component;
class TQELDGItem;
}

namespace qel::forms {

// The trap number 1..129 of a key-trap name (as the language names them, "F2", "ESC"), -1
// for none.
int TrapNumberByName(const QString& name);

// Fills `slots` from `text` for the owner named `owner` (the warnings name it); the number
// of traps set.
int ParseKeyTraps(const QString& owner, const QString& text, ui::KeyTrapSlots& slots);

// The traps of a data-entry control or grid column from its KeyTraps; any other component
// is left alone.
void SetupTraps(ui::Component& component);
void SetupColumnTraps(ui::TQELDGItem& column);

}  // namespace qel::forms
