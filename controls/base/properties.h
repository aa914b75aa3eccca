// Published properties: what form files and programs reach by name.
//
// Every class that publishes properties has a ClassInfo: its original class name, its
// parent's ClassInfo and a table of the properties it adds, each with its original name and
// type, its accessors and its stream default. These tables are the one mechanism for all
// classes: Qt's own properties are never seen, a subclass can republish a property with
// another default by listing it again, and no meta-object compiler is involved.
//
// Invariants:
//  - Lookup by name ignores case (names are ASCII identifiers) and finds the most derived
//    entry first.
//  - A dotted name is followed one level: "Font.Color" is Color of the object that Font
//    holds; anything after a second dot is part of the last name.
//  - A value is set only when its type is the property's own and, for enumerations and
//    sets, when it names identifiers the type has; otherwise nothing changes.
//  - The tables are constant data; building them runs no code at start-up.
#pragma once

#include <QByteArray>
#include <QChar>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>
#include <variant>

namespace qel::ui {

class Component;
class Persistent;

// List: lines of text (a string list the owner keeps). Icon: an icon file's bytes, empty for
// none. Collection: the items the owner keeps, each an object of the collection's own class.
enum class PropType : uint8_t {
    Integer, Boolean, Char, String, Float, Enum, Set, Class, List, Icon, Collection,
};

// An enumeration's identifiers in ordinal order; a set type names its element enumeration.
struct EnumInfo {
    std::string_view name;
    std::span<const std::string_view> identifiers;

    // The ordinal of an identifier, without regard to case; -1 when it has none.
    int ordinalOf(std::string_view identifier) const;
    int count() const { return static_cast<int>(identifiers.size()); }
};

// Integer, enumeration ordinals, colours and sets (as bit masks) are int32_t.
// Collections are held as a Persistent* to the owner's Collection.
using PropValue = std::variant<std::monostate, int32_t, bool, QChar, QString, double, Persistent*,
                               QStringList, QByteArray>;

struct PropertyInfo {
    std::string_view name;
    PropType type = PropType::Integer;
    const EnumInfo* enumInfo = nullptr;  // Enum and Set
    PropValue (*get)(const Persistent&) = nullptr;
    bool (*set)(Persistent&, const PropValue&) = nullptr;  // null: read-only
    // Ordinal types: the value a form file leaves out. Without one the value is always
    // written, as for every property that declares none.
    std::optional<int32_t> streamDefault;
    bool stored = true;
    // Class properties: true for a reference to another component (written by name and
    // resolved after loading), false for an object the owner keeps (written by its parts).
    bool reference = false;
    // String properties: a text of lines that a form file holds as a list of lines
    // ("Lines.Strings"), as the original's string lists are held.
    bool lines = false;

    constexpr PropertyInfo notStored() const
    {
        PropertyInfo p = *this;
        p.stored = false;
        return p;
    }
};

struct ClassInfo {
    std::string_view name;
    const ClassInfo* parent = nullptr;
    std::span<const PropertyInfo> properties;
    // Makes an instance for the form-file reader; null for a class that is not made alone.
    Component* (*create)(Component* owner) = nullptr;

