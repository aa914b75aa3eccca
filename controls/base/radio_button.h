// The radio button: a caption and a round check mark, one checked among the radio buttons
// of one parent.
//
// Qt's own exclusivity is off: Qt never lets a checked button be unchecked, and a program
// may uncheck one. Checking a button unchecks its sibling radio buttons; a click on a
// checked button leaves it checked. Becoming checked clicks it, whoever checked it.
#pragma once

#include <QRadioButton>

#include "controls/base/control_widget.h"

namespace qel::ui {

class RadioButton : public WidgetControl<QRadioButton> {
public:
    static const ClassInfo kClass;
    static Component* Create(Component* owner);

    explicit RadioButton(Component* owner = nullptr);

    const ClassInfo& classInfo() const override { return kClass; }

    QString Caption() const { return text(); }
    void SetCaption(const QString& caption) { setText(caption); }
    bool Checked() const { return isChecked(); }
    void SetChecked(bool checked);
    void Toggle() { SetChecked(!Checked()); }

protected:
    void nextCheckState() override;
    // The whole control takes a click, not only its mark and caption.
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

private:
    void UncheckSiblings();
};

}  // namespace qel::ui
