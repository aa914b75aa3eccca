// The providers of automation objects by name. See automation.h.
#include "platform/automation.h"

#include <map>
#include <vector>

#include "platform/codepage.h"

namespace qel {

namespace {

// Keeps one shared table from lower-cased object name to factory, which installing and creating
// both consult, and turns loosely typed values into integers or text.
std::map<std::string, AutomationProvider>& Providers()
{
    // Built on first use, so a provider installed during static initialization finds a live map.
    static std::map<std::string, AutomationProvider> providers;
    return providers;
}

}  // namespace

int32_t AutomationInt(const AutomationValue& value)
{
    if (const auto* i = std::get_if<int32_t>(&value)) return *i;
    // True becomes -1, all bits set, not 1.
    if (const auto* b = std::get_if<bool>(&value)) return *b ? -1 : 0;
    if (const auto* s = std::get_if<std::string>(&value)) {
        try {
            // Leading digits suffice: "12abc" gives 12, while "abc" throws and ends as 0.
            return static_cast<int32_t>(std::stol(*s));
        } catch (const std::exception&) {
            return 0;
        }
    }
    return 0;
}

std::string AutomationText(const AutomationValue& value)
{
    if (const auto* s = std::get_if<std::string>(&value)) return *s;
    if (const auto* i = std::get_if<int32_t>(&value)) return std::to_string(*i);
    if (const auto* b = std::get_if<bool>(&value)) return *b ? "True" : "False";
    return {};
}

AutomationValue AutomationObject::Call(std::string_view method,
                                       std::initializer_list<AutomationValue> args)
{
    // Initializer list elements are const, so the method gets a writable copy; whatever it writes
    // there is dropped.
    std::vector<AutomationValue> copy(args);
    return Call(method, std::span<AutomationValue>(copy));
}

std::unique_ptr<AutomationObject> CreateAutomationObject(std::string_view name)
{
    const auto found = Providers().find(LowerCase1252(name));
    // A removed provider leaves its key with an empty function, and calling that would throw.
    if (found == Providers().end() || !found->second) return nullptr;
    return found->second();
}

AutomationProvider SetAutomationProvider(std::string_view name, AutomationProvider provider)
{
    // A new name gets an empty slot here, so the caller receives an empty provider, and handing
    // that back later uninstalls the name.
    AutomationProvider& slot = Providers()[LowerCase1252(name)];
    AutomationProvider previous = std::move(slot);
    slot = std::move(provider);
    return previous;
}

}  // namespace qel
