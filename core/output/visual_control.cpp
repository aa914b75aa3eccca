// The text-window stack: adding, saving and restoring the screen, and finding the current window.
#include "core/output/visual_control.h"

#include <algorithm>

#include "core/program/run_errors.h"

namespace qel {

bool TVisualControl::AddWindow(std::unique_ptr<TWindow> window)
{
    if (!window) return false;
    // count_ is the next free place: at 200 the window still takes the last place and count_
    // becomes 201, and the next one is refused.
    if (count_ > kWindowPlaces) {
        RunWarning(kStackFullText);
        return false;
    }
    places_[static_cast<std::size_t>(count_++)] = std::move(window);
    return true;
}

bool TVisualControl::SetBaseWindow(std::unique_ptr<TWindow> window)
{
    // Kept before the move empties window; base_ is set only once the stack has taken the window.
    TWindow* raw = window.get();
    if (!AddWindow(std::move(window))) return false;
    base_ = raw;
    return true;
}

// Clears the references to the window before freeing it, among them those held by windows that
// stay. count_ is left alone: RestoreScreen and Destroy set it themselves after a run of calls.
void TVisualControl::FreePlace(int place)
{
    std::unique_ptr<TWindow>& slot = places_[static_cast<std::size_t>(place)];
    if (!slot) return;
    TWindow* going = slot.get();
    if (activeWindow == going) activeWindow = nullptr;
    for (auto& w : places_)
        if (w && w->rememberedActive == going) w->rememberedActive = nullptr;
    if (base_ == going) base_ = nullptr;
    slot.reset();
}

int TVisualControl::SaveScreen(bool recordMark)
{
    if (count_ > 1) {
        TWindow* top = Window(count_ - 1);
        // Without an active window, an earlier remembered one is kept rather than overwritten with
        // null.
        if (top != nullptr && (top->rememberedActive == nullptr || activeWindow != nullptr))
            top->rememberedActive = activeWindow;
    }
    if (recordMark && marks_.size() < static_cast<std::size_t>(kMarkPlaces))
        marks_.push_back(count_);
    screenSaved = true;
    return count_;
}

void TVisualControl::RestoreScreen(int number, bool useMark)
{
    // Read before activeWindow is cleared, since CurrentWindow depends on it; its active look may
    // have to be taken away below.
    TWindow* current = CurrentWindow();
    activeWindow = nullptr;
    screenSaved = false;
    // The base window stays at place 1 for the whole life of the stack.
    const int lowest = base_ != nullptr ? 2 : 1;
    bool freed = false;
    if (useMark && !marks_.empty()) {
        // A mark of 3 with count_ at 6 frees places 5, 4 and 3 and leaves count_ at 3. The min
        // below keeps a mark above the present count_ from raising it.
        const int mark = std::max(marks_.back(), lowest);
        marks_.pop_back();
        for (int place = count_ - 1; place >= mark; --place) FreePlace(place);
        count_ = std::min(count_, mark);
        freed = true;
    } else if (number > 0 && number <= count_) {
        const int to = std::max(number, lowest);
        for (int place = count_ - 1; place >= to; --place) FreePlace(place);
        count_ = std::min(count_, to);
        freed = true;
    }
    if (freed && current != nullptr) {
        // The window that was current may be one of those just freed.
        const bool stillThere = std::any_of(places_.begin(), places_.end(),
                                            [&](const auto& w) { return w.get() == current; });
        if (!stillThere) current = nullptr;
    }
    if (count_ < 2) {
        marks_.clear();
        return;
    }
    TWindow* top = Window(count_ - 1);
    if (top == nullptr) return;
    // The window now on top brings back the active window that SaveScreen stored on it; FreePlace
    // has nulled the pointer if that window is gone.
    activeWindow = top->rememberedActive;
    if (activeWindow != nullptr) {
        if (current != nullptr && current != activeWindow && current->ActiveLook())
            current->SetActiveLook(false);
        activeWindow->BringToFront();
        activeWindow->SetActiveLook(true);
    } else if (!top->ActiveLook()) {
        top->SetActiveLook(true);
    }
}

// Only marks the window closed and frees nothing: places and count_ stay the same, and
// CurrentWindow passes over it in its search until RestoreScreen frees the place.
void TVisualControl::DropSavedScreen(int number, bool useMark)
{
    if (useMark && !marks_.empty()) {
        number = marks_.back();
        marks_.pop_back();
    }
    // A save made before the base window existed names place 1; closing the base would
    // leave no current window once the windows above it go.
    if (number > 0 && number <= count_)
        if (TWindow* w = Window(number); w != nullptr && w != base_) w->closed = true;
}

TWindow* TVisualControl::WindowAtCursor(int& column, int& row)
{
    TWindow* w = CurrentWindow();
    if (w == nullptr) return nullptr;
    column = w->CursorColumn();
    row = w->CursorRow() + w->RowOffset();
    if (!fullScreen) return w;
    // Searched from the newest place down, so where windows overlap the later one wins.
    for (int place = count_ - 1; place >= 1; --place) {
        TWindow* under = Window(place);
        if (under == nullptr || column < under->Left() || column > under->Right() ||
            row < under->Top() || row > under->Bottom())
            continue;
        const int screenColumn = column;
        const int screenRow = row;
        // Screen column 14 over a window whose left edge is 10 becomes column 5.
        column = screenColumn - under->Left() + 1;
        row = screenRow - under->Top() + 1;
        under->SetCursor(screenColumn, screenRow);
        return under;
    }
    return w;
}

void TVisualControl::Destroy()
{
    activeWindow = nullptr;
    if (base_ != nullptr) {
        // The other windows are the base window's children on the screen and go with it.
        for (int place = count_ - 1; place >= 1; --place)
            if (Window(place) != base_) FreePlace(place);
        base_->SetActiveLook(true);
        for (int place = 1; place <= kWindowPlaces; ++place) FreePlace(place);
    } else {
        for (int place = count_ - 1; place >= 1; --place) {
            if (TWindow* w = Window(place)) w->SetActiveLook(true);
            FreePlace(place);
        }
    }
    // The stack is as empty as a new one here, so the destructor's call after an earlier Destroy
    // finds nothing to free.
    count_ = 1;
    marks_.clear();
}

}  // namespace qel
