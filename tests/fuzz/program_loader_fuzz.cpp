// Feeds arbitrary bytes to the program loader and ends whatever it made. The loader must
// refuse or load every input without a crash, a leak or a sanitizer report.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "core/program/program.h"
#include "core/shared/runtime_settings.h"
#include "tests/fuzz/silent_dialogs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    qel::fuzz::InstallSilentDialogs();
    qel::Settings().autoAddFlds = 8;
    auto program = qel::TPrgData::CreateFromImage(std::span<const uint8_t>(data, size),
                                                  {"FUZZ.RUN", false, nullptr});
    program->Destroy();
    qel::SetCurrentProgram(nullptr);
    return 0;
}
