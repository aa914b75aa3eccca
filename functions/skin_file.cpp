// Skin files. See skin_file.h.
#include "functions/skin_file.h"

namespace qel {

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
    return rule && depth == 0;
}

}  // namespace qel
