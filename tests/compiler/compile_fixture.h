// The fixture of the compiler tests: an empty program made current, the command and function
// tables, the expression layer and the function library installed, every box answered and
// recorded. Compile() runs
// the runtime compiler over source lines into that program; Run() runs what it compiled.
//
// Each test gets its own program; the tables are put back at the end so a test that patches
// a command slot leaves nothing behind. Compile errors are boxes: every box is answered OK
// (kBoxAnswers of them) and the tests read the texts through Boxes().
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/rt_compiler.h"
#include "core/program/program.h"
#include "core/program/program_writer.h"
#include "core/vm/evaluator.h"
#include "core/vm/execute_loop.h"
#include "functions/function_library.h"
#include "platform/dialogs.h"
#include "tests/support/fake_error_messages.h"
#include "tests/support/scripted_dialogs.h"

namespace qel::test {

class CompileFixture : public ::testing::Test {
protected:
    static constexpr int kBoxAnswers = 1000;

    void SetUp() override
    {
        for (int i = 0; i < kBoxAnswers; ++i) dialogs_->answer(IDOK);
        InitCommandTable();
        InitFunctionTable();
        InstallExpressionLayer();
        InstallFunctionLibrary();
        NewProgram();
    }
    void TearDown() override
    {
        SetCurrentProgram(nullptr);
        InitCommandTable();
    }

    // A fresh empty program, current, and a fresh compiler with default settings (warnings
    // included, no library folder).
    void NewProgram(const EmptyProgramOptions& options = DefaultOptions())
    {
        SetCurrentProgram(nullptr);
        program_ = BuildEmptyProgram(options);
        SetCurrentProgram(program_.get());
        compiler_ = std::make_unique<TRTCompilerFull>(CompilerSettings{});
    }
    static EmptyProgramOptions DefaultOptions()
    {
        EmptyProgramOptions o;
        o.fileName = "TEST.RWN";
        o.sourceName = "TEST.SRC";
        return o;
    }

    // Compiles the lines into the current program under `name`; remembers where the new code
    // starts so Run() starts there. The compiler's answer.
    bool Compile(std::initializer_list<std::string_view> lines, std::string_view name = "TEST")
    {
        return Compile(std::vector<std::string>(lines.begin(), lines.end()), name);
    }
    bool Compile(std::vector<std::string> lines, std::string_view name = "TEST")
    {
        start_ = program_->InstructionCount();
        compiler_->SourceList = std::move(lines);
        return compiler_->Compile(name);
    }

    // Runs the compiled code from its first statement until it ends or stops.
    void Run()
    {
        SetCurrentProgram(program_.get());
        program_->run.stopFlag = false;
        program_->run.programCounter = start_;
        RunProgramLoop();
    }

    // The texts of every box shown so far, in order.
    std::vector<std::string> Boxes() const
    {
        std::vector<std::string> texts;
        for (const BoxRequest& b : dialogs_->boxes()) texts.push_back(b.text);
        return texts;
    }
    // True when some box shown so far contains `part`.
    bool Shown(std::string_view part) const
    {
        for (const std::string& t : Boxes())
            if (t.find(part) != std::string::npos) return true;
        return false;
    }

    TPrgData& program() { return *program_; }
    TRTCompilerFull& compiler() { return *compiler_; }
    int32_t start() const { return start_; }

    ScopedDialogs dialogs_;
    ScopedErrorMessages messages_;
    std::unique_ptr<TPrgData> program_;
    std::unique_ptr<TRTCompilerFull> compiler_;
    int32_t start_ = 0;
};

}  // namespace qel::test
