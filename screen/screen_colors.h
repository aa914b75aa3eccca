// What a colour value means on the character screen, for every window and control laid on it.
//
// Invariants:
//  - 0 is never a colour of its own: it stands for the role's default, taken from the system
//    settings at the moment the window or control is made, so a WCOLOR change reaches
//    everything made after it and nothing made before.
//  - Any other value is kept as the program gave it: 0x00BBGGRR, or a system colour (the
//    flag in the top byte, core/values/color_names.h) that is mapped to a fixed palette
//    only when painted (controls/base/colors.h). A program that reads a window's colour back
//    gets the plain RGB value either way.
//  - Text is never drawn in its own background colour: a pair whose two colours come out
//    as one once system colours are mapped (as "Form Bkg Color" and "Form Font Color" do at
//    their default 0) is shown in the character screen's own colours of its role instead:
//    the system settings' pair, or the role's default pair when that hides its text too. A
//    readable pair is kept exactly as given. What is decided here is what is stored on the
//    window or control, so what a program reads back is what the screen shows.
//  - WCOLOR names the first twenty roles of ScreenColor, in its order, and no others.
#pragma once

#include <optional>
#include <string_view>

#include "core/runtime/sys_data.h"

namespace qel::screen {

// A background and the text drawn on it.
struct ColorPair {
    TColor back = 0;
    TColor text = 0;
};

// Whether text of the pair shows: its two colours differ once system colours are mapped.
bool Readable(ColorPair pair);

// The character screen's own colours of a role (`role` a background slot; its text slot is
// the next one): the system settings' pair when it is readable, else the role's default pair.
ColorPair ScreenPair(ScreenColor role);

// `chosen` when it is readable, else `fallback`.
ColorPair ReadablePair(ColorPair chosen, ColorPair fallback);

// `value`, or the role's colour in the system settings when `value` is 0 (0 again when there
// are no settings yet).
TColor ScreenColorOr(TColor value, ScreenColor role);

// The role WCOLOR calls `name` (upper case, as NORMALBKG or ECOLORTEXT); nothing for any
// other name.
std::optional<ScreenColor> ScreenColorNamed(std::string_view name);

}  // namespace qel::screen
