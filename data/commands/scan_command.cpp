// SCAN and its loop: SCAN at the head takes the first record and, each time the loop comes
// round again, the next one; the statement that closes the loop (and SLOOP, SLOOP_IF) marks
// that the loop came back and jumps to SCAN; the statement before SCAN clears that mark, so
// that entering the loop from above always starts a new scan.
//
// Invariants:
//  - A loop's scope between passes is kept per activation in the program (the SCAN's code
//    position and the stack depth its activation began at), never in the program's code: a
//    SCAN re-entered from its own body, or run by a routine it calls, keeps its own count.
//  - An activation that began deeper than a SCAN now starting has ended: its state goes.
//  - The scope counts every record the loop takes, the first one too.
#include <algorithm>

#include "core/program/program.h"
#include "core/program/statement_layouts.h"
#include "core/shared/runtime_services.h"
#include "core/vm/execute_loop.h"
#include "core/vm/operands.h"
#include "data/commands/file_commands.h"
#include "data/commands/record_loops.h"
#include "data/manager/data_manager.h"

namespace qel::files {

namespace {

// The state of the innermost activation of the SCAN at `position` that began at `depth` or
// above; nullptr when it has none.
ScanActivation* Activation(TPrgData& p, int32_t position, int32_t depth)
{
    auto& scans = p.files.scans;
    for (auto it = scans.rbegin(); it != scans.rend(); ++it)
        if (it->position == position && it->stackDepth <= depth) return &*it;
    return nullptr;
}

void Forget(TPrgData& p, int32_t position, int32_t depth)
{
    std::erase_if(p.files.scans, [&](const ScanActivation& a) {
        return a.stackDepth > depth || (a.position == position && a.stackDepth == depth);
    });
}

void Leave(TPrgData& p, int32_t position, int32_t depth)
{
    p.files.scanInProgress = false;
    Forget(p, position, depth);
    JumpToOperand(p, ScanRecord::kEnd);
}

}  // namespace

void CmdSCAN(TPrgData& p)
{
    TBtrv& m = *Services().dataManager;
    const int32_t h = m.FileFromOperand(ScanRecord::kFile, true);
    if (h == 0 || CurrentProgram() != &p) return;
    const int32_t position = p.run.programCounter - 1;
    const int32_t depth = p.stack.Pointer();
    FindRequest next;
    next.handle = h;
    next.mode = OperandIsY(p, ScanRecord::kReverse) ? 'P' : 'N';
    if (GetOperand(p, ScanRecord::kKey).type != 0) next.keyNumber = OperandInt(p, ScanRecord::kKey);
    next.forCondition = GetOperand(p, ScanRecord::kFor);
    next.whileCondition = GetOperand(p, ScanRecord::kWhile);
    next.noLock = OperandIsY(p, ScanRecord::kNoLock);

    ScopeRecord scope;
    const bool again = p.files.scanInProgress;
    if (again) {
        p.files.scanInProgress = false;
        m.ClearBofFlag(h);
        m.FindRecord(next);
        if (CurrentProgram() != &p) return;
        // The find may have run code that ran other loops: the state is looked up after it.
        if (const ScanActivation* a = Activation(p, position, depth)) scope = {a->scope, a->count};
        if (m.GetFileStatus(h) != kStatusOk || !ScanCountLeft(scope)) {
            Leave(p, position, depth);
            return;
        }
    } else {
        Forget(p, position, depth);
        scope = ScopeFromOperand(p, ScanRecord::kScope);
        ScanRequest scan;
        scan.handle = h;
        scan.keyNumber = next.keyNumber;
        scan.keyValues = GetOperand(p, ScanRecord::kStart);
        scan.order = scope.letter;
        scan.count = scope.count;
        scan.forCondition = next.forCondition;
        scan.whileCondition = next.whileCondition;
        scan.backwards = next.mode == 'P';
        scan.noLock = next.noLock;
        scan.redisplay = OperandIsY(p, ScanRecord::kDisplay);
        const bool started = m.StartScan(scan);
        if (CurrentProgram() != &p) return;
        if (!started) {
            Leave(p, position, depth);
            return;
        }
        if (scan.keyValues.type == 0) {
            if (next.whileCondition.type != 0 && !ValueBool(p, next.whileCondition)) {
                Leave(p, position, depth);
                return;
            }
            if (next.forCondition.type != 0 && !ValueBool(p, next.forCondition)) {
                m.FindRecord(next);
                if (CurrentProgram() != &p) return;
                if (m.GetFileStatus(h) != kStatusOk) {
                    Leave(p, position, depth);
                    return;
                }
            }
        }
        if (!ScanCountLeft(scope)) {
            Leave(p, position, depth);
            return;
        }
    }
    if (!again)
        p.files.scans.push_back({position, depth, scope.letter, scope.count});
    else if (ScanActivation* a = Activation(p, position, depth))
        a->count = scope.count;
    if (OperandIsY(p, ScanRecord::kDisplay)) RefreshFields(p);
}

void CmdScanContinue(TPrgData& p)
{
    const Operand condition = GetOperand(p, WhileRecord::kCondition);
    if (condition.type != 0 && !ValueBool(p, condition)) return;
    p.files.scanInProgress = true;
    JumpToOperand(p, WhileRecord::kJump);
}

void CmdScanEnd(TPrgData& p)
{
    p.files.scanInProgress = false;
}

}  // namespace qel::files
