// A data layer stand-in for the screen tests: the file keys do nothing; a test derives from
// it to answer what the field entry asks of the data layer.
#pragma once

#include "core/vm/traps.h"

namespace qel::screen {

class QuietFileKeys : public FileKeyActions {
public:
    void TrapFindFirst(TPrgData&) override { }
    void TrapFindLast(TPrgData&) override { }
    void TrapFindPrev(TPrgData&) override { }
    void TrapFindNext(TPrgData&) override { }
    void TrapFindEqual(TPrgData&) override { }
};

}  // namespace qel::screen
