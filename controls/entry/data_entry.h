// DataEntry<Base>: a control class with the data-entry contract (entry_contract.h).
//
// Key down, in this order: Enter as Tab (members that take Enter on key down), the class's
// own keys, navigation keys to the attached grid, the trap lookup, the Alt+F1 hint, then the
// base. Key press: Enter as Tab (members that take Enter on the character step; the others
// drop the character their key-down step already acted on), the class's own characters, the
// base. Entering swaps in the entry colour and font and takes EntryValue after the base's
// enter step, so a default value put in on entry is no change; leaving swaps them back
// before the base's exit step. The mouse is posted to the form before the base sees it.
//
// Invariants:
//  - One keystroke runs the Enter hook at most once, whichever step took the Enter.
//  - A member without the contract's keys (the spin edit) passes every step to its base.
#pragma once

#include <QFocusEvent>
#include <QMouseEvent>
#include <utility>

#include "controls/base/form.h"
#include "controls/entry/entry_contract.h"
#include "platform/window_messages.h"

namespace qel::ui {

// Where a member takes Enter (only while ReturnIsTab holds).
enum class EnterStep : uint8_t {
    Character,      // the character step: the hook, or a posted Tab
    KeyDown,        // key down: the hook, or the key becomes Tab and a Tab is posted
    KeyDownNoHook,  // key down, always a Tab
    None,           // the base's own Enter
};

struct EntryRules {
    EnterStep enter = EnterStep::Character;
    bool gridKeys = true;       // unshifted navigation keys go to the attached grid
    bool escRule = true;        // a trapped Esc sets ValidUserEsc
    bool contractKeys = true;   // traps, hint, colours, mouse messages
    bool focusOnClick = false;  // a click that gives the focus is eaten
};

template <class Base>
class DataEntry : public Base, public EntryContract {
public:
    DataEntry(Component* owner, EntryRules rules)
        : Base(owner), EntryContract(static_cast<Control&>(*this)), rules_(rules)
    {
    }

    void KeyDown(uint16_t& key, ShiftState shift) override
    {
        if (!rules_.contractKeys) return Base::KeyDown(key, shift);
        if (key == VK_RETURN && ReturnIsTab() &&
            (rules_.enter == EnterStep::KeyDown || rules_.enter == EnterStep::KeyDownNoHook)) {
            if (rules_.enter == EnterStep::KeyDown && OnReturnHook) {
                OnReturnHook(AttachedGrid());
                key = 0;
                return;
            }
            key = VK_TAB;
            PostTab();
        }
        OwnKeyDown(key, shift);
        if (key == 0) return;
        if (rules_.gridKeys && SendToGrid(key, shift)) return;
        if (RunKeyTrap(key, shift, rules_.escRule)) return;
        if (ShowKeyTrapHint(key, shift)) return;
        Base::KeyDown(key, shift);
    }

    void KeyPress(QChar& ch) override
    {
        if (rules_.contractKeys && ch == QChar(13) && ReturnIsTab()) {
            if (rules_.enter == EnterStep::Character) {
                ReturnAsTab();
                ch = QChar(0);
            } else if (rules_.enter != EnterStep::None) {
                ch = QChar(0);
            }
        }
        if (ch != QChar(0)) OwnKeyPress(ch);
        if (ch != QChar(0)) Base::KeyPress(ch);
    }

    void DoEnter() override
    {
        Base::DoEnter();
        if (!rules_.contractKeys) return;
        TakeEntryColours();
        TakeEntryValue();
    }

    void DoExit() override
    {
        if (rules_.contractKeys) GiveBackColours();
        Base::DoExit();
    }

    void MouseDown(MouseButton button, ShiftState shift, int x, int y) override
    {
        if (rules_.contractKeys) PostMouseDown(*this, button, x, y);
        Base::MouseDown(button, shift, x, y);
    }
    void MouseUp(MouseButton button, ShiftState shift, int x, int y) override
    {
        if (rules_.contractKeys) PostMouseUp(*this, button, x, y);
        Base::MouseUp(button, shift, x, y);
    }
    void MouseMove(ShiftState shift, int x, int y) override
    {
        if (rules_.contractKeys) PostMouseMove(*this, x, y);
        Base::MouseMove(shift, x, y);
    }

protected:
    // The class's own key and character, after Enter and before the rest.
    virtual void OwnKeyDown(uint16_t&, ShiftState) { }
    virtual void OwnKeyPress(QChar&) { }

    // A press on a control that did not have the focus gives it the focus and goes no
    // further. Answers whether the press was eaten.
    virtual bool ActivateOnClick(bool hadFocus)
    {
        if (IsDesignTimeOwner(*this) || hadFocus) return false;
        this->setFocus(Qt::MouseFocusReason);
        return true;
    }

    // Qt gives a widget the focus before it sees the press that gave it.
    void focusInEvent(QFocusEvent* e) override
    {
        pressGaveFocus_ = e->reason() == Qt::MouseFocusReason;
        Base::focusInEvent(e);
    }
    void focusOutEvent(QFocusEvent* e) override
    {
        pressGaveFocus_ = false;
        Base::focusOutEvent(e);
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        const bool hadFocus = !std::exchange(pressGaveFocus_, false) && this->hasFocus();
        if (rules_.focusOnClick && ActivateOnClick(hadFocus)) {
            e->accept();
            return;
        }
        Base::mousePressEvent(e);
    }

private:
    EntryRules rules_;
    bool pressGaveFocus_ = false;
};

}  // namespace qel::ui
