// An object's properties to and from a form file's tree. See form_properties.h.
#include "controls/base/form_properties.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string>

#include "controls/base/collection.h"
#include "controls/base/component.h"
#include "controls/base/string_list.h"
#include "core/values/color_names.h"

namespace qel::ui {
namespace {

using forms::FormItem;
using forms::FormProperty;
using forms::FormValue;
using forms::ValueKind;

// Turns an object's published properties into a flat list of named values, and sets such a list
// back into an object. Collecting walks the class tables from the root class down and recurses
// into owned objects under a dotted prefix, while each collection item gets a list of its own.
// Applying resolves each dotted name to an object and property, checks the value's kind against
// the property's type and sets it. Failures travel as exceptions up to the loop over properties,
// which either records them and goes on or stops. References to components are only queued in the
// result.
QString Identifier(std::string_view name)
{
    return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

// ---- Collecting ----------------------------------------------------------------------

FormValue LinesValue(const QStringList& lines)
{
    std::vector<FormValue> items;
    for (const QString& line : lines) items.push_back(FormValue::Str(line));
    return FormValue::List(std::move(items));
}

// One collector gathers an object and the objects it owns into the same list, so nested parts
// stand where their owner's property is listed. Only collection items use a fresh collector.
class Collector {
public:
    std::vector<FormProperty> out;

    void object(const Persistent& object, const QString& prefix)
    {
        // Base class first; a property a subclass lists again is written where it lists it.
        std::vector<const ClassInfo*> chain;
        // Walking the parents goes from the most derived class upwards; inserting each at the
        // front turns the order round, so the root class comes first.
        for (const ClassInfo* c = &object.classInfo(); c != nullptr; c = c->parent)
            chain.insert(chain.begin(), c);
        // A name listed by two classes has two table entries. Comparing addresses with the entry
        // the lookup finds lets just that one through, so the name is not written twice.
        for (const ClassInfo* c : chain)
            for (const PropertyInfo& p : c->properties)
                if (FindProperty(object.classInfo(), p.name) == &p) property(object, p, prefix);
    }

private:
    void add(const QString& name, FormValue value) { out.push_back({name, std::move(value), 0}); }

    void property(const Persistent& owner, const PropertyInfo& p, const QString& prefix)
    {
        // Owned objects and collections are filled in place when applied, so they count as
        // writable without a setter. Other properties that lack one are left out, since they could
        // not be set back.
        const bool owned =
            (p.type == PropType::Class && !p.reference) || p.type == PropType::Collection;
        if (p.get == nullptr || (p.set == nullptr && !owned) || !IsStoredValue(owner, p)) return;
        const QString name = prefix + Identifier(p.name);
        const PropValue v = p.get(owner);
        switch (p.type) {
        case PropType::Integer:
            add(name, FormValue::Int(std::get<int32_t>(v)));
            break;
        case PropType::Boolean:
            add(name, FormValue::Bool(std::get<bool>(v)));
            break;
        case PropType::Char:
            add(name, FormValue::Str(QString(std::get<QChar>(v))));
            break;
        case PropType::String:
            // Splitting and the later joining mirror each other: "a\nb" gives the lines a and b,
            // and an empty text gives one empty line, which joins back to an empty text.
            if (p.lines)
                add(name + QStringLiteral(".Strings"),
                    LinesValue(std::get<QString>(v).split(QLatin1Char('\n'))));
            else
                add(name, FormValue::Str(std::get<QString>(v)));
            break;
        case PropType::Float:
            add(name, FormValue::Real(std::get<double>(v)));
            break;
        case PropType::Enum: {
            const int32_t ordinal = std::get<int32_t>(v);
            // An ordinal outside the name table has no identifier to write, so the property is
            // left out instead of reading past the table.
            if (p.enumInfo == nullptr || ordinal < 0 || ordinal >= p.enumInfo->count()) return;
            add(name, FormValue::Ident(
                          Identifier(p.enumInfo->identifiers[static_cast<std::size_t>(ordinal)])));
            break;
        }
        case PropType::Set: {
            if (p.enumInfo == nullptr) return;
            QStringList names;
            // The unsigned cast keeps the shifts free of the sign bit, and the limit of 32 keeps
            // them within the mask's width. A mask of 5 gives the first and third identifiers.
            const auto mask = static_cast<uint32_t>(std::get<int32_t>(v));
            for (int i = 0; i < p.enumInfo->count() && i < 32; ++i)
                if (mask >> i & 1u)
                    names += Identifier(p.enumInfo->identifiers[static_cast<std::size_t>(i)]);
            add(name, FormValue::SetOf(names));
            break;
        }
        case PropType::Class: {
            Persistent* held = std::get<Persistent*>(v);
            if (held == nullptr) return;
            // String lists are tested first, because they are written as one value of lines and
            // not as an object with parts of its own.
            if (const auto* list = dynamic_cast<const StringList*>(held)) {
                // A string list is held as its lines, as the original's string lists are.
                if (list->Count() > 0)
                    add(name + QStringLiteral(".Strings"), LinesValue(list->Lines()));
            } else if (!p.reference) {
                // The held object's properties extend the prefix: from "Font" the recursion gets
                // "Font.", and its Color is written as "Font.Color".
                object(*held, name + QLatin1Char('.'));
            } else if (const auto* c = dynamic_cast<const Component*>(held);
                       c && !c->Name().isEmpty()) {
                add(name, FormValue::Ident(c->Name()));
            }
            break;
        }
        case PropType::List:
            add(name + QStringLiteral(".Strings"), LinesValue(std::get<QStringList>(v)));
            break;
        case PropType::Icon:
            add(name + QStringLiteral(".Data"), FormValue::Bytes(std::get<QByteArray>(v)));
            break;
        // Items start with an empty prefix, so their property names are relative to the item. That
        // is what applying expects, since it resolves them against the item itself.
        case PropType::Collection: {
            const auto* items = dynamic_cast<const Collection*>(std::get<Persistent*>(v));
            if (items == nullptr) return;
            std::vector<FormItem> list;
            for (int32_t i = 0; i < items->ItemCount(); ++i) {
                Collector item;
                item.object(items->ItemAt(i), QString());
                list.push_back({std::nullopt, std::move(item.out)});
            }
            add(name, FormValue::Items(std::move(list)));
            break;
        }
        }
    }
};

// ---- Applying ------------------------------------------------------------------------

struct ApplyError {
    // Thrown for a single property and caught in the loop of apply, so in a lenient run one bad
    // value costs that property and not those after it.
    QString text;
};

// The integer constants form files name: colours and character sets.
std::optional<int32_t> IntegerConstant(const QString& name)
{
    // Colour names are tried before character sets. No match gives an empty result, which the
    // caller turns into an invalid value.
    if (const std::optional<TColor> color = ColorFromName(name.toStdString())) return *color;
    static constexpr struct {
        const char* name;
        int32_t value;
    } kCharsets[] = {
        {"ANSI_CHARSET", 0},      {"DEFAULT_CHARSET", 1},    {"SYMBOL_CHARSET", 2},
        {"MAC_CHARSET", 77},      {"SHIFTJIS_CHARSET", 128}, {"HANGEUL_CHARSET", 129},
        {"JOHAB_CHARSET", 130},   {"GB2312_CHARSET", 134},   {"CHINESEBIG5_CHARSET", 136},
        {"GREEK_CHARSET", 161},   {"TURKISH_CHARSET", 162},  {"VIETNAMESE_CHARSET", 163},
        {"HEBREW_CHARSET", 177},  {"ARABIC_CHARSET", 178},   {"BALTIC_CHARSET", 186},
        {"RUSSIAN_CHARSET", 204}, {"THAI_CHARSET", 222},     {"EASTEUROPE_CHARSET", 238},
        {"OEM_CHARSET", 255},
    };
    for (const auto& c : kCharsets)
        if (name.compare(QLatin1String(c.name), Qt::CaseInsensitive) == 0) return c.value;
    return std::nullopt;
}

// One applier serves the whole run, nested collection items included. They share the result and
// the positions kept in itemReferences_, which would mean nothing against another result.
class Applier {
public:
    Applier(bool lenient, FormApplyResult& result) : lenient_(lenient), result_(result) { }

    // False once a strict apply has failed.
    bool apply(Persistent& object, std::span<const FormProperty> properties)
    {
        for (const FormProperty& p : properties) {
            QString why;
            try {
                one(object, p);
                continue;
            } catch (const ApplyError& e) {
                why = e.text;
            } catch (const ComponentError& e) {
                // A setter that refuses the value, such as a name another component has.
                why = QString::fromStdString(e.what());
            }
            if (lenient_) {
                result_.skipped += why;
                continue;
            }
            result_.error = p.line > 0 ? QStringLiteral("Line %1: %2").arg(p.line).arg(why) : why;
            return false;
        }
        return true;
    }

private:
    [[noreturn]] static void invalid(const FormProperty& p)
    {
        throw ApplyError{QStringLiteral("invalid value for %1").arg(p.name)};
    }
    [[noreturn]] static void missing(const FormProperty& p)
    {
        throw ApplyError{QStringLiteral("property %1 does not exist").arg(p.name)};
    }

    // The property a dotted name names, and the part after it that only lists and icons
    // take ("Strings", "Data"); no property when the name names none.
    // A string list held as an object ("Items.Strings") is `lines`, with no property.
    struct Target {
        PropertyRef ref;
        QString suffix;
        StringList* lines = nullptr;
    };
    static bool takesSuffix(const PropertyInfo& p)
    {
        return p.type == PropType::List || p.type == PropType::Icon || p.lines;
    }
    static std::optional<Target> resolve(Persistent& object, const QString& name)
    {
        Persistent* current = &object;
        const QStringList parts = name.split(QLatin1Char('.'));
        // Each part but the last steps into an owned object. For "Font.Color" the first pass finds
        // Font and moves to the object it holds, and the second finds Color there and returns that
        // object with that property.
        for (qsizetype i = 0; i < parts.size(); ++i) {
            // This comes before the property lookup because "Strings" on a string list stands for
            // its content and is not looked up as a property. "Items.Strings" arrives here on its
            // second part.
            if (auto* list = dynamic_cast<StringList*>(current);
                list != nullptr && i + 1 == parts.size() &&
                parts[i].compare(QLatin1String("Strings"), Qt::CaseInsensitive) == 0)
                return Target{{}, {}, list};
            const PropertyInfo* p = FindProperty(current->classInfo(), parts[i].toStdString());
            if (p == nullptr) return std::nullopt;
            if (i + 1 == parts.size()) return Target{{current, p}, {}};
            // The suffix is handed back unchecked; the method one() decides whether it suits the
            // property's type.
            if (takesSuffix(*p) && i + 2 == parts.size()) return Target{{current, p}, parts[i + 1]};
            // References are not stepped into: a dotted name may change the parts an object owns,
            // but not another component it merely points to.
            if (p->type != PropType::Class || p->reference) return std::nullopt;
            const PropValue held = p->get(*current);
            current = std::get<Persistent*>(held);
            if (current == nullptr) return std::nullopt;
        }
        return std::nullopt;
    }

    static QStringList lines(const FormProperty& p)
    {
        // The whole list is checked before it is returned, so a single entry that is not a string
        // refuses the property and none of its lines are set.
        if (p.value.kind != ValueKind::List) invalid(p);
        QStringList out;
        for (const FormValue& line : p.value.list) {
            if (line.kind != ValueKind::String) invalid(p);
            out += line.text;
        }
        return out;
    }

    // "OnClick" with an identifier as value counts, while "Online" fails on its lower-case third
    // letter. The size test comes first so that reading that letter stays in range.
    static bool isEvent(const FormProperty& p)
    {
        return p.name.size() > 2 && p.name.startsWith(QLatin1String("On")) && p.name[2].isUpper() &&
               !p.name.contains(QLatin1Char('.')) && p.value.kind == ValueKind::Ident;
    }

    void set(const PropertyRef& ref, const PropValue& value, const FormProperty& p)
    {
        if (!SetProperty(ref, value)) invalid(p);
    }

    void one(Persistent& object, const FormProperty& p)
    {
        const std::optional<Target> target = resolve(object, p.name);
        if (!target) {
            // An object that keeps unknown properties takes each unresolved name, events too, so
            // for it a missing property is no error even in a strict run. Collecting later appends
            // what was kept.
            if (auto* kept = dynamic_cast<KeptProperties*>(&object)) {
                kept->Kept().push_back(p);
                return;
            }
            // Events name handlers of the designer's own classes; the binder sets events.
            if (lenient_ && isEvent(p)) return;
            missing(p);
        }
        // A string list target carries no property, so it has to be dealt with before the property
        // info is dereferenced below.
        if (target->lines != nullptr) {
            target->lines->SetLines(lines(p));
            return;
        }
        const PropertyInfo& info = *target->ref.info;
        const auto suffixIs = [&](const char* wanted) {
            return target->suffix.compare(QLatin1String(wanted), Qt::CaseInsensitive) == 0;
        };
        // A text of lines can be given in two ways: as "Name.Strings" with a list, handled here,
        // or as plain "Name" with one string, which goes on to the String case.
        if (info.lines && suffixIs("Strings")) {
            set(target->ref, lines(p).join(QLatin1Char('\n')), p);
            return;
        }
        const bool wantSuffix = info.type == PropType::List || info.type == PropType::Icon;
        // The suffix must be there exactly when the type wants one. A list without "Strings", an
        // icon without "Data" and an integer with any suffix are all reported as properties that
        // do not exist.
        if (wantSuffix == target->suffix.isEmpty() ||
            (info.type == PropType::List && !suffixIs("Strings")) ||
            (info.type == PropType::Icon && !suffixIs("Data")))
            missing(p);
        const FormValue& v = p.value;
        switch (info.type) {
        case PropType::Integer: {
            // Left empty for other kinds and unknown names, which are then refused. The wide type
            // holds both signed and unsigned 32-bit input before narrowing: 4294967295 is accepted
            // and becomes -1, while 4294967296 is refused.
            std::optional<int64_t> n;
            if (v.kind == ValueKind::Integer) n = v.integer;
            if (v.kind == ValueKind::Ident) n = IntegerConstant(v.text);
            // Unsigned 32-bit values (colours written in hexadecimal) wrap as the file meant.
            if (!n || *n < INT32_MIN || *n > int64_t{UINT32_MAX}) invalid(p);
            set(target->ref, static_cast<int32_t>(static_cast<uint32_t>(*n)), p);
            break;
        }
        case PropType::Boolean:
            if (!v.isIdent("True") && !v.isIdent("False")) invalid(p);
            set(target->ref, v.isIdent("True"), p);
            break;
        case PropType::Char:
            // The size counts UTF-16 units, so a character that needs a surrogate pair has size 2
            // and is refused.
            if (v.kind != ValueKind::String || v.text.size() != 1) invalid(p);
            set(target->ref, v.text[0], p);
            break;
        case PropType::String:
            if (v.kind != ValueKind::String) invalid(p);
            set(target->ref, v.text, p);
            break;
        case PropType::Float:
            // A real without a fraction may stand in the file as an integer, so both kinds are
            // taken.
            if (v.kind == ValueKind::Integer)
                set(target->ref, static_cast<double>(v.integer), p);
            else if (v.kind == ValueKind::Float)
                set(target->ref, v.real, p);
            else
                invalid(p);
            break;
        case PropType::Enum:
            if (v.kind != ValueKind::Ident) invalid(p);
            set(target->ref, ordinal(info, v.text, p), p);
            break;
        case PropType::Set: {
            if (v.kind != ValueKind::Set) invalid(p);
            uint32_t mask = 0;
            for (const QString& name : v.names) {
                const int32_t bit = ordinal(info, name, p);
                // Checked before the shift, which is undefined from 32 upwards. The first and
                // third identifiers give 1 | 4 = 5; a repeated name changes nothing and an empty
                // set gives 0.
                if (bit >= 32) invalid(p);
                mask |= 1u << bit;
            }
            set(target->ref, static_cast<int32_t>(mask), p);
            break;
        }
        case PropType::Class:
            // An owned object cannot be given as a whole, only through dotted names for its parts.
            if (!info.reference || v.kind != ValueKind::Ident) invalid(p);
            // The name nil queues nothing, so the property keeps the value it has.
            if (!v.isIdent("nil")) result_.references.push_back({target->ref, v.text});
            break;
        case PropType::List:
            set(target->ref, lines(p), p);
            break;
        case PropType::Icon:
            if (v.kind != ValueKind::Binary) invalid(p);
            set(target->ref, v.bytes, p);
            break;
        case PropType::Collection: {
            const PropValue held = info.get(*target->ref.object);
            auto* items = dynamic_cast<Collection*>(std::get<Persistent*>(held));
            // The kind is checked before the items are cleared, so a value of the wrong kind
            // leaves the collection as it was.
            if (items == nullptr || v.kind != ValueKind::Collection) invalid(p);
            // A collection given again frees the items it had: the references read into
            // them go with them, or resolving would write into freed items.
            if (const auto it = itemReferences_.find(items); it != itemReferences_.end())
                for (std::size_t i = it->second.first; i < it->second.second; ++i)
                    result_.references[i].property = {};
            items->ClearItems();
            const std::size_t first = result_.references.size();
            // A strict failure inside an item has already set the error. Stop is a type the
            // enclosing loops do not catch, so it leaves them all without the message being
            // replaced by one about the collection. In a lenient run apply returns true and this
            // is not reached.
            for (const FormItem& item : v.items)
                if (!apply(items->AddItem(), item.properties)) throw Stop{};
            // Holds a half-open range: with 3 references before and 2 read into the items it is
            // {3, 5}. Because later code relies on such positions, dropped references are blanked
            // and not erased during the run.
            itemReferences_[items] = {first, result_.references.size()};
            break;
        }
        }
    }

    // Gives an ordinal of zero or more or throws, so callers can shift by it without testing for a
    // negative. A property without enumeration info refuses every identifier.
    static int32_t ordinal(const PropertyInfo& info, const QString& ident, const FormProperty& p)
    {
        const int v = info.enumInfo ? info.enumInfo->ordinalOf(ident.toStdString()) : -1;
        if (v < 0) invalid(p);
        return v;
    }

public:
    // A strict apply that failed inside a collection item, whose error is already set.
    struct Stop { };

private:
    bool lenient_;
    FormApplyResult& result_;
    // For each collection filled, where the references read into its items stand in
    // result_.references.
    std::map<const Collection*, std::pair<std::size_t, std::size_t>> itemReferences_;
};

}  // namespace

// Kept properties follow the published ones, whatever place they had when they were read.
std::vector<FormProperty> CollectFormProperties(const Persistent& object)
{
    Collector collector;
    collector.object(object, QString());
    if (const auto* kept = dynamic_cast<const KeptProperties*>(&object))
        collector.out.insert(collector.out.end(), kept->Kept().begin(), kept->Kept().end());
    return std::move(collector.out);
}

// The outcome is read from the result, so the return value of apply is not used. New references
// and skipped entries are added after any the result already holds.
void ApplyFormProperties(Persistent& object, std::span<const FormProperty> properties, bool lenient,
                         FormApplyResult& result)
{
    Applier applier(lenient, result);
    try {
        applier.apply(object, properties);
    } catch (const Applier::Stop&) {
        // The error of the item's property is in the result.
    }
    // Blanked references are removed only now that no stored position is needed any more. This
    // runs after a stopped run as well, so the caller never gets an empty property to set.
    std::erase_if(result.references, [](const FormReference& r) { return !r.property; });
}

}  // namespace qel::ui
