// The character screen's services. See character_screen.h.
#include "screen/character_screen.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QStyle>
#include <QWindow>

#include "controls/base/colors.h"
#include "controls/base/window_front.h"
#include "core/program/program.h"
#include "core/runtime/program_control_state.h"
#include "core/vm/default_loop_platform.h"
#include "core/vm/traps.h"
#include "screen/field_marks.h"
#include "screen/message_window.h"
#include "screen/screen_colors.h"

namespace qel::screen {

namespace {

// Owns the one screen form and opens the text windows that programs write on. CreateScreenForm
// makes the form and publishes it in this slot, from which TheScreenForm, the key filter and the
// free window functions read it; until then those functions find nullptr and open nothing. Base
// windows go back to the caller, while OpenWindow passes its window to the program's stack or to
// the caller's holder. FreeScreenForm empties the slot before it destroys the form.
TForm2*& FormSlot()
{
    static TForm2* form = nullptr;
    return form;
}

QWidget* ParentFor(TPrgData& p, TVisualControl& windows, bool onBaseWindow)
{
    // With no such window, or one that is not a TextWindow, the cast gives nullptr and the form
    // itself becomes the parent.
    TWindow* parent = onBaseWindow ? windows.BaseWindow() : windows.CurrentWindow();
    if (auto* text = dynamic_cast<TextWindow*>(parent)) return text->Panel();
    static_cast<void>(p);
    return TheScreenForm();
}

// The screen form's keys and close are the ones that may reach it between statements.
bool ForScreenForm(const QObject* receiver)
{
    const TForm2* form = FormSlot();
    if (form == nullptr || receiver == nullptr) return false;
    // Qt delivers input to the native window first and then to a widget, so both the form's window
    // handle and its widgets have to match.
    if (receiver == form->windowHandle()) return true;
    const auto* widget = qobject_cast<const QWidget*>(receiver);
    return widget != nullptr && (widget == form || form->isAncestorOf(widget));
}

// Esc is the one key a computing program reads, while INT is set to jump: the form's key
// preview raises INT with it. Every other key waits for the next wait for input.
bool InterruptsProgram(const QEvent& event)
{
    // The cast is unchecked: the caller must pass a key event.
    if (static_cast<const QKeyEvent&>(event).key() != Qt::Key_Escape) return false;
    TPrgData* p = CurrentProgram();
    return p != nullptr && TrapIsSet(*p, kTrapINT);
}

}  // namespace

TForm2* TheScreenForm()
{
    return FormSlot();
}

CharacterScreen::CharacterScreen(ScreenHooks hooks) : hooks_(std::move(hooks)) { }

CharacterScreen::~CharacterScreen()
{
    FreeScreenForm();
}

void CharacterScreen::HideScreen()
{
    // The form stays alive and in the slot, so ShowScreen can bring the same one back.
    if (form_) form_->hide();
}

void CharacterScreen::FreeScreenForm()
{
    if (!form_) return;
    // The slot is cleared only when it holds this object's form, and before the form is destroyed,
    // so TheScreenForm cannot return a form that is going away. The key filter is withdrawn with
    // it.
    if (FormSlot() == form_.get()) {
        FormSlot() = nullptr;
        DefaultLoopPlatform().SetKeyReceiver({});
    }
    form_.reset();
}

void CharacterScreen::CreateScreenForm()
{
    // A later call finds the form in place and only lets pending events run; after FreeScreenForm
    // the whole block runs again, formCreated included.
    if (!form_) {
        QScreen* monitor = QGuiApplication::primaryScreen();
        const int ppi = monitor != nullptr ? static_cast<int>(monitor->logicalDotsPerInch()) : 96;
        form_ = std::make_unique<TForm2>(MetricsFromSettings(ppi), hooks_.instances);
        FormSlot() = form_.get();
        DefaultLoopPlatform().SetKeyReceiver(ForScreenForm, InterruptsProgram);
        if (monitor != nullptr) {
            // The form's size leaves out its window frame, so the title bar's height is passed
            // separately.
            const int caption = QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight);
            form_->move(ScreenFormPosition(monitor->availableGeometry().size(), caption,
                                           form_->size()));
        }
        if (hooks_.formCreated) hooks_.formCreated();
    }
    // Pending painting only: keys wait for the program.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

bool CharacterScreen::ScreenVisible()
{
    return form_ && form_->isVisible();
}

void CharacterScreen::ShowScreen()
{
    if (!form_) return;
    form_->show();
    ui::BringToFront(*form_);
}

std::unique_ptr<TWindow> CharacterScreen::CreateBaseWindow(TPrgData& p)
{
    // Without a form there is nothing to lay the window on; the program's pending flag then stays
    // as it was.
    if (!form_) return nullptr;
    const ScreenMetrics& m = form_->Metrics();
    auto window = std::make_unique<TextWindow>(m, form_.get(), &p.screen);
    window->OpenBase(1, 1, m.rows, m.columns, 0, 0);
    window->Show(true);
    if (TVisualControl* windows = Windows(p)) windows->activeWindow = nullptr;
    p.screen.baseWindowPending = false;
    return window;
}

void CharacterScreen::AttachProgram(TPrgData&)
{
    ShowScreen();
}

int CharacterScreen::CharacterCellWidth()
{
    // Before the form exists, the width is the one a runtime without a screen reports.
    return form_ ? form_->Metrics().colPixels : NullScreenServices::CharacterCellWidth();
}

ScreenCells CharacterScreen::ClientCells()
{
    if (!form_) return {};
    const ScreenMetrics& m = form_->Metrics();
    const QSize client = form_->size();
    // Whole cells only: a client height of 410 with 16-pixel rows gives 25 rows. A zero cell size
    // gives 0 instead of a division by zero.
    return {m.rowPixels > 0 ? client.height() / m.rowPixels : 0,
            m.colPixels > 0 ? client.width() / m.colPixels : 0};
}

std::unique_ptr<TextWindow> CreateBaseWindowAt(TPrgData& p, int row, int column, int rows,
                                               int columns)
{
    TForm2* form = TheScreenForm();
    if (form == nullptr) return nullptr;
    const ScreenMetrics& m = form->Metrics();
    auto window = std::make_unique<TextWindow>(m, form, &p.screen);
    // OpenBase takes the column before the row, the reverse of this function's own parameters.
    // Unlike CreateBaseWindow, the active window is left alone here.
    window->OpenBase(column, row, rows, columns, ScreenColorOr(0, ScreenColor::NormalBkg),
                     ScreenColorOr(0, ScreenColor::NormalText));
    window->Show(true);
    p.screen.baseWindowPending = false;
    return window;
}

TextWindow* OpenWindow(TPrgData& p, const WindowOpen& open, std::unique_ptr<TextWindow>* keep)
{
    TForm2* form = TheScreenForm();
    TVisualControl* windows = Windows(p);
    // All refusals that can be known beforehand come before the current window is greyed, so a
    // refused call changes nothing.
    if (form == nullptr || windows == nullptr || (!open.registered && keep == nullptr))
        return nullptr;
    // Greying and the choice of parent both depend on the current window, so they come before
    // activeWindow is reset below.
    if (TWindow* current = windows->CurrentWindow()) current->SetActiveLook(false);
    auto owned = std::make_unique<TextWindow>(form->Metrics(),
                                              ParentFor(p, *windows, open.onBaseWindow), &p.screen);
    TextWindow* window = owned.get();
    window->Open(open);
    windows->activeWindow = nullptr;
    // Ownership leaves this function here, and `window` stays usable because the object itself
    // does not move. Whatever `keep` held before is freed by the assignment.
    if (!open.registered)
        *keep = std::move(owned);
    else if (!windows->AddWindow(std::move(owned)))
        return nullptr;
    window->Show(!open.hidden);
    windows->screenSaved = false;
    window->BringToFront();
    return window;
}

TextWindow* ReopenWindowCopy(TPrgData& p, const TextWindow& w)
{
    WindowOpen open;
    open.column = w.Left() + w.ColumnOffset();
    open.row = w.Top() + w.RowOffset();
    open.rows = w.TotalRows();
    open.columns = w.TotalColumns();
    open.textColor = w.TextColor();
    open.windowColor = w.BackColor();
    // No holder is passed, so the copy can open only as a registered window.
    return OpenWindow(p, open);
}

void CharacterScreen::ShowMessageWindow(std::string_view text, bool waitForKey, int milliseconds)
{
    // The qualified name reaches the free function, which this member would otherwise hide. With
    // no current program the message is dropped.
    if (TPrgData* p = CurrentProgram()) screen::ShowMessageWindow(*p, text, waitForKey, milliseconds);
}

void CharacterScreen::ShowMarkedFields()
{
    RedisplayMarkedFields();
}

}  // namespace qel::screen
