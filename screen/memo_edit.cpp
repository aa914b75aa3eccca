// EDIT. See memo_edit.h.
#include "screen/memo_edit.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <algorithm>
#include <memory>
#include <string>

#include "controls/base/colors.h"
#include "core/output/key_wait.h"
#include "core/output/visual_control.h"
#include "core/program/language_tables.h"
#include "core/program/program.h"
#include "core/runtime/program_control_state.h"
#include "core/runtime/sys_data.h"
#include "core/values/value_order.h"
#include "core/values/values.h"
#include "core/vm/command_table.h"
#include "core/vm/function_args.h"
#include "core/vm/key_names.h"
#include "core/vm/operands.h"
#include "core/vm/traps.h"
#include "platform/address_space.h"
#include "platform/codepage.h"
#include "screen/character_screen.h"
#include "screen/key_buttons.h"
#include "screen/screen_keys.h"
#include "screen/screen_objects.h"

namespace qel::screen {
namespace {

// Runs an edit inside one function call: the field's text is copied into a text box laid over the
// current window's panel, key waits are pumped until F10 or Esc ends them, and on F10 the box's
// text goes back through temporary program memory into the field. The key state in the program's
// entry and run records is shared with the screen, so the last key is zeroed before the wait, read
// after each pump, and the ready, Esc and trap flags are cleared at the end. One local owns the
// box, so its widgets go on each return path.
constexpr const char* kSaveCaption = " F10 To Save Memo ";
constexpr const char* kExitCaption = " ESC Exit Without Saving ";
constexpr int kSideInset = 3;  // pixels inside the border columns
constexpr int kButtonRows = 2;
// The function key codes are consecutive, so F10 is nine past F1: 0x70 + 9 = 0x79.
constexpr uint16_t kVkF10 = VK_F1 + 9;

enum class EditEnd { Save, Exit };

// What ends the wait: F10 or Esc as the screen saw it, also when a trap took the key (a
// trapped key leaves no last key, and the edit would wait for ever).
std::optional<EditEnd> EndKey(const TPrgData& p)
{
    const EntryState& e = p.entry;
    // The last key is looked at before the trap, so it decides when both are set.
    if (e.lastKey == kVkF10) return EditEnd::Save;
    if (e.lastKey == VK_ESCAPE) return EditEnd::Exit;
    if (!p.run.trapPending) return std::nullopt;
    if (p.run.pendingTrap == KeyTrapNumber(kVkF10, 0)) return EditEnd::Save;
    // Esc can be pending under two numbers, the interrupt trap or its own key trap, and either one
    // means exit.
    if (p.run.pendingTrap == kTrapINT || p.run.pendingTrap == KeyTrapNumber(VK_ESCAPE, 0))
        return EditEnd::Exit;
    return std::nullopt;
}

// The memo box and its buttons over the window's panel, freed with this.
struct EditBox {
    // The panel is the Qt parent of all three, so they can die with it before this struct does. A
    // QPointer turns null then, and the destructor's delete of null does nothing.
    QPointer<QPlainTextEdit> memo;
    QPointer<TKeyButton> save;
    QPointer<TKeyButton> exit;
    ~EditBox()
    {
        delete memo.data();
        delete save.data();
        delete exit.data();
    }
};

// Works from the bottom up: the buttons take the last two text rows above the row offset, and the
// memo gets what is left over them. With a 400 pixel panel, 16 pixel rows and a row offset of 1,
// buttonsTop is 400 - 16 - 32 = 352 and the memo is 336 high from y 16.
void Lay(EditBox& box, TextWindow& window, const ScreenMetrics& m)
{
    QWidget* panel = window.Panel();
    const int side = window.ColumnOffset() * m.colPixels + kSideInset;
    const int rows = window.RowOffset() * m.rowPixels;
    // On a panel too small for the layout, the width falls back to one column and the memo's
    // height to one row, so no size turns negative.
    const int width = std::max(panel->width() - 2 * side, m.colPixels);
    const int buttonsTop = std::max(panel->height() - rows - kButtonRows * m.rowPixels, rows);
    const int buttonsHeight = kButtonRows * m.rowPixels;
    box.memo->setGeometry(side, rows, width, std::max(buttonsTop - rows, m.rowPixels));
    box.save->setGeometry(side, buttonsTop, width / 2, buttonsHeight);
    // The second button takes the remainder, so an odd width leaves no gap: 301 gives 150 and 151.
    box.exit->setGeometry(side + width / 2, buttonsTop, width - width / 2, buttonsHeight);
}

std::unique_ptr<EditBox> OpenBox(TextWindow& window, const ScreenMetrics& m, const QString& text)
{
    QWidget* panel = window.Panel();
    auto box = std::make_unique<EditBox>();
    box->memo = new QPlainTextEdit(panel);
    // The buttons stand for keys, so a click needs no handler here: it ends the wait through the
    // key state that EndKey reads.
    box->save = new TKeyButton(panel, KeyIndexOf("F10"));
    box->exit = new TKeyButton(panel, KeyIndexOf("ESC"));
    box->save->setText(QString::fromLatin1(kSaveCaption));
    box->exit->setText(QString::fromLatin1(kExitCaption));
    QPlainTextEdit& memo = *box->memo;
    memo.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo.setFrameShape(SysData().display.look3d() ? QFrame::StyledPanel : QFrame::NoFrame);
    // The window's colours, text and all: its background alone could hide the memo's text.
    QPalette look = memo.palette();
    look.setColor(QPalette::Base, ui::ToQColor(window.ShownBackColor()));
    look.setColor(QPalette::Text, ui::ToQColor(window.ShownTextColor()));
    memo.setPalette(look);
    memo.setPlainText(text);
    Lay(*box, window, m);
    // Widgets added to a panel that is already visible stay hidden until shown, and raising puts
    // them above its other children.
    for (QWidget* w : {static_cast<QWidget*>(box->memo), static_cast<QWidget*>(box->save),
                       static_cast<QWidget*>(box->exit)}) {
        w->show();
        w->raise();
    }
    memo.setFocus();
    return box;
}

// The memo's lines as a program's text has them: lines end in CR LF.
std::string ProgramText(const QString& text)
{
    std::string out;
    // The box gives lines split by a bare LF, so the text grows by one byte a line break: "ab",
    // LF, "cd" goes from 5 to 7 bytes. StoreEdited cuts after this growth.
    for (char c : To1252(text)) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// The field gets the text cut to one less than its length, a NUL after it, blanks after that.
void StoreEdited(TPrgData& p, Operand field, int32_t length, const std::string& text)
{
    // A length of 0 must stop here, because bytes.size() - 1 below would wrap to a huge unsigned
    // number.
    if (length <= 0) return;
    const VAddr at = TempAlloc(p, length);
    if (at == kNil) return;
    std::string bytes(static_cast<std::size_t>(length), ' ');
    // For a length of 10, "hello" keeps 5 bytes with the NUL at index 5 and blanks from 6 to 9; a
    // text of 12 keeps 9 bytes with the NUL at index 9.
    const std::size_t kept = std::min(text.size(), bytes.size() - 1);
    std::copy_n(text.begin(), kept, bytes.begin());
    bytes[kept] = '\0';
    ProgramMemory().writeBytes(at, std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    StoreToOperand(p, field.type, field.ref, MakeFldDesc(kTypeAlpha, at, length, length, 0));
}

}  // namespace

void FnEDIT(TPrgData& p)
{
    const int32_t result = FunctionResultRef(p);
    const Operand field = FunctionArg(p, 1);
    TFldDesc desc{};
    if (!ResolveAlpha(p, field, desc, result)) return;
    TForm2* form = TheScreenForm();
    TVisualControl* windows = Windows(p);
    auto* window = windows != nullptr ? dynamic_cast<TextWindow*>(windows->CurrentWindow()) : nullptr;
    if (form == nullptr || window == nullptr || window->Panel() == nullptr) {
        SetLogicalResult(p, 0, result);
        return;
    }
    // Trailing blanks are the field's padding, so they stay out of the box.
    const std::string start(TrimmedEnd(ValueToText(desc)));
    std::unique_ptr<EditBox> box = OpenBox(*window, form->Metrics(), QStringFrom1252(start));

    // Taken before the first pump, since messages handled there can end the program; after that p
    // must not be touched, not even to store a result.
    const std::weak_ptr<ProgramControlState> alive = WatchProgram(p);
    EntryState& e = p.entry;
    // A key left from before the call, such as an F10 that led here, would otherwise end the edit
    // at once.
    e.lastKey = 0;
    std::optional<EditEnd> end;
    while (!(end = EndKey(p))) {
        const WaitEnd waited = PumpKeyWait(p, alive);
        if (waited == WaitEnd::ProgramGone) return;  // the box went with the program's windows
        // Leaving here keeps end empty, which counts as not saved.
        if (waited != WaitEnd::None || !box->memo) break;
    }
    // The memo is tested again because the pump that brought F10 may also have destroyed the
    // window under it.
    const bool save = end == EditEnd::Save && box->memo;
    if (save) StoreEdited(p, field, desc.dispLen, ProgramText(box->memo->toPlainText()));
    box.reset();
    e.keyReady = false;
    e.escPressed = false;
    p.run.trapPending = false;
    SetLogicalResult(p, save ? 1 : 0, result);
}

void InstallMemoEditFunction()
{
    FunctionTable()[static_cast<std::size_t>(FunctionSlot("EDIT"))] = FnEDIT;
}

}  // namespace qel::screen
