// TQELSpinEdit: the spin edit with the binding part of the data-entry contract only: no
// traps, hooks, entry colours or mouse messages; every key goes to the spin edit itself.
#pragma once

#include "controls/base/spin_edit.h"
#include "controls/entry/data_entry.h"

namespace qel::ui {

class TQELSpinEdit : public DataEntry<SpinEdit> {
public:
    static const ClassInfo kClass;
    static Component* Create(Component* owner);

    explicit TQELSpinEdit(Component* owner = nullptr);

    const ClassInfo& classInfo() const override { return kClass; }
    QString CurrentValue() const override { return QString::number(Value()); }
};

}  // namespace qel::ui
