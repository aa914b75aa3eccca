// Stand-ins for palette classes that have no counterpart here: each shows as the nearest
// plain control (a label, a panel, a check box, a frame) or shows nothing, publishes the
// properties that control has, and keeps every other property the form file gives it as
// the file gave it (form_properties.h, KeptProperties), so a form written again holds it.
//
// TRxLabel and TGradientLabel are labels; TDCSplitPanel and TControlBar panels; TRxSwitch a
// check box whose StateOn is its Checked; TAnimate a sunken frame in place of its clip;
// TDualListDialog and TFormFill non-visual components.
#pragma once

#include "controls/base/check_box.h"
#include "controls/base/form_properties.h"
#include "controls/base/label.h"
#include "controls/base/non_visual.h"
#include "controls/base/panel.h"

namespace qel::ui {

// A stand-in of class `Name` on the control `Base`.
template <class Base>
class StandIn : public Base, public KeptProperties {
public:
    explicit StandIn(const ClassInfo& cls, Component* owner) : Base(owner), class_(cls) { }
    const ClassInfo& classInfo() const override { return class_; }

private:
    const ClassInfo& class_;
};

class TRxSwitch : public StandIn<CheckBox> {
public:
    static const ClassInfo kClass;
    static Component* Create(Component* owner);
    explicit TRxSwitch(Component* owner = nullptr) : StandIn(kClass, owner) { }
    bool StateOn() const { return Checked(); }
    void SetStateOn(bool on) { SetChecked(on); }
};

class TAnimate : public StandIn<Panel> {
public:
    static const ClassInfo kClass;
    static Component* Create(Component* owner);
    explicit TAnimate(Component* owner = nullptr);
};

// The classes whose stand-in is a plain label, panel or non-visual component.
extern const ClassInfo kRxLabelClass;
extern const ClassInfo kGradientLabelClass;
extern const ClassInfo kSplitPanelClass;
extern const ClassInfo kControlBarClass;
extern const ClassInfo kDualListDialogClass;
extern const ClassInfo kFormFillClass;

}  // namespace qel::ui
