// The check box: a caption and a check mark, its whole area taking a click. Every change of
// the check state clicks it, whether a user or code made the change, as the original did.
#pragma once

#include <QCheckBox>

#include "controls/base/control_widget.h"

namespace qel::ui {

class CheckBox : public WidgetControl<QCheckBox> {
public:
    static const ClassInfo kClass;
    static Component* Create(Component* owner);

    explicit CheckBox(Component* owner = nullptr);

    const ClassInfo& classInfo() const override { return kClass; }

    QString Caption() const { return text(); }
    void SetCaption(const QString& caption) { setText(caption); }
    bool Checked() const { return isChecked(); }
    void SetChecked(bool checked);
    void Toggle() { SetChecked(!Checked()); }

protected:
    // The whole control takes a click, not only its mark and caption.
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

}  // namespace qel::ui
