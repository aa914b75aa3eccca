// Text surgery on alpha fields: MID, INSERT, DELC, UP, JUST and TRIM, and the shifting
// helpers under them.
//
// Each statement reads the field's display length into a local text, works on that and writes
// it back whole, so a text never grows past its field and the helpers need no bounds of their
// own beyond the text they are given.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/program/program.h"
#include "core/program/run_error_numbers.h"
#include "core/program/run_errors.h"
#include "core/program/statement_layouts.h"
#include "core/shared/runtime_services.h"
#include "core/values/text_utils.h"
#include "core/values/value_services.h"
#include "core/values/values.h"
#include "core/vm/assignment_commands.h"
#include "core/vm/assignment_detail.h"
#include "core/vm/operands.h"

namespace qel {

using namespace assignment_detail;

// ---- Helpers -----------------------------------------------------------------------------

void DeleteChars(std::span<uint8_t> text, int32_t position, int32_t count, char fill)
{
    const auto n = static_cast<int64_t>(text.size());
    if (position < 1 || position >= n || count < 1) return;
    const auto at = static_cast<std::size_t>(position - 1);
    // The run reaches the last byte or beyond, so nothing is left to move. The 64-bit sum keeps a
    // huge count from wrapping.
    if (int64_t{position} + count > n) {
        std::fill(text.begin() + static_cast<std::ptrdiff_t>(at), text.end(),
                  static_cast<uint8_t>(fill));
        return;
    }
    const auto gone = static_cast<std::size_t>(count);
    // The move has to come before the fill, which overwrites the bytes being moved; memmove is
    // needed because the two ranges can overlap.
    std::memmove(text.data() + at, text.data() + at + gone, text.size() - at - gone);
    std::fill(text.end() - static_cast<std::ptrdiff_t>(gone), text.end(),
              static_cast<uint8_t>(fill));
}

// The counterpart of DeleteChars, with the same limits on position and count. Bytes pushed past
// the end are lost: "ABCDEF" with position 2 and count 2 becomes "A  BCD".
void InsertGap(std::span<uint8_t> text, int32_t position, int32_t count)
{
    const auto n = static_cast<int64_t>(text.size());
    if (position < 1 || position >= n || count < 1) return;
    const auto at = static_cast<std::size_t>(position - 1);
    if (int64_t{position} + count > n) {
        std::fill(text.begin() + static_cast<std::ptrdiff_t>(at), text.end(), uint8_t{' '});
        return;
    }
    const auto gap = static_cast<std::size_t>(count);
    std::memmove(text.data() + at + gap, text.data() + at, text.size() - at - gap);
    std::fill_n(text.data() + at, gap, uint8_t{' '});
}

void JustifyText(std::span<uint8_t> text, char mode)
{
    const auto n = static_cast<int32_t>(text.size());
    const auto blank = [](uint8_t c) { return c <= ' '; };
    // Centring treats control bytes and NULs as blank too. In ten bytes holding "ABC" after two
    // blanks, body is 3 and wanted is 7 / 2 = 3, so one space is inserted and the odd blank stays
    // on the right. InsertGap pushes out only trailing blanks here, since lead and trail together
    // are never less than wanted.
    if (mode == 'C') {
        const auto lead =
            static_cast<int32_t>(std::find_if_not(text.begin(), text.end(), blank) - text.begin());
        const auto trail = static_cast<int32_t>(
            std::find_if_not(text.rbegin(), text.rend(), blank) - text.rbegin());
        const int32_t body = std::max(n - lead - trail, 0);
        const int32_t wanted = (n - body) / 2;
        if (lead > wanted) DeleteChars(text, 1, lead - wanted, ' ');
        if (lead < wanted) InsertGap(text, 1, wanted - lead);
        return;
    }
    if (mode != 'L' && mode != 'R') return;
    // The body runs from the first byte that is no space to the last; only spaces go.
    const auto space = [](uint8_t c) { return c == ' '; };
    const auto first =
        static_cast<std::size_t>(std::find_if_not(text.begin(), text.end(), space) - text.begin());
    // In a text of spaces only, the backward search would give an end of 0, and end - first would
    // wrap around. Taking `first` as the end makes the body empty instead.
    const std::size_t end =
        first == text.size()
            ? first
            : text.size() - static_cast<std::size_t>(
                                std::find_if_not(text.rbegin(), text.rend(), space) - text.rbegin());
    const std::size_t body = end - first;
    const std::size_t to = mode == 'L' ? 0 : text.size() - body;
    // The body moves before either side is blanked, because the fills may cover its old place.
    // Spaces inside the body are kept: "  AB C  " set right has first 2, end 6 and body 4, and
    // becomes "    AB C".
    std::memmove(text.data() + to, text.data() + first, body);
    std::fill_n(text.data(), to, uint8_t{' '});
    std::fill(text.begin() + static_cast<std::ptrdiff_t>(to + body), text.end(), uint8_t{' '});
}

// Mode L moves the text left over its leading blanks and control bytes and pads with spaces; mode
// T turns the blank tail into NULs. For any other mode the result is false and the text is
// untouched, which tells CmdTRIM not to write.
bool TrimText(std::span<uint8_t> text, char mode, bool printAll)
{
    if (mode == 'L') {
        const auto lead =
            std::find_if(text.begin(), text.end(), [](uint8_t c) { return c > ' '; }) -
            text.begin();
        DeleteChars(text, 1, static_cast<int32_t>(lead), ' ');
        return true;
    }
    if (mode != 'T') return false;
    BlankTailToNul(text, printAll);
    return true;
}

// Start 0 means 1, and a length that is not positive or exceeds the source means the whole source.
// The length is then cut to the room left: five bytes put at position 8 of a ten-byte text become
// three. With `shift` the old text moves right first; without it the bytes are overwritten.
bool MidText(std::span<uint8_t> text, int32_t start, std::span<const uint8_t> source,
             int32_t length, bool shift)
{
    const auto n = static_cast<int32_t>(text.size());
    if (start == 0) start = 1;
    if (start < 1 || start > n) return false;
    const auto size = static_cast<int32_t>(source.size());
    if (length <= 0 || length > size) length = size;
    length = std::min(length, n - start + 1);
    if (shift) InsertGap(text, start, length);
    std::copy_n(source.data(), length, text.data() + (start - 1));
    return true;
}

void BlankTailToNul(std::span<uint8_t> buffer, bool printAll)
{
    if (buffer.empty() || buffer.back() > ' ') return;
    for (auto it = buffer.rbegin(); it != buffer.rend(); ++it) {
        if (*it > ' ') return;
        // With printAll only real spaces are cleared, so the walk stops at a control byte or at a
        // NUL already there. Otherwise every trailing byte up to and including the space becomes
        // NUL.
        if (printAll && *it != ' ') return;
        *it = 0;
    }
}

namespace {

// Whether the descriptor is a program alpha field; table fields get the statement's own
// warning, everything else warning 26.
bool PlainAlpha(const TFldDesc& d, std::string_view statement)
{
    if (d.type == kTypeAlpha) return true;
    if (d.type == kTypeTableField) {
        RunWarning("The " + std::string(statement) +
                   " command cannot be used with CodeBase "
                   "files.  Use the " +
                   std::string(statement) + "() function instead.");
    } else if (d.type != kTypeNone) {
        RunWarningNo(kErrNotAlpha);
    }
    return false;
}

// The bytes MID takes from its source.
std::string SourceBytes(const TFldDesc& s)
{
    // Table fields that hold no text give the raw little-endian bytes of their value, not its
    // printed form; a logical is one byte, 255 or 0.
    if (s.type == kTypeTableField) {
        ValueServices& services = *Services().values;
        std::string bytes;
        const auto put = [&bytes](auto value) {
            bytes.resize(sizeof(value));
            storeLE(reinterpret_cast<uint8_t*>(bytes.data()), value);
        };
        switch (s.realType) {
        case kTypeAlpha:
        case kTypeMemo:
            return ValueToTextUntrimmed(s);
        case kTypeReal:
            put(ValueToFloat(s));
            break;
        case kTypeDate:
            put(ValueToDate(s).value);
            break;
        case kTypeTime:
            put(ValueToTime(s).value);
            break;
        case kTypeLogical:
            put(static_cast<uint8_t>(ValueToBool(s) ? 255 : 0));
            break;
        default:
            put(services.TableFieldInt(s.data));
            break;
        }
        return bytes;
    }
    // The read is capped by StorageFrom as well as by the value's own width. The cap goes in as
    // the display length of a copy, so ReadAlpha can be used for values of other types and the
    // caller's descriptor stays as it was.
    const int64_t size =
        std::min<int64_t>(s.type == kTypeAlpha ? s.dispLen : s.size, StorageFrom(s));
    TFldDesc readable = s;
    readable.dispLen = static_cast<int32_t>(std::max<int64_t>(size, 0));
    return ReadAlpha(readable);
}

}  // namespace

// ---- MID ---------------------------------------------------------------------------------

void CmdMID(TPrgData& program)
{
    TFldDesc target{};
    if (!ResolveOrArea(program, MidRecord::kField, MidRecord::kArea, target)) return;
    const bool table = target.type == kTypeTableField &&
                       (target.realType == kTypeAlpha || target.realType == kTypeMemo);
    if (target.type != kTypeAlpha && !table) {
        RunWarningNo(kErrNotAlpha);
        return;
    }
    std::string text =
        table ? PadRightTo(ValueToTextUntrimmed(target), ' ', target.dispLen) : ReadAlpha(target);
    // MidText takes its bounds from the text's size, so the text must be exactly as long as the
    // field.
    text.resize(static_cast<std::size_t>(std::max(target.dispLen, 0)), ' ');
    const int32_t start = OperandInt(program, MidRecord::kStart);
    // A start outside the text reads no more operands.
    if (start < 0 || std::max(start, 1) > static_cast<int32_t>(text.size())) return;
    std::string source = SourceBytes(Resolve(program, GetOperand(program, MidRecord::kFrom)));
    // Any byte but 'Y' shifts. Putting "xy" at 3 in "ABCDEF" gives "ABxyCD" when shifting and
    // "ABxyEF" when not.
    if (!MidText(TextBytes(text), start, TextBytes(source), OperandInt(program, MidRecord::kLength),
                 OperandByte(program, MidRecord::kNoShift) != 'Y'))
        return;

    if (table) {
        ValueServices& services = *Services().values;
        if (target.realType == kTypeMemo)
            services.AssignTableMemo(target.data, text);
        else
            services.AssignTableText(target.data, text);
    } else {
        WriteAlpha(target, text);
    }
    Services().assignmentHooks->RefreshScreenFields(program);
}

// ---- INSERT ------------------------------------------------------------------------------

namespace {

struct Marker {
    std::size_t at = 0;  // 0-based position of the backslash
    int32_t length = 0;
    int32_t number = 0;
};

// The first "\*" with one or two digits at or after `from`, its backslash within the first
// `limit` characters.
std::optional<Marker> FindMarker(const std::string& text, std::size_t from, std::size_t limit)
{
    const auto digit = [&text](std::size_t i) {
        return i < text.size() && text[i] >= '0' && text[i] <= '9';
    };
    for (std::size_t i = from; i < limit && i + 2 < text.size(); ++i) {
        if (text[i] != '\\' || text[i + 1] != '*' || !digit(i + 2)) continue;
        Marker m{i, 3, text[i + 2] - '0'};
        if (digit(i + 3)) {
            m.number = m.number * 10 + (text[i + 3] - '0');
            m.length = 4;
        }
        return m;
    }
    return std::nullopt;
}

}  // namespace

// Each marker is cut out and its argument put in its place, while the text keeps the field's
// length. In a nine-byte "A\*1B" with argument "XY", the cut leaves "AB", the gap opens at
// position 2, the result is "AXYB", and the search goes on at index 3. Text pushed past the
// field's end is lost.
void CmdINSERT(TPrgData& program)
{
    TFldDesc field{};
    // ResolveAlpha also accepts alpha table fields; the second test turns those away without a
    // message.
    if (!ResolveAlpha(program, GetOperand(program, InsertRecord::kField), field) ||
        field.type != kTypeAlpha)
        return;
    const std::vector<Operand> arguments = OperandList(program, InsertRecord::kArguments);
    std::string text = ReadAlpha(field);
    const auto n = static_cast<int32_t>(text.size());
    std::size_t from = 0;
    while (true) {
        const std::optional<Marker> m =
            FindMarker(text, from, static_cast<std::size_t>(std::max(n - 1, 0)));
        // Marker 0, or one beyond the argument list, ends the whole expansion: it and all later
        // markers stay as text, while earlier replacements are still written.
        if (!m || m->number == 0 || m->number > static_cast<int32_t>(arguments.size())) break;
        const auto p = static_cast<int32_t>(m->at) + 1;
        DeleteChars(TextBytes(text), p, m->length, ' ');
        const TFldDesc arg = Resolve(program, arguments[static_cast<std::size_t>(m->number - 1)]);
        // Resolving an argument can run program code that stops the program; the field then keeps
        // its old contents, since nothing is written before the loop ends.
        if (program.run.stopFlag) return;
        // Alpha arguments go in byte for byte; any other value as its text, so that no more
        // is read than the value holds.
        const std::string value =
            arg.type == kTypeAlpha ? SourceBytes(arg) : ValueToTextUntrimmed(arg);
        // The value is cut to the room from the marker to the end. An empty value gives 0, and the
        // marker simply disappears.
        const int32_t l = std::min(static_cast<int32_t>(value.size()), n - p + 1);
        InsertGap(TextBytes(text), p, l);
        text.replace(static_cast<std::size_t>(p - 1), static_cast<std::size_t>(l), value, 0,
                     static_cast<std::size_t>(l));
        // On after the inserted text: an argument holding a marker is never expanded again.
        from = static_cast<std::size_t>(p - 1 + l);
    }
    WriteAlpha(field, text);
}

// ---- DELC, UP, JUST, TRIM ------------------------------------------------------------------

void CmdDELC(TPrgData& program)
{
    TFldDesc field{};
    if (!ResolveOrArea(program, DelcRecord::kField, DelcRecord::kArea, field)) return;
    if (field.type != kTypeAlpha) {
        RunWarningNo(kErrNotAlpha);
        return;
    }
    const int32_t count = OperandInt(program, DelcRecord::kCount);
    // A zero count leaves before the start operand is read or the field written.
    if (count == 0) return;
    std::string text = ReadAlpha(field);
    // Extra memory areas are padded with NULs, ordinary fields with spaces. A bad start or a
    // negative count changes nothing, yet the text is still written back.
    DeleteChars(TextBytes(text), OperandInt(program, DelcRecord::kStart), count,
                Given(program, DelcRecord::kArea) ? '\0' : ' ');
    WriteAlpha(field, text);
}

void CmdUP(TPrgData& program)
{
    const TFldDesc field = Resolve(program, GetOperand(program, FieldActionRecord::kField));
    if (!PlainAlpha(field, "UP")) return;
    std::string text = ReadAlpha(field);
    UpperCaseField(TextBytes(text), OperandByte(program, FieldActionRecord::kAction) == 'Y');
    WriteAlpha(field, text);
}

void CmdJUST(TPrgData& program)
{
    const TFldDesc field = Resolve(program, GetOperand(program, FieldActionRecord::kField));
    if (!PlainAlpha(field, "JUST")) return;
    std::string text = ReadAlpha(field);
    // The action byte is the mode itself; anything but C, L or R leaves the text as read.
    JustifyText(TextBytes(text), static_cast<char>(OperandByte(program, FieldActionRecord::kAction)));
    WriteAlpha(field, text);
}

void CmdTRIM(TPrgData& program)
{
    const TFldDesc field = Resolve(program, GetOperand(program, FieldActionRecord::kField));
    if (!PlainAlpha(field, "TRIM")) return;
    std::string text = ReadAlpha(field);
    // The print-all setting decides whether control bytes at the end of the text survive mode T.
    if (!TrimText(TextBytes(text),
                  static_cast<char>(OperandByte(program, FieldActionRecord::kAction)),
                  program.print.all))
        return;
    WriteAlpha(field, text);
}

}  // namespace qel
