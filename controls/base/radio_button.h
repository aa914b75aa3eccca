// The radio button: a caption and a round check mark, one checked among the radio buttons
// of one parent (its group).
//
// Qt's own exclusivity is off: Qt never lets a checked button be unchecked, and a program
// may uncheck one. Checking a button unchecks its sibling radio buttons; a click on a
// checked button leaves it checked. Becoming checked clicks it, whoever checked it.
//
// The keyboard reaches a group at one button: the checked one is its only tab stop, or the
// first in tab order when none is checked. Arrow keys move the focus round the group's
// enabled, visible buttons, and a button that gets the focus other than by the mouse
// becomes checked (a mouse click checks it on release, as a click does). A button whose
// TabStop the form file or the program set to False stays out of the tab order, whatever
// the group's rule would give it; a group with all its buttons so set is not reached by Tab.
#pragma once

#include <QRadioButton>
#include <vector>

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

    // The radio buttons of its parent, itself among them, in tab order.
    std::vector<RadioButton*> RadioGroup() const;

    void KeyDown(uint16_t& key, ShiftState shift) override;
    void Loaded() override;
    void SetTabStop(bool tabStop) override;

protected:
    void nextCheckState() override;
    void focusInEvent(QFocusEvent* e) override;
    // The whole control takes a click, not only its mark and caption.
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

private:
    void UncheckSiblings();
    void UpdateGroupTabStops();

    // False once the file or the program set TabStop to False, until it sets it True.
    bool mayTabStop_ = true;
};

}  // namespace qel::ui
