// MOUNT, REMOUNT, SAVES, REDSP and FORMAT on the character screen.
#include "screen/screen_formats.h"

#include <QObject>
#include <QWidget>
#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "controls/base/control.h"
#include "core/output/control_services.h"
#include "core/output/print_destination.h"
#include "core/output/visual_control.h"
#include "core/program/mount_format.h"
#include "core/program/opcodes.h"
#include "core/program/program.h"
#include "core/program/run_error_numbers.h"
#include "core/program/run_errors.h"
#include "core/program/statement_layouts.h"
#include "core/runtime/program_control_state.h"
#include "core/runtime/sys_data.h"
#include "core/shared/runtime_services.h"
#include "core/values/number_format.h"
#include "core/vm/assignment_commands.h"
#include "core/vm/operands.h"
#include "platform/address_space.h"
#include "platform/bytes.h"
#include "platform/paths.h"
#include "screen/character_screen.h"
#include "screen/entry_controls.h"
#include "screen/message_panel.h"
#include "screen/text_window.h"

namespace qel::screen {
namespace {

namespace mf = mount_format;

// Blanks CmdFORMAT adds after the number before storing it, so that a receiver longer than the
// number gets blanks behind it: "12.50" goes out as 35 characters.
constexpr int kRecvPadding = 30;

// An operand left out of the statement has 0 as its first byte.
bool OperandGiven(const TPrgData& p, std::size_t offset) { return OperandByte(p, offset) != 0; }

// Strips blanks at both ends, but no other white space. Text of blanks alone gives an empty
// string; past that test the second search must find a character. For "  12 " the first is at 2
// and the last at 3, so two characters are kept.
std::string Trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// A text part written into the window's text rows, after blanking them all. Lines past the
// last text row are not written.
void MountTextLines(TextWindow& w, const std::vector<std::string>& lines)
{
    const DisplaySettings& display = SysData().display;
    // A negative column count would turn into a huge size in the cast, hence the floor of 0.
    const std::string blanks(static_cast<std::size_t>(std::max(display.videoCols, 0)), ' ');
    for (int row = 1; row <= w.Rows(); ++row) w.WriteRowLabel(row + w.RowOffset(), 1, blanks);
    const auto rows = std::min<std::size_t>(lines.size(), static_cast<std::size_t>(w.Rows()));
    for (std::size_t i = 0; i < rows; ++i) {
        std::string_view line = lines[i];
        // With reduced width the first character of each line is dropped, unless it is a control
        // byte below 32. The cast matters: where char is signed, bytes from 128 up would compare
        // as negative and be kept.
        if (display.reduceScrnWdth && !line.empty() && static_cast<uint8_t>(line[0]) >= 32)
            line.remove_prefix(1);
        std::string shown;
        for (const char c : line)
            shown.push_back(static_cast<char>(FormatTextByte(static_cast<uint8_t>(c), display)));
        w.WriteRowLabel(static_cast<int>(i) + 1 + w.RowOffset(), 1, shown);
    }
    if (w.Panel() != nullptr) w.Panel()->update();
}

// A field part laid as controls, `made` counting them.
void MountFieldItems(TPrgData& p, TextWindow& w, const std::vector<mf::FieldItem>& items,
                     int& made)
{
    const bool reduce = SysData().display.reduceScrnWdth;
    for (const mf::FieldItem& item : items) {
        // Resolving an operand or making a control can stop the program, so the flag is tested
        // again before each item.
        if (p.run.stopFlag) return;
        // `made` runs on through all parts of the format, so the limit holds for the whole mount
        // and not for one part. Items skipped here or below do not count towards it.
        if (item.operandType == 'X' || made >= mf::kMaxFieldControls) continue;
        EntryPosition place;
        place.operandType = item.operandType;
        place.ref = item.ref;
        // Keeps fields in line with the text lines, which lose their first character in reduced
        // width: column 5 becomes 4, and column 0 stays 0.
        place.column = std::max(item.column - (reduce ? 1 : 0), 0);
        place.row = item.line;
        TFldDesc value{};
        ResolveOperand(p, Operand{item.operandType, item.ref}, value);
        if (p.run.stopFlag || value.type == kTypeNone) continue;
        if (CreateEntryControl(p, place, value, w) != nullptr) ++made;
    }
}

void MountScreen(TPrgData& p)
{
    TVisualControl* windows = Windows(p);
    if (windows == nullptr) return;
    // The base window is made on first need, and before CurrentWindow is asked, so that the format
    // has a window to go on.
    if (p.screen.baseWindowPending) windows->SetBaseWindow(Services().screen->CreateBaseWindow(p));
    // A current window of another kind has no text rows to write to, so the mount does nothing
    // there.
    auto* w = dynamic_cast<TextWindow*>(windows->CurrentWindow());
    if (w == nullptr) return;
    // A screen saved since the last window keeps its window: the format goes on a copy.
    if (windows->screenSaved) {
        w = ReopenWindowCopy(p, *w);
        if (w == nullptr) return;
    }
    // Clears the earlier entry controls before the new format lays its own on the same window.
    FreeEntryControls(*w);

    const auto offset = mf::FormatOffset(p, OperandDword(p, MountRecord::kFormat));
    if (!offset) return;
    const mf::ScreenFormat format = mf::ParseScreenFormat(
        mf::ReadScreenFormat(p, *offset), p.qel32 && p.header.screenFormatExtra != 0);
    // Shared by all the parts, see MountFieldItems.
    int made = 0;
    for (const mf::ScreenPart& part : format.parts) {
        if (p.run.stopFlag) return;
        if (part.text) MountTextLines(*w, part.lines);
        else MountFieldItems(p, *w, part.items, made);
    }
    // The parts that could be read are already on the window at this point; an incomplete format
    // just leaves out showing the screen and refreshing the fields.
    if (p.run.stopFlag || !format.complete) return;
    if (!Services().screen->ScreenVisible()) Services().screen->ShowScreen();
    Services().assignmentHooks->RefreshScreenFields(p);
}

void MountReport(TPrgData& p)
{
    const auto offset = mf::FormatOffset(p, OperandDword(p, MountRecord::kFormat));
    // The state of an earlier mount does not outlive a format that does not read.
    p.print.mountedReport =
        offset ? mf::ParseReportFormat(mf::PoolTail(p, *offset)) : std::nullopt;
    // Kept in step with mountedReport: a format that cannot be located leaves 0 here.
    p.print.mountedReportAt = offset.value_or(0);
    if (!p.print.mountedReport) {
        RunFatalNo(kErrBadReportFormat);
        return;
    }
    // A lower-case destination letter is accepted too. The inner cast keeps bytes from 128 up from
    // reaching toupper as negative values, for which it is undefined.
    const char pto = static_cast<char>(
        std::toupper(static_cast<unsigned char>(OperandByte(p, MountRecord::kDestination))));
    PrintServices& print = *Services().print;
    // X returns before the window check below, so a program without windows can mount to it.
    if (pto == 'X') {
        print.SelectPrintDestination(p, 'X');
        SetPrintDestination(p, 'X');
        return;
    }
    char letter = pto;
    // A program without windows can mount a report only when old reports are allowed; otherwise it
    // is stopped. It is given a window control and base window here, and its destination S is
    // changed to W, which then goes through SelectPrintDestination.
    if (Windows(p) == nullptr) {
        if (!SysData().display.useOldReports) {
            ShowRunMessage("Can't Initialize Report Mounting Point", "System Error", false);
            p.run.stopFlag = true;
            return;
        }
        ControlState(p).windows = std::make_unique<TVisualControl>();
        Windows(p)->SetBaseWindow(Services().screen->CreateBaseWindow(p));
        if (letter == 'S') letter = 'W';
    }
    p.screen.autoRedisplay = false;
    if (letter == 'A' || letter == 'L' || letter == 'W') {
        print.SelectPrintDestination(p, letter);
    } else if (letter == 'P' && p.print.destination == 'P') {
        // already printing there
    } else if (letter == 'D') {
        const std::string name = Trimmed(OperandText(p, MountRecord::kFileName));
        // The report replaces what the file held; a folder of that name is no such file.
        std::error_code ec;
        // An empty name or one that does not resolve removes nothing. The error code overloads
        // keep a failed test or removal from throwing, and the name is passed on to
        // SelectDiskDestination in each case.
        if (const auto path = name.empty() ? std::nullopt : ResolvePath(name);
            path && std::filesystem::is_regular_file(*path, ec))
            std::filesystem::remove(*path, ec);
        print.SelectDiskDestination(p, name);
    } else {
        // Takes the letters not handled above, among them S, and P when the program is not
        // printing there yet.
        SetPrintDestination(p, letter);
    }
    if (p.print.destination == 'S') p.screen.autoRedisplay = false;
}

// Puts the number into temporary program memory as a 4-byte little-endian long and stores it from
// there through a descriptor, which leaves the conversion to the target's type to StoreToOperand.
// When no memory is to be had, the target keeps its value.
void StoreInteger(TPrgData& p, Operand target, int32_t value)
{
    const VAddr at = TempAlloc(p, 4);
    if (at == kNil) return;
    std::array<uint8_t, 4> bytes{};
    storeLE(bytes.data(), value);
    ProgramMemory().writeBytes(at, bytes);
    StoreToOperand(p, target.type, target.ref, MakeFldDesc(kTypeLong, at, 12, 4, 0));
}

void StoreAlpha(TPrgData& p, Operand target, const std::string& text, int32_t length)
{
    const auto n = static_cast<int32_t>(text.size());
    const VAddr at = TempAlloc(p, n);
    if (at == kNil) return;
    ProgramMemory().writeBytes(
        at, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    // The text is offered at the receiver's display length but never beyond the bytes written: 35
    // bytes for a receiver of 10 are described as 10 long, for a receiver of 50 as 35.
    StoreToOperand(p, target.type, target.ref,
                   MakeFldDesc(kTypeAlpha, at, std::min(length, n), n, 0));
}

// Turns the statement's options into edit flags. Thousands, currency and blank zero combine freely
// and count only when given as an upper-case Y, while exactly one style for negative numbers is
// added. Thousands Y with negative P gives kEditThousands and kEditParentheses; a negative option
// that is absent or unknown gives the leading minus.
uint32_t EditFlags(const TPrgData& p)
{
    uint32_t flags = 0;
    if (OperandByte(p, FormatRecord::kThousands) == 'Y') flags |= kEditThousands;
    if (OperandByte(p, FormatRecord::kCurrency) == 'Y') flags |= kEditCurrency;
    if (OperandByte(p, FormatRecord::kNoZero) == 'Y') flags |= kEditBlankZero;
    switch (OperandByte(p, FormatRecord::kNegative)) {
    case 'A':
        return flags | kEditAngles;
    case 'C':
        return flags | kEditCredit;
    case 'P':
        return flags | kEditParentheses;
    case 'T':
        return flags | kEditTrailingMinus;
    default:
        return flags | kEditLeadingMinus;
    }
}

}  // namespace

uint8_t FormatTextByte(uint8_t c, const DisplaySettings& d)
{
    // Byte 127 turns blank whatever the box settings are.
    if (c == 127) return ' ';
    // Double and mixed line characters become their single-line counterparts. This runs before the
    // removals, which therefore test the converted byte: 186 becomes 179 and is then blanked by
    // removeVertBoxChr, and 206 becomes 197, which removeBoxCorners blanks.
    if (d.convertBoxChr) {
        switch (c) {
        case 181: case 182: case 185: c = 180; break;
        case 183: case 184: case 187: c = 191; break;
        case 186: c = 179; break;
        case 188: case 189: case 190: c = 217; break;
        case 198: case 199: case 204: c = 195; break;
        case 200: case 211: case 212: c = 192; break;
        case 201: case 213: case 214: c = 218; break;
        case 202: case 207: case 208: c = 193; break;
        case 203: case 209: case 210: c = 194; break;
        case 205: c = 196; break;
        case 206: case 216: c = 197; break;
        default: break;
        }
    }
    if (d.removeVertBoxChr && (c == 179 || c == 186)) c = ' ';
    // 179 to 218 is the whole run of line-drawing characters in code page 437.
    if (d.removeAllBoxChr && c >= 179 && c <= 218) c = ' ';
    // The ranges leave out 179, 196 and 205, so a plain vertical line and both horizontal ones
    // stay while corners and junctions go.
    if (d.removeBoxCorners &&
        ((c >= 180 && c <= 195) || (c >= 197 && c <= 204) || (c >= 206 && c <= 218)))
        c = ' ';
    return c;
}

void CmdMOUNT(TPrgData& p)
{
    // Any type byte other than S mounts a report.
    if (OperandByte(p, MountRecord::kType) == 'S') MountScreen(p);
    else MountReport(p);
}

void CmdREMOUNT(TPrgData&) { }

void CmdSAVES(TPrgData& p)
{
    TVisualControl* windows = Windows(p);
    if (windows == nullptr) return;
    // Without a field the screen is saved with no number handed back; with one, the number
    // SaveScreen returns is stored in it.
    if (!OperandGiven(p, ScreenSaveRecord::kField)) {
        windows->SaveScreen(true);
        return;
    }
    // Through a conversion, so that a field narrower than the number takes what it can hold.
    StoreInteger(p, GetOperand(p, ScreenSaveRecord::kField), windows->SaveScreen(false));
}

void CmdREDSP(TPrgData& p)
{
    // Done before the window check, so the message panel goes even when the program has no
    // windows.
    FreeMessagePanel(p);
    TVisualControl* windows = Windows(p);
    if (windows == nullptr) return;
    const bool closeOnly = OperandByte(p, ScreenSaveRecord::kCloseOnly) == 'Y';
    const bool given = OperandGiven(p, ScreenSaveRecord::kField);
    // The 0 used without a field is no screen number: `!given` goes along in both calls below to
    // tell the two cases apart.
    const int32_t number = given ? ValueInt(p, GetOperand(p, ScreenSaveRecord::kField)) : 0;
    // Reading the number can stop the program; then no saved screen is dropped or restored.
    if (p.run.stopFlag) return;
    if (closeOnly) {
        windows->DropSavedScreen(number, !given);
        return;
    }
    windows->RestoreScreen(number, !given);
    Services().assignmentHooks->RefreshScreenFields(p);
}

void CmdFORMAT(TPrgData& p)
{
    Operand field = GetOperand(p, FormatRecord::kField);
    // Array elements are accepted only in programs with qel32 set; in others they get the warning,
    // as expressions do.
    const bool element = p.qel32 && (field.type == 'Y' || field.type == 'y');
    if (field.type != 'F' && !element) {
        RunWarning("You are allowed to format regular fields only, no array elements or "
                   "expressions.");
        return;
    }
    if (element) {
        TFldDesc chosen{};
        ResolveOperand(p, field, chosen);
        if (p.run.stopFlag) return;
        // LastElement describes the element resolved just above, so it must be read before
        // anything else is resolved. From here on the work is on the array's own field entry, as
        // an element has none to hold a format.
        field = LastElement(p).array;
    }
    TFieldEntry entry;
    if (!p.GetFieldEntry(static_cast<int32_t>(field.ref), entry)) return;
    // Fields of other types are passed over without a warning.
    if (entry.type != kTypeReal && entry.type != kTypePacked) return;
    if (OperandByte(p, FormatRecord::kOff) == 'Y') {
        entry.fmtKind = 0;
        entry.fmtRef = 0;
        p.PutFieldEntry(static_cast<int32_t>(field.ref), entry);
        Services().assignmentHooks->RefreshScreenFields(p);
        return;
    }
    const uint32_t flags = EditFlags(p);
    // Without a receiver the flags are kept in the field's entry, where fmtKind says that fmtRef
    // holds edit flags. With a receiver the entry is left as it is, and the field's present value
    // is formatted once into the receiver.
    if (!OperandGiven(p, FormatRecord::kReceiver)) {
        entry.fmtKind = kNumericEditFormat;
        entry.fmtRef = flags;
        p.PutFieldEntry(static_cast<int32_t>(field.ref), entry);
        Services().assignmentHooks->RefreshScreenFields(p);
        return;
    }
    const double value = ValueFloat(p, field);
    if (p.run.stopFlag) return;
    // Trimmed first, so the number starts at the receiver's first character; the padding then
    // follows it.
    std::string text = Trimmed(FormatNumberText(value, entry.dispLen, flags, entry.decimals));
    text.append(kRecvPadding, ' ');
    const Operand receiver = GetOperand(p, FormatRecord::kReceiver);
    TFldDesc target{};
    // Resolved here just for its display length; StoreAlpha stores through the operand itself.
    ResolveOperand(p, receiver, target);
    if (p.run.stopFlag) return;
    StoreAlpha(p, receiver, text, target.dispLen);
}

void InstallScreenFormatCommands(std::span<CommandHandler, kCommandSlots> table)
{
    // Indexed by opcode, so each opcode must lie below kCommandSlots.
    table[kOpcodeMOUNT] = CmdMOUNT;
    table[kOpcodeREDSP] = CmdREDSP;
    table[kOpcodeSAVES] = CmdSAVES;
    table[kOpcodeREMOUNT] = CmdREMOUNT;
    table[kOpcodeFORMAT] = CmdFORMAT;
}

}  // namespace qel::screen
