// Colours on the screen: the original 32-bit colour values (core/values/color_names.h) and
// the QColor each stands for here.
//
// Invariants:
//  - A plain colour is 0x00BBGGRR. A negative value is a system colour whose low byte
//    indexes the fixed table below, not the desktop's palette, so every screen and every
//    test paints the same. clNone and clDefault stand for no colour of their own.
//  - FromQColor and ToQColor are inverse on plain colours.
#pragma once

#include <QColor>
#include <cstdint>

#include "core/values/color_names.h"

namespace qel::ui {

inline constexpr TColor clNone = 0x1FFFFFFF;
inline constexpr TColor clDefault = 0x20000000;
inline constexpr TColor clBtnShadow = SystemColor(16);
inline constexpr TColor clBtnHighlight = SystemColor(20);

// The 0x00BBGGRR value of a colour; a system colour is looked up in the fixed table (an
// index beyond it gives black).
uint32_t ColorToRGB(TColor color);

// clNone is transparent, clDefault an invalid QColor (the widget keeps its own).
QColor ToQColor(TColor color);
TColor FromQColor(const QColor& color);

}  // namespace qel::ui
