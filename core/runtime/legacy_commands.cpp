// SAVES3, REDSP3, FORCE3, FILLMEM, SORT3, EQU_MID, EQU_DAY, EQU_XMT and WRAP3.
#include "core/runtime/legacy_commands.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "core/program/fld_desc.h"
#include "core/program/language_tables.h"
#include "core/program/program.h"
#include "core/program/run_error_numbers.h"
#include "core/program/run_errors.h"
#include "core/program/statement_layouts.h"
#include "core/runtime/program_control_state.h"
#include "core/runtime/replace_program.h"
#include "core/shared/runtime_services.h"
#include "core/values/values.h"
#include "core/vm/assignment_commands.h"
#include "core/vm/function_args.h"
#include "core/vm/operands.h"
#include "platform/address_space.h"

namespace qel {

namespace {

// A date or time goes into EQU_MID's target as at most this much display text.
constexpr std::size_t kMaxDateText = 20;

// Area n as the statements reach it; nothing for a number outside 1..4 or an area that the
// settings did not create.
std::optional<ExtraAreaView> Area(int32_t n)
{
    if (n < 1 || n > 4 || Services().extraAreas == nullptr) return std::nullopt;
    return Services().extraAreas->Area(static_cast<int>(n));
}

// ---- Saved screens -------------------------------------------------------------------------

// Where slot s of SAVES3 and REDSP3 keeps its save index: one of the program's ten, or the
// start of an extra memory area (21..24 and 41..44 both name areas 1..4).
struct SaveSlot {
    int32_t* own = nullptr;
    std::optional<ExtraAreaView> area;
};

// The slot, or nothing after fatal error 424.
std::optional<SaveSlot> SaveSlotOf(TPrgData& p, int32_t s)
{
    if (s >= 1 && s <= kLegacyScreenSaves)
        return SaveSlot{&ControlState(p).legacy.screenSaves[static_cast<std::size_t>(s - 1)], {}};
    const int32_t n = s >= 21 && s <= 24 ? s - 20 : s >= 41 && s <= 44 ? s - 40 : 0;
    std::optional<ExtraAreaView> area = Area(n);
    if (!area || area->size < sizeof(int32_t)) {
        RunFatalNo(kErrBadArea);
        return std::nullopt;
    }
    return SaveSlot{nullptr, area};
}

// ---- Sorted insert -------------------------------------------------------------------------

// Orders two records as a C string compare does: byte by byte, unsigned, and two
// records equal up to a zero byte are equal.
int CompareRecords(std::span<const uint8_t> a, std::span<const uint8_t> b)
{
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
        if (a[i] == 0) return 0;
    }
    return 0;
}

void SetUpSortedArea(TPrgData& p, SortedInsertState& s)
{
    s = SortedInsertState{};
    const int32_t area = OperandInt(p, Sort3Record::kArea);
    if (!Area(area)) {
        RunWarningNo(kErrBadArea);
        return;
    }
    const Operand field = GetOperand(p, Sort3Record::kField);
    const TFldDesc record = Resolve(p, field);
    if (record.type == kTypeNone || record.data == kNil) return;
    int32_t length = OperandInt(p, Sort3Record::kLength);
    if (length <= 0) {
        RunWarning("SORT3: the record length must be at least 1.");
        return;
    }
    if (length > record.size) {
        // A longer record would be read from the bytes that follow the field.
        RunWarning("SORT3: the record length " + std::to_string(length) +
                   " is longer than its field; the field's " + std::to_string(record.size) +
                   " bytes are used.");
        length = record.size;
    }
    s.field = field;
    s.recordLength = length;
    s.area = area;
}

void InsertSorted(TPrgData& p, SortedInsertState& s)
{
    const std::optional<ExtraAreaView> area = Area(s.area);
    if (!area) {
        RunWarningNo(kErrBadArea);
        return;
    }
    const TFldDesc field = Resolve(p, s.field);
    if (field.type == kTypeNone || field.data == kNil) return;
    if (field.size < s.recordLength) {
        RunWarning("SORT3: the record's field is shorter than the record length.");
        return;
    }
    AddressSpace& mem = ProgramMemory();
    const auto length = static_cast<std::size_t>(s.recordLength);
    std::vector<uint8_t> record(length);
    mem.readBytes(field.data, record);

    // Another runtime may have written the area: never walk past what it holds.
    const std::size_t size = area->size;
    const std::size_t stored = std::min<std::size_t>(static_cast<std::size_t>(s.recordCount),
                                                     size / length);
    std::size_t offset = 0;
    std::size_t index = 0;
    for (; index < stored; ++index, offset += length)
        if (CompareRecords(record, mem.span(area->address + offset, length)) < 0) break;
    if (index < stored) {
        // The records from here on move up one place; what passes the area's end is lost.
        const std::size_t kept = size - offset - std::min(length, size - offset);
        mem.move(area->address + static_cast<uint32_t>(offset + length),
                 area->address + static_cast<uint32_t>(offset), kept);
        mem.fill(area->address + static_cast<uint32_t>(offset), std::min(length, size - offset),
                 ' ');
    }
    if (offset + length > size) {
        RunWarningNo(kErrAreaRange);
        return;
    }
    mem.writeBytes(area->address + static_cast<uint32_t>(offset), record);
    s.recordCount = static_cast<int32_t>(std::min(stored + 1, size / length));
}

// ---- The day and month of a date -----------------------------------------------------------

// The target := the named function of the date, called as an expression would call it but
// with an argument area of the statement's own: alpha targets take the name, others the number.
void StoreDatePart(TPrgData& p, std::string_view nameFunction, std::string_view numberFunction)
{
    const Operand target = GetOperand(p, EquDateRecord::kTarget);
    if (target.type != 'F') return;
    const TFldDesc dest = Resolve(p, target);
    if (dest.type == kTypeNone) return;
    const bool alpha = dest.type == kTypeAlpha ||
                       (dest.type == kTypeTableField && dest.realType == kTypeAlpha);
    const int slot = FunctionSlot(alpha ? nameFunction : numberFunction);
    const FunctionHandler handler =
        slot > 0 ? FunctionTable()[static_cast<std::size_t>(slot)] : nullptr;
    if (handler == nullptr) return;
    const std::array<Operand, 1> args{GetOperand(p, EquDateRecord::kDate)};
    FunctionCallFrame frame(p, args, static_cast<int32_t>(target.ref), false);
    handler(p);
}

// The bytes EQU_MID takes from: an alpha value's own, a date's or time's display text.
std::optional<std::string> MidSource(const TFldDesc& source)
{
    const char type = source.type == kTypeTableField ? source.realType : source.type;
    if (type == kTypeAlpha) {
        if (source.type == kTypeTableField) return ValueToTextUntrimmed(source);
        std::string bytes(static_cast<std::size_t>(std::max(int32_t{source.dispLen}, 0)), '\0');
        ProgramMemory().readBytes(source.data, std::span(reinterpret_cast<uint8_t*>(bytes.data()),
                                                         bytes.size()));
        return bytes;
    }
    if (type == kTypeDate || type == kTypeTime) {
        std::string text = ValueToText(source);
        if (text.size() > kMaxDateText) text.resize(kMaxDateText);
        return text;
    }
    return std::nullopt;
}

}  // namespace

