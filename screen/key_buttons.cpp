// Key buttons and BUTTON. See key_buttons.h.
#include "screen/key_buttons.h"

#include <QMouseEvent>
#include <algorithm>

#include "core/program/program.h"
#include "core/program/run_error_numbers.h"
#include "core/program/run_errors.h"
#include "core/program/screen_layouts.h"
#include "core/values/value_order.h"
#include "core/vm/assignment_commands.h"
#include "core/vm/operands.h"
#include "platform/codepage.h"
#include "screen/character_screen.h"
#include "screen/screen_objects.h"

namespace qel::screen {
namespace {

// The R field an option names, or nothing (warning 25) when it names another kind.
bool IsRField(TPrgData& p, Operand field)
{
    // The resolved type decides, not the operand's own kind. Callers test this before they touch a
    // set, so a wrong field costs a warning and leaves the buttons as they were.
    TFldDesc desc{};
    ResolveOperand(p, field, desc);
    if (desc.type == kTypeLong) return true;
    RunWarningNo(kErrNotRField);
    return false;
}

// The live set of this program that a field's id names; nullptr for 0, or for an id that
// names no set of the program's (stale, forged or another program's).
KeyButtonSet* SetOfId(ScreenObjects& objects, uint32_t id)
{
    KeyButtonSet* set = id != 0 ? Handles().find<KeyButtonSet>(id) : nullptr;
    if (set == nullptr) return nullptr;
    const bool own = std::any_of(objects.buttonSets.begin(), objects.buttonSets.end(),
                                 [set](const auto& s) { return s.get() == set; });
    return own ? set : nullptr;
}

// Erasing the owning pointer runs the set's destructor, so its buttons and its id go too.
// `objects.current` is not reset here: a caller that frees the current set must point it at
// another one straight away.
void FreeSet(ScreenObjects& objects, KeyButtonSet* set)
{
    std::erase_if(objects.buttonSets, [set](const auto& s) { return s.get() == set; });
}

// The former current set stays in `buttonSets`, which is how a saved list outlives the swap. Sets
// are held by pointer, so growing the vector moves none of them.
KeyButtonSet& NewCurrentSet(ScreenObjects& objects)
{
    objects.buttonSets.push_back(std::make_unique<KeyButtonSet>());
    objects.current = objects.buttonSets.back().get();
    return *objects.current;
}

// Sets whose buttons all went with their windows and that no one uses: their ids stop
// naming anything, and restoring one would only have emptied the list.
void DropDeadSets(ScreenObjects& objects)
{
    // The current set stays even when empty, since `objects.current` would otherwise dangle.
    std::erase_if(objects.buttonSets, [&](const auto& s) {
        return s.get() != objects.current && s->Empty();
    });
}

void MakeButton(TPrgData& p, ScreenObjects& objects)
{
    TForm2* form = TheScreenForm();
    QWidget* parent = ObjectParent(p);
    if (form == nullptr || parent == nullptr) return;
    auto* b = new TKeyButton(parent, KeyIndexOf(OperandText(p, ButtonRecord::kKey)));
    b->setGeometry(CellRect(form->Metrics(), OperandInt(p, ButtonRecord::kColumn),
                            OperandInt(p, ButtonRecord::kRow), OperandInt(p, ButtonRecord::kRows),
                            OperandInt(p, ButtonRecord::kColumns)));
    if (GetOperand(p, ButtonRecord::kCaption).type != 0)
        b->setText(QStringFrom1252(TrimmedEnd(OperandText(p, ButtonRecord::kCaption))));
    objects.current->buttons.insert(objects.current->buttons.begin(), b);
    // Qt keeps a child added to an already visible parent hidden until it is shown.
    b->show();
    b->raise();
}

}  // namespace

TKeyButton::TKeyButton(QWidget* parent, int keyIndex) : QPushButton(parent), keyIndex_(keyIndex)
{
    // Without a focus policy a click leaves the focus in the entry, and with the default roles
    // off, Enter in a dialog does not press the button.
    setFocusPolicy(Qt::NoFocus);
    setAutoDefault(false);
    setDefault(false);
}

// The button's own press handling is skipped: it would take the focus from the entry and
// wait for the release.
void TKeyButton::mousePressEvent(QMouseEvent* event)
{
    // Accepted before the button is tested, so a right click is swallowed too and does not pass on
    // to the parent widget.
    event->accept();
    if (event->button() != Qt::LeftButton) return;
    ClickKey(keyIndex_, ClickTarget::Button);
}

KeyButtonSet::~KeyButtonSet()
{
    FreeButtons();
    if (handle_ != 0) Handles().release(handle_);
}

// A set saved, restored and saved again keeps the same id.
uint32_t KeyButtonSet::Handle()
{
    if (handle_ == 0) handle_ = Handles().add(this);
    return handle_;
}

// Hidden buttons still count; only deleted ones do not. Three entries whose widgets are all gone
// make an empty set, though the vector's size is 3.
bool KeyButtonSet::Empty() const
{
    return std::none_of(buttons.begin(), buttons.end(), [](const auto& b) { return !b.isNull(); });
}

void KeyButtonSet::Show(bool shown)
{
    for (const QPointer<TKeyButton>& b : buttons) {
        if (!b) continue;
        b->setVisible(shown);
        if (shown) b->raise();
    }
}

void KeyButtonSet::FreeButtons()
{
    for (const QPointer<TKeyButton>& b : buttons) delete b.data();
    buttons.clear();
}

// The options are tried in a fixed order and the first one present decides, so ON given with
// SAVE_TO sets whether the saved buttons stay visible and never reaches the plain ON branch below.
void CmdBUTTON(TPrgData& p)
{
    ScreenObjects& objects = ScreenObjectsOf(p);
    if (OperandIsY(p, ButtonRecord::kRemove)) {
        objects.current->FreeButtons();
        return;
    }
    if (const Operand field = GetOperand(p, ButtonRecord::kSaveTo); field.type != 0) {
        if (!IsRField(p, field)) return;
        KeyButtonSet* saved = objects.current;
        saved->Show(OperandIsY(p, ButtonRecord::kOn));
        // With nothing to save the field gets 0 and the current set stays in use; restoring 0
        // later gives an empty list.
        if (saved->Empty()) {
            StoreWhole(p, field, 0);
            return;
        }
        DropDeadSets(objects);
        StoreWhole(p, field, static_cast<int32_t>(saved->Handle()));
        NewCurrentSet(objects);
        return;
    }
    if (const Operand field = GetOperand(p, ButtonRecord::kRestoreFrom); field.type != 0) {
        if (!IsRField(p, field)) return;
        const auto id = static_cast<uint32_t>(ValueInt(p, field));
        KeyButtonSet* restored = SetOfId(objects, id);
        // The field may still hold the id of a set already restored. Going on would free that very
        // set and then make it current.
        if (restored == objects.current) {
            objects.current->Show(!OperandIsY(p, ButtonRecord::kOff));
            return;
        }
        // An unknown id leaves the current buttons alone, while 0 goes on and replaces them with a
        // new empty set.
        if (restored == nullptr && id != 0) return;
        FreeSet(objects, objects.current);
        if (restored != nullptr)
            objects.current = restored;
        else
            NewCurrentSet(objects);
        objects.current->Show(!OperandIsY(p, ButtonRecord::kOff));
        return;
    }
    if (const Operand field = GetOperand(p, ButtonRecord::kUsing); field.type != 0) {
        if (!IsRField(p, field)) return;
        // Acts on the named set in place; the current set does not change.
        if (KeyButtonSet* set = SetOfId(objects, static_cast<uint32_t>(ValueInt(p, field))))
            set->Show(!OperandIsY(p, ButtonRecord::kOff));
        return;
    }
    // Tested before ON, so a statement with both hides the buttons.
    if (OperandIsY(p, ButtonRecord::kOff)) {
        objects.current->Show(false);
        return;
    }
    if (OperandIsY(p, ButtonRecord::kOn)) {
        objects.current->Show(true);
        return;
    }
    MakeButton(p, objects);
}

}  // namespace qel::screen
