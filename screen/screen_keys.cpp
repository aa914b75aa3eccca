// The screen's keys. See screen_keys.h.
#include "screen/screen_keys.h"

#include "core/program/program.h"
#include "core/runtime/program_control.h"
#include "core/runtime/startup_menus.h"
#include "core/vm/key_names.h"
#include "core/vm/loop_seams.h"
#include "core/vm/traps.h"
#include "platform/codepage.h"

namespace qel::screen {

namespace {

// Masks out other state bits, so that the key tests can compare `shift` for equality. As a value
// it also means Shift, Alt and Ctrl held together.
constexpr ShiftState kShiftKinds = ssShift | ssAlt | ssCtrl;

// Keypad keys and the cursor codes of the key mapping, as a list or menu reads them.
void MapKeypad(uint16_t& key, ShiftState& shift)
{
    if (key >= VK_NUMPAD0 && key <= VK_NUMPAD0 + 9) {
        key = static_cast<uint16_t>('0' + key - VK_NUMPAD0);
        return;
    }
    switch (key) {
    // The operator keys become the main-keyboard keys that type the same sign on a US layout, and
    // their modifiers are replaced to match: keypad * turns into Shift+8.
    case VK_ADD:
        key = VK_OEM_PLUS;
        shift = ssShift;
        return;
    case VK_MULTIPLY:
        key = '8';
        shift = ssShift;
        return;
    case VK_SUBTRACT:
        key = VK_OEM_MINUS;
        shift = 0;
        return;
    case VK_DIVIDE:
        key = VK_OEM_2;
        shift = 0;
        return;
    default:
        break;
    }
    if (key == MappedKeyCode(MappedKey::Up)) key = VK_UP;
    else if (key == MappedKeyCode(MappedKey::Down)) key = VK_DOWN;
    else if (key == MappedKeyCode(MappedKey::Left)) key = VK_LEFT;
    else if (key == MappedKeyCode(MappedKey::Right)) key = VK_RIGHT;
}

bool Between(char16_t c, char from, char to)
{
    return c >= static_cast<char16_t>(from) && c <= static_cast<char16_t>(to);
}

// Characters whose key has no letter or digit of its own: they count as keys typed.
bool TypedWithShift(char16_t c)
{
    return Between(c, '!', '&') || Between(c, '(', '+') || Between(c, '0', ':') || c == '^' ||
           c == '_' || Between(c, '{', '~');
}

bool TypedWithoutShift(char16_t c)
{
    return Between(c, ',', '/') || c == ';' || Between(c, '[', ']');
}

}  // namespace

void ScreenKeyActions::RunProgramSlot(int slot)
{
    // The qualifier is needed: without it the method would call itself.
    qel::RunProgramSlot(slot);
}

// Records the key in the entry state, then lets the first matching rule act on it. Setting `key`
// to 0 tells the caller that it is used up.
void FormKeyDown(TPrgData& p, uint16_t& key, ShiftState shift, ScreenKeyActions& actions)
{
    // A modifier or lock key pressed alone must not count as input, so the entry state stays
    // untouched.
    if (key == VK_SHIFT || key == VK_CONTROL || key == VK_MENU || key == VK_PAUSE ||
        key == VK_CAPITAL)
        return;
    shift &= kShiftKinds;
    if (p.entry.cursorKeyMapping) MapKeypad(key, shift);
    EntryState& e = p.entry;
    e.lastKey = key;
    e.keyCode = key;
    e.keyShift = shift;
    // Set for every key that gets this far; rules that swallow a key without giving it to the
    // program take it back.
    e.keyReady = true;

    if (key == VK_RETURN && shift == kShiftKinds) {
        key = 0;
        actions.ShowAbout();
        e.keyReady = false;
        return;
    }
    // Digits and letters are text unless Alt alone or Ctrl alone is held, so they go on unchanged
    // to become characters.
    if (key >= 0x30 && key <= 0x5A && shift != ssAlt && shift != ssCtrl) return;
    if (e.fieldEntry && key == VK_F1 && shift == 0) {
        actions.ShowFieldHelp(p);
        key = 0;
        return;
    }
    // Alt+3 runs slot 3.
    if (shift == ssAlt && key >= '1' && key <= '9') {
        actions.RunProgramSlot(key - '0');
        actions.FocusEntryControl();
        return;
    }
    // VK_F12 - 1 is F11, which goes to the next instance.
    if (shift == ssAlt && (key == VK_F12 || key == VK_F12 - 1)) {
        if (key == VK_F12)
            actions.ActivateMainInstance();
        else
            actions.ActivateNextInstance();
        key = 0;
        return;
    }
    if (key == VK_ESCAPE && e.fieldEntry && GetTrap(p, kTrapESC).kind == kTrapIgnore) {
        e.lastKey = 0;
        e.keyReady = false;
        key = 0;
        return;
    }
    int trap = KeyTrapNumber(key, shift);
    // Outside field entry ESC raises the INT trap in place of its own, unless the program ignores
    // INT.
    if (key == VK_ESCAPE && !e.fieldEntry && !TrapIgnored(p, kTrapINT)) trap = kTrapINT;
    if (trap != 0 && TrapIsSet(p, trap)) {
        // The trap is only noted as pending here, not run.
        p.run.trapPending = true;
        p.run.pendingTrap = trap;
        if (key == VK_ESCAPE) e.entryInProgress = false;
        // Must come before `key` is cleared, as the code is worked out from it.
        e.keyCode = KeyNameCode(key, e.keyShift);
        key = 0;
        // Marks the keystroke so that FormKeyPress drops the character that follows it.
        e.lastKey = kTrappedKey;
        return;
    }
    if (e.fieldEntry && key == 'R' && shift == ssCtrl) {
        e.keyReady = false;
        key = 0;
        e.restoreRequest = true;
        return;
    }
    if (e.fieldEntry && (key == VK_TAB || key == VK_RETURN)) {
        e.leaveField = true;
        // Only Shift alone turns the direction; Ctrl+Shift+Tab moves forward.
        if (shift == ssShift) e.backwards = true;
        key = 0;
    } else if (key == VK_ESCAPE && shift == 0) {
        e.escPressed = true;
        key = 0;
    } else if (e.fieldEntry && key == VK_UP) {
        e.backwards = true;
        e.leaveField = true;
        key = 0;
    } else if (e.fieldEntry && key == VK_DOWN) {
        e.leaveField = true;
        key = 0;
    } else if (key >= VK_F1 && key <= VK_F1 + 9) {
        // F1 to F10 reach the program as name codes, worked out before the key is cleared.
        e.keyCode = KeyNameCode(key, shift);
        key = 0;
    }
}

void FormKeyPress(TPrgData& p, QChar& character)
{
    EntryState& e = p.entry;
    const char16_t c = character.unicode();
    e.keyCode = c < 128 ? c : UnicodeTo1252(c);
    if ((e.keyShift == ssShift && TypedWithShift(c)) || (e.keyShift == 0 && TypedWithoutShift(c))) {
        // Replaces the virtual key with the character typed: Shift+1 leaves '!' rather than '1'.
        e.lastKey = c;
        e.keyReady = true;
    }
    if (e.lastKey == kTrappedKey) {
        // A zero character keeps the caller from passing it on to the form.
        character = QChar(0);
        e.lastKey = 0;
    } else if (c < 32) {
        // Lifts control characters above the range of one-byte characters: Backspace, 8, becomes
        // 264.
        e.keyCode = static_cast<uint16_t>(e.keyCode + 256);
    }
}

}  // namespace qel::screen
