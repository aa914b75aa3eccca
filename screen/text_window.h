// A text window of the character screen: a panel on the screen form whose text rows are
// cell labels. Writing text replaces part of a row's caption, clearing sets captions to
// blanks; colours belong to the window or to single rows. A box is four border labels (the
// top and bottom ones are the first and last row labels), a title is written over the
// first row, a shadow grows the panel by the shadow width on every side with a raised bevel.
//
// Invariants:
//  - Text row j (1-based) is row label j + RowOffset(); text column i is byte i - 1 of its
//    caption. Text rows and columns never exceed the labels and their captions.
//  - A window holds at most 50 rows and 132 columns; larger requests are cut to that.
//  - The handle owns its panel and frees it; when the panel went first (its parent window
//    was freed), every operation is a no-op, so a freed panel is never touched.
#pragma once

#include <QPointer>
#include <QWidget>
#include <array>
#include <string>
#include <vector>

#include "core/output/visual_control.h"
#include "core/runtime/sys_data.h"
#include "core/values/color_names.h"
#include "platform/handles.h"
#include "screen/cell_label.h"
#include "screen/screen_metrics.h"
#include "screen/window_boxes.h"

namespace qel {
struct ScreenState;
}

namespace qel::screen {

// What opening a window takes (the colours 0 mean the window defaults).
struct WindowOpen {
    int column = 1;
    int row = 1;
    int rows = 1;
    int columns = 1;
    std::string title;   // code page 437 bytes
    char titlePlace = 0;  // C, L or R; anything else: no title
    bool hidden = false;
    bool registered = true;
    bool onBaseWindow = true;
    TColor textColor = 0;
    TColor windowColor = 0;
    char shadow = 0;  // L or R: a shadow
    char box = 0;     // S, D or C: a border
};

// The panel: paints the window's colour and, with a shadow, the raised bevel. It is opaque,
// as a panel of the original is: one without a colour of its own paints its parent's, so no
// text of a window behind it shows through its blanks.
class WindowPanel final : public QWidget {
public:
    explicit WindowPanel(QWidget* parent) : QWidget(parent) { }
    TColor color = 0;
    bool ownColor = false;  // false: painted in the colour its parent shows
    int bevel = 0;
    // The colour the panel shows: its own, else that of the nearest panel under it that has
    // one, else the screen form's.
    QColor ShownColor() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

class TextWindow final : public TWindow {
public:
    static constexpr HandleKind kHandleKind = HandleKind::TextWindow;

    // `state` gives the program's GRAY OFF; it outlives the window (the program owns both).
    TextWindow(const ScreenMetrics& metrics, QWidget* parent, const ScreenState* state);
    ~TextWindow() override;
    TextWindow(const TextWindow&) = delete;
    TextWindow& operator=(const TextWindow&) = delete;

    // Lays the window out on its parent (made hidden; the caller shows it).
    void Open(const WindowOpen& open);
    // A base window of the given cells, no border; colours 0 keep the parent's.
    void OpenBase(int column, int row, int rows, int columns, TColor windowColor,
                  TColor textColor);
    void CreateRows(int rows, int columns);
    // An extra label over text row `row` from text column `column`, `width` cells of blanks.
    CellLabel* AddLabel(int row, int column, int width);
    void DrawBorder(char box, TColor color, bool erase, TColor textColor);
    void DrawShadow();
    // Writes bytes at a text position of the window (1-based); what passes the row's end is
    // dropped, and a position outside the text rows writes nothing.
    void WriteText(int column, int row, const QByteArray& bytes);
    QByteArray RowText(int row) const;
    // Row label `labelRow` counted from the window's first label (the top border or title
    // row of a window that has one); nullptr for a label the window does not have.
    CellLabel* RowLabel(int labelRow) const;
    int LabelCount() const { return static_cast<int>(rows_.size()); }
    // The id by which programs keep the window in a field: made on first use, released when
    // the window goes, so a kept id never finds a freed window.
    uint32_t Handle() override;

    // ---- TWindow ----
    bool ActiveLook() const override { return enabledLook_; }
    void SetActiveLook(bool active) override;
    void BringToFront() override;
    int Left() const override { return originColumn_; }
    int Top() const override { return originRow_; }
    int Right() const override { return rightColumn_; }
    int Bottom() const override { return bottomRow_; }
    int Rows() const override { return textRows_; }
    int Columns() const override { return textColumns_; }
    int CursorColumn() const override { return cursorColumn_; }
    int CursorRow() const override { return cursorRow_; }
    void SetCursor(int column, int row) override
    {
        cursorColumn_ = column;
        cursorRow_ = row;
    }
    int RowOffset() const override { return borderRowOffset_; }
    int ColumnOffset() const override { return borderColumnOffset_; }
    void WriteRowLabel(int labelRow, int column, std::string_view bytes) override;
    void HomeCursor() override { cursorColumn_ = cursorRow_ = 1; }
    void ClearText() override;
    void ScrollUp() override;
    void DrawBox(const WindowBox& box) override;
    void ClearBoxes() override;
    std::string RowLabelText(int labelRow) const override;
    int32_t ShownBackRGB() const override;
    int32_t ShownTextRGB() const override;

    // ---- For the screen and its reader ----
    WindowPanel* Panel() const { return panel_; }
    int TotalRows() const { return totalRows_; }
    int TotalColumns() const { return totalColumns_; }
    int ShadowOffset() const { return shadowX_; }
    bool BorderDrawn() const { return borderDrawn_; }
    TColor BackColor() const { return windowColor_; }
    TColor TextColor() const { return textColor_; }
    // The colours it shows: a window of the parent's colour (a base window) shows the
    // screen form's.
    TColor ShownBackColor() const { return windowColor_ != 0 ? windowColor_ : metrics_.formColor; }
    TColor ShownTextColor() const { return textColor_ != 0 ? textColor_ : metrics_.formTextColor; }
    void Show(bool shown);

private:
    CellLabel* TextRowLabel(int row) const;
    CellLabel* MakeLabel();
    // Takes the window's colours (0: the form's show through), or the screen's own colours
    // of `role` when the pair shown would hide its text.
    void TakeColors(TColor windowColor, TColor textColor, ScreenColor role);

    ScreenMetrics metrics_;
    QPointer<WindowPanel> panel_;
    QPointer<BoxLayer> boxes_;  // made on the first box
    const ScreenState* state_;
    std::vector<CellLabel*> rows_;  // row labels 1..n at [0..n-1]; children of the panel
    CellLabel* leftBorder_ = nullptr;
    CellLabel* rightBorder_ = nullptr;
    bool borderDrawn_ = false;
    int borderColumnOffset_ = 0, borderRowOffset_ = 0;
    int shadowX_ = 0, shadowY_ = 0;
    int textRows_ = 0, textColumns_ = 0, totalRows_ = 0, totalColumns_ = 0;
    int originColumn_ = 1, originRow_ = 1, rightColumn_ = 1, bottomRow_ = 1;
    int cursorColumn_ = 1, cursorRow_ = 1;
    TColor windowColor_ = 0, textColor_ = 0;
    bool enabledLook_ = true;
    uint32_t handle_ = 0;
};

}  // namespace qel::screen
