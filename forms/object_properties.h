// Property access by name: the components of a designed form and their published
// properties, found by the names programs give, read into a TProperty and set from program
// values by the property's type.
//
// Finding (FindObjectProperty): the object is the form's component of that name without
// regard to case, or else the form itself when its Name begins with the name (so the empty
// name, the form's full name and any beginning of it address the form); the property is
// found in the object's class without regard to case. A dotted name is split at its first
// "."; when the first part is an object property, the rest is found, as one name, in the
// object it holds. The status says how far the lookup came: 3 no form, 2 no object,
// 1 no property, 0 the object and the first part of the property were found.
//
// Setting by type: integers, enumerations and Booleans from an integer, reals from a real,
// texts from a text; an object property takes a text and changes nothing; any other type
// (a character, a set) shows "Property Type not Supported" and is left as it was.
//
// Invariants: a lookup never raises; a value the property's setter refuses leaves it as it
// was; a rename by name is allowed and written to the trace, since label lookups go by name.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "controls/base/properties.h"
#include "core/program/program_services.h"
#include "forms/qel_form.h"

namespace qel::forms {

struct FoundProperty {
    ui::PropertyRef property;  // empty when not found
    int32_t status = kNoCurrentForm;
};

// `form` null is "no current form".
FoundProperty FindObjectProperty(TQELForm* form, std::string_view object,
                                 std::string_view property);

// The kind letter and value of a found property.
TProperty ReadProperty(const ui::PropertyRef& property);

// What a program gives a property: a value of any type, or an integer.
struct PropertySource {
    const TFldDesc* value = nullptr;  // null: `integer`
    int32_t integer = 0;
};

// Sets a found property from the source as its type reads it.
void WriteProperty(const ui::PropertyRef& property, const PropertySource& source);

// The lists of lines a property may hold: a list of lines, a text of lines (a memo's Lines,
// broken at its line ends) or a string list it holds. Reads the cp1252 lines of a found
// list property; nothing for a property that holds no lines.
std::optional<std::vector<std::string>> ReadLines(const ui::PropertyRef& property);

// Replaces the lines of a found list property with these cp1252 lines; false for a property
// that holds no lines or refuses them.
bool WriteLines(const ui::PropertyRef& property, std::span<const std::string> lines);

}  // namespace qel::forms
