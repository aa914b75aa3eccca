// The text-window stack of a character-screen program: its open text windows numbered from 1
// (the base window first), up to 20 saved-screen marks, and which window output goes to.
//
// The windows themselves belong to the character screen; the core sees them through the
// small TWindow interface below, so the stack builds and tests without a screen.
//
// Invariants:
//  - Places 1 .. count - 1 hold windows and every other place is empty; count never passes
//    kWindowPlaces + 1: a window that does not fit is refused with a warning.
//  - The stack owns its windows. A window is freed only by the stack, and every reference to
//    it (the program's active window, a window's remembered active window) is cleared first,
//    so nothing here ever points at a freed window.
//  - The base window stays at place 1 until the stack ends; restoring the screen never frees
//    it and dropping a saved screen never closes it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qel {

// A line or rectangle drawn over a window's text: corners in pixels from the window's top
// left, the pen width in pixels, the colour a 0x00BBGGRR value or a system colour.
struct WindowBox {
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    int penWidth = 1;
    int32_t color = 0;
    friend bool operator==(const WindowBox&, const WindowBox&) = default;
};

// A text window of the character screen, as the window stack needs it.
class TWindow {
public:
    virtual ~TWindow() = default;

    // State the window stack keeps on the window.
    TWindow* rememberedActive = nullptr;  // the program's active window when the screen was saved
    bool closed = false;
    bool hidden = false;

    virtual bool ActiveLook() const = 0;
    virtual void SetActiveLook(bool active) = 0;
    virtual void BringToFront() = 0;
    // The area on the screen, columns and rows from 1, edges included.
    virtual int Left() const = 0;
    virtual int Top() const = 0;
    virtual int Right() const = 0;
    virtual int Bottom() const = 0;
    virtual int Rows() const = 0;
    virtual int Columns() const = 0;
    virtual int CursorColumn() const = 0;
    virtual int CursorRow() const = 0;
    virtual void SetCursor(int column, int row) = 0;
    // The row offset of the first text row (a window with a title line starts lower).
    virtual int RowOffset() const = 0;
    // The column offset of the first text column (a box moves the text one cell in).
    virtual int ColumnOffset() const = 0;
    // Writes `bytes` over the caption of row label `labelRow` (text row + RowOffset()) from
    // character `column` (1-based); what passes the caption's end is dropped, and a label
    // or column the window does not have writes nothing.
    virtual void WriteRowLabel(int labelRow, int column, std::string_view bytes) = 0;
    virtual void HomeCursor() = 0;
    virtual void ClearText() = 0;
    // Every text row moves up one, the last becomes blank, and the cursor goes up a row.
    virtual void ScrollUp() = 0;
    // Boxes stay over the text until ClearBoxes.
    virtual void DrawBox(const WindowBox& box) = 0;
    virtual void ClearBoxes() = 0;

    // ---- Read back by programs ----
    // The caption of row label `labelRow` as code page 437 bytes; empty for a label the
    // window does not have.
    virtual std::string RowLabelText(int /*labelRow*/) const { return {}; }
    // The colours the window shows (its own, else the screen's) as plain 0x00BBGGRR values.
    virtual int32_t ShownBackRGB() const { return 0; }
    virtual int32_t ShownTextRGB() const { return 0; }
    // The id by which programs keep the window in a field (WINDEF, WINACT); 0 for none.
    virtual uint32_t Handle() { return 0; }
};

class TVisualControl {
public:
    static constexpr int kWindowPlaces = 200;
    static constexpr int kMarkPlaces = 20;
    // The warning for a window that finds no free place.
    static constexpr const char* kStackFullText =
        "Too many windows are open: the window is not shown.";

    TVisualControl() = default;
    TVisualControl(const TVisualControl&) = delete;
    TVisualControl& operator=(const TVisualControl&) = delete;
    ~TVisualControl() { Destroy(); }

    // Puts the window at place count. False (with a warning; the window is freed) when all
    // places are used.
    bool AddWindow(std::unique_ptr<TWindow> window);
    // The program's base window: added at the next place (1 for a new stack).
    bool SetBaseWindow(std::unique_ptr<TWindow> window);

    // Returns count; records it as a mark when asked and fewer than 20 marks are in use.
    int SaveScreen(bool recordMark);
    void RestoreScreen(int number, bool useMark);
    void DropSavedScreen(int number, bool useMark);
    // Inline: every redisplay a store marks asks for it.
    TWindow* CurrentWindow() const
    {
        if (fullScreen || count_ == 1) return base_;
        if (activeWindow != nullptr) return activeWindow;
        for (int place = count_ - 1; place >= 1; --place) {
            TWindow* w = Window(place);
            if (w != nullptr && !w->closed && !w->hidden) return w;
        }
        return nullptr;
    }
    // The current window and its cursor (column, row plus the first-row offset); in
    // full-screen mode the window under that screen position, the position made relative to it.
    TWindow* WindowAtCursor(int& column, int& row);
    // Frees every window: the base window last, each given its active look first.
    void Destroy();

    int Count() const { return count_; }
    TWindow* Window(int place) const
    {
        if (place < 1 || place > kWindowPlaces) return nullptr;
        return places_[static_cast<std::size_t>(place)].get();
    }
    const std::vector<int>& Marks() const { return marks_; }
    TWindow* BaseWindow() const { return base_; }

    // The program's active text window, and whether a screen is saved; both cleared by restore.
    TWindow* activeWindow = nullptr;
    bool screenSaved = false;
    // While set, all screen output goes to the base window.
    bool fullScreen = false;

private:
    void FreePlace(int place);

    std::array<std::unique_ptr<TWindow>, kWindowPlaces + 1> places_{};  // place 0 unused
    int count_ = 1;
    std::vector<int> marks_;
    TWindow* base_ = nullptr;
};

}  // namespace qel
