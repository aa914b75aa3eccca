// PMSG, DISPF and SAY on the character screen, over the output position routines of
// core/output/ and the entry-control factory.
#include "screen/field_output_commands.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/output/control_services.h"
#include "core/output/output_position.h"
#include "core/output/print_destination.h"
#include "core/output/visual_control.h"
#include "core/program/opcodes.h"
#include "core/program/program.h"
#include "core/program/screen_layouts.h"
#include "core/runtime/program_control_state.h"
#include "core/runtime/sys_data.h"
#include "core/shared/runtime_services.h"
#include "core/values/values.h"
#include "core/vm/assignment_commands.h"
#include "core/vm/operands.h"
#include "platform/address_space.h"
#include "screen/entry_controls.h"
#include "screen/field_entry.h"
#include "screen/text_window.h"

namespace qel::screen {
namespace {

constexpr int kMaxCaption = 132;

bool Flag(const TPrgData& p, std::size_t offset) { return OperandByte(p, offset) == 'Y'; }

// PMSG's ENTER: the field is entered where the output stands, as an ENTER of that cell
// would enter it, and a click on another field does not leave it. A jump the entry makes
// (a trap, UPAR, REENT) stands; the PMSG statement's own operands come back.
void RunMessageEntry(TPrgData& p, Operand field)
{
    SavedInstruction saved;
    p.SaveInstructionTo(saved);
    p.run.operands.fill(0);
    SetOperand(p, EnterRecord::kAtColumn, Operand{'N', static_cast<uint32_t>(OutputColumn(p))});
    SetOperand(p, EnterRecord::kAtRow, Operand{'N', static_cast<uint32_t>(OutputLine(p))});
    SetOperand(p, EnterRecord::kField, field);
    p.run.operands[EnterRecord::kNoClickOff] = 'Y';
    const std::weak_ptr<ProgramControlState> alive = WatchProgram(p);
    CmdENTER(p);
    if (alive.expired()) return;
    const int32_t next = p.run.programCounter;
    p.RestoreInstructionFrom(saved);
    p.run.programCounter = next;
}

}  // namespace

void PrintOperand(TPrgData& p, Operand op)
{
    TFldDesc value{};
    ResolveOperand(p, op, value);
    if (value.type == kTypeNone || p.run.stopFlag) return;
    OutputFieldValue(p, value);
}

void PrintFieldList(TPrgData& p, Operand list)
{
    for (const Operand& op : OperandList(p, list)) {
        PrintOperand(p, op);
        if (p.run.stopFlag) return;
    }
}

void CmdPMSG(TPrgData& p)
{
    if (p.formProgram) return;
    ScreenServices& screen = *Services().screen;
    if (!screen.ScreenVisible()) screen.ShowScreen();
    const bool abs = Flag(p, PmsgRecord::kAbs);
    SwitchOutput(p, static_cast<char>(OperandByte(p, PmsgRecord::kPtw)), abs);
    if (!SetOutputPosition(p, OperandInt(p, PmsgRecord::kColumn),
                           OperandInt(p, PmsgRecord::kRow))) {
        RestoreOutput(p, abs);
        return;
    }
    PrintFieldList(p, GetOperand(p, PmsgRecord::kList));
    const std::weak_ptr<ProgramControlState> alive = WatchProgram(p);
    if (!p.run.stopFlag && Flag(p, PmsgRecord::kWait)) WaitForKey(p);
    if (alive.expired()) return;
    const Operand entered = GetOperand(p, PmsgRecord::kEnter);
    if (!p.run.stopFlag && entered.type != 0) RunMessageEntry(p, entered);
    if (alive.expired()) return;
    if (!p.run.stopFlag && !Flag(p, PmsgRecord::kNoCr)) OutputNewLine(p);
    RestoreOutput(p, abs);
}

void CmdDISPF(TPrgData& p)
{
    if (p.formProgram || Flag(p, DispfRecord::kColor)) return;
    TFldDesc array{};
    OperandDesc(p, DispfRecord::kArray, array);
    if (array.type == kTypeNone || array.size <= 0) return;
    const int32_t count = array.elemCount > 0 ? array.elemCount : 1;
    int32_t element = array.elemIndex > 0 ? array.elemIndex : 1;
    const int32_t offset = OperandInt(p, DispfRecord::kOffset);
    int32_t width = OperandInt(p, DispfRecord::kWidth);
    int32_t rows = OperandInt(p, DispfRecord::kCount);
    const int32_t column = OperandInt(p, DispfRecord::kColumn);
    int32_t row = OperandInt(p, DispfRecord::kRow);
    const DisplaySettings& display = SysData().display;
    // A position before the first cell, or an offset before the element's first byte, shows
    // nothing rather than reaching outside the screen or the element.
    if (column < 1 || row < 1 || column > display.videoCols || row > display.videoRows) return;
    if (offset < 1 || width < 1) return;
    if (int64_t{column} + width > display.videoCols + 1) width = display.videoCols - column + 1;
    if (int64_t{offset} + width - 1 > array.size) return;
    if (int64_t{row} + rows > display.videoRows + 1) rows = display.videoRows - row + 1;

    TVisualControl* windows = Windows(p);
    TWindow* window = windows != nullptr ? windows->CurrentWindow() : nullptr;
    std::string bytes(static_cast<std::size_t>(width), ' ');
    for (int32_t n = 0; window != nullptr && n < rows && element <= count; ++n) {
        if (array.type == kTypeTableField) {
            // A table's field has no program bytes: its text stands for them.
            const std::optional<TFldDesc> field =
                array.elemCount > 0 ? ArrayElementOf(array, element) : std::optional<TFldDesc>(array);
            if (!field) break;
            std::string text = ValueToTextUntrimmed(*field);
            text.resize(std::max(text.size(), static_cast<std::size_t>(offset - 1) + bytes.size()), ' ');
            bytes = text.substr(static_cast<std::size_t>(offset - 1), bytes.size());
        } else {
            const std::optional<VAddr> at = array.elemCount > 0
                                                ? ArrayElementPtr(element, array)
                                                : std::optional<VAddr>(VAddr{array.data});
            if (!at) break;
            ProgramMemory().readBytes(*at + static_cast<VAddr>(offset - 1),
                                      std::span(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size()));
        }
        if (column <= kMaxCaption) window->WriteRowLabel(row, column, bytes);
        ++element, ++row;
    }
    Services().assignmentHooks->RefreshScreenFields(p);
}

void CmdSAY(TPrgData& p)
{
    if (p.formProgram) return;
    const Operand field = GetOperand(p, SayRecord::kField);
    EntryPosition at;
    at.operandType = field.type;
    at.ref = field.ref;
    const int32_t column = OperandInt(p, SayRecord::kColumn);
    const int32_t row = OperandInt(p, SayRecord::kRow);
    // A cell off the screen lays no control: its pixel place would overflow, and a control
    // there could neither be seen nor clicked.
    const DisplaySettings& display = SysData().display;
    if (column < 1 || row < 1 || column > display.videoCols || row > display.videoRows) return;
    at.column = column - 1;
    at.row = row - 1;
    TFldDesc value{};
    ResolveOperand(p, field, value);
    if (value.type == kTypeNone || p.run.stopFlag) return;
    TVisualControl* windows = Windows(p);
    auto* window =
        windows != nullptr ? dynamic_cast<TextWindow*>(windows->CurrentWindow()) : nullptr;
    if (window == nullptr) return;
    CreateEntryControl(p, at, value, *window);
}

void InstallFieldOutputCommands(std::span<CommandHandler, kCommandSlots> table)
{
    table[kOpcodePMSG] = CmdPMSG;
    table[kOpcodeDISPF] = CmdDISPF;
    table[kOpcodeSAY] = CmdSAY;
}

}  // namespace qel::screen
