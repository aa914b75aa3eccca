// What the benchmarks that run compiled source share: the statement and function tables
// filled as the runtime fills them at start-up, and an empty program, made the current
// one, that a benchmark compiles its source into after whatever it holds already.
#pragma once

#include <memory>

#include "core/program/program.h"
#include "core/program/program_writer.h"
#include "core/vm/command_table.h"
#include "core/vm/evaluator.h"
#include "functions/function_library.h"

namespace qel::bench {

// The core statements, the function library and the expression layer; a benchmark adds the
// statements of its own subsystem after these.
inline void InstallStatementTables()
{
    InitCommandTable();
    InitFunctionTable();
    InstallExpressionLayer();
    InstallFunctionLibrary();
}

inline std::unique_ptr<TPrgData> BenchProgram()
{
    EmptyProgramOptions options;
    options.fileName = "BENCH.RUN";
    options.sourceName = "BENCH.SRC";
    std::unique_ptr<TPrgData> program = BuildEmptyProgram(options);
    SetCurrentProgram(program.get());
    return program;
}

}  // namespace qel::bench
