// The component classes in the registry. See component_classes.h.
#include "controls/components/component_classes.h"

#include "controls/base/class_registry.h"
#include "controls/components/angle_label.h"
#include "controls/components/color_button.h"
#include "controls/components/date_label.h"
#include "controls/components/frame_panel.h"
#include "controls/components/gauge.h"
#include "controls/components/glyph_btn.h"
#include "controls/components/gradient_panel.h"
#include "controls/components/label_timers.h"
#include "controls/components/qel_page_control.h"
#include "controls/components/qel_str_list.h"
#include "controls/components/running_text.h"
#include "controls/components/sensor_panel.h"
#include "controls/components/stand_ins.h"
#include "controls/components/tree_view.h"
#include "controls/components/web_view.h"
#include "controls/components/xp_bar.h"
#include "controls/components/zip_components.h"
#include "controls/entry/entry_classes.h"

namespace qel::ui {

// Enters the class description of each listed component in the registry returned by Classes(),
// after the data-entry classes have registered theirs. A component defined in this folder is not
// entered by its own source file here; a new one needs its header included above and its
// description added to the list. The descriptions are objects of static lifetime, and the list
// holds only their addresses.
void RegisterComponentClasses()
{
    RegisterEntryClasses();
    // The braces form an initializer list whose element type is deduced, so every entry must have
    // the same type, const ClassInfo*. The entries at the end that begin with k are descriptions
    // standing as objects of their own, not the kClass member of a class.
    for (const ClassInfo* cls : {&TQELStrList::kClass,    &TQELPageControl::kClass,
                                 &TRtnTimer::kClass,      &TAlarmClock::kClass,
                                 &TGlyphBtn::kClass,      &TDateLabel::kClass,
                                 &TRunningText::kClass,   &TAngleLabel::kClass,
                                 &TSensorPanel::kClass,   &TAnalogSensor::kClass,
                                 &TGradientPanel::kClass, &TQELWeb::kClass,
                                 &TQELzip::kClass,        &TQELUnZip::kClass,
                                 &TQELTreeView::kClass,   &TQELTreeNodeTemplate::kClass, &TQELListView::kClass,
                                 &TQELXPBar::kClass,      &TSMFramePanel::kClass,
                                 &TQELFramePanel::kClass, &TColorButton::kClass,
                                 &TGauge::kClass,         &TRxSwitch::kClass,
                                 &TAnimate::kClass,       &kRxLabelClass,
                                 &kGradientLabelClass,    &kSplitPanelClass,
                                 &kControlBarClass,       &kDualListDialogClass,
                                 &kFormFillClass})
        Classes().add(*cls);
}

}  // namespace qel::ui
