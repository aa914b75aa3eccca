// The one table of results and error codes of the table engine.
//
// Results the callers branch on are small positive numbers; failures are negative and are
// also kept as the context's last error (code4errorCode). Every layer of the engine returns
// these values and nothing else, so a caller never has to map between layers.
#pragma once

namespace qel::table {

// ---- Results ---------------------------------------------------------------------------
inline constexpr int kSuccess = 0;   // also "found" for a seek
inline constexpr int kAfter = 2;     // seek: positioned on the next greater key
inline constexpr int kEof = 3;       // a move or seek ran off the end
inline constexpr int kBof = 4;       // a move ran off the beginning
inline constexpr int kNoRecord = 5;  // goLow: no such record number
// A unique tag refused a write or append; the record and every tag stay unchanged. The
// value is what the start setting errDefaultUnique (20) asks a clash to return.
inline constexpr int kUnique = 20;
// A lock, or a write that needs one, was refused because another runtime holds it;
// code4lockItem tells which (-1: the file lock, else the record).
inline constexpr int kLocked = 50;

// ---- Errors ----------------------------------------------------------------------------
inline constexpr int kErrOpen = -10;      // the file cannot be opened (missing, access)
inline constexpr int kErrCreate = -11;    // cannot create: exists while safety is on, or I/O
inline constexpr int kErrRead = -12;      // a read failed or came back short
inline constexpr int kErrWrite = -13;     // a write failed or came back short
inline constexpr int kErrData = -14;      // a DBF or DBT whose sizes, offsets or counts are wrong
inline constexpr int kErrHandle = -20;    // a stale, forged or wrong-kind handle
inline constexpr int kErrParam = -21;     // an argument out of range
inline constexpr int kErrField = -22;     // a field definition or field type that is refused
inline constexpr int kErrExpr = -23;      // an expression that does not parse or type-check
inline constexpr int kErrIndex = -24;     // the tag store refused (foreign or damaged .MDX)
inline constexpr int kErrMemo = -25;      // a memo block that is missing or damaged
inline constexpr int kErrMemory = -26;    // the program address space has no room
inline constexpr int kErrTooLarge = -27;  // a record count or memo block past the format's limit
inline constexpr int kErrLock = -28;      // a lock call failed for another reason than a holder
inline constexpr int kErrAccess = -29;    // another runtime's open (or ours, deny-write) forbids it
inline constexpr int kErrTran = -30;      // no log open, or a transaction call out of order
inline constexpr int kErrJournal = -31;   // the transaction journal cannot be written or read
inline constexpr int kErrNoServer = -32;  // there is no database server to connect to

}  // namespace qel::table
