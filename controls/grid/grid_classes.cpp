// The grid's classes in the registry, so that form files can name its columns.
#include "controls/grid/grid_classes.h"

#include "controls/base/class_registry.h"
#include "controls/grid/data_grid_control.h"
#include "controls/grid/grid_column.h"

namespace qel::ui {

void RegisterGridClasses()
{
    for (const ClassInfo* cls : {&DataGridControl::kClass, &TQELDGItem::kClass,
                                 &TQELDGCollection::kClass, &TQELDGColTemplate::kClass})
        Classes().add(*cls);
}

}  // namespace qel::ui
