// The fixed numbers of the record manager: its operation codes, the statuses it returns, and
// the byte layout of the file specification that create takes and stat gives back.
//
// These values are what programs and stored file specifications see, so they never change.
// The file-creation code and the record manager read the specification through these offsets
// only, so the two always agree on where a field lives.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qel::rm {

// ---- Operations ------------------------------------------------------------------------
inline constexpr uint16_t kOpOpen = 0;
inline constexpr uint16_t kOpClose = 1;
inline constexpr uint16_t kOpInsert = 2;
inline constexpr uint16_t kOpUpdate = 3;
inline constexpr uint16_t kOpDelete = 4;
inline constexpr uint16_t kOpGetEqual = 5;
inline constexpr uint16_t kOpGetNext = 6;
inline constexpr uint16_t kOpGetPrevious = 7;
inline constexpr uint16_t kOpGetGreater = 8;
inline constexpr uint16_t kOpGetGreaterOrEqual = 9;
inline constexpr uint16_t kOpGetLess = 10;
inline constexpr uint16_t kOpGetLessOrEqual = 11;
inline constexpr uint16_t kOpGetFirst = 12;
inline constexpr uint16_t kOpGetLast = 13;
inline constexpr uint16_t kOpCreate = 14;
inline constexpr uint16_t kOpStat = 15;
inline constexpr uint16_t kOpBeginTransaction = 19;
inline constexpr uint16_t kOpEndTransaction = 20;
inline constexpr uint16_t kOpAbortTransaction = 21;
inline constexpr uint16_t kOpGetPosition = 22;
inline constexpr uint16_t kOpGetDirect = 23;
inline constexpr uint16_t kOpStepNext = 24;
inline constexpr uint16_t kOpStop = 25;
inline constexpr uint16_t kOpVersion = 26;
inline constexpr uint16_t kOpUnlock = 27;
inline constexpr uint16_t kOpReset = 28;
inline constexpr uint16_t kOpSetOwner = 29;
inline constexpr uint16_t kOpClearOwner = 30;
inline constexpr uint16_t kOpStepFirst = 33;
inline constexpr uint16_t kOpStepLast = 34;
inline constexpr uint16_t kOpStepPrevious = 35;
inline constexpr uint16_t kOpGetByPercentage = 44;
inline constexpr uint16_t kOpFindPercentage = 45;
inline constexpr uint16_t kOpGetEqualKeyOnly = 55;
inline constexpr uint16_t kOpLockHolder = 65;

// Added to a get to lock the record read: waiting for a holder, or not; one lock per open
// (single), or any number until unlocked (multiple).
inline constexpr uint16_t kBiasLockWait = 100;
inline constexpr uint16_t kBiasLockNoWait = 200;
inline constexpr uint16_t kBiasMultipleWait = 300;
inline constexpr uint16_t kBiasMultipleNoWait = 400;

// Unlock: a key number of 0 or more gives the single-record lock back; these, a multiple
// lock (the record's position in the data buffer) or all of them.
inline constexpr int8_t kUnlockMultipleOne = -1;
inline constexpr int8_t kUnlockMultipleAll = -2;

// The key number that means physical order (percentages).
inline constexpr int8_t kKeyPhysical = -1;

// Owner access modes (set owner's key number): without the name, no access or read only;
// the enciphered forms are kept as given and work as access control.
inline constexpr int8_t kOwnerNoAccess = 0;
inline constexpr int8_t kOwnerReadOnly = 1;
inline constexpr int8_t kOwnerNoAccessEnciphered = 2;
inline constexpr int8_t kOwnerReadOnlyEnciphered = 3;
inline constexpr size_t kOwnerNameMax = 8;

// Percentages run from 0 to 10,000 hundredths.
inline constexpr uint32_t kPercentMax = 10000;

// The lock-holder request and answer.
inline constexpr size_t kHolderRequestSize = 104;
inline constexpr size_t kHolderAddressAt = 6;  // 4 bytes, IPv4 in network order
inline constexpr size_t kHolderNameAt = 40;    // 64 bytes, NUL padded
inline constexpr size_t kHolderNameSize = 64;

// Open modes, passed as the key number of an open.
inline constexpr int8_t kModeNormal = 0;
inline constexpr int8_t kModeAccelerated = -1;
inline constexpr int8_t kModeReadOnly = -2;
inline constexpr int8_t kModeExclusive = -4;

// Create: the key number -1 refuses an existing file; 0 overwrites it.
inline constexpr int8_t kCreateRefuseExisting = -1;

