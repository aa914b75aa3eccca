// Reading the field a field record (FieldLink) names: the element it addresses and the
// element's value as display text. Bound controls, grid columns and report pipelines hold
// such records (core/vm/operands.h: GridFieldRecord, filled by LookupField).
//
// Invariants: both read the program's fields and write nothing; the temporary memory a
// read takes is given back before it returns.
#pragma once

#include <cstdint>
#include <string>

#include "core/vm/operands.h"

namespace qel {

class TPrgData;

// The 0-based element the record addresses: its index field's value less one (0 and 1 both
// the first element, a value below 0 the first too) when it has one, else its own element
// number; never past the last element of the field as it stands now.
int32_t ArrayElementIndex(TPrgData& program, const GridFieldRecord& link);

// The value of element `element` (0-based) of the field the record names, as ValueToText
// shows it; empty for a record of no field.
std::string FieldToText(TPrgData& program, const GridFieldRecord& link, int32_t element);

}  // namespace qel
