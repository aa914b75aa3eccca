// The properties of one object as a form file holds them (forms/stream/form_tree.h): read
// out of an object's published properties, and set into them.
//
// Collecting lists the stored properties in the order the class tables list them, base
// class first; owned objects give their parts under dotted names ("Font.Color"), lists of
// lines, string lists and texts of lines come as "Name.Strings" (the original's string
// lists stream as their lines), icons and pictures as "Name.Data", references to other
// components by the component's name.
//
// Applying sets each property by its path, converting the file's value to the property's
// type: an integer property takes integers and the names of colours and character sets, a
// Boolean True and False, an enumeration or set its identifiers, a real an integer or a
// real, a character a text of one character.
//
// Invariants:
//  - What CollectFormProperties gives, ApplyFormProperties sets into an object of the same
//    class with the same values.
//  - References are not set while applying: they are returned, to be set once every
//    component of the form exists and before the components are told they are Loaded.
//    None is returned into a collection's items that a later value of it freed.
//  - Strict applying stops at the first property it cannot set and says why; lenient
//    applying passes over it, names it in `skipped` and goes on. What was set stays set.
#pragma once

#include <QString>
#include <QStringList>
#include <span>
#include <vector>

#include "controls/base/properties.h"
#include "forms/stream/form_tree.h"

namespace qel::ui {

// A reference property the file names: the component to find by `name` and set.
struct FormReference {
    PropertyRef property;
    QString name;
};

struct FormApplyResult {
    QString error;  // strict: the first property that could not be set, with its line
    std::vector<FormReference> references;
    QStringList skipped;  // lenient: each property passed over, with why
    explicit operator bool() const { return error.isEmpty(); }
};

std::vector<forms::FormProperty> CollectFormProperties(const Persistent& object);

void ApplyFormProperties(Persistent& object, std::span<const forms::FormProperty> properties,
                         bool lenient, FormApplyResult& result);

// A component that keeps the properties its class does not publish, as the file held
// them, and gives them back for writing: the stand-ins for classes that have no
// counterpart here.
class KeptProperties {
public:
    virtual ~KeptProperties() = default;
    std::vector<forms::FormProperty>& Kept() { return kept_; }
    const std::vector<forms::FormProperty>& Kept() const { return kept_; }

private:
    std::vector<forms::FormProperty> kept_;
};

}  // namespace qel::ui
