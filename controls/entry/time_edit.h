// TQELTimeEdit: the time picker with the data-entry contract. Enter is taken on key down
// (the hook, or Tab); its traps go to the nearest enclosing form like every other member's,
// so a picker in a group box or nested panels loses none.
#pragma once

#include "controls/base/time_picker.h"
#include "controls/entry/data_entry.h"

namespace qel::ui {

class TQELTimeEdit : public DataEntry<TimePicker> {
public:
    static const ClassInfo kClass;
    static Component* Create(Component* owner);

    explicit TQELTimeEdit(Component* owner = nullptr);

    const ClassInfo& classInfo() const override { return kClass; }
    QString CurrentValue() const override
    {
        return time().toString(QStringLiteral("HH:mm:ss.zzz"));
    }
};

}  // namespace qel::ui
