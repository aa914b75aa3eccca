// Property access by name. See object_properties.h.
#include "forms/object_properties.h"

#include "controls/base/component.h"
#include "controls/base/string_list.h"
#include "core/program/run_errors.h"
#include "core/program/trace.h"
#include "core/values/values.h"
#include "platform/codepage.h"

namespace qel::forms {
namespace {

using namespace ui;

// Takes at most as many characters of the text as the prefix has, so a text shorter than the
// prefix never matches: "for" fits "Form1", but "Form12" does not. An empty prefix matches every
// text.
bool StartsWithNoCase(const QString& text, std::string_view prefix)
{
    const QString p = QStringFrom1252(prefix);
    return text.left(p.size()).compare(p, Qt::CaseInsensitive) == 0;
}

int32_t SourceInt(const PropertySource& s)
{
    // A value that is present wins over `integer`, which counts only while `value` is null.
    return s.value != nullptr ? ValueToInt(*s.value) : s.integer;
}

double SourceReal(const PropertySource& s)
{
    return s.value != nullptr ? ValueToFloat(*s.value) : s.integer;
}

QString SourceText(const PropertySource& s)
{
    return s.value != nullptr ? QStringFrom1252(ValueToText(*s.value)) : QString::number(s.integer);
}

}  // namespace

FoundProperty FindObjectProperty(TQELForm* form, std::string_view object, std::string_view property)
{
    FoundProperty found;
    if (form == nullptr) return found;
    // The status is set to the failure of the next step before that step is tried, so each early
    // return already tells how far the lookup came.
    found.status = kNoSuchObject;
    Persistent* target = form->FindComponent(QStringFrom1252(object));
    // The form is tried only after its components, so a component whose name is also a beginning
    // of the form's Name hides the form.
    if (target == nullptr && StartsWithNoCase(form->Name(), object)) target = form;
    if (target == nullptr) return found;
    found.status = kNoSuchProperty;
    bool headFound = false;
    found.property = FindPropertyPath(*target, property, &headFound);
    // The status follows the head of a dotted name, not the whole path. It can say found while
    // `property` is empty because the part after the dot was not, so callers must test the
    // reference too.
    if (headFound) found.status = kPropertyFound;
    return found;
}

TProperty ReadProperty(const PropertyRef& property)
{
    TProperty out;
    if (!property) return out;
    out.kind = KindLetter(*property.info);
    // The kind letter chooses which alternative is taken out of the value. The two must agree,
    // since std::get throws on the wrong one.
    const PropValue v = GetProperty(property);
    switch (out.kind) {
    case 'I':
        out.value = std::get<int32_t>(v);
        break;
    case 'B':
        out.value = std::get<bool>(v) ? 1 : 0;
        break;
    case 'C':
        // A character comes back as its cp1252 code in `value`; `text` stays empty.
        out.value = UnicodeTo1252(std::get<QChar>(v).unicode());
        break;
    case 'S':
        out.text = To1252(std::get<QString>(v));
        break;
    default:
        // Any other kind is reported as 0 with nothing read, so a caller can tell it from a real
        // zero value.
        out.kind = 0;
        break;
    }
    return out;
}

void WriteProperty(const PropertyRef& property, const PropertySource& source)
{
    if (!property) return;
    const PropertyInfo& info = *property.info;
    switch (info.type) {
    case PropType::Integer:
    case PropType::Enum:
        SetProperty(property, SourceInt(source));
        break;
    case PropType::Boolean:
        // Any nonzero integer sets true, negative ones included.
        SetProperty(property, SourceInt(source) != 0);
        break;
    case PropType::Float:
        SetProperty(property, SourceReal(source));
        break;
    case PropType::String:
        // Labels are found by component names, so a rename is worth a line of the trace
        // (a font's Name is no rename).
        if (SetProperty(property, SourceText(source)) && info.name == "Name" &&
            dynamic_cast<const Component*>(property.object) != nullptr && TraceOn())
            TraceLine("Component renamed by name to " + To1252(SourceText(source)));
        break;
    case PropType::Class:
    case PropType::List:
    case PropType::Icon:
    case PropType::Collection:
        // Objects take a text through the string setter, which changes nothing for them.
        break;
    case PropType::Char:
    case PropType::Set:
        ShowRunMessage("Property Type not Supported", "System Warning", true);
        break;
    }
}

namespace {

bool IsTextOfLines(const PropertyInfo& info)
{
    return info.type == PropType::String && info.lines;
}

// The string list an object property holds; null for any other property.
StringList* HeldStringList(const PropertyInfo& info, const PropValue& held)
{
    // The type test must come first: only then is the value known to hold an object pointer for
    // std::get. Reference properties are left out even if they point at a string list.
    if (info.type != PropType::Class || info.reference) return nullptr;
    return dynamic_cast<StringList*>(std::get<Persistent*>(held));
}

}  // namespace

std::optional<std::vector<std::string>> ReadLines(const PropertyRef& property)
{
    if (!property) return std::nullopt;
    const PropertyInfo& info = *property.info;
    const PropValue held = GetProperty(property);
    QStringList text;
    if (info.type == PropType::List) {
        text = std::get<QStringList>(held);
    } else if (IsTextOfLines(info)) {
        const QString& whole = std::get<QString>(held);
        // Splitting an empty text would give one empty line, so it is skipped and the result has
        // none. "a\r\nb\n" splits into "a\r", "b" and "", and the loop below drops the carriage
        // return; the final empty line stays.
        if (!whole.isEmpty()) text = whole.split(QLatin1Char('\n'));
        for (QString& line : text)
            if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    } else if (const StringList* list = HeldStringList(info, held)) {
        text = list->Lines();
    } else {
        // No value means the property cannot hold lines, which differs from an empty vector for a
        // list without any.
        return std::nullopt;
    }
    std::vector<std::string> lines;
    lines.reserve(text.size());
    for (const QString& line : text) lines.push_back(To1252(line));
    return lines;
}

bool WriteLines(const PropertyRef& property, std::span<const std::string> lines)
{
    if (!property) return false;
    QStringList text;
    for (const std::string& line : lines) text += QStringFrom1252(line);
    const PropertyInfo& info = *property.info;
    if (info.type == PropType::List) return SetProperty(property, text);
    // Lines are joined by a bare line feed with none at the end. A single empty line therefore
    // writes the same empty text as no lines, and ReadLines gives back none.
    if (IsTextOfLines(info)) return SetProperty(property, text.join(QLatin1Char('\n')));
    if (info.type != PropType::Class) return false;
    StringList* list = HeldStringList(info, GetProperty(property));
    if (list == nullptr) return false;
    // The held list is changed in place and the property itself is not set, so there is no refusal
    // to report here.
    list->SetLines(text);
    return true;
}

}  // namespace qel::forms
