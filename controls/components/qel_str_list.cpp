// TQELStrList. See qel_str_list.h.
#include "controls/components/qel_str_list.h"

namespace qel::ui {
namespace {

// Publishes the lines as an object property and supplies the class's factory; the cast picks the
// const overload, because Lines also exists in a writable form.
const PropertyInfo kStrListProperties[] = {
    prop::Object<static_cast<const StringList& (TQELStrList::*)() const>(&TQELStrList::Lines),
                 &TQELStrList::SetLines>("Lines"),
};

}  // namespace

const ClassInfo TQELStrList::kClass{"TQELStrList", &Component::kClass, kStrListProperties,
                                    &TQELStrList::Create};

Component* TQELStrList::Create(Component* owner)
{
    return new TQELStrList(owner);
}

}  // namespace qel::ui
