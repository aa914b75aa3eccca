// The call surface of the table engine: free functions over checked 32-bit handles, with
// the names and results the data layer above relies on.
//
// Every handle is an id from the process-wide handle registry, so a stale, forged or
// wrong-kind handle is refused with table::kErrHandle (or 0 / an empty value where the call
// gives a handle or a text), never a crash. Table, field and tag handles stay valid while
// their table is open; a table's field and tag handles end with it.
//
// Results: see data/dbase/table_codes.h. Failures are also kept as the context's last error,
// which code4errorCode reads. Table file names are Linux paths.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "data/dbase/table_codes.h"
#include "data/shared/busy_waits.h"
#include "platform/address_space.h"

namespace qel {

class Journal;

using Code4 = uint32_t;
using Data4 = uint32_t;
using Field4 = uint32_t;
using Tag4 = uint32_t;
using Expr4 = uint32_t;

struct Field4Info {
    std::string name;
    char type = 'C';
    int len = 0;
    int dec = 0;
};

struct Tag4Info {
    std::string name;
    std::string expression;
    std::string filter;
    bool unique = false;
    bool descending = false;
};

// ---- Context ---------------------------------------------------------------------------
Code4 code4initP();  // 0: the engine is unusable
// Start settings: each stores its value and returns the previous one.
int code4errOpen(Code4 c, int value);
int code4safety(Code4 c, int value);
int code4singleOpen(Code4 c, int value);
int code4unlockAutoSetCB(Code4 c, int value);
int code4lockDelay(Code4 c, int value);
int code4lockAttempts(Code4 c, int value);
int code4errDefaultUnique(Code4 c, int value);
int code4optimize(Code4 c, int value);
int code4readLock(Code4 c, int value);
int code4accessMode(Code4 c, int value);  // 1: later opens keep other runtimes out
// Returns the last error and replaces it with `value` (0 clears it).
int code4errorCode(Code4 c, int value);
int code4close(Code4 c);     // closes every table of the context
// Closes and ends the context (as exit ends one left open): a change no call wrote is lost.
int code4initUndo(Code4 c);

// ---- Locks -----------------------------------------------------------------------------
// Locks are the runtime's: two handles of one runtime never conflict. Each is one try.
// 0 when locked; table::kLocked when another runtime holds it (code4lockItem tells which).
int d4lockInternal(Data4 d, long recno);
int d4lockAllInternal(Data4 d);
int d4unlock(Data4 d);     // the handle's locks (kept to the end of a transaction)
int code4unlock(Code4 c);  // every handle's locks
// After a refused lock or write: -1 when the file lock was in the way, else the record.
long code4lockItem(Code4 c);

// ---- Transactions ----------------------------------------------------------------------
// The log names the folder of this runtime's journal (the log's own when it is writable);
// opening it undoes the journals of runtimes that died. 0 on success.
int code4logCreate(Code4 c, const std::string& path, std::string_view user);
int code4logOpen(Code4 c, const std::string& path, std::string_view user);
// Without a log, a journal in `folder` (else in the user's state folder), so that
// transactions can run; a context with a journal keeps it. 0 on success.
int code4journalOpen(Code4 c, const std::string& folder);
// The context's journal, which a transaction over both engines shares; null when none.
std::shared_ptr<Journal> code4tranJournal(Code4 c);
// Undoes now what runtimes that died left journaled in `folder`. 0 or the first failure.
int code4recover(Code4 c, const std::string& folder);
int code4tranStart(Code4 c);
int code4tranCommit(Code4 c);
int code4tranRollback(Code4 c);

// ---- Waits -----------------------------------------------------------------------------
// How the engine waits for another runtime's write to a tag store, in every context
// (data/shared/busy_waits.h). Returns the setting it replaces.
BusyWaits code4busyWaits(BusyWaits waits);

// ---- Server ----------------------------------------------------------------------------
// There is no database server for this engine: always table::kErrNoServer.
int code4connect(Code4 c, std::string_view server, std::string_view port, std::string_view user,
                 std::string_view password);

// ---- Tables ----------------------------------------------------------------------------
Data4 d4open(Code4 c, const std::string& path);  // 0 on failure
Data4 d4openClone(Data4 d);                      // same table, own position and buffer
Data4 d4create(Code4 c, const std::string& path, const std::vector<Field4Info>& fields,
               const std::vector<Tag4Info>& tags);
int d4close(Data4 d);
int d4recWidthLow(Data4 d);
int d4numFields(Data4 d);
Field4 d4fieldJ(Data4 d, int j);  // from 1
Field4 d4field(Data4 d, std::string_view name);
VAddr d4recordLow(Data4 d);  // the record buffer; never moves while the table is open
long d4recNoLow(Data4 d);
long d4recCountDo(Data4 d);
int d4pack(Data4 d);
int d4memoCompress(Data4 d);
int d4reindex(Data4 d);

// ---- Order -----------------------------------------------------------------------------
Tag4 d4tagDefault(Data4 d);           // the first tag; 0 when there is none
Tag4 d4tagNext(Data4 d, Tag4 tag);    // 0 gives the first; 0 after the last
int d4tagSelectP(Data4 d, Tag4 tag);  // 0 selects record-number order
Expr4 t4exprCB(Tag4 tag);             // the tag's key expression (owned by the tag)
Expr4 expr4parseLow(Data4 d, std::string_view text);
std::string expr4str(Expr4 e);  // the value on the table's current record, as key text
int expr4lenCB(Expr4 e);
int expr4freeCB(Expr4 e);

// ---- Position --------------------------------------------------------------------------
int d4top(Data4 d);
int d4bottom(Data4 d);
int d4skip(Data4 d, long n);
int d4goLow(Data4 d, long recno);
int d4seek(Data4 d, std::string_view text);
int d4positionSet(Data4 d, double fraction);
int d4position2(Data4 d, double& fraction);
int d4bof(Data4 d);
int d4eof(Data4 d);

// ---- Records ---------------------------------------------------------------------------
int d4blank(Data4 d);
int d4appendStart(Data4 d, int useMemoEntries);
int d4append(Data4 d);
int d4writeLow(Data4 d, long recno);  // -1: the current record
int d4delete(Data4 d);
int d4recall(Data4 d);
int d4deleted(Data4 d);
int d4flush(Data4 d);
// -1 asks (positive when changed), 0 clears, 1 sets; returns the previous state. Moves,
// unlocks, commits and closes write a changed record first; a cleared one they leave (its
// memo edits wait for the next write of the record, or go when it is left).
int d4changed(Data4 d, int flag);

// ---- Fields ----------------------------------------------------------------------------
std::string f4str(Field4 f);
int f4int(Field4 f);
long f4long(Field4 f);
double f4double2(Field4 f);
std::string f4memoStr(Field4 f);
long f4memoLen(Field4 f);
// A date field takes CCYYMMDD of a real date or blanks; other text is kErrParam and
// leaves the field as it was.
int f4assign(Field4 f, std::string_view text);
int f4assignInt(Field4 f, int value);
int f4assignLong(Field4 f, long value);
int f4assignDouble(Field4 f, double value);
int f4assignField(Field4 to, Field4 from);
int f4memoAssign(Field4 f, std::string_view text);
int f4type(Field4 f);  // the type letter, 0 for a bad handle
// CCYYMMDD of a Julian day (day number + 2415019); 8 blanks for 0.
std::string date4assignLow(long julian);

}  // namespace qel
