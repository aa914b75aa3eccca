// The data-entry controls' classes in the class registry, so that form files can name them.
#pragma once

namespace qel::ui {

// Adds every class of this layer; calling it again changes nothing.
void RegisterEntryClasses();

}  // namespace qel::ui
