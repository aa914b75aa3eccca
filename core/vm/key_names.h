// Keys as programs see them: the trap number of a key with its shift state, and the older
// DOS-style key codes that programs read (INKEY, the character screen).
//
// Both are fixed tables: programs compiled long ago compare these numbers, so an entry never
// changes. Keys arrive here as virtual-key codes with one shift kind; the platform maps its
// own keys to those at the edge.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace qel {

// Shift kinds and states, one at a time.
inline constexpr uint8_t kShiftNone = 0;
inline constexpr uint8_t kShiftShift = 1;
inline constexpr uint8_t kShiftAlt = 2;
inline constexpr uint8_t kShiftCtrl = 4;

struct KeyName {
    std::string_view name;  // up to 9 characters
    uint32_t virtualKey = 0;
    uint8_t shiftState = kShiftNone;
    uint16_t code = 0;  // DOS-style key code
};

inline constexpr int kKeyNameCount = 109;

std::span<const KeyName> KeyNameTable();

// The trap number (1..129) of a key pressed with one shift kind; 0 when it has none.
int KeyTrapNumber(uint32_t virtualKey, int shiftKind);
// The DOS-style code of the first KeyNameTable entry for that key and shift state; 0 when
// none.
uint16_t KeyNameCode(uint32_t virtualKey, uint8_t shiftState);

}  // namespace qel
