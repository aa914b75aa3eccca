// Properties by name. See object_properties.h.
#include "core/vm/object_properties.h"

#include "core/program/program.h"
#include "core/program/program_services.h"
#include "core/shared/runtime_services.h"
#include "core/vm/operands.h"

namespace qel {

// Without designed forms no program has a current form.
bool FormServices::GetObjectProperty(TPrgData& program, std::string_view, std::string_view,
                                     TProperty&)
{
    // The property argument stays untouched, so a caller has to go by the return value or this
    // status.
    program.screen.objectPropStatus = kNoCurrentForm;
    return false;
}

bool FormServices::SetPropertyFromValue(TPrgData& program, std::string_view, std::string_view,
                                        const TFldDesc&)
{
    program.screen.objectPropStatus = kNoCurrentForm;
    return false;
}

bool FormServices::SetPropertyInt(TPrgData& program, std::string_view, std::string_view, int32_t)
{
    program.screen.objectPropStatus = kNoCurrentForm;
    return false;
}

// A stored -1 and a failed lookup look the same in the result; objectPropStatus is what can tell
// them apart.
int32_t GetPropertyInt(TPrgData& program, std::string_view object, std::string_view property)
{
    TProperty p;
    return Services().forms->GetObjectProperty(program, object, property, p) && p.kind == 'I'
               ? p.value
               : -1;
}

uint8_t GetPropertyFlag(TPrgData& program, std::string_view object, std::string_view property,
                        uint8_t fallback)
{
    TProperty p;
    if (!Services().forms->GetObjectProperty(program, object, property, p)) return fallback;
    // Only the low byte survives: an integer property of 256 reads as 0, and 257 as 1.
    return p.kind == 'B' || p.kind == 'I' ? static_cast<uint8_t>(p.value & 0xFF) : fallback;
}

std::string GetPropertyText(TPrgData& program, std::string_view object, std::string_view property)
{
    TProperty p;
    return Services().forms->GetObjectProperty(program, object, property, p) && p.kind == 'S'
               ? p.text
               : std::string();
}

bool SetPropertyFromOperand(TPrgData& program, std::string_view object, std::string_view property,
                            std::size_t offset)
{
    // The operand is resolved before the form is asked, so any expression in it has run by then,
    // even when the property turns out not to exist.
    const TFldDesc value = Resolve(program, GetOperand(program, offset));
    return Services().forms->SetPropertyFromValue(program, object, property, value);
}

// For "@Edit1.Caption  " the dot is at 6: the object is the 5 characters from position 1, "Edit1",
// and the property is "Caption" once its trailing blanks are cut. A further dot would stay in the
// property name.
void AssignObjectProperty(TPrgData& program, std::string_view target, const TFldDesc& value)
{
    const std::size_t dot = target.find('.');
    if (target.empty() || dot == std::string_view::npos) return;
    std::string_view property = target.substr(dot + 1);
    while (!property.empty() && property.back() == ' ') property.remove_suffix(1);
    // The result is dropped because the statement has nobody to give it to; a failure shows only
    // in objectPropStatus.
    Services().forms->SetPropertyFromValue(program, target.substr(1, dot - 1), property, value);
}

}  // namespace qel