    bool inheritsFrom(const ClassInfo& other) const;
};

// Without regard to case, most derived first; null when the class has none.
const PropertyInfo* FindProperty(const ClassInfo& cls, std::string_view name);

struct PropertyRef {
    Persistent* object = nullptr;
    const PropertyInfo* info = nullptr;
    explicit operator bool() const { return info != nullptr; }
};

// A property by a plain or dotted name. `headFound`, when given, tells whether the part
// before the dot (or the whole plain name) was found.
PropertyRef FindPropertyPath(Persistent& object, std::string_view path, bool* headFound = nullptr);

PropValue GetProperty(const PropertyRef& property);
bool SetProperty(const PropertyRef& property, const PropValue& value);
PropValue GetProperty(Persistent& object, std::string_view path);
bool SetProperty(Persistent& object, std::string_view path, const PropValue& value);

// The kind letter of run-time property access: "I" integer or enumeration, "B" Boolean,
// "C" character, "S" text; 0 for every other type.
char KindLetter(const PropertyInfo& property);

// Whether a form file writes the property of this object: it is stored and its value is
// not the stream default (ordinal types), not empty (texts, lists, icons, collections) and
// not 0 (reals).
bool IsStoredValue(const Persistent& object, const PropertyInfo& property);

// ---- Building the tables ---------------------------------------------------------------

namespace detail {

template <class T>
struct Accessor;
template <class C, class R>
struct Accessor<R (C::*)() const> {
    using Class = C;
    using Value = std::remove_cvref_t<R>;
};
template <class C, class A>
struct Accessor<void (C::*)(A)> {
    using Class = C;
    using Value = std::remove_cvref_t<A>;
};

template <class T>
inline constexpr bool kHeldByValue =
    std::is_same_v<T, bool> || std::is_same_v<T, QChar> || std::is_same_v<T, QString> ||
    std::is_same_v<T, double> || std::is_same_v<T, QStringList> || std::is_same_v<T, QByteArray>;

template <class T>
PropValue ToValue(const T& v)
{
    if constexpr (kHeldByValue<T>)
        return v;
    else if constexpr (std::is_enum_v<T> || std::is_integral_v<T>)
        return static_cast<int32_t>(v);
    else if constexpr (std::is_pointer_v<T>)
        return static_cast<Persistent*>(v);
    else
        return static_cast<Persistent*>(const_cast<T*>(&v));  // an owned object, by reference
}

template <class T, class F>
bool WithValue(const PropValue& value, F&& apply)
{
    if constexpr (kHeldByValue<T>) {
        if (const T* v = std::get_if<T>(&value)) return apply(*v), true;
    } else if constexpr (std::is_enum_v<T> || std::is_integral_v<T>) {
        if (const int32_t* v = std::get_if<int32_t>(&value)) return apply(static_cast<T>(*v)), true;
    } else if constexpr (std::is_pointer_v<T>) {
        using Pointee = std::remove_pointer_t<T>;
        if (const auto* p = std::get_if<Persistent*>(&value)) {
            if (*p == nullptr) return apply(static_cast<T>(nullptr)), true;
            if (auto* v = dynamic_cast<Pointee*>(*p)) return apply(v), true;
        }
    } else {
        if (const auto* p = std::get_if<Persistent*>(&value))
            if (auto* v = dynamic_cast<const T*>(*p)) return apply(*v), true;
    }
    return false;
}

template <auto Get>
PropValue GetThunk(const Persistent& object)
{
    using A = Accessor<decltype(Get)>;
    return ToValue((static_cast<const typename A::Class&>(object).*Get)());
}

template <auto Set>
bool SetThunk(Persistent& object, const PropValue& value)
{
    using A = Accessor<decltype(Set)>;
    auto& target = static_cast<typename A::Class&>(object);
    return WithValue<typename A::Value>(value, [&](const auto& v) { (target.*Set)(v); });
}

template <auto Get, auto Set>
constexpr PropertyInfo Make(std::string_view name, PropType type, const EnumInfo* enumInfo,
                            std::optional<int32_t> streamDefault)
{
    PropertyInfo p;
    p.name = name;
    p.type = type;
    p.enumInfo = enumInfo;
    p.get = &GetThunk<Get>;
    if constexpr (!std::is_same_v<decltype(Set), std::nullptr_t>) p.set = &SetThunk<Set>;
    p.streamDefault = streamDefault;
    return p;
}

}  // namespace detail

// One builder per type: prop::Integer<&Control::Left, &Control::SetLeft>("Left").
// A null setter makes the property read-only.
namespace prop {

template <auto Get, auto Set = nullptr>
constexpr PropertyInfo Integer(std::string_view name, std::optional<int32_t> def = {})
{
    return detail::Make<Get, Set>(name, PropType::Integer, nullptr, def);
}
template <auto Get, auto Set = nullptr>
constexpr PropertyInfo Boolean(std::string_view name, std::optional<bool> def = {})
{
    return detail::Make<Get, Set>(name, PropType::Boolean, nullptr,
                                  def ? std::optional<int32_t>(*def ? 1 : 0) : std::nullopt);
}
template <auto Get, auto Set = nullptr>
constexpr PropertyInfo Char(std::string_view name, std::optional<int32_t> def = {})
{
    return detail::Make<Get, Set>(name, PropType::Char, nullptr, def);
}
template <auto Get, auto Set = nullptr>
constexpr PropertyInfo String(std::string_view name)
{
    return detail::Make<Get, Set>(name, PropType::String, nullptr, std::nullopt);
}
template <auto Get, auto Set = nullptr>
constexpr PropertyInfo Float(std::string_view name)
{
    return detail::Make<Get, Set>(name, PropType::Float, nullptr, std::nullopt);
}
template <auto Get, auto Set = nullptr>
constexpr PropertyInfo Enum(std::string_view name, const EnumInfo& type,
                            std::optional<int32_t> def = {})
{
    return detail::Make<Get, Set>(name, PropType::Enum, &type, def);
}
template <auto Get, auto Set = nullptr>
constexpr PropertyInfo SetOf(std::string_view name, const EnumInfo& elements,
                             std::optional<int32_t> def = {})
{
    return detail::Make<Get, Set>(name, PropType::Set, &elements, def);
}
// An object the owner keeps; a setter copies the given object's values into it.
template <auto Get, auto Set = nullptr>
constexpr PropertyInfo Object(std::string_view name)
{
    return detail::Make<Get, Set>(name, PropType::Class, nullptr, std::nullopt);
}
// A reference to another component.
template <auto Get, auto Set = nullptr>
constexpr PropertyInfo Reference(std::string_view name)
{
    PropertyInfo p = detail::Make<Get, Set>(name, PropType::Class, nullptr, std::nullopt);
    p.reference = true;
    return p;
}

// A text of lines separated by line feeds, which form files hold as a list of lines.
template <auto Get, auto Set = nullptr>
constexpr PropertyInfo TextLines(std::string_view name)
{
    PropertyInfo p = detail::Make<Get, Set>(name, PropType::String, nullptr, std::nullopt);
    p.lines = true;
    return p;
}

// Lines of text, read and written as a whole list.
template <auto Get, auto Set = nullptr>
constexpr PropertyInfo List(std::string_view name)
{
    return detail::Make<Get, Set>(name, PropType::List, nullptr, std::nullopt);
}
// An icon, as the bytes of its icon file.
template <auto Get, auto Set = nullptr>
constexpr PropertyInfo Icon(std::string_view name)
{
    return detail::Make<Get, Set>(name, PropType::Icon, nullptr, std::nullopt);
}
// The owner's collection; its items are changed in place, so it has no setter.
template <auto Get>
constexpr PropertyInfo Collection(std::string_view name)
{
    return detail::Make<Get, nullptr>(name, PropType::Collection, nullptr, std::nullopt);
}

}  // namespace prop

}  // namespace qel::ui
