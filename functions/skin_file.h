// The skin files CHANGE_SKIN reads: a style sheet for the runtime's windows, kept as a ".skn"
// text file. Internal to functions/.
//
// Limits: a skin file is at most kMaxSkinFile bytes, read through platform/input_file.h; it is
// applied only when it is a style sheet (text with no NUL byte, at least one rule, every
// brace closed in order), so a file of any other kind leaves the look as it is; and only when
// no length in it exceeds kMaxSkinLength pixels or points (kMaxSkinEms in em or ex), so that
// no skin makes a window too large to draw.
#pragma once

#include <cstdint>
#include <string_view>

namespace qel {

inline constexpr uint64_t kMaxSkinFile = 1u << 20;
inline constexpr double kMaxSkinLength = 1000;
inline constexpr double kMaxSkinEms = 50;

bool IsStyleSheet(std::string_view text);

}  // namespace qel
