// Code 128 bar codes, as bar code objects print them: a text's symbols in code set B with
// their check symbol, between the start and stop symbols.
#pragma once

#include <string>
#include <string_view>

namespace qel {

// The widths of the bars and spaces in modules, one digit each, starting with a bar; empty
// for an empty text or one with a character outside printable ASCII, which code set B cannot
// write.
std::string Code128Widths(std::string_view text);

}  // namespace qel
