// TQELENTER: the masked edit with the data-entry contract, the model member of the family.
// Enter is taken on the character step; the value compared is the text.
#pragma once

#include "controls/base/mask_edit.h"
#include "controls/entry/data_entry.h"

namespace qel::ui {

class TQELENTER : public DataEntry<MaskEdit> {
public:
    static const ClassInfo kClass;
    static Component* Create(Component* owner);

    explicit TQELENTER(Component* owner = nullptr);

    const ClassInfo& classInfo() const override { return kClass; }
    QString CurrentValue() const override { return Text(); }
};

}  // namespace qel::ui
