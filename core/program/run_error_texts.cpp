// The texts of run-time warnings and fatal errors: captions, a name put into a stored text and
// the report of a missing text. Pure functions of the values they are given, so that the
// rules can be checked without a program or a box.
#include <algorithm>

#include "core/program/run_errors.h"

namespace qel {

std::string RunErrorCaption(RunErrorKind kind, const std::optional<SourcePosition>& where)
{
    const bool fatal = kind == RunErrorKind::Fatal;
    if (!where) return fatal ? "Fatal Error" : "Warning Error";
    std::string caption = fatal ? "FATAL ERR - File: " : "WARN ERR - File: ";
    caption += where->sourceName;
    caption += " Line: ";
    caption += std::to_string(where->sourceLine);
    return caption;
}

std::string PutNameInText(std::string_view text, std::string_view name, int nameLength, int extra,
                          RunErrorKind kind)
{
    std::string result(text);
    const std::size_t mark = result.find('@');
    if (mark != std::string::npos) {
        const std::size_t cut = static_cast<std::size_t>(std::max(nameLength, 0));
        std::string inserted = TrimTrailingBlanks(name.substr(0, std::min(cut, name.size())));
        if (extra != 0) {
            inserted += " - ";
            inserted += std::to_string(extra);
        }
        const std::size_t removed = kind == RunErrorKind::Warning ? 2 : 1;
        result.replace(mark, removed, inserted);
    }
    return TrimTrailingBlanks(result);
}

std::string MissingErrorMessageText(int number)
{
    return "An error message record was not found in the ERRMSG.B file. " +
           std::to_string(static_cast<uint16_t>(number));
}

std::string TrimTrailingBlanks(std::string_view text)
{
    const std::size_t end = text.find_last_not_of(' ');
    if (end == std::string_view::npos) return {};
    return std::string(text.substr(0, end + 1));
}

std::string EchoedText(std::string_view text, std::size_t limit)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(std::min(text.size(), limit) + 3);
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        const bool control = u < 0x20 || u == 0x7F;
        if (out.size() + (control ? 4 : 1) > limit) {
            out += "...";
            break;
        }
        if (control) {
            out += "\\x";
            out += kHex[u >> 4];
            out += kHex[u & 0xF];
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace qel
