// SAVE, DEL, DALL and CLR: the write statements over the manager's save, delete and clear.
//
// Invariants:
//  - A write the engine refused is reported (a warning, or the jump to the statement's ERR
//    label), never taken for done; a locked record in a character-screen program with the
//    lock trap set raises the trap instead.
//  - DALL's counter ends holding the number of records deleted, and the file's buffer is
//    left cleared, however the loop ended.
#include "core/program/program.h"
#include "core/program/run_error_numbers.h"
#include "core/program/statement_layouts.h"
#include "core/shared/runtime_services.h"
#include "core/vm/operands.h"
#include "core/vm/traps.h"
#include "data/commands/file_commands.h"
#include "data/commands/record_loops.h"
#include "data/manager/data_manager.h"
#include "platform/dialogs.h"

namespace qel::files {

namespace {

int32_t Label(const TPrgData& p, std::size_t offset)
{
    return static_cast<int32_t>(OperandDword(p, offset));
}

// The question before a write; false when the user cancelled (the GOTO label is taken).
bool Confirmed(TPrgData& p, int32_t handle, std::size_t confirmAt, std::size_t gotoAt,
               int question, std::string_view caption)
{
    if (OperandByte(p, confirmAt) == 'N') return true;
    if (Services().dataManager->ConfirmBox({}, handle, question, caption) != IDCANCEL) return true;
    if (CurrentProgram() == &p && Label(p, gotoAt) > 0) JumpToLabel(p, Label(p, gotoAt));
    return false;
}

// After a write: the lock trap, the report of a failure, or the redisplay of success.
void Finish(TPrgData& p, int32_t handle, std::size_t errorAt)
{
    if (CurrentProgram() != &p) return;
    TBtrv& m = *Services().dataManager;
    const int32_t status = m.LastStatus();
    if (status == kStatusRecordLocked && !p.formProgram && TrapIsSet(p, kTrapRLCK))
        RaiseTrap(p, kTrapRLCK);
    else if (status != kStatusOk)
        m.ReportFileError(Label(p, errorAt), handle, 0, status);
    else
        RefreshFields(p);
}

}  // namespace

void CmdSAVE(TPrgData& p)
{
    TBtrv& m = *Services().dataManager;
    const int32_t h = m.FileFromOperand(SaveRecord::kFile, true);
    if (h == 0) return;
    if (!Confirmed(p, h, SaveRecord::kConfirm, SaveRecord::kGoto, kErrSaveQuestion, "Save Record"))
        return;
    m.SetLastStatus(kStatusOk);
    m.SaveRecord(h, OperandByte(p, SaveRecord::kClear) == 'N', OperandIsY(p, SaveRecord::kUnlock));
    Finish(p, h, SaveRecord::kErrorLabel);
}

void CmdDEL(TPrgData& p)
{
    TBtrv& m = *Services().dataManager;
    const int32_t h = m.FileFromOperand(DelRecord::kFile, true);
    if (h == 0) return;
    if (!Confirmed(p, h, DelRecord::kConfirm, DelRecord::kGoto, kErrDeleteQuestion,
                   "Delete Record"))
        return;
    // A delete with no record current has said so itself and leaves the status alone.
    m.SetLastStatus(kStatusOk);
    m.DeleteRecord(h);
    Finish(p, h, DelRecord::kErrorLabel);
}

void CmdDALL(TPrgData& p)
{
    TBtrv& m = *Services().dataManager;
    const int32_t h = m.FileFromOperand(DallRecord::kFile, true);
    if (h == 0) return;
    LoopCounter counter(p, DallRecord::kCounter, true);
    if (!counter.valid()) return;
    ScopeRecord scope = ScopeFromOperand(p, DallRecord::kScope);
    ScanRequest scan;
    scan.handle = h;
    if (GetOperand(p, DallRecord::kKey).type != 0) scan.keyNumber = OperandInt(p, DallRecord::kKey);
    scan.keyValues = GetOperand(p, DallRecord::kStart);
    scan.order = scope.letter;
    scan.count = scope.count;
    scan.forCondition = GetOperand(p, DallRecord::kFor);
    scan.whileCondition = GetOperand(p, DallRecord::kWhile);
    scan.redisplay = OperandIsY(p, DallRecord::kDisplay);
    if (!m.StartScan(scan)) {
        if (CurrentProgram() == &p) counter.set(0);
        return;
    }
    FindRequest next;
    next.handle = h;
    next.mode = 'N';
    next.keyNumber = scan.keyNumber;
    next.forCondition = scan.forCondition;
    next.whileCondition = scan.whileCondition;
    next.noLock = true;
    int32_t deleted = 0;
    while (CurrentProgram() == &p && ScanCountLeft(scope) && m.FileState(2, h)) {
        const int32_t mark = p.tempUsed;
        m.SetLastStatus(kStatusOk);
        if (!m.DeleteRecord(h) || m.LastStatus() != kStatusOk) break;
        ++deleted;
        m.FindRecord(next);
        if (CurrentProgram() != &p || m.LastStatus() != kStatusOk) break;
        counter.set(counter.value() + 1);
        if (scan.redisplay) RefreshFields(p);
        p.tempUsed = mark;
    }
    if (CurrentProgram() != &p) return;
    counter.set(deleted);
    m.ClearRecord(h, false, true);
}

void CmdCLR(TPrgData& p)
{
    TBtrv& m = *Services().dataManager;
    const int32_t h = m.FileFromOperand(ClrRecord::kFile, true);
    if (h != 0) m.ClearRecord(h, OperandByte(p, ClrRecord::kWhat) == 'R', false);
}

}  // namespace qel::files
