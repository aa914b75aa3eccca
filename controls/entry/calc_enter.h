// TQELCalcEdit: the calculator edit with the data-entry contract, which takes Enter on the
// character step as TQELENTER does.
#pragma once

#include "controls/base/calc_edit.h"
#include "controls/entry/data_entry.h"

namespace qel::ui {

class TQELCalcEdit : public DataEntry<CalcEdit> {
public:
    static const ClassInfo kClass;
    static Component* Create(Component* owner);

    explicit TQELCalcEdit(Component* owner = nullptr);

    const ClassInfo& classInfo() const override { return kClass; }
    QString CurrentValue() const override { return Text(); }
};

}  // namespace qel::ui
