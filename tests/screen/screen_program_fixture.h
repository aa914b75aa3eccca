// The character screen of screen_fixture.h with small source programs compiled into its
// program and run there, and its fields read back by name.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "compiler/rt_compiler.h"
#include "core/vm/execute_loop.h"
#include "core/vm/operands.h"
#include "tests/screen/screen_fixture.h"

namespace qel::screen {

class ScreenProgramTest : public ScreenTest {
protected:
    // Compiles the lines into the program; where their code starts.
    int32_t Compile(std::vector<std::string> lines)
    {
        const int32_t start = p().InstructionCount();
        TRTCompilerFull compiler{CompilerSettings{}};
        compiler.SourceList = std::move(lines);
        EXPECT_TRUE(compiler.Compile("TEST"));
        EXPECT_EQ(compiler.ErrorCount(), 0);
        return start;
    }
    void RunFrom(int32_t start)
    {
        p().run.stopFlag = false;
        p().run.programCounter = start;
        RunProgramLoop();
    }
    void Run(std::vector<std::string> lines) { RunFrom(Compile(std::move(lines))); }
    Operand FieldNamed(std::string_view name)
    {
        GridFieldRecord record;
        const int32_t ref = LookupField(p(), name, record);
        EXPECT_GE(ref, 0) << name;
        return {'F', static_cast<uint32_t>(ref)};
    }
    int32_t IntOf(std::string_view name) { return ValueInt(p(), FieldNamed(name)); }
    std::string TextOf(std::string_view name) { return ValueText(p(), FieldNamed(name)); }
};

}  // namespace qel::screen
