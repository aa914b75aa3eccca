// Colour values on the character screen. See screen_colors.h.
#include "screen/screen_colors.h"

#include <array>

namespace qel::screen {
namespace {

// In the order of ScreenColor.
constexpr std::array<std::string_view, 20> kWcolorNames = {
    "NORMALBKG",    "NORMALTEXT", "BOXBKG",     "BOXTEXT",    "ENTERBKG",
    "ENTERTEXT",    "MSGBKG",     "MSGTEXT",    "WINDOWBKG",  "WINDOWTEXT",
    "MENUBKG",      "MENUTEXT",   "CHOICEBKG",  "CHOICETEXT", "MENUGRAYBKG",
    "MENUGRAYTEXT", "BUTTONBKG",  "BUTTONTEXT", "ECOLORBKG",  "ECOLORTEXT",
};
static_assert(static_cast<int>(ScreenColor::EcolorText) + 1 == kWcolorNames.size());

}  // namespace

TColor ScreenColorOr(TColor value, ScreenColor role)
{
    if (value != 0 || !SysDataExists()) return value;
    return SysData().color(role);
}

std::optional<ScreenColor> ScreenColorNamed(std::string_view name)
{
    for (std::size_t i = 0; i < kWcolorNames.size(); ++i)
        if (kWcolorNames[i] == name) return static_cast<ScreenColor>(i);
    return std::nullopt;
}

}  // namespace qel::screen