// ---- Statuses --------------------------------------------------------------------------
// The numbers programs see through their file-error value; the conventional ones wherever a
// program may test them.
inline constexpr int16_t kStatusSuccess = 0;
inline constexpr int16_t kStatusInvalidOperation = 1;
inline constexpr int16_t kStatusIoError = 2;
inline constexpr int16_t kStatusFileNotOpen = 3;  // also a stale or forged position block
inline constexpr int16_t kStatusKeyNotFound = 4;
inline constexpr int16_t kStatusDuplicateKey = 5;
inline constexpr int16_t kStatusInvalidKeyNumber = 6;
inline constexpr int16_t kStatusDifferentKeyNumber = 7;
inline constexpr int16_t kStatusInvalidPositioning = 8;
inline constexpr int16_t kStatusEndOfFile = 9;
inline constexpr int16_t kStatusKeyNotModifiable = 10;
inline constexpr int16_t kStatusInvalidFileName = 11;
inline constexpr int16_t kStatusFileNotFound = 12;
inline constexpr int16_t kStatusKeyBufferShort = 21;
inline constexpr int16_t kStatusDataBufferLength = 22;  // too short to take or give a record
inline constexpr int16_t kStatusCreateIoError = 25;
inline constexpr int16_t kStatusKeyCount = 26;     // no key, or more than the spec can hold
inline constexpr int16_t kStatusKeyPosition = 27;  // a segment outside the record
inline constexpr int16_t kStatusRecordLength = 28;
inline constexpr int16_t kStatusKeyLength = 29;  // a segment length or type that is refused
inline constexpr int16_t kStatusNotOurFile = 30;
inline constexpr int16_t kStatusTransactionActive = 37;     // begin inside a transaction
inline constexpr int16_t kStatusNoTransaction = 39;         // end or abort without a begin
inline constexpr int16_t kStatusNotInTransaction = 41;      // an operation a transaction forbids
inline constexpr int16_t kStatusInvalidRecordAddress = 43;  // a position with no record
inline constexpr int16_t kStatusAccessDenied = 46;          // a write to a read-only open
inline constexpr int16_t kStatusOwnerAlreadySet = 50;
inline constexpr int16_t kStatusInvalidOwner = 51;  // missing or wrong owner name
inline constexpr int16_t kStatusFileExists = 59;
inline constexpr int16_t kStatusRecordLocked = 84;
inline constexpr int16_t kStatusFileLocked = 85;
inline constexpr int16_t kStatusNotLoaded = -20;  // kept for callers; the engine is built in

// ---- Sizes of the call's buffers ---------------------------------------------------------
inline constexpr size_t kPositionBlockSize = 128;
inline constexpr size_t kKeyBufferSize = 255;
inline constexpr size_t kClientIdSize = 16;
inline constexpr size_t kStatBufferSize = 400;
inline constexpr size_t kPositionSize = 4;  // a record position in the data buffer
inline constexpr size_t kVersionSize = 15;

// ---- File specification (create) and stat buffer -------------------------------------------
// A 16-byte file header, then one 16-byte specification per key segment.
namespace spec {
inline constexpr size_t kRecordLength = 0;        // 16-bit
inline constexpr size_t kPageSize = 2;            // 16-bit
inline constexpr size_t kKeyCount = 4;            // 16-bit: keys, not segments
inline constexpr size_t kRecordCount = 6;         // 32-bit, stat only
inline constexpr size_t kFileFlags = 10;          // 16-bit
inline constexpr size_t kDuplicatePointers = 12;  // 8-bit
inline constexpr size_t kHeaderSize = 16;
inline constexpr size_t kSegmentSize = 16;
// Inside a segment specification.
inline constexpr size_t kSegPosition = 0;       // 16-bit, from 1
inline constexpr size_t kSegLength = 2;         // 16-bit
inline constexpr size_t kSegFlags = 4;          // 16-bit
inline constexpr size_t kSegExtendedType = 10;  // 8-bit, read when the flags carry kFlagExtended
// The largest specification a program can pass: the header and 120 segments.
inline constexpr size_t kMaxSize = 1936;
inline constexpr size_t kMaxSegments = (kMaxSize - kHeaderSize) / kSegmentSize;
}  // namespace spec

// File flags.
inline constexpr uint16_t kFileVariableLength = 0x0001;  // records may run past the length

// Segment flags.
inline constexpr uint16_t kFlagDuplicates = 0x0001;
inline constexpr uint16_t kFlagModifiable = 0x0002;
inline constexpr uint16_t kFlagBinary = 0x0004;
inline constexpr uint16_t kFlagSegmented = 0x0010;  // another segment of the same key follows
inline constexpr uint16_t kFlagDescending = 0x0040;
inline constexpr uint16_t kFlagExtended = 0x0100;
inline constexpr uint16_t kFlagLeaveOutEmpty = 0x0200;
inline constexpr uint16_t kFlagIgnoreCase = 0x0400;

// Extended key types.
enum class KeyType : uint8_t {
    String = 0,
    Integer = 1,
    Float = 2,
    Date = 3,
    Time = 4,
    Logical = 7,
    ZString = 11,
    Unsigned = 14,
    AutoIncrement = 15,
};

}  // namespace qel::rm
