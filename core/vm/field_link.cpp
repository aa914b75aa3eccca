// Reading fields through field records. See field_link.h.
#include "core/vm/field_link.h"

#include <algorithm>

#include "core/program/program.h"
#include "core/values/values.h"

namespace qel {
namespace {

// Puts the program's temporary memory back as it was, whatever a read took.
class TempScope {
public:
    explicit TempScope(TPrgData& program) : program_(program), used_(program.tempUsed) { }
    ~TempScope() { program_.tempUsed = used_; }
    TempScope(const TempScope&) = delete;
    TempScope& operator=(const TempScope&) = delete;

private:
    TPrgData& program_;
    int32_t used_;
};

// A record of type 0 resolves nothing and gives the empty descriptor, so callers can test its type
// or count without a case of their own.
TFldDesc FieldOf(TPrgData& program, const GridFieldRecord& link)
{
    TFldDesc desc{};
    if (link.type != 0)
        ResolveOperand(program, link.type, static_cast<uint32_t>(link.fieldRef), desc);
    return desc;
}

}  // namespace

int32_t ArrayElementIndex(TPrgData& program, const GridFieldRecord& link)
{
    // Declared before the index value is read and the field resolved, so its destructor gives back
    // what both took.
    TempScope temp(program);
    int32_t index = link.elementNumber;
    if (link.elementType != 0)
        index = std::max(
            ValueInt(program, Operand{link.elementType, static_cast<uint32_t>(link.elementRef)}) -
                1,
            0);
    const TFldDesc field = FieldOf(program, link);
    // A field with no occurrences has elemCount 0, which makes the upper bound 0, so a single
    // value gives 0 whatever the index.
    return std::clamp(index, 0, std::max(field.elemCount - 1, 0));
}

std::string FieldToText(TPrgData& program, const GridFieldRecord& link, int32_t element)
{
    if (link.type == 0) return {};
    TempScope temp(program);
    const TFldDesc field = FieldOf(program, link);
    if (field.type == kTypeNone) return {};
    if (field.elemCount <= 0) return ValueToText(field);
    // ArrayElementOf counts from 1: element 2 is asked for as 3, a negative one as 1.
    const std::optional<TFldDesc> at = ArrayElementOf(field, std::max(element, 0) + 1);
    return at ? ValueToText(*at) : std::string();
}

}  // namespace qel
