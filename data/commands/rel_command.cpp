// REL: enters a relation between a master file and a child file into the program's table of
// 32, or with no master removes the child's relations. The reads themselves are the
// manager's (data/manager/relations.cpp), after each read of a master.
//
// Invariants: a relation stands in the table at most once (every entry is searched for it,
// not only those before the first free one); the relations-active flag says whether any
// entry is in use.
#include <algorithm>

#include "core/program/program.h"
#include "core/program/run_error_numbers.h"
#include "core/program/run_errors.h"
#include "core/program/statement_layouts.h"
#include "core/shared/runtime_services.h"
#include "core/vm/operands.h"
#include "data/commands/file_commands.h"
#include "data/manager/data_manager.h"

namespace qel::files {

namespace {

bool AnyInUse(const FileState& f)
{
    return std::any_of(f.relations.begin(), f.relations.end(),
                       [](const RecordRelation& r) { return r.masterHandle != 0; });
}

}  // namespace

void CmdREL(TPrgData& p)
{
    if (GetOperand(p, RelRecord::kChild).type == 0) return;
    TBtrv& m = *Services().dataManager;
    const int32_t child = m.FileFromOperand(RelRecord::kChild, false);
    if (child == 0 || CurrentProgram() != &p) return;
    const int32_t key =
        GetOperand(p, RelRecord::kKey).type != 0 ? OperandInt(p, RelRecord::kKey) : 0;
    FileState& f = p.files;
    if (GetOperand(p, RelRecord::kMaster).type == 0) {
        for (RecordRelation& r : f.relations)
            if (r.masterHandle != 0 && r.childHandle == child && r.childKey == key)
                r = RecordRelation{};
        f.relationsActive = AnyInUse(f);
        return;
    }
    const int32_t master = m.FileFromOperand(RelRecord::kMaster, false);
    if (master == 0 || CurrentProgram() != &p) return;
    const auto same = [&](const RecordRelation& r) {
        return r.masterHandle == master && r.childHandle == child && r.childKey == key;
    };
    if (std::any_of(f.relations.begin(), f.relations.end(), same)) return;
    const auto free = std::find_if(f.relations.begin(), f.relations.end(),
                                   [](const RecordRelation& r) { return r.masterHandle == 0; });
    if (free == f.relations.end()) {
        RunFatalNo(kErrRelationsFull);
        return;
    }
    free->masterHandle = master;
    free->keyOperand = GetOperand(p, RelRecord::kFields).Bytes();
    free->childHandle = child;
    free->childKey = key;
    f.relationsActive = true;
}

}  // namespace qel::files
