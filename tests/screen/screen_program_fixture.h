// The character screen of screen_fixture.h with small source programs compiled into its
// program and run there, and its fields read back by name.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "core/vm/operands.h"
#include "tests/screen/screen_fixture.h"
#include "tests/support/program_lines.h"

namespace qel::screen {

class ScreenProgramTest : public ScreenTest {
protected:
    // Compiles the lines into the program; where their code starts.
    int32_t Compile(std::vector<std::string> lines)
    {
        return test::CompileLines(p(), std::move(lines));
    }
    void RunFrom(int32_t start) { test::RunFrom(p(), start); }
    void Run(std::vector<std::string> lines) { RunFrom(Compile(std::move(lines))); }
    Operand FieldNamed(std::string_view name) { return test::FieldNamed(p(), name); }
    int32_t IntOf(std::string_view name) { return ValueInt(p(), FieldNamed(name)); }
    std::string TextOf(std::string_view name) { return ValueText(p(), FieldNamed(name)); }
};

}  // namespace qel::screen
