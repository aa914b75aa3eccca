// Skin files. See skin_file.h.
#include "functions/skin_file.h"

#include <cctype>

namespace qel {

namespace {

bool IsDigit(char c)
{
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

bool UnitFollows(std::string_view text, std::size_t at, std::string_view unit)
{
    if (text.size() - at < unit.size()) return false;
    for (std::size_t i = 0; i < unit.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[at + i])) != unit[i]) return false;
    return true;
}

// Whether every length is one a window can be drawn at: a font or a size of many thousand
// pixels makes each window ask for gigabytes of backing store.
bool LengthsFit(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        if (!IsDigit(text[i]) || (i > 0 && (std::isalnum(static_cast<unsigned char>(text[i - 1])) != 0 ||
                                            text[i - 1] == '#'))) {
            ++i;
            continue;
        }
        double value = 0;
        while (i < text.size() && IsDigit(text[i]) && value <= 1e9) value = value * 10 + (text[i++] - '0');
        while (i < text.size() && (IsDigit(text[i]) || text[i] == '.')) ++i;
        if ((UnitFollows(text, i, "px") || UnitFollows(text, i, "pt")) && value > kMaxSkinLength)
            return false;
        if ((UnitFollows(text, i, "em") || UnitFollows(text, i, "ex")) && value > kMaxSkinEms)
            return false;
    }
    return true;
}

}  // namespace

bool IsStyleSheet(std::string_view text)
{
    int depth = 0;
    bool rule = false;
    for (const char c : text) {
        if (c == '\0') return false;
        if (c == '{') {
            ++depth;
            rule = true;
        } else if (c == '}' && --depth < 0) {
            return false;
        }
    }
    return rule && depth == 0 && LengthsFit(text);
}

}  // namespace qel
