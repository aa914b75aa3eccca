// Compiles a source file into an empty character-screen program, runs it and prints the
// run's time in milliseconds (the compile is not counted). The language comparison in
// bench/languages/compare uses it.
//   qel_run_source FILE
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "compiler/rt_compiler.h"
#include "core/program/program.h"
#include "core/program/program_writer.h"
#include "core/vm/evaluator.h"
#include "core/vm/execute_loop.h"
#include "functions/function_library.h"
#include "platform/address_space.h"
#include "platform/dialogs.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: qel_run_source FILE\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "qel_run_source: cannot read %s\n", argv[1]);
        return 1;
    }
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }

    qel::SetDialogs(std::make_unique<qel::StderrDialogs>());
    qel::ProgramMemory();
    qel::InitCommandTable();
    qel::InitFunctionTable();
    qel::InstallExpressionLayer();
    qel::InstallFunctionLibrary();
    qel::EmptyProgramOptions options;
    options.fileName = "BENCH.RUN";
    options.sourceName = "BENCH.SRC";
    std::unique_ptr<qel::TPrgData> program = qel::BuildEmptyProgram(options);
    qel::SetCurrentProgram(program.get());
    const int32_t start = program->InstructionCount();

    qel::TRTCompilerFull compiler;
    compiler.SourceList = std::move(lines);
    if (!compiler.Compile(options.sourceName) || compiler.ErrorCount() > 0) {
        std::fprintf(stderr, "qel_run_source: %s did not compile\n", argv[1]);
        return 1;
    }
    program->run.stopFlag = false;
    program->run.programCounter = start;
    const auto begin = std::chrono::steady_clock::now();
    qel::RunProgramLoop();
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - begin;
    std::printf("%.1f\n", took.count());
    qel::SetCurrentProgram(nullptr);
    return 0;
}