void CmdWRAP3(TPrgData& p)
{
    // Older programs set the line wrap with it; the screen always wraps.
    (void)OperandInt(p, LeadingRecord::kValue);
}

void CmdSAVES3(TPrgData& p)
{
    const int32_t s = OperandInt(p, LeadingRecord::kValue);
    if (s == 0) return;
    const std::optional<SaveSlot> slot = SaveSlotOf(p, s);
    if (!slot) return;
    TVisualControl* windows = Windows(p);
    const int32_t index = windows != nullptr ? windows->SaveScreen(false) : 0;
    if (slot->own != nullptr)
        *slot->own = index;
    else
        ProgramMemory().writeU32(slot->area->address, static_cast<uint32_t>(index));
}

void CmdREDSP3(TPrgData& p)
{
    const int32_t s = OperandInt(p, LeadingRecord::kValue);
    if (s == 0) return;
    const std::optional<SaveSlot> slot = SaveSlotOf(p, s);
    if (!slot) return;
    // An area's index is whatever another runtime wrote there; the stack restores only to a
    // place it has.
    const int32_t index = slot->own != nullptr
                              ? *slot->own
                              : static_cast<int16_t>(ProgramMemory().readU16(slot->area->address));
    if (TVisualControl* windows = Windows(p)) windows->RestoreScreen(index, false);
}

