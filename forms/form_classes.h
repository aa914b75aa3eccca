// Every class a designed form may name, in the one class registry: the component layer's
// own, the data-entry controls, the components, the data grid with its columns and
// templates, the record navigator, the designed form itself and TWinSkinForm (a skin
// component forms may carry; it is kept and does nothing).
#pragma once

namespace qel::forms {

// Calling it again adds nothing.
void RegisterFormClasses();

}  // namespace qel::forms
