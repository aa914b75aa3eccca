// Colour values as settings files and form files name them.
//
// A colour is a 32-bit value: 0x00BBGGRR for a plain colour, or a system colour (the flag in
// the top byte plus the index of the colour role), so a value read from a file keeps its
// meaning whatever the desktop's colours are; the screen maps system colours to palette roles
// only when it paints. Names are found without regard to case. Nothing here touches Qt.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace qel {

using TColor = int32_t;

inline constexpr TColor kSystemColorFlag = static_cast<TColor>(0xFF000000u);

constexpr TColor SystemColor(int index)
{
    return static_cast<TColor>(0xFF000000u | static_cast<uint32_t>(index));
}

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clYellow = 0x00FFFF;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clWindow = SystemColor(5);
inline constexpr TColor clWindowFrame = SystemColor(6);
inline constexpr TColor clWindowText = SystemColor(8);
inline constexpr TColor clHighlight = SystemColor(13);
inline constexpr TColor clHighlightText = SystemColor(14);
inline constexpr TColor clBtnFace = SystemColor(15);
inline constexpr TColor clBtnText = SystemColor(18);

// The colour of a name such as "clBtnFace"; nothing for an unknown name.
std::optional<TColor> ColorFromName(std::string_view name);

// A colour name, or a number (decimal, or hexadecimal after "$" or "0x"); nothing for any
// other text, the empty text included.
std::optional<TColor> ColorFromText(std::string_view text);

}  // namespace qel
