// The redisplay that a store into a shown field asks for, made when the screen next looks:
// the store marks the field's entry control and keeps the bytes it left, and the control is
// loaded from them when the screen form next paints (its update request), when a wait for
// the user begins and after each of its pumps (PumpKeyWait), when the screen is read back,
// before any redisplay made at once and when a field entry begins. A loop that stores into a
// shown field pays a copy of its bytes per store rather than a text layout, and the user sees
// at every paint and wait what a redisplay made at once would have shown.
//
// Invariants:
//  - A control is loaded from the bytes kept at its last mark, never from the field as it is
//    when it is loaded: a write that redisplays nothing (a counter, a parameter bound) may
//    have changed the field since. The field's own bytes are never touched, so the program,
//    a check box and a field entry always read what was stored.
//  - Marks are loaded in the order they were first made; a control marked again keeps its
//    place and the later bytes.
//  - A check box is loaded at once (loading it clicks it, and the click looks into the running
//    entry), and so is a field whose value is no plain scalar in program memory (a table
//    field, a memo); both after every mark made before them.
//  - The first mark after the marks were loaded asks the screen form for a paint, so that no
//    mark waits past the next pump of the screen.
//  - Marking runs no program code, polls nothing and posts nothing to the runtime's queue.
#pragma once

#include <cstdint>

namespace qel {
class TPrgData;
}

namespace qel::screen {

// Marks the entry control of the program's current window that RefreshScreenField would load
// for the operand and element (1-based, 0 for none).
void MarkScreenField(TPrgData& program, char operandType, uint32_t ref, int32_t element);
// Marks every entry control of the program's current window, as RefreshScreenFields loads them.
void MarkScreenFields(TPrgData& program);
// Loads every marked control that is still there from its kept bytes.
void RedisplayMarkedFields();
// Whether any control waits to be loaded.
bool FieldsMarked();

}  // namespace qel::screen
