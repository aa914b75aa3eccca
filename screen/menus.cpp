// The light-bar menus. See menus.h.
#include "screen/menus.h"

#include <QEvent>
#include <QMouseEvent>
#include <algorithm>
#include <cctype>

#include "core/output/key_wait.h"
#include "core/output/visual_control.h"
#include "core/program/program.h"
#include "core/runtime/sys_data.h"
#include "core/shared/runtime_services.h"
#include "core/shared/runtime_settings.h"
#include "core/vm/execute_loop.h"
#include "core/vm/loop_seams.h"
#include "core/vm/operands.h"
#include "core/vm/traps.h"
#include "platform/address_space.h"
#include "platform/dialogs.h"
#include "platform/virtual_keys.h"
#include "screen/character_screen.h"
#include "screen/screen_colors.h"

namespace qel::screen {
namespace {

// Runs two kinds of light-bar menu, each in a modal loop over the program's text windows. SetUp
// opens a hidden window, adds the choices and shows it; Run then marks the choice CNTR names and
// alternates between pumping messages and acting on what they left in the program's key and trap
// state or in clicked_ and hovered_. Highlight is the common way onto a choice: it recolours the
// labels, stores the number in CNTR and evaluates ON_MOVE. The loops end through done_, closed_,
// trapToRaise_, lost_ or the program's stop flag.
constexpr int kMaxChoiceText = 132;
constexpr TColor clMenu = SystemColor(4);
constexpr TColor clMenuText = SystemColor(7);

bool IsAccelerator(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z');
}

// The accelerator a key gives: its digit or letter, typed without Alt or Ctrl alone.
char KeyAccelerator(uint16_t key, uint8_t shift)
{
    if (shift == ssAlt || shift == ssCtrl) return 0;
    // Key codes from 128 up are turned into 0, which IsAccelerator refuses, so they never match a
    // choice.
    const char c = static_cast<char>(std::toupper(key < 128 ? key : 0));
    return IsAccelerator(c) ? c : 0;
}

// The sub-menu a choice's value opens: n for -n, 0 for none. The lowest value has no
// positive counterpart, so it is never negated.
int32_t SubMenuOf(int32_t value)
{
    // A value of -3 gives 3; -101 lies past kMaxSubMenus and gives 0.
    return value < 0 && value >= -kMaxSubMenus ? -value : 0;
}

QByteArray Bytes(const std::string& text)
{
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

// ---- MenuBase ----------------------------------------------------------------------------

MenuBase::MenuBase(TPrgData& program, TMenuOps ops, MenuColors colors)
    : p_(program), ops_(std::move(ops)), colors_(ReadableMenuColors(colors))
{
    // ControlState is called for its effect, before p_.control is copied. alive_ is a weak
    // pointer, so the menu notices when the control record goes without keeping it alive itself.
    ControlState(p_);
    alive_ = p_.control;
}

MenuBase::~MenuBase()
{
    // The labels go with the window and tell their filter as they go: not this half-gone menu.
    for (Choice& c : choices_)
        if (c.label) c.label->removeEventFilter(this);
    choices_.clear();
    window_.reset();
}

// Choices count from 1. Null comes back for 0, which is what highlighted_ holds before the first
// Highlight, for a number past the end, for a choice made without a label and for a label already
// destroyed.
CellLabel* MenuBase::ChoiceLabel(int n) const
{
    return n >= 1 && n <= ChoiceCount() ? choices_[static_cast<std::size_t>(n - 1)].label.data()
                                        : nullptr;
}

char MenuBase::Accelerator(int n) const
{
    return n >= 1 && n <= ChoiceCount() ? choices_[static_cast<std::size_t>(n - 1)].accelerator : 0;
}

// Keeps the statement's place and size within limits before the window is made; a size of 0 or
// less becomes 1 here, so TMenuCmd works out its automatic size beforehand. The window starts
// hidden so that SetUp can fill it before it is seen, and window_ receives the ownership.
bool MenuBase::OpenMenuWindow()
{
    WindowOpen open;
    open.column = std::clamp(ops_.column, -kMaxWindowColumns, 2 * kMaxWindowColumns);
    open.row = std::clamp(ops_.row, -kMaxWindowColumns, 2 * kMaxWindowColumns);
    open.rows = std::clamp(ops_.rows, 1, kMaxWindowRows);
    open.columns = std::clamp(ops_.columns, 1, kMaxWindowColumns);
    open.title = ops_.title;
    open.titlePlace = ops_.titlePlace;
    open.box = ops_.box;
    open.shadow = ops_.shadow;
    open.hidden = true;
    open.registered = false;
    open.onBaseWindow = true;
    open.windowColor = colors_.back;
    open.textColor = colors_.text;
    return screen::OpenWindow(p_, open, &window_) != nullptr;
}

// A null label still makes a choice, so numbers keep step with the caller's list; such a choice
// can be highlighted by key but shows nothing. An underline of -1 means no underlined character.
// The event filter is what brings the label's mouse events to this menu.
void MenuBase::AddChoice(CellLabel* label, char accelerator, int32_t value, int underline)
{
    choices_.push_back({label, accelerator, value});
    if (label == nullptr) return;
    label->SetBackColor(colors_.back);
    label->SetTextColor(colors_.text);
    if (underline >= 0) label->SetUnderlined(underline);
    label->installEventFilter(this);
}

// The old label is reset before the new one is coloured, so highlighting the same choice again
// leaves it lit. CNTR is stored before ON_MOVE is evaluated, so the expression sees the new
// number. A number out of range changes nothing, which also covers a menu without choices.
void MenuBase::Highlight(int n)
{
    if (n < 1 || n > ChoiceCount()) return;
    if (CellLabel* old = ChoiceLabel(highlighted_)) {
        old->SetBackColor(colors_.back);
        old->SetTextColor(colors_.text);
    }
    if (CellLabel* now = ChoiceLabel(n)) {
        now->SetBackColor(colors_.highBack);
        now->SetTextColor(colors_.highText);
    }
    highlighted_ = n;
    Highlighted(n);
    StoreCounter(n);
    if (!p_.run.stopFlag) Evaluate(ops_.onMove);
}

// Runs at the start of each loop, also when a menu resumes after a sub-menu, so keys, traps and
// clicks from before are dropped. hovered_ is left alone: a hover noted while a sub-menu was open
// is acted on in the loop that follows. Highlight comes last because it may run program code
// through ON_MOVE.
void MenuBase::BeginLoop(int start)
{
    EntryState& e = p_.entry;
    e.keyReady = e.escPressed = false;
    p_.run.trapPending = false;
    e.modalDialogOpen = false;
    e.cursorKeyMapping = true;
    done_ = closed_ = trapToRaise_ = false;
    clicked_ = 0;
    if (window_ != nullptr && window_->Panel() != nullptr) {
        window_->Panel()->setFocusPolicy(Qt::StrongFocus);
        window_->Panel()->setFocus();
    }
    Highlight(start >= 1 && start <= ChoiceCount() ? start : 1);
}

void MenuBase::EndLoop()
{
    // After a loss p_ may no longer exist, so the keypad state is left as it is.
    if (!lost_) p_.entry.cursorKeyMapping = false;
}

bool MenuBase::Pump()
{
    // Every end stops the menu's wait; only a program gone is a loss.
    const WaitEnd waited = PumpKeyWait(p_, alive_);
    lost_ = waited == WaitEnd::ProgramGone;
    return waited == WaitEnd::None;
}

// Lets a pending trap be handled as the key behind it: trap 14 acts as Down, for example. A result
// of 0 tells the loops that no menu key belongs to the trap.
uint16_t MenuBase::TrapKey(int trap)
{
    switch (trap) {
    case 1: return VK_F1;
    case kTrapESC: return VK_ESCAPE;
    case 13: return VK_UP;
    case 14: return VK_DOWN;
    case 18: return VK_LEFT;
    case 19: return VK_RIGHT;
    case 20: return VK_HOME;
    case 21: return VK_END;
    default: return 0;
    }
}

// At either end without wrap the key still counts as used and the highlight stays. With wrap and 5
// choices, Down on 5 goes to 1 and Up on 1 goes to 5. Enter only sets done_, since Highlight has
// already recorded the choice.
bool MenuBase::MoveKey(uint16_t key, bool wrap)
{
    const int last = ChoiceCount();
    switch (key) {
    case VK_RETURN:
        done_ = true;
        return true;
    case VK_HOME:
        Highlight(1);
        return true;
    case VK_END:
        Highlight(last);
        return true;
    case VK_UP:
        if (highlighted_ > 1 || wrap) Highlight(highlighted_ > 1 ? highlighted_ - 1 : last);
        return true;
    case VK_DOWN:
        if (highlighted_ < last || wrap) Highlight(highlighted_ < last ? highlighted_ + 1 : 1);
        return true;
    default:
        return false;
    }
}

int MenuBase::ChoiceWithAccelerator(uint16_t key, uint8_t shift) const
{
    const char c = KeyAccelerator(key, shift);
    // Choices without an accelerator hold 0, so a key that types none must not be compared. When
    // two choices share a letter the first one wins.
    for (int n = 1; c != 0 && n <= ChoiceCount(); ++n)
        if (Accelerator(n) == c) return n;
    return 0;
}

int MenuBase::ChoiceOf(const QObject* label) const
{
    for (std::size_t i = 0; i < choices_.size(); ++i)
        if (choices_[i].label == label) return static_cast<int>(i) + 1;
    return 0;
}

void MenuBase::StoreCounter(int32_t value)
{
    // Type 0 means the statement gave no CNTR, and nothing is stored.
    if (ops_.counter.type == 0) return;
    const VAddr at = TempAlloc(p_, 2);
    if (at == kNil) return;
    // CNTR is passed on as a 16-bit number, so larger values lose their high bits: 70000 arrives
    // as 4464.
    ProgramMemory().writeI16(at, static_cast<int16_t>(value));
    StoreToOperand(p_, ops_.counter.type, ops_.counter.ref, MakeFldDesc(kTypeShort, at, 6, 2, 0));
}

// The expression is run for what it does and its value is dropped. Type 0 means that none was
// given.
void MenuBase::Evaluate(Operand expression)
{
    if (expression.type == 0) return;
    TFldDesc ignored{};
    ResolveOperand(p_, expression, ignored);
    // A routine the expression calls may run a menu or list of its own, which unmaps the
    // keypad and takes the focus when it ends; this menu still waits.
    if (alive_.expired()) return;
    p_.entry.cursorKeyMapping = true;
    if (window_ != nullptr && window_->Panel() != nullptr) window_->Panel()->setFocus();
}

void MenuBase::FocusBackToEntry()
{
    if (TForm2* form = TheScreenForm(); form != nullptr && form->EntryControl() != nullptr)
        form->EntryControl()->setFocus();
}

// Returning true keeps a left press from the label itself; hover events are noted and passed on.
// Close only sets a flag, so the sub-menu ends in its own loop after its pump returns, and then
// this menu's loop takes up hovered_.
bool MenuBase::eventFilter(QObject* watched, QEvent* event)
{
    const int n = ChoiceOf(watched);
    if (n == 0) return false;
    if (event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        clicked_ = n;
        return true;
    }
    if (event->type() == QEvent::Enter || event->type() == QEvent::MouseMove) {
        hovered_ = n;
        // Onto another choice: a sub-menu open over this menu goes.
        if (openSub_ != nullptr && n != highlighted_) openSub_->Close();
    }
    return false;
}

MenuColors ReadableMenuColors(MenuColors colors)
{
    // The normal and the highlighted pair are judged apart, so replacing one leaves the other as
    // it was asked for.
    const ColorPair normal =
        ReadablePair({colors.back, colors.text}, ScreenPair(ScreenColor::MenuBkg));
    const ColorPair high =
        ReadablePair({colors.highBack, colors.highText}, ScreenPair(ScreenColor::ChoiceBkg));
    return {normal.back, normal.text, high.back, high.text};
}

MenuColors NewMenuColors(bool useColors)
{
    const MenuColors system{clMenu, clMenuText, clHighlight, clHighlightText};
    if (!useColors) return system;
    // A colour the settings leave at 0 is the system's, as everywhere on the screen.
    const DisplaySettings& d = SysData().display;
    const auto pick = [](TColor set, TColor fallback) { return set != 0 ? set : fallback; };
    return {pick(d.menuMainBkgColor, system.back), pick(d.menuMainTextColor, system.text),
            pick(d.menuSelectionBkgColor, system.highBack),
            pick(d.menuSelectionTextColor, system.highText)};
}

std::shared_ptr<TMenuCmd> SubMenu(TPrgData& p, int32_t n)
{
    auto& table = ControlState(p).subMenus;
    // find adds no entry for an unknown number. An entry that is not a TMenuCmd gives nullptr,
    // just like a missing one.
    const auto it = table.find(n);
    return it != table.end() ? std::dynamic_pointer_cast<TMenuCmd>(it->second) : nullptr;
}

// ---- TMenuCmd ----------------------------------------------------------------------------

TMenuCmd::TMenuCmd(TPrgData& program, TMenuOps ops)
    : MenuBase(program, ops, NewMenuColors(ops.useColors))
{
}

// A choice's result: its value, or its number when it has none.
void TMenuCmd::Highlighted(int n)
{
    // Highlight has checked n before calling, so the index holds. Choice 2 with value 0 gives 2;
    // with value -3 it gives -3, which Run takes as sub-menu 3.
    const int32_t value = choices_[static_cast<std::size_t>(n - 1)].value;
    result_ = value != 0 ? value : n;
}

// Works out the missing sizes, opens the window and writes one entry on each row. choices_ and
// rowChoice_ are only appended to, so it is meant to run once for a menu.
bool TMenuCmd::SetUp(const std::vector<MenuEntry>& entries)
{
    // A size of 0 is as large as the choices and the border need.
    const int frame = (ops_.box == 'S' || ops_.box == 'D' || ops_.box == 'C') ? 2 : 0;
    // A title needs a row of its own only when there is no border. Five entries take 7 rows with
    // box S, and 6 rows without a box but with a centred title.
    const bool titleRow = frame == 0 && (ops_.titlePlace == 'C' || ops_.titlePlace == 'L' ||
                                         ops_.titlePlace == 'R');
    if (ops_.rows <= 0) ops_.rows = static_cast<int>(entries.size()) + frame + (titleRow ? 1 : 0);
    if (ops_.columns <= 0) {
        // The title counts with two extra columns. A title of 8 and a longest choice of 12
        // characters give 12, or 14 with a border.
        std::size_t widest = ops_.title.size() + 2;
        for (const MenuEntry& e : entries) widest = std::max(widest, e.text.size());
        ops_.columns = static_cast<int>(std::min<std::size_t>(widest, kMaxChoiceText)) + frame;
    }
    if (!OpenMenuWindow()) return false;
    const bool underline = SysData().underScoreMenuChr;
    // The window may have fewer rows than there are entries; the rest are left out, so no row
    // label is asked for that does not exist.
    const int rows = std::min(static_cast<int>(entries.size()), window_->Rows());
    for (int row = 1; row <= rows; ++row) {
        std::string text = entries[static_cast<std::size_t>(row - 1)].text;
        if (text.size() > kMaxChoiceText) text.resize(kMaxChoiceText);
        CellLabel* label = window_->RowLabel(row + window_->RowOffset());
        // A separator fills its row with its own character and takes no choice number. For "Open",
        // "--", "Quit" rowChoice_ becomes 1, 0, 2, so Quit is choice 2 although it stands on row
        // 3.
        if (text == "--" || text == "==") {
            window_->WriteText(1, row, QByteArray(window_->Columns(), text[0]));
            rowChoice_.push_back(0);
            continue;
        }
        window_->WriteText(1, row, Bytes(text));
        // The first digit or capital serves as accelerator: "eXit" gets X, underlined at index 1.
        // It works as a key even when underlining is switched off.
        const auto at = std::find_if(text.begin(), text.end(), IsAccelerator);
        const char accelerator = at != text.end() ? *at : 0;
        const int place = at != text.end() && underline ? static_cast<int>(at - text.begin()) : -1;
        AddChoice(label, accelerator, entries[static_cast<std::size_t>(row - 1)].value, place);
        rowChoice_.push_back(ChoiceCount());
    }
    window_->Show(true);
    window_->BringToFront();
    return true;
}

int TMenuCmd::ChoiceOnRow(int row) const
{
    return row >= 1 && row <= static_cast<int>(rowChoice_.size())
               ? rowChoice_[static_cast<std::size_t>(row - 1)]
               : 0;
}

// Repeats Loop for as long as sub-menus end without a choice. If choice 2 has the value -3, Loop
// returns -3, sub-menu 3 runs, and its result, say 7, becomes both this menu's result and CNTR. A
// menu of separators alone returns 0 at once.
int32_t TMenuCmd::Run()
{
    if (ChoiceCount() == 0) return 0;
    running_ = true;
    int start = ValueInt(p_, ops_.counter);
    int32_t result = 0;
    for (;;) {
        result = Loop(start);
        if (lost_) return 0;
        if (result >= 0 || trapToRaise_ || closed_ || p_.run.stopFlag) break;
        StoreCounter(0);
        const int32_t chosen = RunSubMenu(SubMenuOf(result));
        if (lost_) return 0;
        if (chosen != 0 || trapToRaise_) {
            result = chosen;
            break;
        }
        // Esc in the sub-menu: this menu again, on the choice that opened it.
        start = highlighted_;
    }
    EndLoop();
    running_ = false;
    // Only a real result replaces CNTR. After a Left or Right label or a trap it keeps the number
    // of the highlighted choice, and after Esc the 0 that Loop stored.
    if (result > 0) StoreCounter(result);
    return std::max(result, 0);
}

// Returns the highlighted choice's result, which is negative when a sub-menu is to open, or 0 when
// the menu ends without a choice. Each turn handles clicks first, then hovers, traps, Esc and
// other keys.
int32_t TMenuCmd::Loop(int start)
{
    EntryState& e = p_.entry;
    result_ = 0;
    BeginLoop(start);
    while (!done_ && !closed_) {
        if (p_.run.stopFlag || !Pump()) return 0;
        if (clicked_ != 0) {
            const int n = std::exchange(clicked_, 0);
            // While a field is being edited a click chooses nothing; the focus goes back to the
            // entry control.
            if (e.fieldEntry) {
                FocusBackToEntry();
                continue;
            }
            Highlight(n);
            done_ = true;
            break;
        }
        if (hovered_ != 0) Hovered(std::exchange(hovered_, 0));
        // Hovered may have run a whole sub-menu, which can have made the choice or lost the
        // program, so both are checked before p_ is used again.
        if (done_ || lost_) break;
        if (p_.run.trapPending) {
            const int trap = p_.run.pendingTrap;
            const uint16_t key = TrapKey(trap);
            // trapPending stays set here, so the trap is still there for the caller to raise.
            if (ops_.useTraps || key == 0) {
                trapToRaise_ = true;
                return 0;
            }
            p_.run.trapPending = false;
            if (key == VK_ESCAPE) e.escPressed = true;
            else Key(key, 0);
        }
        if (e.escPressed) {
            e.escPressed = false;
            e.keyReady = false;
            if (!ops_.noEsc) {
                StoreCounter(0);
                return 0;
            }
            continue;
        }
        if (e.keyReady) {
            // Cleared before Key runs, because Key can evaluate program code that reads keys of
            // its own.
            e.keyReady = false;
            Key(e.lastKey, e.keyShift);
        }
    }
    return closed_ ? 0 : result_;
}

void TMenuCmd::Key(uint16_t key, uint8_t shift)
{
    if (MoveKey(key, false)) return;
    switch (key) {
    case VK_LEFT:
    case VK_RIGHT: {
        const int32_t label = key == VK_LEFT ? ops_.leftLabel : ops_.rightLabel;
        // Without a label for this side the key does nothing. With one, the menu ends with result
        // 0 after the jump is set.
        if (label == 0) return;
        JumpToLabel(p_, label);
        result_ = 0;
        done_ = true;
        return;
    }
    case VK_F1:
        Evaluate(ops_.help);
        // Keys and traps left over from the help expression must not act on the menu.
        p_.entry.keyReady = false;
        p_.run.trapPending = false;
        return;
    default:
        break;
    }
    if (const int n = ChoiceWithAccelerator(key, shift)) {
        Highlight(n);
        // Without autoChoose the accelerator only moves the highlight, and Enter is still needed.
        if (ops_.autoChoose) done_ = true;
    }
}

void TMenuCmd::Hovered(int n)
{
    // Mouse moves within the highlighted choice are ignored, so a sub-menu just left with Esc does
    // not open again at the next small movement.
    if (n == highlighted_ && openSub_ == nullptr) return;
    Highlight(n);
    const int32_t value = choices_[static_cast<std::size_t>(n - 1)].value;
    // A choice whose sub-menu is not in the table is only highlighted; otherwise hovering opens
    // the sub-menu without a click or Enter.
    if (SubMenuOf(value) == 0 || !SubMenu(p_, SubMenuOf(value))) return;
    const int32_t chosen = RunSubMenu(SubMenuOf(value));
    if (lost_) return;
    if (chosen != 0 || trapToRaise_) {
        result_ = chosen;
        done_ = true;
    }
}

int32_t TMenuCmd::RunSubMenu(int32_t n)
{
    if (n < 1 || n > kMaxSubMenus) return 0;
    // Looked up anew for each run and held to the end of this method, since routines run from the
    // sub-menu may change the table.
    const std::shared_ptr<TMenuCmd> sub = SubMenu(p_, n);
    if (!sub || sub->running_ || sub->window_ == nullptr) return 0;
    sub->window_->Show(true);
    sub->window_->BringToFront();
    // Lets eventFilter close the sub-menu while its loop runs inside this call.
    openSub_ = sub.get();
    const int32_t chosen = sub->Run();
    openSub_ = nullptr;
    if (sub->lost_) {
        lost_ = true;
        return 0;
    }
    sub->running_ = false;
    // Hidden, not destroyed, so the same sub-menu can be shown again later.
    sub->window_->Show(false);
    // Its loop has taken the focus; the keys are this menu's again.
    if (window_ != nullptr && window_->Panel() != nullptr) window_->Panel()->setFocus();
    // The sub-menu's EndLoop switched the mapping off. Hovered returns into the running loop
    // without another BeginLoop, so it has to be set again here.
    p_.entry.cursorKeyMapping = true;
    // Handing the flag up ends each menu above in turn, until the caller of the outermost Run sees
    // it.
    if (sub->trapToRaise_) trapToRaise_ = true;
    return chosen;
}

// ---- TOldMenuCmd -------------------------------------------------------------------------

TOldMenuCmd::TOldMenuCmd(TPrgData& program, TMenuOps ops, MenuColors colors)
    : MenuBase(program, std::move(ops), colors)
{
}

// Cuts each text at fixed places. With MCW 10, "Customers 0503C" has the caption in 0-9, column 5,
// row 3 and accelerator C at index 14.
bool TOldMenuCmd::SetUp(const std::vector<std::string>& texts)
{
    if (!OpenMenuWindow()) return false;
    const std::size_t mcw = static_cast<std::size_t>(std::clamp(ops_.captionWidth, 0, kMaxChoiceText));
    // Reads up to two characters and skips those that are not digits, so " 7" gives 7, while
    // blanks or a text that ends too early give 0.
    const auto number = [](const std::string& text, std::size_t at) {
        int v = 0;
        for (std::size_t i = at; i < at + 2 && i < text.size(); ++i)
            if (text[i] >= '0' && text[i] <= '9') v = v * 10 + (text[i] - '0');
        return v;
    };
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const std::string& text = texts[i];
        // Every part is read only as far as the element's own text goes.
        std::string caption = text.substr(0, std::min(mcw, text.size()));
        caption.resize(mcw, ' ');
        const int column = number(text, mcw);
        const int row = number(text, mcw + 2);
        const char accelerator =
            mcw + 4 < text.size() ? static_cast<char>(std::toupper(static_cast<unsigned char>(text[mcw + 4]))) : 0;
        CellLabel* label = nullptr;
        if (ops_.perColumn <= 1) {
            // A row of 0 means the element's own position, so the fourth text goes on row 4. The
            // column is not used in a one-column menu.
            const int r = row >= 1 ? row : static_cast<int>(i) + 1;
            if (r <= window_->Rows()) {
                label = window_->RowLabel(r + window_->RowOffset());
                if (label != nullptr) {
                    QByteArray shown = Bytes(caption);
                    // Padded or cut to the window's width, so the light bar covers the full row.
                    shown.resize(window_->Columns(), ' ');
                    label->SetCaption(shown);
                }
            }
        } else if (row >= 1 && row <= window_->Rows() && column >= 1 &&
                   column <= window_->Columns()) {
            label = window_->AddLabel(row, column, static_cast<int>(mcw));
            if (label != nullptr) label->SetCaption(Bytes(caption));
        }
        // Added even when no label could be placed, so choice n is always element n of the array.
        // The value 0 is not used by this menu.
        AddChoice(label, accelerator, 0, -1);
    }
    window_->Show(true);
    window_->BringToFront();
    return true;
}

// Returns nothing: the choice is left in CNTR, which Highlight has stored. Hovering has no effect
// here, and a click chooses at once.
void TOldMenuCmd::Run()
{
    EntryState& e = p_.entry;
    BeginLoop(ValueInt(p_, ops_.counter));
    while (!done_) {
        if (p_.run.stopFlag || !Pump()) break;
        if (clicked_ != 0) {
            Choose(std::exchange(clicked_, 0));
            break;
        }
        hovered_ = 0;
        if (p_.run.trapPending) {
            const int trap = p_.run.pendingTrap;
            p_.run.trapPending = false;
            // A set Left/Right trap of a one-column menu is what the key is for.
            if ((trap == 18 || trap == 19) && ops_.perColumn <= 1) {
                // Set again after being cleared above, so that the caller finds the trap still
                // pending.
                p_.run.trapPending = true;
                trapToRaise_ = true;
                break;
            }
            if (const uint16_t key = TrapKey(trap); key == VK_ESCAPE)
                e.escPressed = true;
            else if (key != 0)
                Key(key, 0);
        }
        if (e.escPressed) {
            e.escPressed = false;
            e.keyReady = false;
            // Esc leaves this menu only when there is a label to go to; otherwise it is swallowed
            // and the loop goes on.
            if (ops_.escLabel != 0) {
                StoreCounter(0);
                JumpToLabel(p_, ops_.escLabel);
                break;
            }
            continue;
        }
        if (e.keyReady) {
            e.keyReady = false;
            Key(e.lastKey, e.keyShift);
        }
    }
    EndLoop();
}

void TOldMenuCmd::Choose(int n)
{
    Highlight(n);
    done_ = true;
}

void TOldMenuCmd::Key(uint16_t key, uint8_t shift)
{
    const int last = ChoiceCount();
    const int per = std::max(ops_.perColumn, 1);
    if (MoveKey(key, true)) return;
    switch (key) {
    case VK_LEFT:
    case VK_RIGHT: {
        if (per <= 1) return;
        // Left and Right move by one column of choices. With 5 to a column and 10 choices, Left on
        // 7 goes to 2, while Right would be 12, so it beeps and stays.
        const int to = key == VK_LEFT ? highlighted_ - per : highlighted_ + per;
        if (to < 1 || to > last)
            Dialogs().beep(MB_OK);
        else
            Highlight(to);
        return;
    }
    case VK_F1:
        if (ops_.helpLabel != 0) {
            if (const std::optional<int32_t> at = p_.LabelTarget(ops_.helpLabel)) {
                // The nested routine may edit fields of its own, so the entry flag is kept over
                // the call and put back, along with the keypad mapping and the focus.
                const bool entry = p_.entry.fieldEntry;
                RunNestedAt(*at);
                if (alive_.expired()) {
                    // The program went while its help routine ran; marking the loss ends the loop
                    // and keeps EndLoop off p_.
                    lost_ = true;
                    done_ = true;
                    return;
                }
                p_.entry.fieldEntry = entry;
                p_.entry.cursorKeyMapping = true;
                if (window_ != nullptr && window_->Panel() != nullptr) window_->Panel()->setFocus();
            }
        }
        p_.entry.keyReady = false;
        p_.run.trapPending = false;
        return;
    default:
        break;
    }
    // An accelerator chooses straight away here, with no Enter needed.
    if (const int n = ChoiceWithAccelerator(key, shift)) Choose(n);
}

}  // namespace qel::screen
