// One label of the character screen: a row of a text window or a side of its border. Its
// caption is bytes, one character cell each: program text in code page 1252, save what
// shows as code page 437's lines and blocks (box_glyphs.h `RowLines`: a border's bytes, and
// the line codes that stand in no word); byte i is drawn at x = i x Col Pixels (or, for a
// vertical side border, on row i), so the text lines up with the cells whatever the font's
// advances. Line-drawing and block characters are drawn as lines of their cell
// (box_glyphs.h), so box sides and corners join across cells.
//
// Invariants: the caption is never reinterpreted (no accelerator characters, no wrapping
// beyond the vertical mode); Lines() has one flag per caption byte, worked out whenever the
// caption changes; a text colour or back colour of clNone leaves the window's own.
#pragma once

#include <QByteArray>
#include <QWidget>
#include <vector>

#include "core/values/color_names.h"

namespace qel::screen {

class CellLabel final : public QWidget {
public:
    CellLabel(QWidget* parent, int colPixels, int rowPixels);

    const QByteArray& Caption() const { return caption_; }
    void SetCaption(QByteArray caption);
    // A box's border: every byte shows as a line, whatever stands beside it.
    void SetBorderCaption(QByteArray caption);
    // Writes `bytes` over the caption from character `index` (0-based) as text (a title
    // over a border is text); what would pass the caption's end is dropped.
    void WriteOver(int index, const QByteArray& bytes);
    // Per caption byte, whether it shows as a line or block of code page 437.
    const std::vector<bool>& Lines() const { return lines_; }

    TColor TextColor() const { return textColor_; }
    TColor BackColor() const { return backColor_; }
    void SetTextColor(TColor color);
    void SetBackColor(TColor color);
    // One character per row (the left and right sides of a box).
    bool Vertical() const { return vertical_; }
    void SetVertical(bool vertical) { vertical_ = vertical; }
    // The character drawn underlined (a menu's accelerator); -1 for none.
    int Underlined() const { return underlined_; }
    void SetUnderlined(int index);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void Relined();

    QByteArray caption_;
    std::vector<bool> border_;  // the bytes written as a border; empty for none
    std::vector<bool> lines_;
    TColor textColor_;
    TColor backColor_;
    bool vertical_ = false;
    int underlined_ = -1;
    int colPixels_;
    int rowPixels_;
};

}  // namespace qel::screen
