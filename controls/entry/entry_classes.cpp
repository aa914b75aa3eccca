// The data-entry classes in the registry. See entry_classes.h.
#include "controls/entry/entry_classes.h"

#include "controls/base/class_registry.h"
#include "controls/entry/qel_enter.h"

namespace qel::ui {

void RegisterEntryClasses()
{
    for (const ClassInfo* cls : {&TQELENTER::kClass}) Classes().add(*cls);
}

}  // namespace qel::ui
