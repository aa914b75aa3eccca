// Published-property lookup and access. See properties.h.
#include "controls/base/properties.h"

#include "controls/base/collection.h"
#include "controls/base/component.h"
#include "platform/codepage.h"

namespace qel::ui {
namespace {

// Finds published properties by name along the chain of class descriptions and reads, writes and
// judges them through the functions in their PropertyInfo. A path is first resolved to a
// PropertyRef, the object together with its property; an empty reference stands for "not found"
// and is accepted by both GetProperty() and SetProperty(). Enumeration and set values are checked
// here before a setter sees them.
bool FitsType(const PropertyInfo& info, const PropValue& value)
{
    if (info.type != PropType::Enum && info.type != PropType::Set) return true;
    const int32_t* v = std::get_if<int32_t>(&value);
    if (v == nullptr || info.enumInfo == nullptr) return false;
    const int count = info.enumInfo->count();
    if (info.type == PropType::Enum) return *v >= 0 && *v < count;
    // A set is a bit mask. With three identifiers 7 passes, while 8 >> 3 leaves 1 and is refused.
    // The count is tested first because shifting 32 bits by 32 or more is undefined; the unsigned
    // cast makes a negative value count as high bits.
    return count >= 32 || (static_cast<uint32_t>(*v) >> count) == 0;
}

}  // namespace

int EnumInfo::ordinalOf(std::string_view identifier) const
{
    for (int i = 0; i < count(); ++i)
        if (EqualNoCase1252(identifiers[static_cast<std::size_t>(i)], identifier)) return i;
    return -1;
}

bool ClassInfo::inheritsFrom(const ClassInfo& other) const
{
    // Compares addresses, so a class must have a single ClassInfo. A class inherits from itself
    // here.
    for (const ClassInfo* c = this; c != nullptr; c = c->parent)
        if (c == &other) return true;
    return false;
}

const PropertyInfo* FindProperty(const ClassInfo& cls, std::string_view name)
{
    // Starts at the class itself, so its own entry hides an ancestor's of the same name.
    for (const ClassInfo* c = &cls; c != nullptr; c = c->parent)
        for (const PropertyInfo& p : c->properties)
            if (EqualNoCase1252(p.name, name)) return &p;
    return nullptr;
}

PropertyRef FindPropertyPath(Persistent& object, std::string_view path, bool* headFound)
{
    const std::size_t dot = path.find('.');
    // Without a dot, substr(0, npos) is the whole path.
    const PropertyInfo* head = FindProperty(object.classInfo(), path.substr(0, dot));
    // Lets a caller tell an unknown first name from a failure further along the path.
    if (headFound != nullptr) *headFound = head != nullptr;
    if (head == nullptr) return {};
    if (dot == std::string_view::npos) return {&object, head};
    if (head->type != PropType::Class) return {};
    const PropValue held = head->get(object);
    Persistent* const* inner = std::get_if<Persistent*>(&held);
    if (inner == nullptr || *inner == nullptr) return {};
    // Goes one level deep: all that follows the first dot is looked up as one name. The reference
    // returned holds the inner object, so reads and writes act on that one.
    const PropertyInfo* tail = FindProperty((*inner)->classInfo(), path.substr(dot + 1));
    if (tail == nullptr) return {};
    return {*inner, tail};
}

PropValue GetProperty(const PropertyRef& property)
{
    if (!property) return {};
    return property.info->get(*property.object);
}

bool SetProperty(const PropertyRef& property, const PropValue& value)
{
    // A property without a setter is read-only.
    if (!property || property.info->set == nullptr) return false;
    if (!FitsType(*property.info, value)) return false;
    return property.info->set(*property.object, value);
}

PropValue GetProperty(Persistent& object, std::string_view path)
{
    return GetProperty(FindPropertyPath(object, path));
}

bool SetProperty(Persistent& object, std::string_view path, const PropValue& value)
{
    return SetProperty(FindPropertyPath(object, path), value);
}

char KindLetter(const PropertyInfo& property)
{
    switch (property.type) {
    case PropType::Integer:
    // An enumeration shares the integer's letter, as its value is an int32_t ordinal.
    case PropType::Enum:
        return 'I';
    case PropType::Boolean:
        return 'B';
    case PropType::Char:
        return 'C';
    case PropType::String:
        return 'S';
    case PropType::Float:
    case PropType::Set:
    case PropType::Class:
    case PropType::List:
    case PropType::Icon:
    case PropType::Collection:
        // These types have no letter and give 0.
        break;
    }
    return 0;
}

bool IsStoredValue(const Persistent& object, const PropertyInfo& property)
{
    if (!property.stored) return false;
    const PropValue value = property.get(object);
    // A value is left out when it equals streamDefault: with a default of 1, true is skipped and
    // false written. Without a default it is written whatever it is, even 0.
    if (const auto* b = std::get_if<bool>(&value))
        return !property.streamDefault || *property.streamDefault != (*b ? 1 : 0);
    if (const auto* i = std::get_if<int32_t>(&value))
        return !property.streamDefault || *property.streamDefault != *i;
    if (const auto* c = std::get_if<QChar>(&value))
        return !property.streamDefault || *property.streamDefault != c->unicode();
    // From here streamDefault plays no part; an empty or zero value is what is left out.
    if (const auto* s = std::get_if<QString>(&value)) return !s->isEmpty();
    if (const auto* d = std::get_if<double>(&value)) return *d != 0;
    if (const auto* l = std::get_if<QStringList>(&value)) return !l->isEmpty();
    if (const auto* b = std::get_if<QByteArray>(&value)) return !b->isEmpty();
    if (property.type == PropType::Collection) {
        const auto* held = std::get_if<Persistent*>(&value);
        const auto* items = held ? dynamic_cast<const Collection*>(*held) : nullptr;
        return items != nullptr && items->ItemCount() > 0;
    }
    return true;  // objects: their own properties decide what is written
}

}  // namespace qel::ui
