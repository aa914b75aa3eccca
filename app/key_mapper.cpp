// The key hook. See key_mapper.h.
#include "app/key_mapper.h"

#include <QCheckBox>
#include <QKeyEvent>

#include "controls/base/control.h"
#include "controls/base/key_pipeline.h"
#include "core/program/program.h"
#include "core/runtime/startup_menus.h"
#include "platform/qt_keys.h"

namespace qel {

// Adapts key presses to a character screen's data entry. The hook set in the constructor finds the
// current program and passes it here; this function records in the program's entry state how the
// field is left and returns a replacement code, if any, which the hook writes back into the key.
// The event filter deals with Alt+F4 alone.
std::optional<int> MapEntryKey(TPrgData& p, uint16_t key, bool shift, bool checkBoxFocused)
{
    if (p.entry.fieldEntry) {
        if (key == VK_TAB || key == VK_RETURN) {
            p.entry.leaveField = true;
            if (shift) p.entry.backwards = true;
        } else if (checkBoxFocused && key == VK_UP) {
            p.entry.backwards = true;
            p.entry.leaveField = true;
        } else if (checkBoxFocused && key == VK_DOWN) {
            p.entry.leaveField = true;
        }
    }
    // The flags above are set even with the mapping off: Shift+Tab in a field entry sets
    // leaveField and backwards, and the key itself stays as it was.
    if (!p.entry.cursorKeyMapping) return std::nullopt;
    switch (key) {
    case VK_LEFT:
        return MappedKeyCode(MappedKey::Left);
    case VK_UP:
        return MappedKeyCode(MappedKey::Up);
    case VK_RIGHT:
        return MappedKeyCode(MappedKey::Right);
    case VK_DOWN:
        return MappedKeyCode(MappedKey::Down);
    case VK_INSERT:
        return MappedKeyCode(MappedKey::Insert);
    case VK_DELETE:
        return MappedKeyCode(MappedKey::Delete);
    default:
        return std::nullopt;
    }
}

KeyMapper::KeyMapper()
{
    ui::SetApplicationKeyHook([this](ui::Control& receiver, uint16_t& key, ShiftState shift) {
        // Tested before the switch and the program, so Alt+F4 is caught with no program current
        // too.
        if (key == VK_F4 && (shift & ssAlt) != 0) return true;
        TPrgData* program = CurrentProgram();
        if (!on_ || program == nullptr) return false;
        const bool checkBox = qobject_cast<QCheckBox*>(&receiver.widget()) != nullptr;
        if (const std::optional<int> code =
                MapEntryKey(*program, key, (shift & ssShift) != 0, checkBox))
            key = static_cast<uint16_t>(*code);
        return false;
    });
}

KeyMapper::~KeyMapper()
{
    // The hook's lambda holds `this`, so it must be gone before the object is.
    ui::SetApplicationKeyHook(nullptr);
}

bool KeyMapper::eventFilter(QObject*, QEvent* event)
{
    if (event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    return VirtualKeyFromQt(key->key(), key->modifiers()) == VK_F4 &&
           key->modifiers().testFlag(Qt::AltModifier);
}

}  // namespace qel
