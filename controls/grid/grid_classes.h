// Registers the data grid (with its view, data_grid_control.h), its columns and column
// templates with the class registry; the form layer calls it once when it starts, and
// again does no harm.
#pragma once

namespace qel::ui {

void RegisterGridClasses();

}  // namespace qel::ui
