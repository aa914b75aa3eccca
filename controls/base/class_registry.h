// The class registry: the classes a form file may name, found by their original names.
//
// Invariants:
//  - Names are found without regard to case; a name is registered once, and registering
//    it again with another class is refused.
//  - The classes of this layer (forms, masked edits) are there from the start; the layers
//    above add theirs when they start.
#pragma once

#include <string_view>
#include <vector>

#include "controls/base/properties.h"

namespace qel::ui {

class ClassRegistry {
public:
    ClassRegistry();
    ClassRegistry(const ClassRegistry&) = delete;
    ClassRegistry& operator=(const ClassRegistry&) = delete;

    // False when another class already has the name.
    bool add(const ClassInfo& cls);
    const ClassInfo* find(std::string_view name) const;
    // Makes an instance of the named class for the form-file reader; null when the class
    // is unknown or is not made alone.
    Component* create(std::string_view name, Component* owner) const;
    // Every class, in the order they were registered.
    const std::vector<const ClassInfo*>& all() const { return classes_; }

private:
    std::vector<const ClassInfo*> classes_;
};

// The process-wide registry.
ClassRegistry& Classes();

}  // namespace qel::ui
