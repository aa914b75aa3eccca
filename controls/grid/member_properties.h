// Published properties that are plain data members of their class: the table entry reads
// and writes the member itself, for classes whose settings have no setter of their own (a
// grid column's program locations, the grid's navigation options).
//
// Invariants: a write of a value of another type than the member's changes nothing and
// answers false.
#pragma once

#include <optional>
#include <string_view>
#include <type_traits>

#include "controls/base/properties.h"

namespace qel::ui::member_prop {

constexpr PropertyInfo Field(std::string_view name, PropType type, const EnumInfo* info,
                             std::optional<int32_t> def, PropValue (*get)(const Persistent&),
                             bool (*set)(Persistent&, const PropValue&))
{
    PropertyInfo p;
    p.name = name;
    p.type = type;
    p.enumInfo = info;
    p.get = get;
    p.set = set;
    p.streamDefault = def;
    return p;
}

template <class C, auto Member>
PropValue GetOwn(const Persistent& object)
{
    return detail::ToValue(static_cast<const C&>(object).*Member);
}
template <class C, auto Member>
bool SetOwn(Persistent& object, const PropValue& value)
{
    C& target = static_cast<C&>(object);
    using T = std::remove_cvref_t<decltype(target.*Member)>;
    return detail::WithValue<T>(value, [&](const T& v) { target.*Member = v; });
}

// The data member `Member` of class C, published as `name`.
template <class C, auto Member>
constexpr PropertyInfo Own(std::string_view name, PropType type, std::optional<int32_t> def = {},
                           const EnumInfo* info = nullptr)
{
    return Field(name, type, info, def, &GetOwn<C, Member>, &SetOwn<C, Member>);
}

}  // namespace qel::ui::member_prop
