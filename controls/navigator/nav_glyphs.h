// The pictures of the record buttons: each drawn once, in a normal and a disabled form, so
// that a button shows the disabled one whenever it is disabled.
#pragma once

#include <QIcon>

namespace qel::ui {

// The picture of button `index` (0..9); an empty icon for any other number.
QIcon NavGlyph(int index);

}  // namespace qel::ui
