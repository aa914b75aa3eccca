// A statement for tests that records where it ran, "PROGRAM:n" with n its first dword, so
// that a test can follow which programs ran in which order; a hook may look at the running
// program at each mark.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/program/program.h"
#include "core/program/program_lists.h"
#include "core/vm/execute_loop.h"
#include "core/vm/operands.h"
#include "tests/support/program_builder.h"

namespace qel::test {

inline constexpr uint16_t kMarkOpcode = 240;

inline std::vector<std::string>& MarksSeen()
{
    static std::vector<std::string> seen;
    return seen;
}

inline std::function<void(TPrgData&)>& AtMark()
{
    static std::function<void(TPrgData&)> hook;
    return hook;
}

// Puts the statement in its slot, with nothing seen yet and no hook.
inline void InstallMarks()
{
    CommandTable()[kMarkOpcode] = [](TPrgData& p) {
        MarksSeen().push_back(ProgramBaseName(p.fileName) + ":" +
                              std::to_string(OperandDword(p, 0)));
        if (AtMark()) AtMark()(p);
    };
    MarksSeen().clear();
    AtMark() = nullptr;
}

inline void AddMark(ProgramBuilder& b, uint32_t n)
{
    b.AddOpcode(kMarkOpcode, 4).Dword(0, n);
}

}  // namespace qel::test
