// Format sections into compiled formats: MOUNT and REMOUNT note which format they name, and
// once the source is read each section is built into a format constant (the layout of
// core/program/mount_format.h) whose offset goes into the statements that named it.
//
// Invariants:
//  - A builder reads only the lines of its own section, up to its closing "\\" line.
//  - A field line whose column, row, length or line number is not a number, or does not fit
//    the item's byte, is reported and left out; the item count counts only items written.
//  - A statement whose format is not found keeps offset 0 and its error is reported at the
//    statement's own line.
//  - A report format ends with the end code after its last part; a screen format states its
//    length instead.
#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <string>
#include <vector>

#include "compiler/rt_compiler.h"
#include "core/program/mount_format.h"
#include "core/program/opcodes.h"
#include "core/program/program.h"
#include "core/program/statement_layouts.h"
#include "platform/bytes.h"
#include "platform/codepage.h"

namespace qel {

namespace {

namespace mf = mount_format;

constexpr std::size_t kMaxMountReferences = 40;
constexpr std::size_t kMaxExpressionText = 256;
constexpr std::size_t kMaxReportExpression = 128;

std::string TrimmedText(std::string_view s)
{
    const auto first = s.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    return std::string(s.substr(first, s.find_last_not_of(' ') - first + 1));
}

// Characters from..from+count-1 (1-based) of a line; what the line lacks is empty.
std::string_view Columns(std::string_view line, std::size_t from, std::size_t count)
{
    if (from - 1 >= line.size()) return {};
    return line.substr(from - 1, count);
}

char CharacterAt(std::string_view line, std::size_t position)
{
    return position - 1 < line.size() ? line[position - 1] : '\0';
}

std::optional<int> Number(std::string_view digits)
{
    const std::string text = TrimmedText(digits);
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

bool IsCommandLine(std::string_view line) { return !line.empty() && line[0] == '\\'; }
bool IsClosingLine(std::string_view line) { return line.starts_with("\\\\"); }
bool IsFieldsLine(std::string_view line) { return UpperCase1252(line) == "\\FIELDS"; }

// A section's lines as the builders walk them: from the header to the closing line.
struct SectionLines {
    const std::vector<std::string>& lines;
    std::size_t header = 0;
    std::size_t closing = 0;  // the "\\" line
    const TRTCompilerFull::FormatSection* section = nullptr;

    const std::string& operator[](std::size_t i) const { return lines[i]; }
};

// The compiler's position becomes line i's, so that what it reports about the line (a bad
// number, an undefined field) names the line itself, not where the source ended.
void At(TRTCompilerFull& c, const SectionLines& s, std::size_t i)
{
    c.currentSlot = s.section->sourceSlot;
    c.currentLine = s.section->sourceLine + static_cast<int>(i - s.header);
}

SectionLines LinesOf(const TRTCompilerFull& c, const TRTCompilerFull::FormatSection& s)
{
    SectionLines out{c.formatLines, static_cast<std::size_t>(s.firstLine), 0, &s};
    std::size_t i = out.header + 1;
    while (i < c.formatLines.size() && !IsClosingLine(c.formatLines[i])) ++i;
    out.closing = std::min(i, c.formatLines.empty() ? 0 : c.formatLines.size() - 1);
    return out;
}

// The item of a field line: its operand (an expression after "==A" when marked, else the
// field and its element) at column - 1 and `line`. nullopt (reported) when the line names
// neither: an item without an operand type would read as the end of its part.
std::optional<mf::FieldItem> MakeItem(TRTCompilerFull& c, std::string_view line,
                                      bool expression, std::string_view expressionText,
                                      int element, int column, int itemLine, int length)
{
    Operand op;
    std::string name = TrimmedText(Columns(line, 1, 15));
    if (expression) {
        op = c.CompileExpr(expressionText);
    } else if (!name.empty()) {
        if (element != 0) name += "[" + std::to_string(element) + "]";
        op = c.CompileFieldRef(name);
    }
    if (op.type == 0) {
        if (TrimmedText(expression ? expressionText : name).empty())
            c.ReportError("This format field line names no field or expression: ", line);
        return std::nullopt;
    }
    mf::FieldItem item;
    item.operandType = static_cast<char>(op.type);
    item.ref = op.ref;
    item.column = static_cast<uint8_t>(column - 1);
    item.line = static_cast<uint8_t>(itemLine);
    item.length = static_cast<uint8_t>(length);
    return item;
}

void ReportBadLine(TRTCompilerFull& c, std::string_view line)
{
    c.ReportError("This format field line has a position or length that is not a number "
                  "that fits: ",
                  line);
}

// A screen field line's item; nullopt (reported) for one whose numbers do not serve.
std::optional<mf::FieldItem> ScreenItem(TRTCompilerFull& c, std::string_view line)
{
    const auto column = Number(Columns(line, 19, 3));
    const auto row = Number(Columns(line, 22, 3));
    const auto length = Number(Columns(line, 25, 3));
    if (!column || !row || !length || *column < 1 || *column > 256 || *row < 1 || *row > 256 ||
        *length < 0 || *length > 255) {
        ReportBadLine(c, line);
        return std::nullopt;
    }
    const bool expression = CharacterAt(line, 50) == 'X';
    std::string text;
    if (expression) {
        if (const std::size_t at = line.find("==A"); at != std::string_view::npos) {
            std::string_view rest = line.substr(at + 3);
            rest = rest.substr(0, std::min(rest.find("=="), kMaxExpressionText));
            text = std::string(rest);
        }
    }
    return MakeItem(c, line, expression, text, Number(Columns(line, 38, 5)).value_or(0), *column,
                    *row - 1, *length);
}

void Append(std::vector<uint8_t>& out, const mf::FieldItem& item)
{
    const auto bytes = item.Encode();
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// The count and parts of a screen format.
std::vector<uint8_t> BuildScreen(TRTCompilerFull& c, const SectionLines& s)
{
    std::vector<uint8_t> out(mf::kCountSize, 0);
    uint16_t count = 0;
    // The line after the header is not part of the format.
    std::size_t i = s.header + 2;
    if (i < s.closing && !IsCommandLine(s[i])) {
        out.push_back(mf::kTextPart);
        for (; i < s.closing && !IsCommandLine(s[i]); ++i) {
            // A 0 byte would end the part there and leave the rest to be read as parts.
            for (const char ch : s[i]) out.push_back(ch == '\0' ? ' ' : static_cast<uint8_t>(ch));
            out.push_back(mf::kLineEnd);
        }
        out.push_back(mf::kEnd);
    }
    for (; i < s.closing; ++i) {
        if (!IsFieldsLine(s[i]) || i + 1 >= s.closing || IsCommandLine(s[i + 1])) continue;
        out.push_back(mf::kFieldPart);
        for (++i; i < s.closing && !IsCommandLine(s[i]); ++i) {
            At(c, s, i);
            if (const auto item = ScreenItem(c, s[i])) {
                Append(out, *item);
                ++count;
            }
        }
        out.push_back(mf::kEnd);
        --i;  // the "\" line that ended the block may open the next one
    }
    storeLE(out.data(), count);
    return out;
}

// The parts of a report format (kind R, B or any letter but S).
std::vector<uint8_t> BuildReport(TRTCompilerFull& c, const SectionLines& s, char kind)
{
    std::vector<uint8_t> out;
    const std::size_t first = s.header + 2;
    std::size_t end = first;
    while (end < s.closing && !IsCommandLine(s[end])) ++end;

    // Output line of text line j (1-based), -1 for a line that prints as none.
    std::vector<int> outputLine(end - std::min(first, end) + 1, -1);
    int next = 0;
    for (std::size_t i = first; i < end; ++i) {
        const std::string& line = s[i];
        const std::size_t mark = kind == 'B' ? 2 : 1;
        const bool uncounted =
            line.size() > 1 && static_cast<uint8_t>(line[line.size() - mark]) > 0xF9;
        outputLine[i - first + 1] = uncounted ? -1 : next++;
    }

    out.push_back(mf::kTextPart);
    std::size_t previous = 0;
    bool any = false;
    auto startRecord = [&] {
        if (any) storeLE(out.data() + previous, static_cast<uint32_t>(out.size()));
        previous = out.size();
        any = true;
        out.insert(out.end(), mf::kLinkSize, 0);
    };
    for (std::size_t i = first; i < end; ++i) {
        std::string line = s[i];
        while (!line.empty() && line.back() == ' ') line.pop_back();
        if (!line.empty() && static_cast<uint8_t>(line.back()) > 0x80) continue;
        startRecord();
        out.insert(out.end(), line.begin(), line.end());
        out.push_back(mf::kLineEnd);
    }
    startRecord();
    out.push_back(mf::kLineEnd);

    const std::size_t markAt = kind == 'R' ? 96 : 102;
    const std::size_t textAt = kind == 'B' ? 103 : 97;
    for (std::size_t i = end; i < s.closing; ++i) {
        if (!IsFieldsLine(s[i])) continue;
        out.push_back(mf::kFieldPart);
        for (++i; i < s.closing && !IsCommandLine(s[i]); ++i) {
            At(c, s, i);
            const std::string& line = s[i];
            const auto column = Number(Columns(line, 19, 3));
            const auto j = Number(Columns(line, 22, 3));
            // A line number outside the section's text lines names no output line.
            if (!column || !j || *column < 1 || *column > 256 || *j < 1 ||
                static_cast<std::size_t>(*j) >= outputLine.size() ||
                outputLine[static_cast<std::size_t>(*j)] > 255) {
                ReportBadLine(c, line);
                continue;
            }
            const bool expression = CharacterAt(line, markAt) == 'X';
            const std::string text =
                expression ? TrimmedText(Columns(line, textAt, kMaxReportExpression)) : "";
            // A line that prints as none keeps the map's 0.
            const int mapped = std::max(outputLine[static_cast<std::size_t>(*j)], 0);
            if (const auto item = MakeItem(c, line, expression, text,
                                           Number(Columns(line, 37, 5)).value_or(0), *column,
                                           mapped, 0))
                Append(out, *item);
        }
        out.push_back(mf::kEnd);
        --i;
    }
    // A report format states no length, so MOUNT walks its parts until the end code; without
    // it the next constant in the pool would be read as more parts.
    out.push_back(mf::kEnd);
    return out;
}

}  // namespace

void TRTCompilerFull::AddMountReference(std::string_view name, char kind)
{
    if (mountReferences.size() >= kMaxMountReferences) {
        ReportError("You have included too many MOUNT or REMOUNT commands in this program.",
                    name);
        return;
    }
    MountReference r;
    r.name = UpperCase1252(name.substr(0, std::min<std::size_t>(name.size(), 8)));
    r.kind = kind;
    r.specPosition = static_cast<int32_t>(program->SpecCode().size());
    r.where = Position();
    mountReferences.push_back(std::move(r));
}

void TRTCompilerFull::CompileMount()
{
    const std::string name = Token(2);
    tokenIndex = 3;
    CompileOptions();
    // The kind is the letter the statement holds, which MOUNT acts on: a TYPE value that is
    // no letter of the option stores its default, whatever letter the value begins with.
    AddMountReference(name, static_cast<char>(spec[MountRecord::kType]));
    EmitInstruction();
}

void TRTCompilerFull::CompileRemount()
{
    spec.fill(0);
    AddMountReference(Token(2), 'S');
    EmitInstruction();
}

int TRTCompilerFull::FindFormatSection(std::string_view name, char kind) const
{
    // A reference's name is folded like every other name; a section's header keeps what it
    // had beyond the ASCII letters, so it is folded the same way here.
    for (std::size_t n = 0; n < formatSections.size(); ++n)
        if (UpperCase1252(formatSections[n].name) == name && formatSections[n].kind == kind)
            return static_cast<int>(n) + 1;
    return 0;
}

void TRTCompilerFull::LinkMountFormats()
{
    const int endSlot = currentSlot, endLine = currentLine;
    for (FormatSection& section : formatSections) {
        const SectionLines lines = LinesOf(*this, section);
        std::vector<uint8_t> bytes;
        if (section.kind == 'S') {
            bytes = mf::StoredScreenFormat(BuildScreen(*this, lines));
            if (bytes.size() > mf::kMaxScreenFormat) {
                currentLine = section.sourceLine;
                ReportError("This screen format is larger than 65535 bytes: ", section.name);
                continue;
            }
        } else {
            bytes = BuildReport(*this, lines, section.kind);
        }
        section.constOffset = AddConstant('\0', bytes);
    }
    currentSlot = endSlot;
    currentLine = endLine;
    for (const MountReference& r : mountReferences) {
        const int n = FindFormatSection(r.name, r.kind);
        const int32_t offset = n > 0 ? formatSections[static_cast<std::size_t>(n) - 1].constOffset : -1;
        if (offset < 0) {
            ReportErrorAt(r.where, "You have a MOUNT command without a corresponding format: ",
                          r.name);
            continue;
        }
        std::array<uint8_t, 4> cell{};
        storeLE(cell.data(), offset);
        program->WriteSpec(static_cast<uint32_t>(r.specPosition) + MountRecord::kFormat, cell);
    }
}

}  // namespace qel
