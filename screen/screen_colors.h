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
//  - WCOLOR names the first twenty roles of ScreenColor, in its order, and no others.
#pragma once

#include <optional>
#include <string_view>

#include "core/runtime/sys_data.h"

namespace qel::screen {

// `value`, or the role's colour in the system settings when `value` is 0 (0 again when there
// are no settings yet).
TColor ScreenColorOr(TColor value, ScreenColor role);

// The role WCOLOR calls `name` (upper case, as NORMALBKG or ECOLORTEXT); nothing for any
// other name.
std::optional<ScreenColor> ScreenColorNamed(std::string_view name);

}  // namespace qel::screen
