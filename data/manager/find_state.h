// What one FindRecord keeps while it runs, shared by its files (find_record.cpp,
// find_table.cpp, record_locks.cpp); nothing outside the data-file manager includes it.
#pragma once

#include <cstdint>
#include <string>

#include "data/manager/data_manager.h"

namespace qel::files {

struct TBtrv::FindState {
    FindRequest r;
    TPrgData* program = nullptr;
    int32_t serial = 0;
    bool lockAsked = false;  // multi-user, open mode R, and no NLOCK

    // The program that asked is still the current one: otherwise the find stops.
    bool StillRunning() const;
};

// The record-manager key number of a program's key (255, physical order, passes 0).
int8_t RecordManagerKeyOf(uint8_t keyNumber);
// The record-manager operation of a mode letter for the slot's key and flags, with the
// no-wait lock bias when asked; 0 for a letter outside the table.
uint16_t ChooseOperation(char mode, const TFileControl& slot, bool lock);
// Seeks `seek` in `table` (a second handle) under key n and says whether a record other than
// record `current` (0: none) holds it; `found` is the first record met with the key, 0 none.
bool OtherRecordHolds(Data4 table, int32_t keyNumber, const std::string& seek, long current,
                      long& found);

}  // namespace qel::files
