// One transaction over both storage engines. See transaction.h.
#include "data/transaction/transaction.h"

#include <array>
#include <map>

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

// Per context, the client whose transaction a failed rollback left open (with its locks):
// it ends once the table engine has finished that rollback.
std::map<Code4, rm::ClientId>& Unfinished()
{
    static std::map<Code4, rm::ClientId> clients;
    return clients;
}

}  // namespace

int BeginBothEngines(Code4 context, const rm::ClientId& client)
{
    std::shared_ptr<Journal> journal = code4tranJournal(context);
    if (!journal) return table::kErrTran;
    // Finishes first a rollback that failed before (its entries are still journaled).
    if (int rc = code4tranStart(context); rc != table::kSuccess) return rc;
    if (auto left = Unfinished().find(context); left != Unfinished().end()) {
        if (rm::RecordManagerLoaded()) ClientCall(rm::kOpAbortTransaction, left->second);
        Unfinished().erase(left);
    }
    if (!rm::RecordManagerLoaded()) return table::kSuccess;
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
    if (rc != table::kSuccess) {
        Unfinished()[context] = client;
        return rc;
    }
    if (rm::RecordManagerLoaded()) ClientCall(rm::kOpAbortTransaction, client);
    return table::kSuccess;
}

}  // namespace qel
