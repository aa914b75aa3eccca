// What the record loops of the file statements share: the scope that bounds a loop, the
// counter (CNTR) a loop keeps, and the check that the statement's program still runs.
//
// Invariants:
//  - A loop takes another record only while ScanCountLeft says so and its program is still
//    the current one and not stopped; nothing is read or written for a program that ended.
//  - A counter is either the loop's own or a field of type I or R; any other field is fatal
//    error 24 and the statement does nothing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/program/fld_desc.h"
#include "core/program/operand.h"

namespace qel {
class TPrgData;
}

namespace qel::files {

inline constexpr int kFatalCounterType = 24;

// The scope record: A all, R the rest, F the first n, N the next n.
struct ScanScope {
    char letter = 'A';
    int32_t count = 0;
};

// The SCOPE operand at `offset`; "A" when it was not given. F and N with a count of 0 or
// less read as R, as the scan's start takes them.
ScanScope ScopeOperand(TPrgData& program, std::size_t offset);

// Whether the loop may take another record; F and N count down by one each time.
bool ScanCountLeft(ScanScope& scope);

// The statement's program is still current and running.
bool StillRunning(const TPrgData& program);

class LoopCounter {
public:
    // The CNTR field at `offset`, or the loop's own counter when none is given; set to 1.
    LoopCounter(TPrgData& program, std::size_t offset);
    bool ok() const { return ok_; }
    int32_t Value();
    void Set(int32_t value);

private:
    TPrgData& program_;
    Operand field_{};
    int32_t own_ = 1;
    bool ok_ = true;
};

// Element n of a field operand (0 and 1 both the first; a field that is no array has element
// 1 only), the value itself for any other operand. False when there is no such element
// (past the element count) or the operand could not be resolved.
bool ElementOf(TPrgData& program, Operand op, int32_t n, TFldDesc& out);

// Stores a whole number into the field the operand names, as a 32-bit value of display 10.
void StoreInteger(TPrgData& program, Operand field, int32_t value);

// Refreshes the current window's entry fields.
void RefreshFields(TPrgData& program);

}  // namespace qel::files
