// Feeds arbitrary bytes to the run-time compiler as source lines, compiled into a fresh empty
// program. Source reaches the compiler from files and from COMPILE_SRC texts, so every input
// must compile or be refused without a crash, a leak or a sanitizer report. What compiled is
// not run: running arbitrary code could loop forever or start processes.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "compiler/rt_compiler.h"
#include "core/program/program.h"
#include "core/program/program_writer.h"
#include "tests/fuzz/silent_dialogs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    qel::fuzz::InstallSilentDialogs();
    std::vector<std::string> lines(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == '\n')
            lines.emplace_back();
        else
            lines.back() += static_cast<char>(data[i]);
    }
    qel::EmptyProgramOptions options;
    options.fileName = "FUZZ.RUN";
    options.sourceName = "FUZZ.SRC";
    options.tempMemory = 4096;  // nothing runs; a small program keeps the runs quick
    options.formProgram = size > 0 && (data[0] & 1) != 0;
    std::unique_ptr<qel::TPrgData> program = qel::BuildEmptyProgram(options);
    qel::SetCurrentProgram(program.get());
    qel::TRTCompilerFull compiler(qel::CompilerSettings{});
    compiler.SourceList = std::move(lines);
    compiler.Compile("FUZZ");
    program->Destroy();
    qel::SetCurrentProgram(nullptr);
    return 0;
}
