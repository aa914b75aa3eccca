// The designed forms behind the core's form services. See form_services.h.
#include "forms/form_services.h"

#include "controls/base/component.h"
#include "core/program/program.h"
#include "core/program/run_errors.h"
#include "forms/object_properties.h"
#include "forms/qel_form.h"
#include "platform/codepage.h"

namespace qel::forms {
namespace {

FoundProperty Lookup(TPrgData& program, std::string_view object, std::string_view property)
{
    const FoundProperty found =
        FindObjectProperty(TQELForm::Find(program.screen.currentForm), object, property);
    program.screen.objectPropStatus = found.status;
    return found;
}

bool Write(TPrgData& program, std::string_view object, std::string_view property,
           const PropertySource& source)
{
    const FoundProperty found = Lookup(program, object, property);
    try {
        WriteProperty(found.property, source);
    } catch (const ui::ComponentError& e) {
        RunWarning(e.what());
    }
    return static_cast<bool>(found.property);
}

}  // namespace

std::string DesignedFormServices::FormName(FormId form)
{
    const TQELForm* f = TQELForm::Find(form);
    return f != nullptr ? To1252(f->Name()) : std::string();
}

bool DesignedFormServices::FormVisible(FormId form)
{
    const TQELForm* f = TQELForm::Find(form);
    return f != nullptr && f->isVisible();
}

void DesignedFormServices::ShowForm(FormId form)
{
    if (TQELForm* f = TQELForm::Find(form)) f->show();
}

void DesignedFormServices::BringFormToFront(FormId form)
{
    if (TQELForm* f = TQELForm::Find(form)) {
        f->raise();
        f->activateWindow();
    }
}

void DesignedFormServices::ReleaseForm(FormId form)
{
    if (TQELForm* f = TQELForm::Find(form)) f->deleteLater();
}

bool DesignedFormServices::GetObjectProperty(TPrgData& program, std::string_view object,
                                             std::string_view property, TProperty& out)
{
    const FoundProperty found = Lookup(program, object, property);
    out = ReadProperty(found.property);
    return static_cast<bool>(found.property);
}

bool DesignedFormServices::SetPropertyFromValue(TPrgData& program, std::string_view object,
                                                std::string_view property, const TFldDesc& value)
{
    return Write(program, object, property, {&value, 0});
}

bool DesignedFormServices::SetPropertyInt(TPrgData& program, std::string_view object,
                                          std::string_view property, int32_t value)
{
    return Write(program, object, property, {nullptr, value});
}

std::optional<std::vector<std::string>> DesignedFormServices::ListLines(TPrgData& program,
                                                                        std::string_view object,
                                                                        std::string_view property)
{
    return ReadLines(Lookup(program, object, property).property);
}

bool DesignedFormServices::SetListLines(TPrgData& program, std::string_view object,
                                        std::string_view property,
                                        std::span<const std::string> lines)
{
    return WriteLines(Lookup(program, object, property).property, lines);
}

}  // namespace qel::forms
