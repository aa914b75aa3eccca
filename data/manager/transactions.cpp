// One transaction over every file a program writes, whichever engine: the manager's side of
// it, which program owns it and whose locks its end releases. The engines' side is
// data/transaction/transaction.h.
//
// Invariants:
//  - At most one transaction is open, owned by one program (its flag is set while it is);
//    only that program commits or rolls it back, and its end rolls it back.
//  - Commit and rollback give back the locks of the owning program's files only: records
//    of other programs' slots stay as their programs hold them.
//  - The answer is never 0 when the changes were not committed.
//  - A rollback that cannot finish keeps the records it has still to put back locked, and its
//    journal, until the next begin finishes it; the end of its program says so.
//  - A commit writes what the programs saved, never a change still only in a buffer.
#include <string>

#include "core/program/program.h"
#include "core/program/run_errors.h"
#include "data/manager/data_manager.h"
#include "data/transaction/transaction.h"

namespace qel::files {

int32_t TBtrv::BeginTransaction()
{
    TPrgData* p = CurrentProgram();
    int32_t status = table::kErrTran;
    if (p != nullptr && tranProgram_ == nullptr) {
        const ClientId client = ProgramClient(*p);
        status = BeginBothEngines(context_, client);
        if (status == kStatusOk) {
            tranProgram_ = p;
            tranClient_ = client;
            p->files.transactionOpen = true;
        }
    }
    code4errorCode(context_, 0);
    lastStatus_ = status;
    return status;
}

int32_t TBtrv::CommitTransaction()
{
    return EndTransaction(true);
}

int32_t TBtrv::RollbackTransaction()
{
    return EndTransaction(false);
}

bool TBtrv::InTransaction() const
{
    return tranProgram_ != nullptr && tranProgram_ == CurrentProgram();
}

std::string TBtrv::RollbackProgramTransaction(TPrgData& program)
{
    if (tranProgram_ != &program) return {};
    TPrgData* current = CurrentProgram();
    SetCurrentProgram(&program);
    const int32_t status = EndTransaction(false);
    SetCurrentProgram(current);
    // No statement is left to say it; what it could not put back stays locked and journaled.
    if (status == kStatusOk) return {};
    return "The transaction of the program that ended could not be rolled back (status " +
           std::to_string(status) +
           "): its records stay locked until the next transaction or the next start of the "
           "runtime puts them back.";
}

int32_t TBtrv::EndTransaction(bool commit)
{
    TPrgData* p = CurrentProgram();
    if (p == nullptr || tranProgram_ != p) {
        lastStatus_ = table::kErrTran;
        return lastStatus_;
    }
    // The engine's commit writes every changed record still in a buffer; what a program
    // changed and did not save stays unsaved, whichever program's file it is.
    for (const TFileControl& slot : slots_)
        if (slot.inUse) DropPendingWrite(slot);
    const int32_t status = commit ? CommitBothEngines(context_, tranClient_)
                                  : RollBackBothEngines(context_, tranClient_);
    code4errorCode(context_, 0);
    tranProgram_ = nullptr;
    p->files.transactionOpen = false;
    // Records the program read with a lock inside the transaction were held to its end; the
    // one a slot still holds as its current record stays held.
    for (int32_t h = 1; h <= kMaxHandle; ++h) {
        TFileControl& slot = slots_[static_cast<std::size_t>(h)];
        if (slot.inUse && slot.owner == p->serialNumber && slot.IsTable() && !slot.locked)
            d4unlock(slot.table);
    }
    lastStatus_ = status;
    return status;
}

}  // namespace qel::files
