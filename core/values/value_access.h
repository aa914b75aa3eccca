// Reading the bytes of values and the current program's flags: the small pieces that the
// conversion files share. Internal to the values layer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/program/fld_desc.h"
#include "platform/calendar.h"

namespace qel::value_detail {

// The first `count` bytes of the value (none for a count of 0 or less).
std::string ValueBytes(const TFldDesc& value, int32_t count);
// The packed digits of an O value read as a real.
double PackedValue(const TFldDesc& value);
// A table date field's text ("YYYYMMDD", blank for none) as a date; the empty date for a
// blank or impossible one.
PackedDate TableDate(std::string_view text);
// Whether the current program is a "QEL32" one (false without a current program).
bool CurrentQel32();

}  // namespace qel::value_detail
