// Source lines compiled into a test's program after the code it holds and run from their
// start, and the program's fields read back by name. The lines compile into the current
// program, which the caller has made `program`; a failed compile fails the test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/rt_compiler.h"
#include "core/program/program.h"
#include "core/vm/execute_loop.h"
#include "core/vm/operands.h"

namespace qel::test {

// Where the lines' code starts.
inline int32_t CompileLines(TPrgData& program, std::vector<std::string> lines)
{
    const int32_t start = program.InstructionCount();
    TRTCompilerFull compiler{CompilerSettings{}};
    compiler.SourceList = std::move(lines);
    EXPECT_TRUE(compiler.Compile("TEST"));
    EXPECT_EQ(compiler.ErrorCount(), 0);
    return start;
}

// Runs the program from `start` until its code ends or stops; the stop flag it leaves is
// the run's own.
inline void RunFrom(TPrgData& program, int32_t start)
{
    program.run.stopFlag = false;
    program.run.programCounter = start;
    RunProgramLoop();
}

// A field of the program, by its name.
inline Operand FieldNamed(TPrgData& program, std::string_view name)
{
    GridFieldRecord record;
    const int32_t ref = LookupField(program, name, record);
    EXPECT_GE(ref, 0) << name;
    return {'F', static_cast<uint32_t>(ref)};
}

}  // namespace qel::test
