// The character screen read back: what a user would see on the screen form, as a grid of
// bytes with their colours and whether each shows as a line of code page 437 (else it is
// 1252 text, cell_label.h), and the entry controls, buttons and panels that
// lie on it with their cells and colours. Tests read the screen through it; it reads the
// windows' labels and widgets, never pixels.
//
// Invariants: windows are read in their stacking order, so a window in front covers what
// lies behind it; hidden windows and labels show nothing; cells outside the screen are
// dropped.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/values/color_names.h"

namespace qel::screen {

class TForm2;

struct ScreenCell {
    uint8_t byte = ' ';
    TColor text = 0;
    TColor back = 0;
    bool line = false;
};

struct ScreenObject {
    // Overlay: the NOWAIT message panel, its text the message.
    enum class Kind { Entry, Button, Panel, Overlay };
    Kind kind = Kind::Panel;
    std::string name;
    std::string text;  // cp1252
    int column = 1, row = 1;  // the top left cell, from 1
    int columns = 0, rows = 0;
    bool enabled = true;
    // The colours its text is drawn in and on: a control's own (as the program's colour
    // values, like the cells'), plain RGB of the palette for other widgets.
    TColor textColor = 0;
    TColor backColor = 0;
};

struct ScreenImage {
    int rows = 0;
    int columns = 0;
    std::vector<ScreenCell> cells;  // row by row
    std::vector<ScreenObject> objects;

    const ScreenCell& At(int column, int row) const
    {
        return cells[static_cast<std::size_t>((row - 1) * columns + (column - 1))];
    }
    // Row `row` (from 1) as bytes, or its columns from..to.
    std::string Row(int row) const;
    std::string Text(int column, int row, int length) const;
    // Row `row` as the characters it shows, in UTF-8.
    std::string Shown(int row) const;
};

ScreenImage ReadScreen(const TForm2& form);

}  // namespace qel::screen