void CmdFORCE3(TPrgData& p)
{
    if (TVisualControl* windows = Windows(p))
        windows->fullScreen = OperandByte(p, OnOffRecord::kOn) == 'Y';
}

void CmdFILLMEM(TPrgData& p)
{
    const int32_t n = OperandInt(p, FillmemRecord::kArea);
    if (n < 1 || n > 4) {
        RunWarningNo(kErrBadArea);
        return;
    }
    const std::optional<ExtraAreaView> area = Area(n);
    const int64_t size = area ? area->size : 0;
    int64_t start = OperandInt(p, FillmemRecord::kStart);
    if (start == 0) start = 1;
    const int64_t count = OperandInt(p, FillmemRecord::kCount);
    if (count == 0) return;
    if (!area || start < 1 || start > size || count < 0 || start + count - 1 > size) {
        RunWarningNo(kErrAreaRange);
        return;
    }
    const auto fill = static_cast<uint8_t>(OperandChar(p, FillmemRecord::kCharacter));
    ProgramMemory().fill(area->address + static_cast<uint32_t>(start - 1),
                         static_cast<std::size_t>(count), fill);
}

void CmdSORT3(TPrgData& p)
{
    SortedInsertState& s = ControlState(p).legacy.sorted;
    if (OperandInt(p, Sort3Record::kAction) == 0)
        SetUpSortedArea(p, s);
    else
        InsertSorted(p, s);
}

void CmdEQUMID(TPrgData& p)
{
    const Operand target = GetOperand(p, EquMidRecord::kTarget);
    const TFldDesc dest = Resolve(p, target);
    if (dest.type != kTypeAlpha && dest.type != kTypePacked) return;
    // The element the target named; resolving the source may resolve other elements.
    const LastElementOperands element = LastElement(p);
    AddressSpace& mem = ProgramMemory();
    const int32_t shown =
        dest.type == kTypeAlpha ? std::min(int32_t{dest.dispLen}, int32_t{dest.size}) : dest.size;
    const auto width = static_cast<std::size_t>(std::max(shown, 0));
    if (dest.type == kTypeAlpha) mem.fill(dest.data, width, ' ');

    TFldDesc source{};
    if (ResolveAreaDesc(p, GetOperand(p, EquMidRecord::kSource),
                        GetOperand(p, EquMidRecord::kArea), source) &&
        !p.run.stopFlag) {
        if (const std::optional<std::string> bytes = MidSource(source)) {
            const auto length = static_cast<int64_t>(bytes->size());
            int64_t start = OperandInt(p, EquMidRecord::kStart);
            if (start == 0) start = 1;
            int64_t count = OperandInt(p, EquMidRecord::kCount);
            // A start past the source's end, or before its start, copies nothing.
            if (start >= 1 && start <= length && count > 0) {
                if (start + count > length) count = length - start + 1;
                const auto n = std::min(static_cast<std::size_t>(count), width);
                mem.writeBytes(dest.data, std::span(reinterpret_cast<const uint8_t*>(
                                                        bytes->data() + (start - 1)),
                                                    n));
            }
        }
    }
    RefreshStoredTarget(p, target, element, dest.elemIndex);
}

void CmdEQUDAY(TPrgData& p)
{
    StoreDatePart(p, "CDOW", "DOW");
}

void CmdEQUXMT(TPrgData& p)
{
    StoreDatePart(p, "CMNTH", "MNTH");
}

void InstallLegacyCommands(std::span<CommandHandler, kCommandSlots> table)
{
    table[kOpcodeWRAP3] = CmdWRAP3;
    table[kOpcodeSAVES3] = CmdSAVES3;
    table[kOpcodeREDSP3] = CmdREDSP3;
    table[kOpcodeFORCE3] = CmdFORCE3;
    table[kOpcodeFILLMEM] = CmdFILLMEM;
    table[kOpcodeSORT3] = CmdSORT3;
    table[kOpcodeEQU_MID] = CmdEQUMID;
    table[kOpcodeEQU_DAY] = CmdEQUDAY;
    table[kOpcodeEQU_XMT] = CmdEQUXMT;
    table[kOpcodeRUN] = CmdRUN;
}

}  // namespace qel
