// The stand-ins. See stand_ins.h.
#include "controls/components/stand_ins.h"

namespace qel::ui {
namespace {

// Passes the class descriptor as a template argument, so each instantiation is a plain function of
// one owner argument that still knows which class it makes. StandIn keeps a reference to the
// descriptor, so it has to be an object that outlives the component, as the constants below are.
template <class Base, const ClassInfo& Class>
Component* Make(Component* owner)
{
    return new StandIn<Base>(Class, owner);
}

// A switch's state is StateOn in its files; Checked is the check box's name for it.
const PropertyInfo kSwitchProperties[] = {
    prop::Boolean<&CheckBox::Checked, &CheckBox::SetChecked>("Checked").notStored(),
    prop::Boolean<&TRxSwitch::StateOn, &TRxSwitch::SetStateOn>("StateOn", false),
};

}  // namespace

// The descriptor names itself in its own initializer. That works because Make only binds a
// reference to it and reads nothing until a component is created.
const ClassInfo kRxLabelClass{"TRxLabel", &Label::kClass, {}, &Make<Label, kRxLabelClass>};
const ClassInfo kGradientLabelClass{
    "TGradientLabel", &Label::kClass, {}, &Make<Label, kGradientLabelClass>};
const ClassInfo kSplitPanelClass{
    "TDCSplitPanel", &Panel::kClass, {}, &Make<Panel, kSplitPanelClass>};
const ClassInfo kControlBarClass{"TControlBar", &Panel::kClass, {}, &Make<Panel, kControlBarClass>};
const ClassInfo kDualListDialogClass{
    "TDualListDialog", &Component::kClass, {}, &Make<NonVisualComponent, kDualListDialogClass>};
const ClassInfo kFormFillClass{
    "TFormFill", &Component::kClass, {}, &Make<NonVisualComponent, kFormFillClass>};
// StateOn and Checked read and write the same check box state. Checked is marked notStored, so the
// state is written under one name, not two.
const ClassInfo TRxSwitch::kClass{"TRxSwitch", &CheckBox::kClass, kSwitchProperties,
                                  &TRxSwitch::Create};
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
    // Gives the empty panel a visible sunken edge, since nothing else is drawn where the clip
    // would be.
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    resize(100, 80);
}

}  // namespace qel::ui
