// Display formats (TppDisplayFormat): the formats a report designer offers for each data type,
// and the text of a value under a display format, which the layout uses for the objects that
// show no program field through the report data module (system variables, variables).
//
// A designer's list is the site's own formats first, from "DisplayFormat.txt" in the
// runtime's folder, then the built-in ones of the data type. A line of the file is a
// description and a format separated by "|"; a blank line, or one whose first non-blank
// character is ";", is a comment. The file's lines go into every list, whatever the data type.
//
// Invariants:
//  - Lists are built fresh on every request; nothing of the file is kept.
//  - A file that exists but cannot be read gives the built-in lists and one warning for the
//    whole run; a missing file is no fault (a site need not have formats of its own).
//  - Format is a pure function of its arguments and the locale settings.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

namespace qel {

// The report engine's data types, numbered as it numbers them.
enum class DisplayDataType : uint8_t {
    Boolean = 0,
    Date = 1,
    Time = 2,
    DateTime = 3,
    Integer = 4,
    Single = 5,
    Double = 6,
    Extended = 7,
    Currency = 8,
    Char = 9,
    String = 10,
    Longint = 12,
    Memo = 14,
    LargeInt = 17,
};

struct DisplayFormatEntry {
    std::string description;
    std::string format;
    // The designer's form of an entry: the description, the character 1, the format.
    std::string Text() const { return description + '\x01' + format; }
};

// A value to show: none (Null), a logical, a number (a date or time is a day number with the
// time as its fraction), or a text.
using DisplayValue = std::variant<std::monostate, bool, double, std::string>;

inline constexpr const char* kDisplayFormatFileName = "DisplayFormat.txt";

class TppDisplayFormat {
public:
    // The list for a data type, from the file in the runtime's folder.
    static std::vector<DisplayFormatEntry> GetDisplayFormats(DisplayDataType type);
    // The same from the file in `folder`.
    static std::vector<DisplayFormatEntry> GetDisplayFormats(DisplayDataType type,
                                                             const std::filesystem::path& folder);
    // The text of `value` under `format`: empty for a Null value and for a data type that
    // has no text.
    static std::string Format(const std::string& format, DisplayDataType type,
                              const DisplayValue& value);
};

}  // namespace qel
