// CHAIN, QUIT, EXEC, the program slots, PARAM, TRACE and the small statements beside them.
#include "core/runtime/program_control.h"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string>

#include "core/output/control_services.h"
#include "core/program/fld_desc.h"
#include "core/program/opcodes.h"
#include "core/program/program.h"
#include "core/program/run_error_numbers.h"
#include "core/program/run_errors.h"
#include "core/program/statement_layouts.h"
#include "core/program/trace.h"
#include "core/runtime/child_instance.h"
#include "core/runtime/program_control_state.h"
#include "core/runtime/replace_program.h"
#include "core/runtime/shell_execute.h"
#include "core/runtime/start_program.h"
#include "core/shared/runtime_services.h"
#include "core/shared/runtime_settings.h"
#include "core/vm/operands.h"
#include "platform/address_space.h"
#include "platform/codepage.h"
#include "platform/dialogs.h"
#include "platform/message_queue.h"
#include "platform/paths.h"

namespace qel {

namespace {

// A longer name given to RAP is cut to this length, not refused.
constexpr std::size_t kMaxSlotName = 60;

// Only a capital Y means yes; a small y, a blank or a zero byte means no.
bool Yes(const TPrgData& p, std::size_t offset)
{
    return OperandByte(p, offset) == 'Y';
}

std::string Trimmed(std::string text)
{
    return TrimTrailingBlanks(text);
}

// With a data path of C:\DATA, MENU becomes C:\DATA\MENU, while a name that has its own folder
// stays as given.
std::string WithDataPath(std::string name)
{
    if (!ExtractFilePath(name).empty() || Settings().dataPath.empty()) return name;
    return IncludeTrailingBackslash(Settings().dataPath) + name;
}

// The operands of a program's parameter list, up to the type byte 0.
std::vector<Operand> ParameterOperands(const TPrgData& p)
{
    std::vector<Operand> ops;
    // Only whole operands are read; a tail shorter than kOperandSize is ignored.
    for (std::size_t at = 0; at + kOperandSize <= p.parameterList.size(); at += kOperandSize) {
        const Operand op = Operand::FromBytes(std::span(p.parameterList).subspan(at, kOperandSize));
        if (op.type == 0) break;
        ops.push_back(op);
    }
    return ops;
}

// StoreToOperand takes a field description with an address in program memory, so the text is first
// copied to a temporary there. An empty text still gets one byte for a real address, while its
// described length stays 0. When no temporary can be had, the target keeps its value.
void StoreText(TPrgData& p, Operand target, const std::string& text)
{
    const auto n = static_cast<int32_t>(text.size());
    const VAddr at = TempAlloc(p, std::max(n, 1));
    if (at == kNil) return;
    ProgramMemory().writeBytes(
        at, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    StoreToOperand(p, target.type, target.ref, MakeFldDesc(kTypeAlpha, at, n, n, 0));
}

// The two chain settings are raised only around the launch and are false again afterwards, whether
// or not it worked. `problem` doubles as the result: empty means started, and its first text
// stands when there is no instance table.
void LaunchNewRuntime(TPrgData& p, const std::string& name, bool noDelete, bool noSave)
{
    const std::string text = ChainParamText(p);
    Settings().chainNoDelete = noDelete;
    Settings().chainNoSave = noSave;
    std::string problem = "this runtime has no instance table";
    if (InstanceTable* table = Services().chainInstances) {
        const ChildLaunch launched = LaunchChildInstance(*table, name, text);
        problem = launched.pid != 0 ? std::string() : launched.problem;
    }
    Settings().chainNoDelete = false;
    Settings().chainNoSave = false;
    if (!problem.empty())
        RunWarning("A new runtime for " + name + " could not be started: " + problem);
}

}  // namespace

// ---- Parameter lists ---------------------------------------------------------------------

void SetParamList(TPrgData& program, char type, uint32_t ref, TPrgData& target)
{
    // Clearing comes first, so each early return leaves an empty list instead of the previous
    // call's parameters.
    target.parameterList.fill(0);
    if (type == 0) return;
    const TFldDesc d = Resolve(program, {type, ref});
    if (d.type == kTypeNone || d.data == kNil || d.size <= 0) return;
    // A list that is too long is refused whole, since a cut could fall inside an operand. One of
    // exactly kParameterListSize bytes still fits.
    if (static_cast<std::size_t>(d.size) > kParameterListSize) {
        RunWarningNo(kErrParameterList);
        return;
    }
    ProgramMemory().readBytes(
        d.data, std::span(target.parameterList).first(static_cast<std::size_t>(d.size)));
}

// The list holds operands, not values: a field changed after this call is seen with its new value
// when the list is read.
void CopyParamList(TPrgData& program, std::size_t operandOffset)
{
    const Operand op = GetOperand(program, operandOffset);
    SetParamList(program, op.type, op.ref, program);
}

// The values A and B'C give "''A','B''C''", double quotes included: each value has its own single
// quotes, and one more single quote stands just inside each double quote. Without parameters the
// result is "''". The values are read now, from the program's own parameter list, which must
// already be filled.
std::string ChainParamText(TPrgData& program)
{
    std::string text = "\"'";
    bool first = true;
    for (const Operand& op : ParameterOperands(program)) {
        if (!first) text += ',';
        first = false;
        text += '\'';
        for (const char ch : ValueText(program, op)) {
            // Doubled, so that the receiving side can tell a quote of the value from the end.
            if (ch == '\'') text += '\'';
            text += ch;
        }
        text += '\'';
    }
    text += "'\"";
    return text;
}

// Splits at commas outside quotes and leaves the quotes in the parts: 'A,B','C''D' gives the two
// parts 'A,B' and 'C''D'. An empty text gives one empty part, not none.
std::vector<std::string> SplitParamText(std::string_view text)
{
    std::vector<std::string> parts;
    std::string part;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        if (ch == '\'') {
            // Only a quote at the start of a part opens; inside, '' is a quote of the value.
            if (!quoted && part.empty()) {
                quoted = true;
            } else if (quoted && i + 1 < text.size() && text[i + 1] == '\'') {
                // Both quotes of the pair are kept, one here and one below; ParamPartValue folds
                // them into one. Skipping the second keeps it from being taken for the closing
                // quote.
                part += ch;
                ++i;
            } else if (quoted) {
                quoted = false;
            }
            part += ch;
            continue;
        }
        if (ch == ',' && !quoted) {
            parts.push_back(std::move(part));
            part.clear();
            continue;
        }
        part += ch;
    }
    parts.push_back(std::move(part));
    return parts;
}

// The part 'B''C' gives B'C. An empty value, written as two quotes, gives nullopt, so
// ReceiveCmdLineParams leaves its field as it was instead of blanking it.
std::optional<std::string> ParamPartValue(std::string_view part)
{
    if (part.size() <= 2) return std::nullopt;
    std::string_view inner = part.substr(1, part.size() - 2);
    if (part.front() != '\'' || part.back() != '\'') return std::string(inner);
    std::string value;
    for (std::size_t i = 0; i < inner.size(); ++i) {
        value += inner[i];
        if (inner[i] == '\'' && i + 1 < inner.size() && inner[i + 1] == '\'') ++i;
    }
    return value;
}

// Parts and fields are paired by position, and the surplus of either side is ignored.
void ReceiveCmdLineParams(TPrgData& program, std::span<const Operand> fields)
{
    const std::vector<std::string> parts = SplitParamText(Settings().cmdLineParams);
    const std::size_t n = std::min(parts.size(), fields.size());
    for (std::size_t i = 0; i < n; ++i)
        if (std::optional<std::string> value = ParamPartValue(parts[i]))
            StoreText(program, fields[i], *value);
    // The text serves one PARAM only; with it gone, a later PARAM turns to the parent's list.
    Settings().cmdLineParams.clear();
}

// ---- Program slots -----------------------------------------------------------------------

void RunProgramSlot(int32_t slot)
{
    // Runs the slot's program as a child inside this call, so the caller's statement goes on only
    // when the child has ended. An empty slot does nothing, and a number outside 1 to
    // kProgramSlotCount only warns.
    TPrgData* caller = CurrentProgram();
    if (caller == nullptr) return;
    if (slot < 1 || slot > static_cast<int32_t>(kProgramSlotCount)) {
        RunWarningNo(kErrBadSlot);
        return;
    }
    const ProgramSlot s = caller->programSlots[static_cast<std::size_t>(slot - 1)];
    if (s.name.empty()) return;
    // The operand kept by RAP is resolved now, so the child gets the values of this moment and not
    // those at the time of RAP.
    if (s.owner != nullptr)
        SetParamList(*caller, static_cast<char>(s.kind), s.operandRef, *s.owner);

    std::string name = WithDataPath(Trimmed(s.name));
    if (ExtractFileExt(name).empty()) name += ".RUN";
    std::unique_ptr<TPrgData> child = TPrgData::Create({name, false, caller});
    // Nothing of the caller's entry state has been changed yet, so a failed load needs no
    // restoring.
    if (!child->loaded) return;

    // The child works on a copy, so a RAP in it does not change the caller's slots.
    child->programSlots = caller->programSlots;
    // The caller may be in the middle of field entry; the flag is put away for the child's run and
    // given back at the end.
    const bool fieldEntry = caller->entry.fieldEntry;
    caller->entry.fieldEntry = false;
    // The child is made current before its base window is created and its code runs.
    SetCurrentProgram(child.get());
    if (TVisualControl* windows = Windows(*child))
        if (auto base = Services().screen->CreateBaseWindow(*child))
            windows->SetBaseWindow(std::move(base));
    try {
        // The owning pointer itself is handed over, so it may hold another program afterwards. The
        // lines below must go through `child`, not through a pointer kept from before.
        RunReplaceable(child);
    } catch (const std::exception& e) {
        RunFatal(std::string("Internal error in program ") + name + ": " + e.what());
    } catch (...) {
        RunFatal("Internal error in program " + name);
    }
    // The control state is released while its program still exists, and the caller becomes current
    // only after the child is destroyed.
    ReleaseProgramControl(*child);
    child.reset();
    SetCurrentProgram(caller);
    caller->entry.fieldEntry = fieldEntry;
}

// ---- One-shot flags ----------------------------------------------------------------------

bool TakeNoValidMsg(TPrgData& program)
{
    // Reading clears the flag, so one NOVLDMSG answers true to one call; the next gets false until
    // the statement runs again.
    return std::exchange(program.entry.noValidationMessage, false);
}

bool TakeAutoEnter(TPrgData& program)
{
    return std::exchange(program.entry.autoEnter, false);
}

bool TakeModalFlag(TPrgData& program)
{
    return std::exchange(program.entry.modalDialogOpen, false);
}

// ---- Statements --------------------------------------------------------------------------

void CmdCHAIN(TPrgData& p)
{
    // PARAM takes nothing from a parent while this setting is on, so CHAIN turns it off first.
    Settings().launchedAsChild = false;
    // This must come before LaunchNewRuntime, which builds its parameter text from the list filled
    // here.
    CopyParamList(p, ChainRecord::kWith);
    const std::string name =
        WithDataPath(Trimmed(UpperCase1252(OperandText(p, ChainRecord::kProgram))));
    const bool noBaseWindow = Yes(p, ChainRecord::kNoBaseWindow);
    const bool noDelete = Yes(p, ChainRecord::kNoDelete);
    const bool noSave = Yes(p, ChainRecord::kNoSave);
    if (Yes(p, ChainRecord::kNewRuntime)) {
        LaunchNewRuntime(p, name, noDelete, noSave);
        return;
    }
    // An explicit .RWN or .RUN decides; without either, the target is of the same kind as the
    // running program. From a form program, MENU is a form target and MENU.RUN is not. The name
    // was put in upper case above, so these searches need only one spelling.
    const bool formTarget = name.find(".RWN") != std::string::npos ||
                            (name.find(".RUN") == std::string::npos && p.formProgram);
    p.run.chainTarget = name;
    p.run.chainKind = formTarget ? 1 : 0;
    Settings().chainNoDelete = noDelete;
    Settings().chainNoSave = noSave;
    // With a main menu and an open form, the chain is only posted to the form and the current
    // event is told to return. chainPending stays unset on this path, but the target and kind are
    // already stored for whoever handles the message.
    if (p.header.mainMenu != 0 && p.screen.currentForm != 0) {
        PostedMessages().post(p.screen.currentForm, UM_CHAINPROGRAM, p.run.chainKind);
        p.run.eventReturn = true;
        return;
    }
    p.run.chainPending = true;
    p.run.chainPosition = p.run.programCounter;
    // NOBASEWIND is read and ignored: every character-screen program gets its base window.
    (void)noBaseWindow;
    // Only a character-mode target is passed on here; for a form target the pending mark, target
    // and position are what this statement leaves behind.
    if (!formTarget) StartProgram(name);
}

// Only raises the flag; the statement itself returns normally.
void CmdQUIT(TPrgData& p)
{
    p.run.stopFlag = true;
}

void CmdEXEC(TPrgData& p)
{
    const bool wait = Yes(p, ExecRecord::kWait);
    const std::string file = Trimmed(OperandText(p, ExecRecord::kFile));
    const std::string params = GetOperand(p, ExecRecord::kParameters).type != 0
                                   ? Trimmed(OperandText(p, ExecRecord::kParameters))
                                   : std::string();
    // Taken before the wait, because `p` must not be touched afterwards without asking it. The
    // operands are read before the wait for the same reason.
    const auto alive = WatchProgram(p);
    if (wait) ++WaitingExecCount();
    const int32_t result = ShellExecuteWait("OPEN", file, params, Settings().dataPath, wait);
    // Lowered before the check below, so the count stays balanced even when the program has gone.
    // It is a count and not a flag because another waiting EXEC can start during the wait.
    if (wait) --WaitingExecCount();
    // The wait lets the application run; the program may be gone by now.
    if (alive.expired()) return;
    // A start that failed is no success, whatever its code.
    p.run.execResult = result >= 0 && result < 32;
}

// Slots are numbered from 1, so slot 1 is element 0. The program name is copied as text now, but
// of the WITH operand only type and reference are kept; RunProgramSlot resolves them when the slot
// is run.
void CmdRAP(TPrgData& p)
{
    const int32_t n = OperandInt(p, RapRecord::kSlot);
    if (n < 1 || n > static_cast<int32_t>(kProgramSlotCount)) {
        RunWarningNo(kErrBadSlot);
        return;
    }
    ProgramSlot& slot = p.programSlots[static_cast<std::size_t>(n - 1)];
    slot.name = OperandText(p, RapRecord::kProgram).substr(0, kMaxSlotName);
    const Operand with = GetOperand(p, RapRecord::kWith);
    slot.kind = static_cast<uint8_t>(with.type);
    slot.operandRef = with.ref;
    slot.owner = &p;
}

void CmdCHAINR(TPrgData& p)
{
    RunProgramSlot(OperandInt(p, LeadingRecord::kValue));
}

// Fills the fields from one source: the command-line text while there is any, else the parent's
// parameter list. Fields beyond the values supplied keep their contents.
void CmdPARAM(TPrgData& p)
{
    const std::vector<Operand> fields = OperandList(p, LeadingRecord::kValue);
    if (fields.empty()) return;
    if (!Settings().cmdLineParams.empty()) {
        ReceiveCmdLineParams(p, fields);
        return;
    }
    if (p.parent == nullptr || Settings().launchedAsChild) return;
    TPrgData& parent = *p.parent;
    const std::vector<Operand> values = ParameterOperands(parent);
    const std::size_t n = std::min(values.size(), fields.size());
    for (std::size_t i = 0; i < n; ++i) {
        // The operand belongs to the parent and must be resolved there; only the store is done in
        // this program.
        const TFldDesc value = Resolve(parent, values[i]);
        // A value that can't be resolved is skipped without shifting the rest: the third value
        // still goes to the third field.
        if (value.type == kTypeNone) continue;
        StoreToOperand(p, fields[i].type, fields[i].ref, value);
    }
}

// S opens the trace file, W writes a line and X closes it; another action byte is ignored. Only a
// failed open warns.
void CmdTRACE(TPrgData& p)
{
    switch (OperandByte(p, TraceRecord::kAction)) {
    case 'S': {
        const std::string name = Trimmed(OperandText(p, TraceRecord::kText));
        if (!OpenTrace(name, Yes(p, TraceRecord::kAppend)))
            RunWarning("Unable to open file: " + name);
        break;
    }
    case 'W':
        // Tested first, so that with tracing off the text operand is not even evaluated.
        if (TraceOn()) TraceLine(OperandText(p, TraceRecord::kText));
        break;
    case 'X':
        CloseTrace();
        break;
    default:
        break;
    }
}

void CmdBELL(TPrgData&)
{
    Dialogs().beep(MB_ICONWARNING);
}

namespace {

void PlayAndWait(const std::string& name)
{
    // No default sound when the file is not there, as a missing sound never had one.
    if (std::optional<std::filesystem::path> path = ResolvePath(name))
        Services().screen->PlaySoundFile(path->string(), kMaxSoundMilliseconds);
}

}  // namespace

void CmdSOUND(TPrgData& p)
{
    if (GetOperand(p, SoundRecord::kFile).type == 0) return;
    PlayAndWait(Trimmed(OperandText(p, SoundRecord::kFile)));
}

// Upper case comes first so that ding.wav is seen to have its extension, while ding becomes
// DING.WAV. The search accepts .WAV anywhere in the name, not just at its end.
void CmdPLAYWAV(TPrgData& p)
{
    std::string name = Trimmed(UpperCase1252(OperandText(p, LeadingRecord::kValue)));
    if (name.find(".WAV") == std::string::npos) name += ".WAV";
    PlayAndWait(name);
}

void CmdCURSOR(TPrgData& p)
{
    Services().screen->SetBusyCursor(Yes(p, CursorRecord::kWait));
}

void CmdUPAR(TPrgData& p)
{
    p.entry.upArrowPosition = p.run.programCounter;
}

// The field is kept as an operand, not as an address, so REWRAP finds it again wherever it then
// lives. The width is worked out from the columns once and reused by each REWRAP until the next
// WRAP.
void CmdWRAP(TPrgData& p)
{
    ProgramControlState& s = ControlState(p);
    s.wrapField = GetOperand(p, WrapRecord::kField);
    s.memoWidth = MemoWidthPixels(OperandInt(p, WrapRecord::kColumns),
                                  Services().screen->CharacterCellWidth());
    CmdREWRAP(p);
}

// Loads the memo again from the field's present contents. It does nothing without a wrap field, or
// when the field is not alphanumeric, has no length or has no storage; the memo then keeps its
// text.
void CmdREWRAP(TPrgData& p)
{
    ProgramControlState& s = ControlState(p);
    if (s.wrapField.type == 0) return;
    const TFldDesc d = Resolve(p, s.wrapField);
    // A table field is judged by the type of the data it stands for.
    const bool alpha =
        d.type == kTypeAlpha || (d.type == kTypeTableField && d.realType == kTypeAlpha);
    if (!alpha || d.dispLen <= 0 || d.data == kNil) return;
    // The memo shows one character less than the field holds, as it always has.
    const auto n = static_cast<std::size_t>(d.dispLen - 1);
    std::string text(n, '\0');
    // A display length of 81 loads 80 characters, and a length of 1 loads an empty text. Memory
    // that can't be read also gives an empty memo rather than leaving the old text.
    if (n > 0 && ProgramMemory().valid(d.data, n))
        ProgramMemory().readBytes(d.data, std::span(reinterpret_cast<uint8_t*>(text.data()), n));
    else
        text.clear();
    LoadWrapMemo(s, s.memoWidth, Services().screen->CharacterCellWidth(), std::move(text));
}

void CmdCLRPE(TPrgData& p)
{
    p.print.error = 0;
}

// Anything but Y turns the setting off.
void CmdPRTALL(TPrgData& p)
{
    p.print.all = Yes(p, OnOffRecord::kOn);
}

namespace {

// The flag is a template argument, so each instance is a plain function that fits CommandHandler
// and needs no data of its own. Running the statement twice before the flag is taken is the same
// as running it once.
template <bool EntryState::*Flag>
void SetOneShot(TPrgData& p)
{
    p.entry.*Flag = true;
}

void DoNothing(TPrgData&) { }

}  // namespace

void InstallProgramControlCommands(std::span<CommandHandler, kCommandSlots> table)
{
    struct Slot {
        uint16_t opcode;
        CommandHandler handler;
    };
    static constexpr Slot kSlots[] = {
        {kOpcodeCHAIN, CmdCHAIN},
        {kOpcodeQUIT, CmdQUIT},
        {kOpcodeEXEC, CmdEXEC},
        {kOpcodeRAP, CmdRAP},
        {kOpcodeCHAINR, CmdCHAINR},
        {kOpcodePARAM, CmdPARAM},
        {kOpcodeTRACE, CmdTRACE},
        {kOpcodeBELL, CmdBELL},
        {kOpcodeSOUND, CmdSOUND},
        {kOpcodePLAYWAV, CmdPLAYWAV},
        {kOpcodeCURSOR, CmdCURSOR},
        {kOpcodeUPAR, CmdUPAR},
        {kOpcodeWRAP, CmdWRAP},
        {kOpcodeREWRAP, CmdREWRAP},
        {kOpcodeCLRPE, CmdCLRPE},
        {kOpcodePRTALL, CmdPRTALL},
        {kOpcodeNOREDSP, SetOneShot<&EntryState::noRedisplay>},
        {kOpcodeAUTOINC, SetOneShot<&EntryState::autoInc>},
        {kOpcodeLIST_EXIT, SetOneShot<&EntryState::listExit>},
        {kOpcodeNORSTRT, SetOneShot<&EntryState::noRestart>},
        {kOpcodeNOVLDMSG, SetOneShot<&EntryState::noValidationMessage>},
        {kOpcodeAUTOENTER, SetOneShot<&EntryState::autoEnter>},
        {kOpcodeAUTODEC, SetOneShot<&EntryState::autoDec>},
        {kOpcodeAUTONEW, SetOneShot<&EntryState::autoNew>},
    };
    // Only the entries listed are written; the rest of the table stays as it was. Opcodes index
    // the table directly, so each must be below kCommandSlots.
    for (const Slot& s : kSlots) table[s.opcode] = s.handler;
    // Accepted so that programs compile and run; they had work only on old systems.
    static constexpr uint16_t kNoAction[] = {
        kOpcodeCOMMENT, kOpcodeBRKRET, kOpcodePAINT,   kOpcodeNONE105,
        kOpcodeCOLOR,   kOpcodeNOP,    kOpcodeBKG,     kOpcodeFRG,
        kOpcodeREV,     kOpcodeFILTER, kOpcodePRT_NUM, kOpcodePOKE,
        kOpcodePEEK,    kOpcodeMOUSE,  kOpcodeCOMM,    kOpcodeCLIK_SRCH_LIMIT,
    };
    // This runs after the loop above, so an opcode put in both lists would end up doing nothing.
    for (const uint16_t opcode : kNoAction) table[opcode] = DoNothing;
}

}  // namespace qel
