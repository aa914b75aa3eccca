// The character screen as the core sees it: the screen services that make the one screen
// form, give programs their base windows and bring the screen up, and the program-level
// window operations that the window commands, formats, menus and messages call.
//
// Invariants:
//  - At most one CharacterScreen lives; while it does, TheScreenForm() is its form (or
//    nullptr before the first character-screen program starts and after the form is freed
//    at the close). Its form outlives every program window: programs end, and free their
//    windows, before the screen goes.
//  - Windows a program opens belong to its window stack (core/output/visual_control.h);
//    a window that finds no place there is freed at once and the caller gets nullptr.
#pragma once

#include <functional>
#include <memory>

#include "core/output/control_services.h"
#include "screen/screen_form.h"
#include "screen/text_window.h"

namespace qel::screen {

// What the screen asks of the runtime around it.
struct ScreenHooks {
    // Runs once the form exists (the runtime registers its screen in the instance table).
    std::function<void()> formCreated;
    // The runtime's instance table, for the keys that bring other instances to the front;
    // nullptr when there is none.
    std::function<InstanceTable*()> instances;
};

class CharacterScreen : public NullScreenServices {
public:
    explicit CharacterScreen(ScreenHooks hooks = {});
    ~CharacterScreen() override;
    CharacterScreen(const CharacterScreen&) = delete;
    CharacterScreen& operator=(const CharacterScreen&) = delete;

    void CreateScreenForm() override;
    bool ScreenVisible() override;
    void ShowScreen() override;
    std::unique_ptr<TWindow> CreateBaseWindow(TPrgData& program) override;
    void AttachProgram(TPrgData& program) override;
    int CharacterCellWidth() override;
    ScreenCells ClientCells() override;
    void ShowMessageWindow(std::string_view text, bool waitForKey, int milliseconds) override;
    void ShowMarkedFields() override;

    TForm2* Form() const { return form_.get(); }
    // When the last character-screen program has ended: the form goes out of sight, and
    // the next program's output brings it back. At the runtime's close it is freed.
    void HideScreen();
    void FreeScreenForm();

private:
    std::unique_ptr<TForm2> form_;
    ScreenHooks hooks_;
};

// The runtime's screen form; nullptr when there is none yet.
TForm2* TheScreenForm();

// A base window of `rows` x `columns` cells whose top left cell is (column, row), in the
// screen's normal colours; it replaces no window, the caller registers it.
std::unique_ptr<TextWindow> CreateBaseWindowAt(TPrgData& program, int row, int column, int rows,
                                               int columns);
// Opens a window over the program's windows: the current window is greyed, the new one laid
// out and brought to the front. A registered window joins the program's window stack; an
// unregistered one is handed to `keep`, whose owner frees it. nullptr without a screen
// form, when the stack is full, or for an unregistered window with nowhere to keep it.
TextWindow* OpenWindow(TPrgData& program, const WindowOpen& open,
                       std::unique_ptr<TextWindow>* keep = nullptr);
// A plain copy of a window's place and colours: no title, box or shadow; shown, registered.
TextWindow* ReopenWindowCopy(TPrgData& program, const TextWindow& window);

}  // namespace qel::screen
