// The component classes in the registry. See component_classes.h.
#include "controls/components/component_classes.h"

#include "controls/base/class_registry.h"
#include "controls/components/qel_page_control.h"
#include "controls/components/qel_str_list.h"
#include "controls/entry/entry_classes.h"

namespace qel::ui {

void RegisterComponentClasses()
{
    RegisterEntryClasses();
    for (const ClassInfo* cls : {&TQELStrList::kClass, &TQELPageControl::kClass})
        Classes().add(*cls);
}

}  // namespace qel::ui
