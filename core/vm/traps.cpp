// Traps, the return core and the trap and stack statements.
#include "core/vm/traps.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/program/opcodes.h"
#include "core/program/program.h"
#include "core/program/run_error_numbers.h"
#include "core/program/run_errors.h"
#include "core/program/statement_layouts.h"
#include "core/shared/runtime_services.h"
#include "core/vm/operands.h"
#include "platform/address_space.h"
#include "platform/bytes.h"

namespace qel {

namespace {

// Longest trap list read from a program: every trap once.
constexpr uint32_t kMaxTrapList = 256;

std::size_t EntryOffset(int trapNumber)
{
    return static_cast<std::size_t>(trapNumber - 1) * kTrapEntrySize;
}

bool IsTrapNumber(int n)
{
    return n >= 1 && n <= kTrapCount;
}

uint8_t KindOf(const TPrgData& p, int n)
{
    return IsTrapNumber(n) ? p.trapTable[EntryOffset(n) + 4] : uint8_t{kTrapUnset};
}

bool IsAlpha(const std::optional<TFldDesc>& field)
{
    return field && (field->type == kTypeAlpha || field->type == kTypeVarAlpha);
}

bool InsideCode(const TPrgData& p, int32_t position)
{
    return position >= 0 && position < p.InstructionCount();
}

// How many bytes of a list value may be read: its own size when it has one.
uint32_t ListLimit(const TFldDesc& d, uint32_t most)
{
    return d.size > 0 ? std::min<uint32_t>(static_cast<uint32_t>(d.size), most) : most;
}

// The trap numbers of a trap list operand: bytes ended by 0.
std::vector<int> TrapList(TPrgData& p, std::size_t offset)
{
    std::vector<int> traps;
    const Operand op = GetOperand(p, offset);
    if (op.type == 0) return traps;
    const TFldDesc d = Resolve(p, op);
    if (d.type == kTypeNone || d.data == kNil) return traps;
    const uint32_t limit = ListLimit(d, kMaxTrapList);
    for (uint32_t i = 0; i < limit; ++i) {
        const std::optional<uint8_t> b = ProgramMemory().tryRead<uint8_t>(d.data + i);
        if (!b || *b == 0) break;
        traps.push_back(*b);
    }
    return traps;
}

// The field operand of XTRAP; nullopt when none was written.
std::optional<TFldDesc> FieldOperand(TPrgData& p, std::size_t offset)
{
    const Operand op = GetOperand(p, offset);
    if (op.type == 0) return std::nullopt;
    return Resolve(p, op);
}

// A table-bound field holds a table handle, not storage; its bytes cannot be pushed.
bool HasStorage(const TFldDesc& d)
{
    return d.type != kTypeNone && d.type != kTypeTableField && d.data != kNil;
}

// A popped mark that does not lie in the temporary area is no mark of ours: using it would
// let the next statement's temporaries land outside the area.
void ApplyMark(TPrgData& p, int32_t mark)
{
    if (mark >= 0 && mark <= p.tempSize) p.tempMark = mark;
}

bool PushFrame(TPrgData& p, int32_t position)
{
    if (!p.stack.PushInt(position)) return false;
    if (p.stack.PushInt(p.tempMark)) return true;
    p.stack.MovePointer(-4, true);  // half a frame would be read as a whole one later
    return false;
}


void RunFileKeyDefault(TPrgData& p, int n)
{
    FileKeyActions& a = *Services().fileKeys;
    switch (n) {
    case 5:
        a.TrapFindFirst(p);
        break;
    case 6:
        a.TrapFindLast(p);
        break;
    case 7:
        a.TrapFindPrev(p);
        break;
    case 8:
        a.TrapFindNext(p);
        break;
    case 9:
        a.TrapFindEqual(p);
        break;
    default:
        break;
    }
}

bool IsFileKey(int n)
{
    return n >= kTrapF5 && n <= kTrapF9;
}

// The one query with a side effect: a character-screen program asked about a file key while
// it waits in a field leaves the entry, because the key's action takes over.
void LeaveEntryForFileKey(TPrgData& p)
{
    if (!p.formProgram) p.entry.entryInProgress = false;
}

class TrapLoopServices : public LoopServices {
public:
    TrapLoopServices() : LoopServices(true) { }
    bool PushNestedMarkers(TPrgData& p) override { return qel::PushNestedMarkers(p); }
    bool TrapIgnored(TPrgData& p, int n) override { return qel::TrapIgnored(p, n); }
    bool TrapIsSet(TPrgData& p, int n) override { return qel::TrapIsSet(p, n); }
    void RaisePendingTrap(TPrgData& p) override { qel::RaisePendingTrap(p); }
};

}  // namespace

// ---- The trap table --------------------------------------------------------------------

TrapEntry GetTrap(const TPrgData& p, int n)
{
    if (!IsTrapNumber(n)) return {};
    const uint8_t* e = p.trapTable.data() + EntryOffset(n);
    return {loadLE<int32_t>(e), e[4]};
}

void SetTrap(TPrgData& p, int n, const TrapEntry& entry)
{
    if (!IsTrapNumber(n)) return;
    uint8_t* e = p.trapTable.data() + EntryOffset(n);
    storeLE<int32_t>(e, entry.target);
    e[4] = entry.kind;
    if (p.formProgram && p.screen.currentForm != 0) p.screen.trapsChanged = true;
}

uint8_t TrapKindOfLetter(char letter)
{
    switch (letter) {
    case 'G':
        return kTrapGoto;
    case 'S':
        return kTrapGosub;
    case 'I':
        return kTrapIgnore;
    case 'F':
        return kTrapReturnFalse;
    case 'T':
        return kTrapReturnTrue;
    default:
        return kTrapUnset;
    }
}

void ClearTraps(TPrgData& p)
{
    for (int n = 1; n <= kTrapCount; ++n) p.trapTable[EntryOffset(n) + 4] = kTrapUnset;
}

void IgnoreFnKeyTraps(TPrgData& p)
{
    for (int n = 1; n <= kTrapESC; ++n) p.trapTable[EntryOffset(n) + 4] = kTrapIgnore;
}

void ResetTraps(TPrgData& p, char letter)
{
    if (letter == 'N') return;
    ClearTraps(p);
    if (letter == 'I') IgnoreFnKeyTraps(p);
}

bool TrapIsSet(TPrgData& p, int n)
{
    if (n == 0) return false;
    const uint8_t kind = KindOf(p, n);
    if (IsFileKey(n) && p.entry.fieldEntry) {
        LeaveEntryForFileKey(p);
        return kind != kTrapIgnore;
    }
    if (kind == kTrapGoto || kind == kTrapGosub) return true;
    return n == kTrapRLCK && (kind == kTrapReturnFalse || kind == kTrapReturnTrue);
}

bool TrapIgnored(const TPrgData& p, int n)
{
    if (n == 0) return false;
    const uint8_t kind = KindOf(p, n);
    if (n == kTrapINT) return kind == kTrapIgnore || kind == kTrapUnset;
    return kind == kTrapIgnore;
}

bool TrapUnset(const TPrgData& p, int n)
{
    return n != 0 && KindOf(p, n) == kTrapUnset;
}

std::optional<int32_t> TrapLocation(TPrgData& p, int n)
{
    const TrapEntry e = GetTrap(p, n);
    // TRAP keeps a form program's gosub targets as code positions (its forms run them).
    if (p.formProgram && e.kind == kTrapGosub) {
        if (InsideCode(p, e.target)) return e.target;
        RunFatal("Invalid code position: " + std::to_string(e.target));
        return std::nullopt;
    }
    const std::optional<int32_t> target = p.LabelTarget(e.target);
    if (target && InsideCode(p, *target)) return target;
    RunFatal("Invalid label number: " + std::to_string(e.target));
    return std::nullopt;
}

void SaveTraps(TPrgData& p, const std::optional<TFldDesc>& field, char letter)
{
    if (IsAlpha(field)) {
        if (field->size < static_cast<int32_t>(kTrapTableSize)) {
            RunWarningNo(kErrTrapSave);
            return;
        }
        ProgramMemory().writeBytes(field->data, p.trapTable);
    } else {
        p.savedTrapTables.push_back(p.trapTable);
    }
    ResetTraps(p, letter);
}

void RestoreTraps(TPrgData& p, const std::optional<TFldDesc>& field)
{
    if (IsAlpha(field)) {
        if (field->size < static_cast<int32_t>(kTrapTableSize)) {
            RunWarningNo(kErrTrapSave);
            return;
        }
        ProgramMemory().readBytes(field->data, p.trapTable);
        return;
    }
    if (p.savedTrapTables.empty()) {
        RunWarningNo(kErrTrapSave);
        return;
    }
    p.trapTable = p.savedTrapTables.back();
    p.savedTrapTables.pop_back();
}

void RaiseTrap(TPrgData& p, int n)
{
    switch (KindOf(p, n)) {
    case kTrapUnset:
        if (!IsFileKey(n)) return;
        --p.run.programCounter;  // the interrupted statement runs again after the action
        RunFileKeyDefault(p, n);
        return;
    case kTrapGoto:
        if (const auto at = TrapLocation(p, n)) p.run.programCounter = *at;
        return;
    case kTrapGosub: {
        const auto at = TrapLocation(p, n);
        if (at && PushReturnRepeat(p)) p.run.programCounter = *at;
        return;
    }
    default:
        // Ignore, return false and return true are read by whoever met the key.
        return;
    }
}

void RaisePendingTrap(TPrgData& p)
{
    p.run.trapPending = false;
    const int n = p.run.pendingTrap;
    if (n == 0) return;
    // Cleared first: the trap's own action may make another trap pending.
    p.run.pendingTrap = 0;
    RaiseTrap(p, n);
}

FileKeyActions& DefaultFileKeyActions()
{
    static NoFileKeyActions actions;
    return actions;
}

// ---- The return core -------------------------------------------------------------------

bool PushReturn(TPrgData& p)
{
    return PushFrame(p, p.run.programCounter);
}

bool PushReturnRepeat(TPrgData& p)
{
    --p.run.programCounter;
    return PushReturn(p);
}

bool PushNestedMarkers(TPrgData& p)
{
    return PushFrame(p, kNestedRunMarker);
}

bool PopReturn(TPrgData& p, Operand value)
{
    int32_t mark = 0;
    int32_t counter = 0;
    if (!p.stack.Pop(mark, false)) return false;
    ApplyMark(p, mark);
    if (!p.stack.Pop(counter, false)) return false;
    switch (counter) {
    case kNestedRunMarker:
        if (value.type != 0)
            ResolveOperand(p, value, p.expr.returnValue);
        else
            p.expr.returnValue.type = kTypeNone;
        p.run.nestedReturn = true;
        break;
    case kEventRunMarker:
        p.expr.returnValue = TFldDesc{};
        if (value.type != 0) ResolveOperand(p, value, p.expr.returnValue);
        p.run.eventReturn = true;
        break;
    default:
        if (value.type != 0) ResolveOperand(p, value, p.expr.returnValue);
        p.run.programCounter = counter;
        break;
    }
    return true;
}

LoopServices& StackLoopServices()
{
    static TrapLoopServices services;
    return services;
}

// ---- Statements --------------------------------------------------------------------------

void CmdTRAP(TPrgData& p)
{
    const uint8_t kind = TrapKindOfLetter(static_cast<char>(OperandByte(p, TrapRecord::kAction)));
    int32_t target = static_cast<int32_t>(OperandDword(p, TrapRecord::kLabel));
    if (p.formProgram && kind == kTrapGosub) target = p.LabelTarget(target).value_or(-1);
    for (int n : TrapList(p, TrapRecord::kTraps)) SetTrap(p, n, {target, kind});
}

void CmdXTRAP(TPrgData& p)
{
    switch (OperandByte(p, XtrapRecord::kAction)) {
    case 'C':
        ResetTraps(p, static_cast<char>(OperandByte(p, XtrapRecord::kReset)));
        break;
    case 'R':
        RestoreTraps(p, FieldOperand(p, XtrapRecord::kField));
        break;
    case 'S':
        SaveTraps(p, FieldOperand(p, XtrapRecord::kField),
                  static_cast<char>(OperandByte(p, XtrapRecord::kReset)));
        break;
    default:
        break;
    }
}

void CmdPUSHT(TPrgData& p)
{
    for (int n : TrapList(p, LeadingRecord::kValue)) {
        if (!p.stack.PushTrap(n)) return;
    }
}

void CmdPOPT(TPrgData& p)
{
    for (int n : TrapList(p, LeadingRecord::kValue)) {
        if (!p.stack.PopTrap(n)) return;
    }
}

void CmdPOPS(TPrgData& p)
{
    const bool quiet = OperandIsY(p, PopsRecord::kQuiet);
    int32_t mark = 0;
    int32_t position = 0;
    if (!p.stack.Pop(mark, quiet)) return;
    if (!p.stack.Pop(position, quiet)) return;
    if (position == kNestedRunMarker) {
        // A nested run's frame stays: its caller is waiting for the RET that pops it. The
        // program's mark stays too, or the caller's temporaries would be released under it.
        p.stack.PushInt(kNestedRunMarker);
        p.stack.PushInt(mark);
        return;
    }
    ApplyMark(p, mark);
}

void CmdPUSHF(TPrgData& p)
{
    for (const Operand& op : OperandList(p, LeadingRecord::kValue)) {
        const TFldDesc d = Resolve(p, op);
        if (d.type == kTypeNone) return;  // already reported
        if (!HasStorage(d)) continue;
        if (!p.stack.PushField(d.data, d.size)) return;
    }
}

void CmdPOPF(TPrgData& p)
{
    for (const Operand& op : OperandList(p, LeadingRecord::kValue)) {
        const TFldDesc d = Resolve(p, op);
        if (d.type == kTypeNone) return;
        if (!HasStorage(d)) continue;
        if (!p.stack.PopField(d.data, d.size)) return;
    }
}

void InstallTrapCommands(std::span<CommandHandler, kCommandSlots> table)
{
    table[kOpcodeTRAP] = CmdTRAP;
    table[kOpcodePOPS] = CmdPOPS;
    table[kOpcodeXTRAP] = CmdXTRAP;
    table[kOpcodePUSHF] = CmdPUSHF;
    table[kOpcodePOPF] = CmdPOPF;
    table[kOpcodePUSHT] = CmdPUSHT;
    table[kOpcodePOPT] = CmdPOPT;
}

}  // namespace qel
