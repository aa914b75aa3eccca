// Saving a program object as a "QWINB" program file, and the empty program that the run-time
// compiler compiles into.
//
// The saved image loads back into the same code, constants, spec code, labels and field
// definitions: table order is kept exactly (code and expression code hold field references
// and constant offsets), the values of fields placed in the data buffer travel as initial
// values in new constants after the program's own, and everything that only means something
// at run time (defined flags, owning handles, table links, record-buffer addresses) is cleared
// the way unbinding clears it.
//
// Limits: only "QWINB" programs are saved (a "QEL32" program's code positions and opcodes
// differ); a V field comes back as an alpha field with storage of its own, because loading
// turned it into one; an initial value keeps the first element of an array field only, as the
// loader copies no more.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/program/program.h"

namespace qel {

// The image of the program as a "QWINB" file; nullopt for a program that is not loaded or
// is not of the "QWINB" form.
std::optional<std::vector<uint8_t>> SaveProgramImage(const TPrgData& program);
// Writes the image to a file (Windows-style name). False when the program cannot be saved
// or the file cannot be written.
bool SaveProgram(const TPrgData& program, std::string_view fileName);

struct EmptyProgramOptions {
    bool formProgram = false;
    TPrgData* parent = nullptr;
    std::string fileName;       // what the program object is called
    std::string sourceName;     // program name 0, which the line information points at
    int32_t temporaries = 128;  // entries below the first own field
    uint32_t tempMemory = 64 * 1024;
};

// The image of a program with no code: label names present, wide call records, line
// information with the source name as program name 0, the temporaries and temporary memory
// asked for.
std::vector<uint8_t> EmptyProgramImage(const EmptyProgramOptions& options);
// That image, loaded.
std::unique_ptr<TPrgData> BuildEmptyProgram(const EmptyProgramOptions& options);

}  // namespace qel
