// STRINGS: the operations 101..114 on a list of lines that a property of a control of the
// current form holds (a memo's lines, a list box's items, a string list), found and written
// back through FormServices' list arguments.
//
// Invariants:
//  - The list is read afresh for each call and written back only by the operations that
//    change it; a list that is not there gives the logical false.
//  - A line number outside the list changes nothing: 102 gives the empty text and 104 the
//    unchanged count, each with a warning; 108 and 109 change nothing silently.
//  - Sorting and searching compare without regard to case by the 1252 table, as a string
//    list does; only plain lists are sorted or searched.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "core/program/program.h"
#include "core/program/program_services.h"
#include "core/program/run_errors.h"
#include "core/shared/runtime_services.h"
#include "core/values/text_utils.h"
#include "functions/arguments.h"
#include "functions/families.h"
#include "platform/codepage.h"
#include "platform/input_file.h"
#include "platform/paths.h"

namespace qel {

namespace {

// The largest file STRINGS 110 loads.
constexpr uint64_t kMaxLoadedList = 16u << 20;

using Lines = std::vector<std::string>;

bool LessNoCase(const std::string& a, const std::string& b)
{
    return CompareNoCase1252(a, b) < 0;
}

// 101: a memo's trailing empty lines are not counted, and it counts at least 1; a list box
// cannot be read past its end, so only a list of exactly one line gets an answer.
int32_t LineCount(const Lines& lines, ListKind kind)
{
    switch (kind) {
    case ListKind::Plain:
        return static_cast<int32_t>(lines.size());
    case ListKind::Items:
        return lines.size() == 1 ? 1 : -1;
    case ListKind::Lines:
        break;
    }
    std::size_t n = lines.size() + 1;
    while (n > 1 && (n > lines.size() || lines[n - 1].empty())) --n;
    return static_cast<int32_t>(n);
}

// 113: where a binary search puts the text, and whether that line is the text exactly.
int32_t SortedFind(const Lines& lines, const std::string& text)
{
    if (lines.empty()) return 0;
    std::size_t at = static_cast<std::size_t>(
        std::lower_bound(lines.begin(), lines.end(), text, LessNoCase) - lines.begin());
    if (at >= lines.size()) at = 0;
    return lines[at] == text ? static_cast<int32_t>(at) + 1 : 0;
}

// 114: the first line equal without regard to case, when it is the text exactly.
int32_t IndexOf(const Lines& lines, const std::string& text)
{
    const auto it = std::find_if(lines.begin(), lines.end(), [&](const std::string& line) {
        return EqualNoCase1252(line, text);
    });
    return it != lines.end() && *it == text ? static_cast<int32_t>(it - lines.begin()) + 1 : 0;
}

std::optional<Lines> LoadLines(const std::string& name)
{
    const std::optional<std::filesystem::path> path = ResolvePath(name);
    std::string why;
    const auto bytes = path ? ReadInputFile(*path, kMaxLoadedList, why) : std::nullopt;
    if (!bytes) return std::nullopt;
    return TextLines(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
}

bool SaveLines(const Lines& lines, const std::string& name)
{
    const std::optional<std::filesystem::path> path = ResolveNewPath(name);
    if (!path) return false;
    {
        std::ofstream out(*path, std::ios::binary | std::ios::trunc);
        for (const std::string& line : lines) out << line << "\r\n";
    }
    std::error_code error;
    return std::filesystem::is_regular_file(*path, error);
}

void BadLineNumber(int32_t n)
{
    RunWarning("STRINGS: there is no line " + std::to_string(n) + " in the list");
}

void FnSTRINGS(TPrgData& p)
{
    const int32_t resultRef = ResultRef(p);
    const std::string object = ArgTrimmed(p, 1);
    const std::string property = ArgTrimmed(p, 2);
    FormServices& forms = *Services().forms;
    std::optional<Lines> found = forms.ListLines(p, object, property);
    if (!found) {
        SetLogicalResult(p, 0, resultRef);
        return;
    }
    Lines& lines = *found;
    const ListKind kind = forms.ListKindOf(p, object, property);
    const int32_t operation = ArgInt(p, 3);
    const std::string text = ArgTrimmed(p, 4);
    const int32_t n = ArgInt(p, 5);
    const bool inList = n >= 1 && static_cast<std::size_t>(n) <= lines.size();
    const auto line = static_cast<std::size_t>(n - 1);
    auto count = [&] { return static_cast<int32_t>(lines.size()); };
    auto written = [&] {
        forms.SetListLines(p, object, property, lines);
        SetLongResult(p, count(), resultRef);
    };

    switch (operation) {
    case 101:
        return SetLongResult(p, LineCount(lines, kind), resultRef);
    case 102:
        if (!inList) BadLineNumber(n);
        return SetAlphaResult(p, inList ? lines[line] : std::string(), resultRef);
    case 103: {
        std::string whole;
        for (std::size_t i = 0; i < lines.size(); ++i) whole += (i ? "\r\n" : "") + lines[i];
        return SetAlphaResult(p, whole, resultRef);
    }
    case 104:
        if (!inList) {
            BadLineNumber(n);
            return SetLongResult(p, count(), resultRef);
        }
        lines[line] = text;
        return written();
    case 105:
        lines = TextLines(text);
        return written();
    case 106:
        lines.clear();
        return written();
    case 107:
        lines.push_back(text);
        return written();
    case 108:
        if (!inList) return SetLongResult(p, count(), resultRef);
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(line));
        return written();
    case 109:
        if (!inList) return SetLongResult(p, count(), resultRef);
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(line), text);
        return written();
    case 110:
        if (std::optional<Lines> loaded = LoadLines(text)) {
            lines = std::move(*loaded);
            return written();
        }
        return SetLongResult(p, count(), resultRef);
    case 111:
        return SetLogicalResult(p, SaveLines(lines, text) ? 1 : 0, resultRef);
    case 112:
        if (kind != ListKind::Plain) return SetLogicalResult(p, 0, resultRef);
        std::stable_sort(lines.begin(), lines.end(), LessNoCase);
        forms.SetListLines(p, object, property, lines);
        return SetLogicalResult(p, 1, resultRef);
    case 113:
        return SetLongResult(p, kind == ListKind::Plain ? SortedFind(lines, text) : 0, resultRef);
    case 114:
        return SetLongResult(p, kind == ListKind::Plain ? IndexOf(lines, text) : 0, resultRef);
    default:
        // Any other number sets no result.
        return;
    }
}

constexpr FunctionEntry kStringListFunctions[] = {
    {"STRINGS", FnSTRINGS},
};

}  // namespace

std::span<const FunctionEntry> StringListFunctions()
{
    return kStringListFunctions;
}

}  // namespace qel
