// The one table of statuses of the data-file manager: what the last status of the manager
// and of each slot can hold, and what OpenFile answers. Programs read these numbers (FLERR,
// the last open result), so they never change.
//
// A status is one of three families, told apart by sign and range:
//  - 0 success, and the record manager's own numbers (9 end of file, 12 file not found, 59
//    file exists, 84 record locked, 85 file locked ...), which the manager also uses for
//    tables and text files where the meaning is the same;
//  - the table engine's results and errors as it gives them (data/dbase/table_codes.h):
//    its errors are negative;
//  - the manager's own: -20 the record manager cannot be had, 1 a general failure.
#pragma once

#include <cstdint>

#include "data/dbase/table_codes.h"
#include "data/recman/record_manager_codes.h"

namespace qel::files {

inline constexpr int32_t kStatusOk = 0;
inline constexpr int32_t kStatusFailure = 1;
inline constexpr int32_t kStatusEof = rm::kStatusEndOfFile;             // 9: also "not found"
// A record-manager update that would change a key its definition keeps fixed.
inline constexpr int32_t kStatusKeyNotModifiable = rm::kStatusKeyNotModifiable;  // 10
inline constexpr int32_t kStatusFileNotFound = rm::kStatusFileNotFound;  // 12
inline constexpr int32_t kStatusFileExists = rm::kStatusFileExists;      // 59
inline constexpr int32_t kStatusRecordLocked = rm::kStatusRecordLocked;  // 84
inline constexpr int32_t kStatusFileLocked = rm::kStatusFileLocked;      // 85
// A save refused by the conflict check: another user changed the record after it was read.
inline constexpr int32_t kStatusConflict = 80;
inline constexpr int32_t kStatusNotLoaded = rm::kStatusNotLoaded;        // -20

// What OpenFile answers (also the program's last open result).
inline constexpr int32_t kOpenDone = 0;
inline constexpr int32_t kOpenNoEntry = 1;  // no FILELOC record
inline constexpr int32_t kOpenFailed = 2;
inline constexpr int32_t kOpenNoSlot = 3;
inline constexpr int32_t kOpenNotLoaded = kStatusNotLoaded;

}  // namespace qel::files
