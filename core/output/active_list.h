// The list window a character-screen program runs now, as the built-in functions read it.
// The list itself belongs to the character screen; the program holds only this view of it.
//
// Invariants: a program's active list is set by the list when it starts and set back to
// the list it replaced before the list goes, so the program never holds a freed list.
#pragma once

#include <cstdint>
#include <string>

namespace qel {

class ActiveList {
public:
    virtual ~ActiveList() = default;
    // The highlighted line, counted from the first list line (1 = that line); 0 before one is.
    virtual int32_t ListCurrentRow() const = 0;
    // C, A, I or D while an edit, add, insert or delete runs; the last one afterwards.
    virtual char ListEntryType() const = 0;
    // The search text typed so far.
    virtual std::string ListSearchText() const = 0;
};

}  // namespace qel
