// The components of this folder in the class registry, beside the data-entry controls.
#pragma once

namespace qel::ui {

// Registers the data-entry classes too. Calling it again adds nothing.
void RegisterComponentClasses();

}  // namespace qel::ui
