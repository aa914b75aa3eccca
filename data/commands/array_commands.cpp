// RDA, WRTA and REPL: records read into arrays, arrays written as records, and values
// stored over a scan of records or over array elements.
//
// Invariants:
//  - Element n of an array operand is the counter's value n; past an array's element count
//    nothing is read or stored, and the loop goes on.
//  - Each loop gives back the temporary memory of a record before the next one, so a loop
//    over any number of records uses no more than one record does.
//  - A loop stops at the first save or find that answers a non-zero status; the counter
//    still receives the number done.
//  - REPL takes each record of its scope once, also when it changes the key it walks by.
#include <algorithm>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/program/program.h"
#include "core/program/statement_layouts.h"
#include "core/shared/runtime_services.h"
#include "core/values/values.h"
#include "core/vm/command_table.h"
#include "core/vm/operands.h"
#include "data/commands/element_values.h"
#include "data/commands/installers.h"
#include "data/commands/record_loops.h"
#include "data/manager/data_manager.h"

namespace qel::files {

namespace {

// The scan a loop statement asks for: its key, START, SCOPE, FOR and WHILE.
struct LoopOperands {
    std::size_t key, start, scope, forCondition, whileCondition, display;
};
constexpr LoopOperands kRdaLoop{RdaRecord::kKey, RdaRecord::kStart, RdaRecord::kScope,
                                RdaRecord::kFor, RdaRecord::kWhile, RdaRecord::kDisplay};
constexpr LoopOperands kReplLoop{ReplRecord::kKey, ReplRecord::kStart, ReplRecord::kScope,
                                 ReplRecord::kFor, ReplRecord::kWhile, ReplRecord::kDisplay};

ScanRequest LoopScan(TPrgData& p, int32_t handle, const LoopOperands& o, ScopeRecord& scope)
{
    scope = ScopeFromOperand(p, o.scope);
    ScanRequest r;
    r.handle = handle;
    r.keyNumber = OperandInt(p, o.key);
    r.keyValues = GetOperand(p, o.start);
    r.order = scope.letter;
    r.count = scope.count;
    r.forCondition = GetOperand(p, o.forCondition);
    r.whileCondition = GetOperand(p, o.whileCondition);
    r.redisplay = OperandIsY(p, o.display);
    return r;
}

// The next record of a loop's scan (from the record at `position` on, when one is given);
// false when the loop must end.
bool NextRecord(TPrgData& p, TBtrv& m, const ScanRequest& scan, bool noLock,
                const std::unordered_set<int32_t>* passOver = nullptr, int32_t position = 0)
{
    FindRequest next;
    next.handle = scan.handle;
    next.mode = position != 0 ? 'D' : 'N';
    next.position = position;
    next.passOver = passOver;
    next.keyNumber = scan.keyNumber;
    next.forCondition = scan.forCondition;
    next.whileCondition = scan.whileCondition;
    next.noLock = noLock;
    m.FindRecord(next);
    return StillRunning(p) && m.LastStatus() == 0;
}

// Stores each value of `from` into its partner of `to`, in order, until either list ends;
// `fromElement` and `toElement` say which side is addressed by element n.
void StorePairs(TPrgData& p, const std::vector<Operand>& from, const std::vector<Operand>& to,
                int32_t n, bool fromElement, bool toElement)
{
    const std::size_t pairs = std::min(from.size(), to.size());
    for (std::size_t i = 0; i < pairs && StillRunning(p); ++i) {
        TFldDesc value = fromElement ? TFldDesc{} : Resolve(p, from[i]);
        if (fromElement && !ElementOf(p, from[i], n, value)) continue;
        if (value.type == kTypeNone || !StillRunning(p)) continue;
        if (!toElement) {
            StoreToOperand(p, to[i].type, to[i].ref, value);
            continue;
        }
        TFldDesc target{};
        if (ElementOf(p, to[i], n, target))
            StoreValue(target,
                       to[i].type == 'F' ? static_cast<int32_t>(to[i].ref) : target.fieldRef,
                       value);
    }
}

void CmdRDA(TPrgData& p)
{
    TBtrv* m = Services().dataManager;
    if (m == nullptr) return;
    const int32_t h = m->FileFromOperand(RdaRecord::kFile, true);
    if (h == 0 || !StillRunning(p)) return;
    LoopCounter counter(p, RdaRecord::kCounter, true);
    if (!counter.valid()) return;
    ScopeRecord scope;
    ScanRequest scan = LoopScan(p, h, kRdaLoop, scope);
    scan.noLock = true;
    if (!m->StartScan(scan)) {
        if (StillRunning(p)) counter.set(0);
        return;
    }
    const std::vector<Operand> fields = OperandList(p, RdaRecord::kFields);
    const std::vector<Operand> arrays = OperandList(p, RdaRecord::kArrays);
    int32_t done = 0;
    while (StillRunning(p) && ScanCountLeft(scope)) {
        const int32_t mark = p.tempUsed;
        const int32_t n = counter.value();
        ++done;
        StorePairs(p, fields, arrays, n, false, true);
        counter.set(n + 1);
        if (!NextRecord(p, *m, scan, true)) break;
        if (scan.redisplay) RefreshFields(p);
        p.tempUsed = mark;
    }
    if (StillRunning(p)) counter.set(done);
}

void CmdWRTA(TPrgData& p)
{
    TBtrv* m = Services().dataManager;
    if (m == nullptr) return;
    const int32_t h = m->FileFromOperand(WrtaRecord::kFile, true);
    if (h == 0 || !StillRunning(p)) return;
    LoopCounter counter(p, WrtaRecord::kCounter, true);
    if (!counter.valid()) return;
    const int32_t last = OperandInt(p, WrtaRecord::kMax);
    const Operand records = GetOperand(p, WrtaRecord::kRecords);
    const Operand forCondition = GetOperand(p, WrtaRecord::kFor);
    const bool display = OperandIsY(p, WrtaRecord::kDisplay);
    const std::vector<Operand> arrays = OperandList(p, WrtaRecord::kArrays);
    const std::vector<Operand> fields = OperandList(p, WrtaRecord::kFields);
    while (StillRunning(p)) {
        const int32_t mark = p.tempUsed;
        const int32_t n = counter.value();
        if (n > last) break;
        int32_t position = 0;
        TFldDesc element{};
        if (records.type != 0 && ElementOf(p, records, n, element)) position = ValueToInt(element);
        if (position != 0) {
            FindRequest find;
            find.handle = h;
            find.mode = 'D';
            find.position = position;
            m->FindRecord(find);
            // Never write the elements over another record, nor as a new one, in its place.
            if (!StillRunning(p) || m->LastStatus() != 0) break;
        } else {
            m->ClearRecord(h, false, true);
        }
        StorePairs(p, arrays, fields, n, true, false);
        if (!StillRunning(p)) return;
        if (display) RefreshFields(p);
        if (forCondition.type == 0 || ValueBool(p, forCondition)) {
            if (!StillRunning(p)) return;
            if (!m->SaveRecord(h, false, false) || !StillRunning(p)) break;
        }
        counter.set(n + 1);
        // A 16-bit counter that wraps below MAXA would never reach it.
        if (counter.value() <= n) break;
        p.tempUsed = mark;
    }
}

void CmdREPL(TPrgData& p)
{
    TBtrv* m = Services().dataManager;
    if (m == nullptr) return;
    LoopCounter counter(p, ReplRecord::kCounter, true);
    if (!counter.valid()) return;
    const bool memory = OperandIsY(p, ReplRecord::kMemory);
    const std::vector<Operand> targets = OperandList(p, ReplRecord::kTargets);
    const std::vector<Operand> values = OperandList(p, ReplRecord::kValues);
    int32_t done = 0;
    const auto replace = [&](bool display) {
        const int32_t n = counter.value();
        StorePairs(p, values, targets, n, false, memory);
        ++done;
        counter.set(n + 1);
        if (display) RefreshFields(p);
    };
    if (memory) {
        const int32_t count = OperandInt(p, ReplRecord::kCount);
        const bool display = OperandIsY(p, ReplRecord::kDisplay);
        for (int32_t i = 0; i < count && StillRunning(p); ++i) {
            const int32_t mark = p.tempUsed;
            replace(display);
            p.tempUsed = mark;
        }
    } else {
        const int32_t h = m->FileFromOperand(ReplRecord::kFile, true);
        if (h == 0 || !StillRunning(p)) return;
        ScopeRecord scope;
        const ScanRequest scan = LoopScan(p, h, kReplLoop, scope);
        if (!m->StartScan(scan)) {
            if (StillRunning(p)) counter.set(0);
            return;
        }
        // Records whose key the loop changed, by position: they may lie ahead again.
        std::unordered_set<int32_t> moved;
        while (StillRunning(p) && ScanCountLeft(scope)) {
            const int32_t mark = p.tempUsed;
            const std::string key = m->CurrentKey(h);
            replace(scan.redisplay);
            if (!StillRunning(p)) break;
            // A changed key moves the record in the order the scan walks: the scan goes on
            // from where the record stood, and passes over it should it meet it again.
            int32_t following = 0;
            const bool movedOn = m->CurrentKey(h) != key;
            if (movedOn) {
                following = m->FollowingPosition(h, moved);
                moved.insert(m->RecordPosition(h));
            }
            if (!StillRunning(p) || !m->SaveRecord(h, true, false)) break;
            if (movedOn && following == 0) break;
            if (!NextRecord(p, *m, scan, false, &moved, following)) break;
            p.tempUsed = mark;
        }
    }
    if (StillRunning(p)) counter.set(done);
}

}  // namespace

void InstallArrayCommands(std::span<CommandHandler, kCommandSlots> table)
{
    table[kOpcodeRDA] = CmdRDA;
    table[kOpcodeWRTA] = CmdWRTA;
    table[kOpcodeREPL] = CmdREPL;
}

}  // namespace qel::files
