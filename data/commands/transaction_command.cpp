// TRANSX: begins, commits or rolls back the program's one transaction over both engines.
// The manager does the work and keeps whose transaction it is; the statement says what came
// of it.
//
// Invariants:
//  - A commit that failed was rolled back by the manager; the statement reports it as the
//    failure it is, never as success.
//  - A non-zero status also goes into the ERR field when one is given, so that a program
//    that tests the field sees every failure the boxes show.
#include <cctype>
#include <string>

#include "core/program/program.h"
#include "core/program/run_errors.h"
#include "core/program/statement_layouts.h"
#include "core/shared/runtime_services.h"
#include "core/vm/operands.h"
#include "data/commands/file_commands.h"
#include "data/manager/data_manager.h"

namespace qel::files {

namespace {

constexpr const char* kAlreadyOpenText =
    "You already have a transaction in process and cannot start another until that one is "
    "closed.";
constexpr const char* kNotStartedText = "The transaction could not be started: ";
constexpr const char* kCommitFailedText =
    "An error occurred while trying to commit the active transaction: ";
constexpr const char* kRollbackFailedText =
    "An error occurred while trying to rollback the active transaction: ";
constexpr const char* kNoCommitText = "There's no active transaction to commit";
constexpr const char* kNoRollbackText = "There's no active transaction to rollback";

void Report(TPrgData& p, const char* text, int32_t status)
{
    StoreShortNumber(p, TransxRecord::kErrorField, status);
    RunWarning(text + std::to_string(status));
}

}  // namespace

void CmdTRANSX(TPrgData& p)
{
    TBtrv& m = *Services().dataManager;
    const auto action =
        static_cast<char>(std::toupper(OperandByte(p, TransxRecord::kAction)));
    switch (action) {
    case 'B': {
        if (m.InTransaction()) {
            RunWarning(kAlreadyOpenText);
            return;
        }
        const int32_t status = m.BeginTransaction();
        if (status != kStatusOk) Report(p, kNotStartedText, status);
        return;
    }
    case 'C':
    case 'R': {
        const bool commit = action == 'C';
        if (!m.InTransaction()) {
            RunWarning(commit ? kNoCommitText : kNoRollbackText);
            return;
        }
        const int32_t status = commit ? m.CommitTransaction() : m.RollbackTransaction();
        if (status != kStatusOk) Report(p, commit ? kCommitFailedText : kRollbackFailedText, status);
        return;
    }
    default:
        return;
    }
}

}  // namespace qel::files
