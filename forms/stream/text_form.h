// The text form of a form file, read into the tree and written from it.
//
//   object Form1: TQELForm
//     Caption = 'Orders'
//     Font.Style = [fsBold]
//     object Button1: TButton
//       Lines.Strings = (
//         'one'
//         'two')
//     end
//   end
//
// "inherited" and "inline" stand for "object" in objects with those flags, and " [n]" after
// the class gives a child position. Values: integers in decimal or after "$" in hexadecimal;
// reals with a "." or an exponent, a suffix "s" for a single, "d" for a date and "c" for a
// currency (then the number is the stored value, in tens of thousandths); texts in quotes
// with '' for a quote and #n for a character, pieces joined where they touch or by "+" (also
// across lines); identifiers; sets "[a, b]"; lists "( ... )"; binary "{ hex }"; collections
// "< item ... end item [2] ... end >".
//
// The writer keeps to printable ASCII: every other character is written as #n with its
// Unicode value, so a text form file is the same in any code page. The reader takes #128 to
// #159 as characters of code page 1252 (what the older designers meant by them), so the
// writer writes the control characters U+0080..U+009F in hexadecimal (#$0080), which the
// reader takes as it stands. A file's bytes are UTF-8 when they start with the UTF-8 mark,
// else code page 1252.
//
// Invariants:
//  - What the writer writes, the reader reads back into an equal tree; a text read and
//    written again is written the same.
//  - The reader never reads past its text; an error names the line and what was expected.
#pragma once

#include <QString>
#include <QStringView>
#include <cstdint>
#include <span>
#include <vector>

#include "forms/stream/form_tree.h"

namespace qel::forms {

// A whole form: one object and what it holds. False with the error ("Line 3: ...") when the
// text is no form.
bool ReadTextForm(QStringView text, FormNode& root, QString& error);
QString WriteTextForm(const FormNode& root);

// The property lines of one object, up to the end of the text. On an error, `out` keeps the
// properties read before it.
bool ReadTextProperties(QStringView text, std::vector<FormProperty>& out, QString& error);
// Each line `indent` spaces in and ended by a line feed.
QString WriteTextProperties(std::span<const FormProperty> properties, int indent = 0);

// The characters of a text form file's bytes.
QString DecodeFormText(std::span<const uint8_t> bytes);

}  // namespace qel::forms
