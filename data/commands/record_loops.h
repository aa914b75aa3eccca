// What the record loops (DALL, SCAN and the loops over arrays) share: the counter a loop
// counts in, its scope, and the redisplay after a record.
//
// Invariants:
//  - A counter is a whole-number field (I or R) or the loop's own; any other field is fatal
//    error 24 and the statement does nothing more.
//  - A scope of A or R (or none) never ends a loop; F and N end it after their count.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/program/operand.h"

namespace qel {
class TPrgData;
}

namespace qel::files {

// A loop's scope: its letter and how many records it may still take.
struct ScopeRecord {
    char letter = 'A';
    int32_t count = 0;
};

// The SCOPE operand at `offset`: its letter, then the count's operand.
ScopeRecord ScopeFromOperand(TPrgData& program, std::size_t offset);
// Whether the loop may take another record; counts it down when it has a count.
bool ScanCountLeft(ScopeRecord& scope);

// The counter of a loop: the CNTR field at `offset`, or the loop's own when none is given.
class LoopCounter {
public:
    // Set to 1 when `reset`.
    LoopCounter(TPrgData& program, std::size_t offset, bool reset);
    bool valid() const { return valid_; }
    int32_t value() const;
    void set(int32_t value);

private:
    TPrgData& program_;
    Operand field_{};
    int32_t own_ = 0;
    bool valid_ = true;
};

// Redisplays the entry fields of the program's current window.
void RefreshFields(TPrgData& program);

}  // namespace qel::files
