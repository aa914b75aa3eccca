// Program images for tests: a small builder of "QWINB" and "QEL32" program files and of the
// overlay, from decoded parts. Sizes and counts in the header follow the parts given.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/program/program_file.h"

namespace qel::test {

struct ProgramImage {
    bool qel32 = false;
    // Flags and sizes the parts do not give (lineInfo, labelNames, overlay, firstOwnField,
    // tempSize, dataSize, spareCount ...). The builder sets magic, section sizes and counts.
    RunFileHeader header;
    ProgramFileTable fileTable{};
    std::vector<Instruction> code;
    std::vector<uint8_t> constants;
    std::vector<uint8_t> spec;
    std::vector<LabelEntry> labels;            // "QWINB"
    std::vector<int32_t> qel32LabelPositions;  // "QEL32": byte offsets in the 7-byte code
    std::vector<std::string> qel32LabelNames;  // written when header.labelNames is set
    std::vector<std::string> programNames;     // written when header.lineInfo is set
    std::vector<TFieldEntry> fields;           // spares included (header.spareCount of them)

    // Appends a constant and returns its offset.
    uint32_t AddConst(const ConstRecord& c);
};

std::vector<uint8_t> BuildImage(ProgramImage image);

struct OverlayImage {
    RunFileHeader header;
    std::vector<Instruction> code;
    std::vector<uint8_t> constants;
    std::vector<uint8_t> spec;
    std::vector<TFieldEntry> fields;
};

std::vector<uint8_t> BuildOverlay(OverlayImage overlay);

// A field entry as the compiler writes it: name, type, display length, the whole storage
// size and, for an initial value, its constant offset.
TFieldEntry FileField(std::string_view name, char type, int32_t dispLen, int32_t elemCount = 0);

}  // namespace qel::test
