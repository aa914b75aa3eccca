// The reads of related files: after a master's record is read, each child that REL related
// to it reads the record its key fields name, taken from the master's fields, or is cleared
// when there is none, so that the child's fields never show a record of another master.
//
// Invariants:
//  - A related read leaves the program as it found it: its statement, current file and key
//    and the manager's status come back, so the master's find ends as if it read alone.
//  - A chain of relations is followed, a cycle is not: a master whose relations are being
//    read is not read again inside them.
//  - No relation outlives the program's hold on either of its files: a close, or a borrowed
//    file given back, removes it.
#include <algorithm>

#include "core/program/program.h"
#include "data/manager/data_manager.h"

namespace qel::files {

void TBtrv::RunRelations(TPrgData& program, int32_t master)
{
    if (!program.files.relationsActive || master == 0) return;
    if (std::find(relating_.begin(), relating_.end(), master) != relating_.end()) return;
    relating_.push_back(master);
    // A read may run program code that changes the table: each entry is copied first.
    for (std::size_t i = 0; i < kRelationCount; ++i) {
        if (CurrentProgram() != &program) break;
        const RecordRelation relation = program.files.relations[i];
        if (relation.masterHandle == master) ReadRelatedChild(program, relation);
    }
    relating_.pop_back();
}

void TBtrv::ForgetRelations(TPrgData& program, int32_t handle)
{
    auto& f = program.files;
    for (RecordRelation& r : f.relations)
        if (r.masterHandle != 0 && (r.masterHandle == handle || r.childHandle == handle))
            r = RecordRelation{};
    f.relationsActive = std::any_of(f.relations.begin(), f.relations.end(),
                                    [](const RecordRelation& r) { return r.masterHandle != 0; });
}

void TBtrv::ReadRelatedChild(TPrgData& program, const RecordRelation& relation)
{
    SavedInstruction saved;
    program.SaveInstructionTo(saved);
    const int32_t lastFile = program.files.lastFile;
    const int32_t lastKey = program.files.lastKey;
    const int32_t status = lastStatus_;

    ScanRequest scan;
    scan.handle = relation.childHandle;
    scan.keyNumber = relation.childKey;
    scan.keyValues = Operand::FromBytes(relation.keyOperand);
    scan.exact = true;
    if (Slot(relation.childHandle) != nullptr && !StartScan(scan) &&
        Slot(relation.childHandle) != nullptr)
        ClearRecord(relation.childHandle, false, true);

    if (CurrentProgram() != &program) return;
    lastStatus_ = status;
    program.files.lastFile = lastFile;
    program.files.lastKey = lastKey;
    program.RestoreInstructionFrom(saved);
}

}  // namespace qel::files
