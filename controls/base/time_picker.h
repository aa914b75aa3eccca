// The date-time picker in time mode: a time with spin buttons. Time is the fraction of a
// day, as date-time values keep it.
#pragma once

#include <QTimeEdit>

#include "controls/base/control_widget.h"

namespace qel::ui {

class TimePicker : public WidgetControl<QTimeEdit> {
public:
    static const ClassInfo kClass;
    static Component* Create(Component* owner);

    explicit TimePicker(Component* owner = nullptr);

    const ClassInfo& classInfo() const override { return kClass; }

    double Time() const;
    void SetTime(double dayFraction);

protected:
    // Tab leaves the picker, as in every other control, instead of moving between its
    // hours, minutes and seconds.
    bool focusNextPrevChild(bool next) override { return QWidget::focusNextPrevChild(next); }
};

}  // namespace qel::ui
