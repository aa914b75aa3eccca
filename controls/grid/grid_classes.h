// Registers the data grid's column classes with the class registry; the form layer calls
// it once when it starts, and again does no harm.
#pragma once

namespace qel::ui {

void RegisterGridClasses();

}  // namespace qel::ui
