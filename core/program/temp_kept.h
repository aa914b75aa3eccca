// TempKept: puts a program's temporary memory back as it was when the guard was made, so
// that what a transfer or a control's hook resolved or staged lives only as long as it runs.
#pragma once

#include <cstdint>

#include "core/program/program.h"

namespace qel {

class TempKept {
public:
    explicit TempKept(TPrgData& p) : p_(p), used_(p.tempUsed), mark_(p.tempMark) { }
    ~TempKept()
    {
        p_.tempUsed = used_;
        p_.tempMark = mark_;
    }
    TempKept(const TempKept&) = delete;
    TempKept& operator=(const TempKept&) = delete;

private:
    TPrgData& p_;
    int32_t used_;
    int32_t mark_;
};

}  // namespace qel
