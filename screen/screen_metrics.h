// The geometry and look of the character screen as the settings give it: the screen's rows
// and columns, the pixels of one character cell, the shadow width, whether inactive windows
// may be greyed, the form's colours and the box characters.
//
// Invariants: the values are taken once, when the screen form is made, and stay within the
// bounds the settings keep (rows 1..50, columns 1..132, cells at least one pixel); the
// form's colours are a readable pair (screen_colors.h). The window colours are not among
// them: WCOLOR changes those while programs run, so windows take them when they are made.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "core/values/color_names.h"

namespace qel::screen {

inline constexpr int kMaxWindowRows = 50;
inline constexpr int kMaxWindowColumns = 132;

struct ScreenMetrics {
    int rows = 30;
    int columns = 80;
    int rowPixels = 17;
    int colPixels = 8;
    int shadowWidth = 4;
    bool allowGray = false;
    TColor formColor = 0;
    TColor formTextColor = 0;
    std::array<uint8_t, 8> singleBox{};
    std::array<uint8_t, 8> doubleBox{};
    std::array<uint8_t, 8> customBox{};
};

// The metrics of the runtime's settings (the defaults when none are read yet), with the
// cells scaled for a monitor of `pixelsPerInch`.
ScreenMetrics MetricsFromSettings(int pixelsPerInch);

// Character `index` (1..8) of box set `letter` (S, D or C); nothing for another letter or
// index, so that a window with such a box draws no border.
std::optional<uint8_t> BoxChar(const ScreenMetrics& metrics, int index, char letter);

}  // namespace qel::screen
