// Key buttons: push buttons on the character screen that never take the focus and send a
// key when pressed, and BUTTON, which makes, hides, shows, frees and swaps them.
//
// Invariants:
//  - A program field never holds a button's or a list's address: SAVE_TO stores the id of
//    the set from the handle registry, and RSTR_FROM and USING act only on an id of a live
//    set of the program's own; 0 stands for the empty set, and a stale or forged id does
//    nothing.
//  - A set owns its buttons: freeing the set frees the buttons still alive (a button whose
//    window went is already gone, and its set holds only a null QPointer).
//  - The program's own list is never freed while a field's id restores it.
#pragma once

#include <QPointer>
#include <QPushButton>
#include <cstdint>
#include <span>
#include <vector>

#include "core/vm/command_table.h"
#include "platform/handles.h"

namespace qel {
class TPrgData;
}

namespace qel::screen {

class TKeyButton final : public QPushButton {
public:
    TKeyButton(QWidget* parent, int keyIndex);
    int KeyIndex() const { return keyIndex_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    int keyIndex_;
};

class KeyButtonSet {
public:
    static constexpr HandleKind kHandleKind = HandleKind::KeyButtonSet;

    KeyButtonSet() = default;
    ~KeyButtonSet();
    KeyButtonSet(const KeyButtonSet&) = delete;
    KeyButtonSet& operator=(const KeyButtonSet&) = delete;

    // The id a field keeps; made on first use, released with the set.
    uint32_t Handle();
    // Newest first, as they were made.
    std::vector<QPointer<TKeyButton>> buttons;
    bool Empty() const;
    void Show(bool shown);
    void FreeButtons();

private:
    uint32_t handle_ = 0;
};

void CmdBUTTON(TPrgData& program);  // 188

}  // namespace qel::screen
