// How a text sits in its box: the horizontal alignment and vertical layout enumerations of
// labels and panels.
#pragma once

#include <cstdint>

#include "controls/base/properties.h"

namespace qel::ui {

enum class Alignment : uint8_t { taLeftJustify, taRightJustify, taCenter };
enum class TextLayout : uint8_t { tlTop, tlCenter, tlBottom };
extern const EnumInfo kAlignmentInfo;
extern const EnumInfo kTextLayoutInfo;

}  // namespace qel::ui
