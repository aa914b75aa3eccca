// One transaction over both storage engines: the table engine's context and one client of
// the record manager write their undo into one journal, the context's, so that emptying it
// is the one moment both engines' changes commit, and a rollback or a recovery undoes them
// together.
//
// Invariants:
//  - The record manager's changes are durable in their files as they are made; the table
//    engine's are made durable at commit before the journal is emptied. A crash before the
//    emptying leaves every change of both engines to be undone, after it none.
//  - A commit that fails rolls back both engines and answers the commit's failure; it never
//    answers success for changes that were undone.
//  - The record-manager client's locks go only when its transaction ends; a rollback that
//    failed keeps them (and the table engine's), so nobody builds on records still to be put
//    back, until the next begin (by any client) finishes the rollback or the runtime ends.
//  - Statuses: 0, a table-engine code (negative) or a record-manager status (positive).
#pragma once

#include "data/dbase/table_api.h"
#include "data/recman/record_manager.h"

namespace qel {

// Starts the transaction. The context must have its journal (code4journalOpen or a log).
int BeginBothEngines(Code4 context, const rm::ClientId& client);
int CommitBothEngines(Code4 context, const rm::ClientId& client);
int RollBackBothEngines(Code4 context, const rm::ClientId& client);

}  // namespace qel
