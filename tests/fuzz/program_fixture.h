// A running program for the fuzz targets whose reader a statement or a function drives: the
// statement and function tables, the expression layer and the function library installed
// once, every box answered with its default and shown nowhere, and source lines compiled
// into one empty program, which each input runs again from the start of a part.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/rt_compiler.h"
#include "core/program/program.h"
#include "core/program/program_writer.h"
#include "core/vm/command_table.h"
#include "core/vm/evaluator.h"
#include "core/vm/execute_loop.h"
#include "core/vm/operands.h"
#include "functions/function_library.h"
#include "platform/address_space.h"
#include "tests/fuzz/silent_dialogs.h"

namespace qel::fuzz {

class FuzzProgram {
public:
    FuzzProgram()
    {
        InstallSilentDialogs();
        InitCommandTable();
        InitFunctionTable();
        InstallExpressionLayer();
        InstallFunctionLibrary();
        EmptyProgramOptions options;
        options.fileName = "FUZZ.RUN";
        options.sourceName = "FUZZ.SRC";
        program_ = BuildEmptyProgram(options);
        SetCurrentProgram(program_.get());
    }
    FuzzProgram(const FuzzProgram&) = delete;
    FuzzProgram& operator=(const FuzzProgram&) = delete;

    // Compiles the lines after what is there, as a part of its own; where the part starts.
    // A part that does not compile is the target's own fault.
    int32_t Compile(std::vector<std::string> lines)
    {
        const int32_t start = program_->InstructionCount();
        TRTCompilerFull compiler{CompilerSettings{}};
        compiler.SourceList = std::move(lines);
        if (!compiler.Compile("FUZZ")) std::abort();
        return start;
    }
    // Runs a part from its start until it ends (QUIT) or stops.
    void Run(int32_t start)
    {
        SetCurrentProgram(program_.get());
        program_->run.stopFlag = false;
        program_->run.programCounter = start;
        RunProgramLoop();
    }

    TPrgData& program() { return *program_; }
    // A field of the program by name, as an operand.
    Operand Field(std::string_view name) const
    {
        std::string padded(name);
        padded.resize(kFieldNameSize, ' ');
        const int32_t index = program_->FindFieldIndex(padded);
        if (index < 0) std::abort();
        return Operand{'F', static_cast<uint32_t>(index * program_->FieldEntrySize())};
    }
    int32_t Int(std::string_view name) { return ValueInt(*program_, Field(name)); }
    // The bytes a field holds, as many as it stores.
    std::string Bytes(std::string_view name)
    {
        const TFldDesc d = Resolve(*program_, Field(name));
        const std::span<const uint8_t> bytes =
            ProgramMemory().span(d.data, static_cast<std::size_t>(d.size));
        return std::string(bytes.begin(), bytes.end());
    }

private:
    std::unique_ptr<TPrgData> program_;
};

}  // namespace qel::fuzz
