// The colour-name table.
#include "core/values/color_names.h"

#include <array>
#include <string>

#include "platform/codepage.h"
#include "platform/ini_file.h"

namespace qel {
namespace {

// Turns the colour texts of settings and form files into TColor values through a fixed table
// searched by name. ColorFromText is the wider entry: it asks ColorFromName first and hands the
// text to the INI number parser when no name matches. Both answer nothing instead of a default
// colour, so a caller can tell black from an unreadable text. The table is constant and no other
// state is kept, so calls may come in any order.
struct NamedColor {
    std::string_view name;
    TColor value;
};

// Plain entries hold blue, green and red from the high byte down: clMaroon 0x000080 is red 128,
// clNavy 0x800000 is blue 128. clNone and clDefault have nonzero top bytes other than 0xFF, so a
// system colour is told by comparing the whole top byte; a mask test for nonzero would take these
// two as well.
constexpr std::array kNamedColors = {
    NamedColor{"clBlack", clBlack},
    NamedColor{"clMaroon", 0x000080},
    NamedColor{"clGreen", 0x008000},
    NamedColor{"clOlive", 0x008080},
    NamedColor{"clNavy", 0x800000},
    NamedColor{"clPurple", 0x800080},
    NamedColor{"clTeal", 0x808000},
    NamedColor{"clGray", 0x808080},
    NamedColor{"clSilver", 0xC0C0C0},
    NamedColor{"clRed", 0x0000FF},
    NamedColor{"clLime", 0x00FF00},
    NamedColor{"clYellow", clYellow},
    NamedColor{"clBlue", 0xFF0000},
    NamedColor{"clFuchsia", 0xFF00FF},
    NamedColor{"clAqua", 0xFFFF00},
    NamedColor{"clWhite", clWhite},
    NamedColor{"clMoneyGreen", 0xC0DCC0},
    NamedColor{"clSkyBlue", 0xF0CAA6},
    NamedColor{"clCream", 0xF0FBFF},
    NamedColor{"clMedGray", 0xA4A0A0},
    NamedColor{"clScrollBar", SystemColor(0)},
    NamedColor{"clBackground", SystemColor(1)},
    NamedColor{"clActiveCaption", SystemColor(2)},
    NamedColor{"clInactiveCaption", SystemColor(3)},
    NamedColor{"clMenu", SystemColor(4)},
    NamedColor{"clWindow", clWindow},
    NamedColor{"clWindowFrame", clWindowFrame},
    NamedColor{"clMenuText", SystemColor(7)},
    NamedColor{"clWindowText", clWindowText},
    NamedColor{"clCaptionText", SystemColor(9)},
    NamedColor{"clActiveBorder", SystemColor(10)},
    NamedColor{"clInactiveBorder", SystemColor(11)},
    NamedColor{"clAppWorkSpace", SystemColor(12)},
    NamedColor{"clHighlight", clHighlight},
    NamedColor{"clHighlightText", clHighlightText},
    NamedColor{"clBtnFace", clBtnFace},
    NamedColor{"clBtnShadow", SystemColor(16)},
    NamedColor{"clGrayText", SystemColor(17)},
    NamedColor{"clBtnText", clBtnText},
    NamedColor{"clInactiveCaptionText", SystemColor(19)},
    NamedColor{"clBtnHighlight", SystemColor(20)},
    NamedColor{"cl3DDkShadow", SystemColor(21)},
    NamedColor{"cl3DLight", SystemColor(22)},
    NamedColor{"clInfoText", SystemColor(23)},
    NamedColor{"clInfoBk", SystemColor(24)},
    NamedColor{"clHotLight", SystemColor(26)},
    NamedColor{"clGradientActiveCaption", SystemColor(27)},
    NamedColor{"clGradientInactiveCaption", SystemColor(28)},
    NamedColor{"clMenuHighlight", SystemColor(29)},
    NamedColor{"clMenuBar", SystemColor(30)},
    NamedColor{"clNone", 0x1FFFFFFF},
    NamedColor{"clDefault", 0x20000000},
};

}  // namespace

std::optional<TColor> ColorFromName(std::string_view name)
{
    // The first match wins, so a name listed twice would keep its earlier value. The whole name
    // must match; blanks around it are not cut here.
    for (const NamedColor& c : kNamedColors)
        if (EqualNoCase1252(c.name, name)) return c.value;
    return std::nullopt;
}

std::optional<TColor> ColorFromText(std::string_view text)
{
    if (auto named = ColorFromName(text)) return named;
    // The number parser answers a default for anything it cannot read; two different
    // defaults agreeing means the text itself gave the number.
    const int32_t a = ParseIniInteger(text, 0);
    // For "xyz" the two calls give 0 and 1 and the text is refused; for "0" both give 0, so a
    // written zero is accepted.
    const int32_t b = ParseIniInteger(text, 1);
    if (a != b) return std::nullopt;
    return a;
}

}  // namespace qel
