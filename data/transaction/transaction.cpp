// One transaction over both storage engines. See transaction.h.
#include "data/transaction/transaction.h"

#include <array>

#include "data/recman/record_manager_codes.h"

namespace qel {

namespace {

int16_t ClientCall(uint16_t operation, const rm::ClientId& client)
{
    // The transaction operations name no file: any block will do.
    std::array<uint8_t, rm::kPositionBlockSize> block{};
    uint32_t length = 0;
    return rm::RecordManagerCall(operation, block.data(), nullptr, &length, nullptr, 0, 0,
                                 client.data());
}

}  // namespace

int BeginBothEngines(Code4 context, const rm::ClientId& client)
{
    std::shared_ptr<Journal> journal = code4tranJournal(context);
    if (!journal) return table::kErrTran;
    // Finishes first a rollback that failed before (its entries are still journaled).
    if (int rc = code4tranStart(context); rc != table::kSuccess) return rc;
    if (!rm::RecordManagerLoaded()) return table::kSuccess;
    // The client's end of that failed rollback, which kept its locks.
    ClientCall(rm::kOpAbortTransaction, client);
    int16_t rc = rm::TheRecordManager().shareJournal(client, journal)
                     ? ClientCall(rm::kOpBeginTransaction, client)
                     : rm::kStatusTransactionActive;
    if (rc == rm::kStatusSuccess) return table::kSuccess;
    rm::TheRecordManager().shareJournal(client, nullptr);
    code4tranRollback(context);
    return rc;
}

int CommitBothEngines(Code4 context, const rm::ClientId& client)
{
    // The table engine's commit empties the shared journal: the record manager's changes
    // commit with it.
    if (int rc = code4tranCommit(context); rc != table::kSuccess) {
        RollBackBothEngines(context, client);
        return rc;
    }
    if (rm::RecordManagerLoaded()) ClientCall(rm::kOpEndTransaction, client);
    return table::kSuccess;
}

int RollBackBothEngines(Code4 context, const rm::ClientId& client)
{
    // The table engine's rollback undoes the record manager's entries too (through its
    // registered undo), newest first across both.
    const int rc = code4tranRollback(context);
    if (rc != table::kSuccess) return rc;
    if (rm::RecordManagerLoaded()) ClientCall(rm::kOpAbortTransaction, client);
    return table::kSuccess;
}

}  // namespace qel
