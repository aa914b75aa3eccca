// The keyboard as programs and components see it: virtual-key codes and shift states.
// platform/qt_keys.h maps Qt's keys to them; nothing here touches Qt, so the core can
// include it.
//
// Invariants:
//  - Codes are the original virtual-key numbers (programs compare them, key traps are
//    numbered from them); letters and digits are their upper-case ASCII codes.
//  - A shift state is a set with the original bit order (Shift 1, Alt 2, Ctrl 4, then the
//    mouse buttons and the double click), so its low byte is the shift kind that key-trap
//    numbers are looked up with: a single modifier, 0 for none, any other value a
//    combination.
#pragma once

#include <cstdint>

namespace qel {

inline constexpr uint16_t VK_BACK = 0x08;
inline constexpr uint16_t VK_TAB = 0x09;
inline constexpr uint16_t VK_CLEAR = 0x0C;
inline constexpr uint16_t VK_RETURN = 0x0D;
inline constexpr uint16_t VK_SHIFT = 0x10;
inline constexpr uint16_t VK_CONTROL = 0x11;
inline constexpr uint16_t VK_MENU = 0x12;  // Alt
inline constexpr uint16_t VK_PAUSE = 0x13;
inline constexpr uint16_t VK_CAPITAL = 0x14;
inline constexpr uint16_t VK_ESCAPE = 0x1B;
inline constexpr uint16_t VK_SPACE = 0x20;
inline constexpr uint16_t VK_PRIOR = 0x21;  // PgUp
inline constexpr uint16_t VK_NEXT = 0x22;   // PgDn
inline constexpr uint16_t VK_END = 0x23;
inline constexpr uint16_t VK_HOME = 0x24;
inline constexpr uint16_t VK_LEFT = 0x25;
inline constexpr uint16_t VK_UP = 0x26;
inline constexpr uint16_t VK_RIGHT = 0x27;
inline constexpr uint16_t VK_DOWN = 0x28;
inline constexpr uint16_t VK_SNAPSHOT = 0x2C;
inline constexpr uint16_t VK_INSERT = 0x2D;
inline constexpr uint16_t VK_DELETE = 0x2E;
inline constexpr uint16_t VK_HELP = 0x2F;
inline constexpr uint16_t VK_LWIN = 0x5B;
inline constexpr uint16_t VK_APPS = 0x5D;
inline constexpr uint16_t VK_NUMPAD0 = 0x60;  // .. VK_NUMPAD9 0x69
inline constexpr uint16_t VK_MULTIPLY = 0x6A;
inline constexpr uint16_t VK_ADD = 0x6B;
inline constexpr uint16_t VK_SUBTRACT = 0x6D;
inline constexpr uint16_t VK_DECIMAL = 0x6E;
inline constexpr uint16_t VK_DIVIDE = 0x6F;
inline constexpr uint16_t VK_F1 = 0x70;  // .. VK_F24 0x87
inline constexpr uint16_t VK_F4 = 0x73;
inline constexpr uint16_t VK_F12 = 0x7B;
inline constexpr uint16_t VK_F24 = 0x87;
inline constexpr uint16_t VK_NUMLOCK = 0x90;
inline constexpr uint16_t VK_SCROLL = 0x91;
inline constexpr uint16_t VK_OEM_1 = 0xBA;  // ; :
inline constexpr uint16_t VK_OEM_PLUS = 0xBB;
inline constexpr uint16_t VK_OEM_COMMA = 0xBC;
inline constexpr uint16_t VK_OEM_MINUS = 0xBD;
inline constexpr uint16_t VK_OEM_PERIOD = 0xBE;
inline constexpr uint16_t VK_OEM_2 = 0xBF;  // / ?
inline constexpr uint16_t VK_OEM_3 = 0xC0;  // ` ~
inline constexpr uint16_t VK_OEM_4 = 0xDB;  // [ {
inline constexpr uint16_t VK_OEM_5 = 0xDC;  // \ |
inline constexpr uint16_t VK_OEM_6 = 0xDD;  // ] }
inline constexpr uint16_t VK_OEM_7 = 0xDE;  // ' "

using ShiftState = uint8_t;
inline constexpr ShiftState ssShift = 0x01;
inline constexpr ShiftState ssAlt = 0x02;
inline constexpr ShiftState ssCtrl = 0x04;
inline constexpr ShiftState ssLeft = 0x08;
inline constexpr ShiftState ssRight = 0x10;
inline constexpr ShiftState ssMiddle = 0x20;
inline constexpr ShiftState ssDouble = 0x40;

}  // namespace qel
