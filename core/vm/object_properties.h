// Properties of the current form's components by name, as statements and functions use
// them: the readers that take one kind of property, the setter from a statement's operand,
// and the "@object.property" assignment. All of them go through FormServices
// (core/program/program_services.h), which designed forms fill; each sets the program's
// objectPropStatus as the lookup left it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qel {

class TPrgData;
struct TFldDesc;

// The integer of a property of kind 'I'; -1 for any other kind and when not found.
int32_t GetPropertyInt(TPrgData& program, std::string_view object, std::string_view property);
// The low byte of a property of kind 'B' or 'I'; `fallback` otherwise.
uint8_t GetPropertyFlag(TPrgData& program, std::string_view object, std::string_view property,
                        uint8_t fallback);
// The text of a property of kind 'S'; empty otherwise.
std::string GetPropertyText(TPrgData& program, std::string_view object, std::string_view property);

// Sets the property from the operand at `offset` of the current statement.
bool SetPropertyFromOperand(TPrgData& program, std::string_view object, std::string_view property,
                            std::size_t offset);

// The "=" statement whose target is a text "@object.property": the object is the text
// between the "@" and the first ".", the property the rest. A text without "." does nothing.
void AssignObjectProperty(TPrgData& program, std::string_view target, const TFldDesc& value);

}  // namespace qel
