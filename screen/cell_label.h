// One label of the character screen: a row of a text window or a side of its border. Its
// caption is bytes in code page 437, one character cell each; byte i is drawn at
// x = i x Col Pixels (or, for a vertical side border, on row i), so the text lines up with
// the cells whatever the font's advances. Line-drawing and block characters are drawn as
// lines of their cell (box_glyphs.h), so box sides and corners join across cells.
//
// Invariants: the caption is never reinterpreted (no accelerator characters, no wrapping
// beyond the vertical mode); a text colour or back colour of clNone leaves the window's own.
#pragma once

#include <QByteArray>
#include <QWidget>

#include "core/values/color_names.h"

namespace qel::screen {

class CellLabel final : public QWidget {
public:
    CellLabel(QWidget* parent, int colPixels, int rowPixels);

    const QByteArray& Caption() const { return caption_; }
    void SetCaption(QByteArray caption);
    // Writes `bytes` over the caption from character `index` (0-based); what would pass the
    // caption's end is dropped.
    void WriteOver(int index, const QByteArray& bytes);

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
    QByteArray caption_;
    TColor textColor_;
    TColor backColor_;
    bool vertical_ = false;
    int underlined_ = -1;
    int colPixels_;
    int rowPixels_;
};

}  // namespace qel::screen
