// The skin files CHANGE_SKIN reads: a style sheet for the runtime's windows, kept as a ".skn"
// text file. Internal to functions/.
//
// Limits: a skin file is at most kMaxSkinFile bytes, read through platform/input_file.h; it is
// applied only when it is a style sheet (text with no NUL byte, at least one rule, every
// brace closed in order), so a file of any other kind leaves the look as it is.
#pragma once

#include <cstdint>
#include <string_view>

namespace qel {

inline constexpr uint64_t kMaxSkinFile = 1u << 20;

bool IsStyleSheet(std::string_view text);

}  // namespace qel
