// The spin edit: a whole number with up and down buttons between MinValue and MaxValue
// (both 0: no limits), stepping by Increment.
#pragma once

#include <QSpinBox>

#include "controls/base/control_widget.h"

namespace qel::ui {

class SpinEdit : public WidgetControl<QSpinBox> {
public:
    static const ClassInfo kClass;
    static Component* Create(Component* owner);

    explicit SpinEdit(Component* owner = nullptr);

    const ClassInfo& classInfo() const override { return kClass; }

    int32_t Value() const { return value(); }
    void SetValue(int32_t v) { setValue(v); }
    int32_t MinValue() const { return min_; }
    void SetMinValue(int32_t v);
    int32_t MaxValue() const { return max_; }
    void SetMaxValue(int32_t v);
    int32_t Increment() const { return singleStep(); }
    void SetIncrement(int32_t step) { setSingleStep(step); }
    // Kept for form files; a spin edit edits only whole numbers.
    QString EditMask() const { return editMask_; }
    void SetEditMask(const QString& mask) { editMask_ = mask; }

private:
    void ApplyRange();

    int32_t min_ = 0;
    int32_t max_ = 0;
    QString editMask_;
};

// The spin edit of the standard palette, which form files name apart from the enhanced one.
class TSpinEdit : public SpinEdit {
public:
    static const ClassInfo kClass;
    static Component* Create(Component* owner);
    using SpinEdit::SpinEdit;
    const ClassInfo& classInfo() const override { return kClass; }
};

}  // namespace qel::ui
