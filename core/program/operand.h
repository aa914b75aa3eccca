// The 5-byte operand of a statement: a type letter and a 32-bit reference.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace qel {

inline constexpr std::size_t kOperandSize = 5;
// A statement's list of operands never names more.
inline constexpr uint32_t kMaxListOperands = 256;

// A type letter and a 32-bit reference whose meaning depends on the letter; type 0 means the
// operand was not given.
struct Operand {
    char type = 0;
    uint32_t ref = 0;

    std::array<uint8_t, kOperandSize> Bytes() const;
    static Operand FromBytes(std::span<const uint8_t> bytes);  // zero when shorter than 5
    friend bool operator==(const Operand&, const Operand&) = default;
};

// The operands of the last array element resolved through a Y or y operand.
struct LastElementOperands {
    Operand element;
    Operand array;
};

}  // namespace qel
