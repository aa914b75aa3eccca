// How the run-time compiler's time grows with the labels of a source: 100,000 labelled
// statements (and 10,000 jumps to them) compiled at once, against the same work as ten
// compiles of a tenth. bench/run prints the Labels_Whole / Labels_Raw ratio; the target is at
// most 2 (larger tables miss the caches more). Labels looked up by walking the table made the
// whole source cost ten times the tenths and more (it was 11 s for 100,000 labels); found
// through the index, it costs about what they do.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "compiler/rt_compiler.h"
#include "core/program/program.h"
#include "core/program/program_writer.h"
#include "core/vm/evaluator.h"
#include "core/vm/execute_loop.h"
#include "platform/address_space.h"
#include "platform/dialogs.h"

namespace {

constexpr int kLabels = 100000;
constexpr int kParts = 10;

std::vector<std::string> Source(int labels)
{
    std::vector<std::string> lines;
    for (int i = 0; i < labels; ++i) lines.push_back("L" + std::to_string(i) + ": CLRSCR");
    for (int i = 0; i < labels; i += 10) lines.push_back("GOTO L" + std::to_string(i));
    return lines;
}

// Each iteration compiles `parts` sources of kLabels / parts labels, each into a new program.
void Compile(benchmark::State& state, int parts)
{
    static const bool ready = [] {
        qel::SetDialogs(std::make_unique<qel::StderrDialogs>());
        qel::ProgramMemory();
        qel::InitCommandTable();
        qel::InitFunctionTable();
        qel::InstallExpressionLayer();
        return true;
    }();
    benchmark::DoNotOptimize(ready);
    const std::vector<std::string> source = Source(kLabels / parts);
    qel::EmptyProgramOptions options;
    options.fileName = "BENCH.RUN";
    options.sourceName = "BENCH.SRC";
    for (auto _ : state) {
        for (int part = 0; part < parts; ++part) {
            std::unique_ptr<qel::TPrgData> program = qel::BuildEmptyProgram(options);
            qel::SetCurrentProgram(program.get());
            qel::TRTCompilerFull compiler{qel::CompilerSettings{}};
            compiler.SourceList = source;
            if (!compiler.Compile("BENCH") || compiler.ErrorCount() > 0)
                state.SkipWithError("the source did not compile");
            qel::SetCurrentProgram(nullptr);
        }
    }
}

void BM_Labels_Raw(benchmark::State& state)
{
    Compile(state, kParts);
}
void BM_Labels_Whole(benchmark::State& state)
{
    Compile(state, 1);
}
BENCHMARK(BM_Labels_Raw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Labels_Whole)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
