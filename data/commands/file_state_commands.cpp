// The statements that choose files and ask about them: the default search file (SRCH), the
// active file of a shared buffer (SETACT, SETCBACTIVE), releasing locks (ULKALL), the record
// position (RCN), and the branches on a duplicate key (IFDUP) and on no current record (IFNA).
//
// Invariants:
//  - A file operand that names no file ends the statement with the manager's fatal error;
//    nothing is changed then.
//  - A shared-buffer number outside the program's table changes nothing.
#include "core/program/opcodes.h"
#include "core/program/program.h"
#include "core/program/statement_layouts.h"
#include "core/shared/runtime_services.h"
#include "core/vm/flow_commands.h"
#include "core/vm/operands.h"
#include "data/commands/element_values.h"
#include "data/commands/installers.h"
#include "data/commands/record_loops.h"
#include "data/manager/data_manager.h"

namespace qel::files {

namespace {

// A stored program of the 32-bit form numbers its shared-buffer entries from 0.
int32_t SharedEntryNumber(const TPrgData& p, int32_t number)
{
    return p.qel32 ? number + 1 : number;
}

void CmdSRCH(TPrgData& p)
{
    TBtrv* m = Services().dataManager;
    if (m == nullptr) return;
    if (GetOperand(p, SrchRecord::kFile).type == 0) {
        p.files.searchFile = 0;
        p.files.searchKey = 0;
        return;
    }
    const int32_t h = m->FileFromOperand(SrchRecord::kFile, true);
    if (h == 0 || !StillRunning(p)) return;
    const int32_t key = OperandInt(p, SrchRecord::kKey);
    if (!StillRunning(p)) return;
    p.files.searchFile = h;
    p.files.searchKey = key;
}

void CmdSETACT(TPrgData& p)
{
    TBtrv* m = Services().dataManager;
    if (m == nullptr) return;
    if (GetOperand(p, SetactRecord::kFile).type == 0) {
        p.files.lastFile = 0;
        p.files.lastKey = 0;
        return;
    }
    const int32_t h = m->FileFromOperand(SetactRecord::kFile, true);
    if (h == 0 || !StillRunning(p)) return;
    if (m->FileKind(h) == 'C') {
        m->RebindCodeBaseFields(h);
        return;
    }
    const int32_t entry = SharedEntryNumber(p, OperandInt(p, SetactRecord::kEntry));
    if (!StillRunning(p) || entry < 1 || entry > kSharedEntries) return;
    p.files.fileTable[static_cast<std::size_t>(entry - 1)].activeHandle = static_cast<uint32_t>(h);
}

void CmdSETCBACTIVE(TPrgData& p)
{
    TBtrv* m = Services().dataManager;
    if (m == nullptr) return;
    const int32_t h = OperandInt(p, LeadingRecord::kValue);
    if (StillRunning(p)) m->RebindCodeBaseFields(h);
}

void CmdULKALL(TPrgData&)
{
    if (TBtrv* m = Services().dataManager) m->UnlockAll();
}

void CmdRCN(TPrgData& p)
{
    TBtrv* m = Services().dataManager;
    if (m == nullptr) return;
    const Operand field = GetOperand(p, RcnRecord::kField);
    if (OperandByte(p, RcnRecord::kAction) == 'S') {
        const int32_t position = ValueInt(p, field);
        const int32_t h = m->FileFromOperand(RcnRecord::kFile, true);
        if (h == 0 || !StillRunning(p)) return;
        const char kind = m->FileKind(h);
        if (kind == 'B' || kind == 'C') {
            FindRequest find;
            find.handle = h;
            find.mode = 'D';
            find.position = position;
            find.noLock = OperandIsY(p, RcnRecord::kNoLock);
            m->FindRecord(find);
        }
    } else {
        const int32_t h = m->FileFromOperand(RcnRecord::kFile, false);
        if (h == 0 || !StillRunning(p)) return;
        const int32_t position = m->RecordPosition(h);
        if (field.type != 0) StoreInteger(p, field, position);
    }
    if (StillRunning(p)) RefreshFields(p);
}

// The finder looks for another record with the current record's value of the key.
void CmdIFDUP(TPrgData& p)
{
    TBtrv* m = Services().dataManager;
    if (m == nullptr) return;
    // The entry is written as a file operand is: the program's file of that definition.
    const Operand entry{'N', OperandDword(p, IfDupRecord::kEntry)};
    const int32_t h = m->ResolveFileOperand(entry, false, false);
    if (h == 0 || !StillRunning(p)) return;
    FindRequest find;
    find.handle = h;
    find.mode = 'M';
    find.keyNumber = OperandByte(p, IfDupRecord::kKey);
    find.keyOnly = true;
    find.noLock = true;
    find.keepRecord = true;
    m->FindRecord(find);
    if (StillRunning(p)) IfBranch(p, m->KeyOnlyResult());
}

void CmdIFNA(TPrgData& p)
{
    TBtrv* m = Services().dataManager;
    if (m == nullptr) return;
    const int32_t h = m->FileFromOperand(IfRecord::kCondition, false);
    if (h == 0 || !StillRunning(p)) return;
    IfBranch(p, !m->FileState(2, h));
}

}  // namespace

void InstallFileStateCommands(std::span<CommandHandler, kCommandSlots> table)
{
    table[kOpcodeSRCH] = CmdSRCH;
    table[kOpcodeSETACT] = CmdSETACT;
    table[kOpcodeSETCBACTIVE] = CmdSETCBACTIVE;
    table[kOpcodeULKALL] = CmdULKALL;
    table[kOpcodeRCN] = CmdRCN;
    table[kOpcodeIFDUP] = CmdIFDUP;
    table[kOpcodeIFNA] = CmdIFNA;
}

}  // namespace qel::files
