// The one mapping between Qt's keys and the virtual keys and shift states of
// platform/virtual_keys.h. Keys arrive from Qt at the edge of the component layer and
// leave here as virtual keys; synthetic keys go the other way.
//
// Invariants:
//  - A key is named by the key, not by the character it makes: Shift+1 is the key '1' with
//    Shift, whatever Qt calls it, read on the US layout; keypad digits and operators are the
//    keypad's own codes.
//  - Every code the Qt direction gives comes back to the same code the other way.
#pragma once

#include <QtCore/qnamespace.h>
#include <cstdint>

#include "platform/virtual_keys.h"

namespace qel {

// The virtual key of a Qt key; 0 for a key that has none.
uint16_t VirtualKeyFromQt(int qtKey, Qt::KeyboardModifiers modifiers);
ShiftState ShiftStateFromQt(Qt::KeyboardModifiers modifiers,
                            Qt::MouseButtons buttons = Qt::NoButton);

// The Qt key that stands for a virtual key, with the keypad modifier for the keypad's keys;
// Qt::Key_unknown for a code no key has.
struct QtKeyStroke {
    int key = Qt::Key_unknown;
    Qt::KeyboardModifiers modifiers;
};
QtKeyStroke QtKeyFromVirtualKey(uint16_t virtualKey, ShiftState shift);

}  // namespace qel
