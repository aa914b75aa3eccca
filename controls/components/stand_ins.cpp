// The stand-ins. See stand_ins.h.
#include "controls/components/stand_ins.h"

namespace qel::ui {
namespace {

template <class Base>
Component* Make(const ClassInfo& cls, Component* owner)
{
    return new StandIn<Base>(cls, owner);
}

Component* MakeRxLabel(Component* owner)
{
    return Make<Label>(kRxLabelClass, owner);
}
Component* MakeGradientLabel(Component* owner)
{
    return Make<Label>(kGradientLabelClass, owner);
}
Component* MakeSplitPanel(Component* owner)
{
    return Make<Panel>(kSplitPanelClass, owner);
}
Component* MakeControlBar(Component* owner)
{
    return Make<Panel>(kControlBarClass, owner);
}
Component* MakeDualListDialog(Component* owner)
{
    return Make<NonVisualComponent>(kDualListDialogClass, owner);
}
Component* MakeFormFill(Component* owner)
{
    return Make<NonVisualComponent>(kFormFillClass, owner);
}

// A switch's state is StateOn in its files; Checked is the check box's name for it.
const PropertyInfo kSwitchProperties[] = {
    prop::Boolean<&CheckBox::Checked, &CheckBox::SetChecked>("Checked").notStored(),
    prop::Boolean<&TRxSwitch::StateOn, &TRxSwitch::SetStateOn>("StateOn", false),
};

}  // namespace

const ClassInfo kRxLabelClass{"TRxLabel", &Label::kClass, {}, &MakeRxLabel};
const ClassInfo kGradientLabelClass{"TGradientLabel", &Label::kClass, {}, &MakeGradientLabel};
const ClassInfo kSplitPanelClass{"TDCSplitPanel", &Panel::kClass, {}, &MakeSplitPanel};
const ClassInfo kControlBarClass{"TControlBar", &Panel::kClass, {}, &MakeControlBar};
const ClassInfo kDualListDialogClass{"TDualListDialog", &Component::kClass, {}, &MakeDualListDialog};
const ClassInfo kFormFillClass{"TFormFill", &Component::kClass, {}, &MakeFormFill};
const ClassInfo TRxSwitch::kClass{"TRxSwitch", &CheckBox::kClass, kSwitchProperties, &TRxSwitch::Create};
const ClassInfo TAnimate::kClass{"TAnimate", &Panel::kClass, {}, &TAnimate::Create};

Component* TRxSwitch::Create(Component* owner)
{
    return new TRxSwitch(owner);
}

Component* TAnimate::Create(Component* owner)
{
    return new TAnimate(owner);
}

TAnimate::TAnimate(Component* owner) : StandIn(kClass, owner)
{
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    resize(100, 80);
}

}  // namespace qel::ui
