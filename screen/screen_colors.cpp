// Colour values on the character screen. See screen_colors.h.
#include "screen/screen_colors.h"

#include <array>

#include "controls/base/colors.h"

namespace qel::screen {
namespace {

// In the order of ScreenColor.
constexpr std::array<std::string_view, 20> kWcolorNames = {
    "NORMALBKG",    "NORMALTEXT", "BOXBKG",     "BOXTEXT",    "ENTERBKG",
    "ENTERTEXT",    "MSGBKG",     "MSGTEXT",    "WINDOWBKG",  "WINDOWTEXT",
    "MENUBKG",      "MENUTEXT",   "CHOICEBKG",  "CHOICETEXT", "MENUGRAYBKG",
    "MENUGRAYTEXT", "BUTTONBKG",  "BUTTONTEXT", "ECOLORBKG",  "ECOLORTEXT",
};
// Stops the build when the number of names and the last WCOLOR role drift apart. The order inside
// the table is not checked, yet ScreenColorNamed relies on it.
static_assert(static_cast<int>(ScreenColor::EcolorText) + 1 == kWcolorNames.size());

}  // namespace

bool Readable(ColorPair pair)
{
    return ui::ColorToRGB(pair.back) != ui::ColorToRGB(pair.text);
}

ColorPair ScreenPair(ScreenColor role)
{
    // `role` must be a background slot, since its text slot is found by adding one: BOXBKG at 2
    // pairs with BOXTEXT at 3.
    const auto text = static_cast<ScreenColor>(static_cast<int>(role) + 1);
    if (SysDataExists()) {
        const ColorPair set{SysData().color(role), SysData().color(text)};
        if (Readable(set)) return set;
    }
    const ColorPair fixed{DefaultScreenColor(role), DefaultScreenColor(text)};
    // Last resort, for a role whose default pair would hide its text as well.
    return Readable(fixed) ? fixed : ColorPair{clWindow, clWindowText};
}

ColorPair ReadablePair(ColorPair chosen, ColorPair fallback)
{
    return Readable(chosen) ? chosen : fallback;
}

TColor ScreenColorOr(TColor value, ScreenColor role)
{
    if (value != 0 || !SysDataExists()) return value;
    return SysData().color(role);
}

std::optional<ScreenColor> ScreenColorNamed(std::string_view name)
{
    // The index is the role's value, so MENUBKG at index 10 gives role 10. The match is exact: a
    // lower-case name finds nothing.
    for (std::size_t i = 0; i < kWcolorNames.size(); ++i)
        if (kWcolorNames[i] == name) return static_cast<ScreenColor>(i);
    return std::nullopt;
}

}  // namespace qel::screen
