// Reading a designed form: a form file's tree made into the components of a TQELForm, and
// the form file's bytes taken from disk, plain (".DFM") or enciphered (".DCY").
//
// Instantiating goes in stream order, which is the form's component order (the binder,
// REFRESHFORM and VALID_CHECK walk it): each object's class is made through the one class
// registry, owned by the form, named, placed in its parent object (a control in its parent
// control, a tab sheet in its page control, a menu item in its menu), its properties set,
// then its children. References between components are set once every component exists,
// and then every component, the form first, is told it is Loaded.
//
// Invariants:
//  - An object of a class the registry does not know is passed over with what it holds, a
//    property that cannot be set is passed over, and each is named once in what the load
//    reports as skipped; events in the file (OnClick = FormClick) are the designer's own
//    handlers and are passed over silently, since the binder sets the events.
//  - A stream that is no form, a component name given twice, and more components and
//    collection items than kMaxFormObjects end the load: every component the load made is freed
//    again, so nothing half-made is left. The loader never shows the form.
//  - A form file is read through the input-file rules and no larger than kMaxFormFileSize.
#pragma once

#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "forms/qel_form.h"
#include "forms/stream/form_tree.h"

namespace qel::forms {

// The most components and collection items one form file makes: far more than a designer
// puts on a form, and few enough that placing them one by one (each placement orders the
// siblings' tabs and alignment again) stays within seconds, and that items of a kilobyte or
// two (a grid's columns) made from a few bytes of the file each stay within megabytes.
inline constexpr std::size_t kMaxFormObjects = 4096;

// False with the error when the tree cannot be made into the form; `skipped` names what
// was passed over ("Button1: property Bogus does not exist").
bool InstantiateForm(const FormNode& root, TQELForm& form, QStringList& skipped, QString& error);

// The bytes of a form file in either form into the form. What was passed over is named in
// one warning; a load that fails shows "Unable to load form: " + `fileName` and gives false
// (the reason goes to the trace).
bool LoadFormBytes(std::span<const uint8_t> bytes, std::string_view fileName, TQELForm& form);

// The box that says a form file cannot be loaded; the reason goes to the trace.
void ReportUnloadableForm(std::string_view fileName, const QString& why);

// The form file `name` stands for on disk: with its extension replaced by ".DCY" and
// deciphered under the key phrase when the forms are enciphered, else by ".DFM".
// `fileName` is the name with the extension chosen. Nothing (with the reason in `why`)
// when it cannot be read or deciphered.
std::optional<std::vector<uint8_t>> ReadFormFile(std::string_view name, bool enciphered,
                                                 std::string_view phrase, std::string& fileName,
                                                 std::string& why);

// ReadFormFile, then LoadFormBytes; a file that cannot be read fails the same way.
bool LoadFormFromDisk(std::string_view name, bool enciphered, std::string_view phrase,
                      TQELForm& form);

}  // namespace qel::forms
