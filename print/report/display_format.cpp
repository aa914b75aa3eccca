// Display formats. See display_format.h.
#include "print/report/display_format.h"

#include <algorithm>
#include <span>
#include <string_view>

#include "core/program/run_errors.h"
#include "core/shared/runtime_settings.h"
#include "core/values/date_time_format.h"
#include "core/values/edit_mask.h"
#include "core/values/locale_settings.h"
#include "core/values/number_format.h"
#include "core/values/text_utils.h"
#include "platform/codepage.h"
#include "platform/input_file.h"
#include "platform/paths.h"
#include "print/report/report_formats.h"

namespace qel {
namespace {

// Offers the display formats for a data type and turns a value into text under one of them.
// GetDisplayFormats gathers the lines of the site's file, read up to the size limit below, and
// then appends the built-in table of the type. Format goes the other way: it drops Null values,
// picks a helper by data type, and that helper reduces the value to a number or a text before
// applying the format. An empty format is legal throughout and selects a default text for the
// type.
constexpr uint64_t kMaxFormatFile = 1u << 20;

struct BuiltIn {
    std::string_view description, format;
};

// The part before the semicolon is the text for true and the part after it the text for false, so
// ";Not OK" shows nothing for true.
constexpr BuiltIn kBooleanFormats[] = {
    {"Yes", "Yes;No"}, {"Y", "Y;N"},     {"True", "True;False"}, {"T", "T;F"},
    {"OK", "OK;"},     {"Done", "Done;"}, {"", ";Not OK"},       {"", ";Not Done"},
};
constexpr BuiltIn kDateFormats[] = {
    {"3/4/95", "m/d/yy"},
    {"03/04/95", "mm/dd/yy"},
    {"03/04/1995", "mm/dd/yyyy"},
    {"4-Mar-95 ", "d-mmm-yy"},
    {"04-Mar-95 ", "dd-mmm-yy"},
    {"March 4, 1995", "mmmm d, yyyy"},
    {"3/4", "m/d"},
    {"Mar-95", "mmm-yy"},
    {"March-95", "mmmm-yy"},
};
constexpr BuiltIn kTimeFormats[] = {
    {"1:30 PM", "h:nn AM/PM"},
    {"13:30", "h:nn"},
    {"1:30:55 PM", "h:nn:ss AM/PM"},
    {"13:30:55", "h:nn:ss"},
};
constexpr BuiltIn kDateTimeFormats[] = {
    {"3/4/95 1:30:55 PM", "m/d/yy h:nn:ss AM/PM"},
    {"3/4/95 13:30:55", "m/d/yy h:nn:ss"},
};
constexpr BuiltIn kNumberFormats[] = {
    {"-1,234", "#,0;-#,0"},
    {"-1,234.40", "#,0.00;-#,0.00"},
    {"(1,234.40)", "#,0.00;(#,0.00)"},
    {"($1,234.40)", "$#,0.00;($#,0.00)"},
    {"-$1,234.40", "$#,0.00;-$#,0.00"},
    {"-$1,234", "$#,0;-$#,0"},
    {"($1,234)", "$#,0;($#,0)"},
    {"-1234.4 %", "0 %"},
    {"-1234.40 %", "0.00 %"},
};
constexpr BuiltIn kStringFormats[] = {
    {"Phone", "!\\(999\\)\\ 000\\-0000;0; "},
    {"Extension", "!99999;0; "},
    {"Social Security", "000\\-00\\-0000;0; "},
    {"Short Zip Code", "00000;0; "},
    {"Long Zip Code", "00000\\-9999;0; "},
    {"Date", "!99/99/00;0; "},
    {"Long Time", "!90:00:00\\ >LL;0; "},
    {"Short Time", "!90:00;0; "},
};

// Decides both which types are offered the number formats and which ones Format writes as numbers,
// so a new numeric type has to be added here to get either.
bool IsNumber(DisplayDataType type)
{
    switch (type) {
    case DisplayDataType::Integer:
    case DisplayDataType::Single:
    case DisplayDataType::Double:
    case DisplayDataType::Extended:
    case DisplayDataType::Currency:
    case DisplayDataType::Longint:
    case DisplayDataType::LargeInt:
        return true;
    default:
        return false;
    }
}

// Appends to the list without clearing it, which lets the file's entries stay in front. A type
// with no table, such as Char or Memo, adds nothing.
void AddBuiltIn(DisplayDataType type, std::vector<DisplayFormatEntry>& list)
{
    const auto add = [&](std::span<const BuiltIn> entries) {
        for (const BuiltIn& e : entries)
            list.push_back({std::string(e.description), std::string(e.format)});
    };
    switch (type) {
    case DisplayDataType::Boolean: return add(kBooleanFormats);
    case DisplayDataType::Date: return add(kDateFormats);
    case DisplayDataType::Time: return add(kTimeFormats);
    case DisplayDataType::DateTime:
        // Combined formats come first, followed by the date-only ones; the time-only formats are
        // not offered for this type.
        add(kDateTimeFormats);
        return add(kDateFormats);
    case DisplayDataType::String: return add(kStringFormats);
    default:
        if (IsNumber(type)) add(kNumberFormats);
    }
}

// One line of the site's file, when it is no comment.
void AddFileLine(std::string_view line, std::vector<DisplayFormatEntry>& list)
{
    const std::string_view trimmed = WithoutOuterBlanks(line);
    // Trimming serves only this test. The split below works on the untrimmed line, so blanks
    // around a description or a format are kept.
    if (trimmed.empty() || trimmed.front() == ';') return;
    std::vector<std::string_view> parts;
    // Empty parts are kept: "a|" gives the two parts "a" and "", and "a|b|c" gives three. A line
    // without a bar gives one part, because substr with npos runs to the end.
    for (std::size_t from = 0;;) {
        const std::size_t bar = line.find('|', from);
        parts.push_back(line.substr(from, bar == std::string_view::npos ? bar : bar - from));
        if (bar == std::string_view::npos) break;
        from = bar + 1;
    }
    // A line that has no bar, or more than one, still becomes an entry; its format then holds a
    // message instead, such as "Count = 3" for "a|b|c".
    if (parts.size() == 1) {
        list.push_back({std::string(parts[0]), "no format Found"});
    } else if (parts.size() == 2) {
        std::string format(parts[1]);
        // Every double quote is removed from the format, including inner ones, while the
        // description keeps its own.
        std::erase(format, '"');
        list.push_back({std::string(parts[0]), std::move(format)});
    } else {
        list.push_back({"To may Fields ", "Count = " + std::to_string(parts.size())});
    }
}

void AddFileFormats(const std::filesystem::path& folder, std::vector<DisplayFormatEntry>& list)
{
    const std::optional<std::filesystem::path> file =
        ResolvePath((folder / kDisplayFormatFileName).string());
    if (!file) return;
    std::string why;
    const std::optional<std::vector<uint8_t>> bytes = ReadInputFile(*file, kMaxFormatFile, why);
    if (!bytes) {
        // The flag is static, so it is shared by all folders and data types. Returning leaves the
        // list as it was, and the caller goes on to append the built-in formats.
        static bool warned = false;
        if (!warned)
            RunWarning("The display formats of " + EchoedText(file->string()) +
                       " cannot be read: " + why + ". The built-in formats are offered.");
        warned = true;
        return;
    }
    const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    for (std::size_t from = 0; from < text.size();) {
        std::size_t end = text.find('\n', from);
        // A last line without a line feed ends at the end of the text; `from` then becomes size +
        // 1, which stops the loop.
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(from, end - from);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        AddFileLine(line, list);
        from = end + 1;
    }
}

// Text is converted by TextToFloat, so a date or number held as a string can still be formatted.
// The final 0 stands for Null, which Format has already turned away.
double NumberOf(const DisplayValue& value)
{
    if (const auto* b = std::get_if<bool>(&value)) return *b ? 1 : 0;
    if (const auto* d = std::get_if<double>(&value)) return *d;
    if (const auto* s = std::get_if<std::string>(&value)) return TextToFloat(*s);
    return 0;
}

std::string TextOf(const DisplayValue& value)
{
    if (const auto* b = std::get_if<bool>(&value)) return *b ? "True" : "False";
    if (const auto* d = std::get_if<double>(&value)) return GeneralFloatText(*d);
    if (const auto* s = std::get_if<std::string>(&value)) return *s;
    return {};
}

std::string BooleanText(const std::string& format, const DisplayValue& value)
{
    const auto* b = std::get_if<bool>(&value);
    // The format applies only to a real logical; a number or text given for a Boolean is shown in
    // its plain form.
    if (format.empty() || !b) return TextOf(value);
    const std::size_t semicolon = format.find(';');
    // Without a semicolon substr takes the whole format, so "Done" shows "Done" for true and
    // nothing for false.
    if (*b) return format.substr(0, semicolon);
    return semicolon == std::string::npos ? std::string() : format.substr(semicolon + 1);
}

std::string DateTimeText(const std::string& format, DisplayDataType type, double value)
{
    const DateTimeFormatSettings settings = CurrentDateTimeFormat();
    std::string pattern = format;
    if (pattern.empty()) {
        // The defaults follow the current settings: the short date for a date, the long time for a
        // time, and the general pattern "c" for both together.
        pattern = type == DisplayDataType::Date   ? settings.shortDateFormat
                  : type == DisplayDataType::Time ? settings.longTimeFormat
                                                  : "c";
    }
    return FormatDateTime(pattern, value, settings);
}

// Decimals of a currency picture: the characters after the "." of its first section.
int CurrencyDecimals(const std::string& format)
{
    const std::string first = format.substr(0, format.find(';'));
    const std::size_t point = first.find('.');
    // For "$#,0.00;($#,0.00)" the first section is "$#,0.00": size 7, point at 4, so 7 - 4 - 1 = 2
    // decimals. Everything after the point counts, not digits alone.
    return point == std::string::npos ? 0 : static_cast<int>(first.size() - point - 1);
}

std::string NumberText(const std::string& format, DisplayDataType type, double value)
{
    // A dollar sign is tested before anything else and turns the format into a currency text. Only
    // the number of decimals is taken from the picture; its signs and parentheses are not passed
    // on.
    if (format.find('$') != std::string::npos)
        return FormatCurrencyText(value, CurrencyDecimals(format));
    if (!format.empty()) return FormatFloatPattern(value, format);
    if (type == DisplayDataType::Currency)
        return FormatCurrencyText(value, Locale().currencyDecimals);
    return GeneralFloatText(value);
}

std::string MaskedText(const std::string& format, const DisplayValue& value)
{
    const std::string text = TextOf(value);
    if (format.empty()) return text;
    const LocaleSettings& locale = Locale();
    // The mask is applied to Qt strings, so format and text are converted from code page 1252 and
    // the result back. The date separator follows the locale, but the time separator is fixed as a
    // colon.
    return To1252(ui::FormatMaskText(QStringFrom1252(format), QStringFrom1252(text),
                                     QChar(locale.dateSeparator), QChar(':')));
}

}  // namespace

std::vector<DisplayFormatEntry> TppDisplayFormat::GetDisplayFormats(DisplayDataType type)
{
    const std::optional<std::filesystem::path> folder = ToLinuxPath(Settings().exeFolder);
    // Without a usable folder the file is not looked for at all; joined to an empty folder, its
    // path would be the bare file name.
    if (!folder || Settings().exeFolder.empty()) {
        std::vector<DisplayFormatEntry> list;
        AddBuiltIn(type, list);
        return list;
    }
    return GetDisplayFormats(type, *folder);
}

std::vector<DisplayFormatEntry> TppDisplayFormat::GetDisplayFormats(
    DisplayDataType type, const std::filesystem::path& folder)
{
    std::vector<DisplayFormatEntry> list;
    AddFileFormats(folder, list);
    AddBuiltIn(type, list);
    return list;
}

std::string TppDisplayFormat::Format(const std::string& format, DisplayDataType type,
                                     const DisplayValue& value)
{
    // Null is handled before the dispatch, since NumberOf would turn it into 0 and print it as a
    // number or as day zero.
    if (std::holds_alternative<std::monostate>(value)) return {};
    switch (type) {
    case DisplayDataType::Boolean: return BooleanText(format, value);
    case DisplayDataType::Date:
    case DisplayDataType::Time:
    case DisplayDataType::DateTime: return DateTimeText(format, type, NumberOf(value));
    case DisplayDataType::Char:
    case DisplayDataType::String:
    case DisplayDataType::Memo: return MaskedText(format, value);
    default:
        return IsNumber(type) ? NumberText(format, type, NumberOf(value)) : std::string();
    }
}

}  // namespace qel
