// The key-name table and the key-trap numbers.
#include "core/vm/key_names.h"

#include <array>
#include <cstddef>

namespace qel {

namespace {

// Both ranges are unbroken runs of codes, so subtracting the first code gives an index from 0. The
// table and the trap arithmetic below depend on that.
constexpr uint32_t kVkF1 = 112;
constexpr uint32_t kVkF10 = 121;
constexpr uint32_t kVkA = 65;
constexpr uint32_t kVkZ = 90;

// Alt with a letter: the ALT_ traps follow the keyboard rows (Q W E ... M), not the alphabet.
constexpr std::array<uint8_t, 26> kAltLetterTraps = {
    71, 84, 82, 73, 63, 74, 75, 76, 68, 77, 78, 79, 86,  // A..M
    85, 69, 70, 61, 64, 72, 65, 67, 83, 62, 81, 66, 80,  // N..Z
};

// Alt with a letter: the DOS codes, scan-code based for most letters.
constexpr std::array<uint16_t, 26> kAltLetterCodes = {
    30,  304, 302, 288, 18, 289, 290, 291, 23,  292, 293, 294, 306,  // @A..@M
    305, 24,  25,  16,  19, 31,  20,  22,  303, 17,  301, 21,  300,  // @N..@Z
};

// Fills the table in a fixed order: 40 function keys, 17 named keys, 26 Ctrl letters and 26 Alt
// letters make the 109 of kKeyNameCount. Entries sit in the order written, and KeyNameCode returns
// the first match, so the order decides if a key is ever listed twice.
constexpr std::array<KeyName, kKeyNameCount> BuildKeyNames()
{
    constexpr std::string_view kF[] = {"F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10"};
    constexpr std::string_view kSF[] = {"SF1", "SF2", "SF3", "SF4", "SF5",
                                        "SF6", "SF7", "SF8", "SF9", "SF10"};
    constexpr std::string_view kCF[] = {"^F1", "^F2", "^F3", "^F4", "^F5",
                                        "^F6", "^F7", "^F8", "^F9", "^F10"};
    constexpr std::string_view kAF[] = {"@F1", "@F2", "@F3", "@F4", "@F5",
                                        "@F6", "@F7", "@F8", "@F9", "@F10"};
    constexpr std::string_view kCtl[] = {"^A", "^B", "^C", "^D", "^E", "^F", "^G", "^H", "^I",
                                         "^J", "^K", "^L", "^M", "^N", "^O", "^P", "^Q", "^R",
                                         "^S", "^T", "^U", "^V", "^W", "^X", "^Y", "^Z"};
    constexpr std::string_view kAlt[] = {"@A", "@B", "@C", "@D", "@E", "@F", "@G", "@H", "@I",
                                         "@J", "@K", "@L", "@M", "@N", "@O", "@P", "@Q", "@R",
                                         "@S", "@T", "@U", "@V", "@W", "@X", "@Y", "@Z"};
    std::array<KeyName, kKeyNameCount> t{};
    std::size_t n = 0;
    // F1 is key 112 with code 315 and F10 key 121 with code 324. The three lines below reuse the
    // same ten keys, and only the shift state tells them apart.
    for (uint32_t i = 0; i < 10; ++i) t[n++] = {kF[i], kVkF1 + i, kShiftNone, uint16_t(315 + i)};
    for (uint32_t i = 0; i < 10; ++i) t[n++] = {kSF[i], kVkF1 + i, kShiftShift, uint16_t(340 + i)};
    for (uint32_t i = 0; i < 10; ++i) t[n++] = {kCF[i], kVkF1 + i, kShiftCtrl, uint16_t(350 + i)};
    for (uint32_t i = 0; i < 10; ++i) t[n++] = {kAF[i], kVkF1 + i, kShiftAlt, uint16_t(360 + i)};
    constexpr KeyName kNamed[] = {
        {"ESC", 27, kShiftNone, 27},     {"UP", 38, kShiftNone, 328},
        {"DOWN", 40, kShiftNone, 336},   {"LTA", 37, kShiftNone, 331},
        {"RTA", 39, kShiftNone, 333},    {"HOME", 36, kShiftNone, 327},
        {"END", 35, kShiftNone, 335},    {"PGUP", 33, kShiftNone, 329},
        {"^PGUP", 33, kShiftCtrl, 388},  {"PGDN", 34, kShiftNone, 337},
        {"^PGDN", 34, kShiftCtrl, 374},  {"INSERT", 45, kShiftNone, 338},
        {"DELETE", 46, kShiftNone, 339}, {"WDLT", 37, kShiftCtrl, 371},
        {"WDRT", 39, kShiftCtrl, 372},   {"TAB", 9, kShiftNone, 9},
        {"BCKTAB", 9, kShiftShift, 15},
    };
    for (const KeyName& k : kNamed) t[n++] = k;
    for (uint32_t i = 0; i < 26; ++i) t[n++] = {kCtl[i], kVkA + i, kShiftCtrl, uint16_t(1 + i)};
    for (uint32_t i = 0; i < 26; ++i) t[n++] = {kAlt[i], kVkA + i, kShiftAlt, kAltLetterCodes[i]};
    // A wrong count cannot reach a running program: a throw is not allowed in constant evaluation,
    // so the initialization of kKeyNames fails to compile.
    if (n != kKeyNameCount) throw "key-name table size";  // a compile-time error only
    return t;
}

constexpr std::array<KeyName, kKeyNameCount> kKeyNames = BuildKeyNames();

bool IsFunctionKey(uint32_t v)
{
    // F11 (122) and F12 (123) lie outside, so arithmetic on function keys does not cover them;
    // UnshiftedTrap handles F12 by itself.
    return v >= kVkF1 && v <= kVkF10;
}
bool IsLetter(uint32_t v)
{
    return v >= kVkA && v <= kVkZ;
}

// F1 to F10 give traps 1 to 10 (112 - 111 = 1). Other keys have no pattern and are listed one by
// one.
int UnshiftedTrap(uint32_t v)
{
    if (IsFunctionKey(v)) return static_cast<int>(v) - 111;
    switch (v) {
    case 9:
        return 28;  // TAB
    case 13:
        return 128;  // ENTER_KEY
    case 27:
        return 11;  // ESC
    case 33:
        return 22;  // PG_UP
    case 34:
        return 23;  // PG_DN
    case 35:
        return 21;  // END
    case 36:
        return 20;  // HOME
    case 37:
        return 18;  // LT_A
    case 38:
        return 13;  // UPAR
    case 39:
        return 19;  // RT_A
    case 40:
        return 14;  // DNAR
    case 45:
        return 24;  // INSRT
    case 46:
        return 25;  // DEL_KEY
    case 123:
        return 16;  // F12
    default:
        return 0;
    }
}

}  // namespace

std::span<const KeyName> KeyNameTable()
{
    return kKeyNames;
}

// The letter and function-key traps form adjoining bands: Ctrl letters 35 to 60, Alt letters 61 to
// 86, then F1 to F10 with Shift 87 to 96, with Ctrl 97 to 106 and with Alt 107 to 116. Changing
// one offset makes bands overlap.
int KeyTrapNumber(uint32_t virtualKey, int shiftKind)
{
    const uint32_t v = virtualKey;
    switch (shiftKind) {
    case kShiftAlt:
        // Q is 81, so index 16 gives 61, the first of the Alt band.
        if (IsLetter(v)) return kAltLetterTraps[v - kVkA];
        if (IsFunctionKey(v)) return static_cast<int>(v) - 5;
        return 0;
    case kShiftCtrl:
        if (IsLetter(v)) return static_cast<int>(v) - 30;
        if (IsFunctionKey(v)) return static_cast<int>(v) - 15;
        switch (v) {
        case 33:
            return 117;  // CTL_PG_UP
        case 34:
            return 118;  // CTL_PG_DN
        case 35:
            return 127;  // CTL_END
        case 36:
            return 126;  // CTL_HOME
        case 37:
            return 26;  // WD_LT
        case 39:
            return 27;  // WD_RT
        default:
            return 0;
        }
    case kShiftShift:
        if (IsFunctionKey(v)) return static_cast<int>(v) - 25;
        if (v == 53) return 129;  // Shift+5 is "%"
        if (v == 9) return 29;    // BCK_TAB
        return 0;
    // A shift kind that is not exactly Alt, Ctrl or Shift, such as two of them combined, is
    // treated as unshifted.
    default:
        return UnshiftedTrap(v);
    }
}

// Both key and state must match exactly, so a combined shift state finds nothing. Enter (13) has
// trap 128 but no table entry, and gives 0 here.
uint16_t KeyNameCode(uint32_t virtualKey, uint8_t shiftState)
{
    for (const KeyName& k : kKeyNames) {
        if (k.virtualKey == virtualKey && k.shiftState == shiftState) return k.code;
    }
    return 0;
}

}  // namespace qel
