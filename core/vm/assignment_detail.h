// Pieces the assignment, text and field-definition statements share. Internal to them.
#pragma once

#include <cstdint>
#include <string>

#include "core/program/fld_desc.h"
#include "core/program/operand.h"

namespace qel {
class TPrgData;
}

namespace qel::assignment_detail {

// Bytes of storage from the descriptor's address to the end of its field (the rest of the
// array for an element); 0 for a value without storage of its own.
int64_t StorageFrom(const TFldDesc& d);
// The bytes of an alpha value's display length, checked against the block that holds them.
std::string ReadAlpha(const TFldDesc& d);
void WriteAlpha(const TFldDesc& d, const std::string& text);
// Whether the statement wrote an operand at that offset.
bool Given(const TPrgData& program, std::size_t offset);
// The first letter of the operand's value, upper-cased; 0 when none.
char UpperLetter(TPrgData& program, std::size_t offset);

}  // namespace qel::assignment_detail
