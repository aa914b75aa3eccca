// Automation objects: the named objects through which the runtime drives outside software (a
// PIN pad, fax software). An object is made by name from the provider installed for that name,
// and its methods and properties are called by name with loosely typed values; an object that
// has events calls them back on the sink connected to it.
//
// Invariants:
//  - Names of objects are found without regard to case; method and property names are
//    handed to the object exactly as the caller spells them, and an object answers them
//    without regard to case, as the original platform's objects do.
//  - No provider installed, or a provider that cannot make its object: CreateAutomationObject
//    gives nullptr, never an object that fails later.
//  - A call of a member the object does not have throws AutomationError; nothing else here
//    throws.
//  - Strings are cp1252 bytes, as every text of the runtime.
//  - Everything runs on the GUI thread; a sink is called only from inside a call of its
//    object, never on a thread of its own.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

namespace qel {

// An argument or result: nothing, an integer, a logical or a text.
using AutomationValue = std::variant<std::monostate, int32_t, bool, std::string>;

int32_t AutomationInt(const AutomationValue& value);
std::string AutomationText(const AutomationValue& value);

// What an event sink answers for a dispatch number it does not know, and for a handler
// that failed.
inline constexpr int32_t kAutomationUnknownMember = static_cast<int32_t>(0x80020003u);
inline constexpr int32_t kAutomationException = static_cast<int32_t>(0x80020009u);

class AutomationError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Where an object's events go: the event's dispatch number and its arguments; the answer
// goes back to the object (0 for done).
class AutomationEvents {
public:
    virtual ~AutomationEvents() = default;
    virtual int32_t Event(int32_t dispatchId, std::span<const AutomationValue> args) = 0;
};

class AutomationObject {
public:
    virtual ~AutomationObject() = default;
    // Calls a method; the method may write into `args` (arguments passed by reference).
    virtual AutomationValue Call(std::string_view method, std::span<AutomationValue> args) = 0;
    virtual AutomationValue Property(std::string_view name) = 0;
    // The sink that gets the object's events from now on; nullptr disconnects. An object
    // without events ignores it.
    virtual void Connect(AutomationEvents* /*sink*/) { }

    // A call with arguments given by value, for methods that write none back.
    AutomationValue Call(std::string_view method, std::initializer_list<AutomationValue> args);
};

using AutomationProvider = std::function<std::unique_ptr<AutomationObject>()>;

// The object of that name, or nullptr.
std::unique_ptr<AutomationObject> CreateAutomationObject(std::string_view name);

// Installs the provider of a name (an empty one removes it); gives the one it replaced.
AutomationProvider SetAutomationProvider(std::string_view name, AutomationProvider provider);

// A provider installed for a scope, the previous one back at its end.
class ScopedAutomationProvider {
public:
    ScopedAutomationProvider(std::string_view name, AutomationProvider provider)
        : name_(name), previous_(SetAutomationProvider(name, std::move(provider)))
    {
    }
    ~ScopedAutomationProvider() { SetAutomationProvider(name_, std::move(previous_)); }
    ScopedAutomationProvider(const ScopedAutomationProvider&) = delete;
    ScopedAutomationProvider& operator=(const ScopedAutomationProvider&) = delete;

private:
    std::string name_;
    AutomationProvider previous_;
};

}  // namespace qel
