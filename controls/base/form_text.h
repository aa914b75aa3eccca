// The properties of one object as lines of a form file's text: what the form-file reader
// and writer read and write inside each object's block.
//
// One line per property, "Name = value", in the order the class tables list them, base
// class first (form_properties.h says which properties and how their values convert); the
// text itself is the text form of forms/stream/text_form.h: integers in decimal, True and
// False, identifiers of enumerations, sets in brackets ("[cbTop, cbLeft]"), reals, texts in
// quotes with '' for a quote and #n for a character that is not printable ASCII (pieces
// joined by +), lists of lines as "Name.Strings = ( 'a' 'b' )", icons as
// "Name.Data = { hex bytes }", collections as "Name = < item ... end item ... end >", and
// references to other components by name.
//
// Invariants:
//  - What WriteFormProperties writes, ReadFormProperties reads back into an object of the
//    same class with the same values; a property at its stream default is not written.
//  - Reading stops at the first error and says where; what was read before it stays set.
//  - References are not set while reading: they are returned, to be set once every
//    component of the form exists and before the components are told they are Loaded
//    (a grid's Loaded may drop columns a reference points into).
//  - The reader never reads past its text, whatever the text holds.
#pragma once

#include <QString>
#include <QStringView>
#include <vector>

#include "controls/base/form_properties.h"

namespace qel::ui {

// The stored properties of an object, each line `indent` spaces in and ended by a line feed.
QString WriteFormProperties(const Persistent& object, int indent = 0);

struct FormReadResult {
    QString error;  // empty when the whole text was read
    std::vector<FormReference> references;
    explicit operator bool() const { return error.isEmpty(); }
};

// Reads property lines into the object until the end of the text.
FormReadResult ReadFormProperties(Persistent& object, QStringView text);

}  // namespace qel::ui
