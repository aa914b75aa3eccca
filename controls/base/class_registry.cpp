// The class registry. See class_registry.h.
#include "controls/base/class_registry.h"

#include "controls/base/bars.h"
#include "controls/base/bit_button.h"
#include "controls/base/buttons.h"
#include "controls/base/calc_edit.h"
#include "controls/base/check_box.h"
#include "controls/base/clock_panel.h"
#include "controls/base/combo_box.h"
#include "controls/base/combo_edit.h"
#include "controls/base/date_edit.h"
#include "controls/base/form.h"
#include "controls/base/frames.h"
#include "controls/base/image_list.h"
#include "controls/base/label.h"
#include "controls/base/mask_edit.h"
#include "controls/base/memos.h"
#include "controls/base/menus.h"
#include "controls/base/page_control.h"
#include "controls/base/panel.h"
#include "controls/base/picture.h"
#include "controls/base/radio_button.h"
#include "controls/base/spin_edit.h"
#include "controls/base/time_picker.h"
#include "controls/base/timer.h"
#include "platform/codepage.h"

namespace qel::ui {

// Maps class names to their ClassInfo records and makes components from them. The constructor
// registers this layer's classes through add, which uses find to refuse a taken name; create uses
// the same lookup and then calls the record's own factory. Classes() hands out the one shared
// registry, built on its first call, and later callers may add to it.
ClassRegistry::ClassRegistry()
{
    add(Form::kClass);
    add(MaskEdit::kClass);
    for (const ClassInfo* cls : {&ComboEdit::kClass, &NumberEdit::kClass, &DateEdit::kClass,
                                 &CalcEdit::kClass, &CheckBox::kClass, &SpinEdit::kClass,
                                 &TimePicker::kClass, &Memo::kClass, &RichEdit::kClass,
                                 &ComboBox::kClass, &RadioButton::kClass, &PageControl::kClass,
                                 &TabSheet::kClass, &Panel::kClass, &Label::kClass, &Timer::kClass,
                                 &ImageList::kClass, &BitBtn::kClass, &ClockPanel::kClass})
        add(*cls);
    // The order of these calls is the order all() gives. Of two classes with equal names, the one
    // added first stays.
    for (const ClassInfo* cls :
         {&TButton::kClass, &TSpeedButton::kClass, &TToolBar::kClass, &TToolButton::kClass,
          &TGroupBox::kClass, &TBevel::kClass, &TScrollBox::kClass, &TShape::kClass,
          &TImage::kClass, &TStatusBar::kClass, &TTrackBar::kClass, &TMainMenu::kClass,
          &TPopupMenu::kClass, &TMenuItem::kClass, &TSpinEdit::kClass})
        add(*cls);
}

bool ClassRegistry::add(const ClassInfo& cls)
{
    // Compares addresses, not contents: adding the same record again returns true and stores
    // nothing, while another record under that name, even in different case, returns false.
    if (const ClassInfo* known = find(cls.name)) return known == &cls;
    // Only the pointer is kept, so the record must live as long as the registry; the static kClass
    // members do.
    classes_.push_back(&cls);
    return true;
}

const ClassInfo* ClassRegistry::find(std::string_view name) const
{
    // A linear search in order of registration, ignoring case, so "tbutton" finds TButton.
    for (const ClassInfo* c : classes_)
        if (EqualNoCase1252(c->name, name)) return c;
    return nullptr;
}

Component* ClassRegistry::create(std::string_view name, Component* owner) const
{
    const ClassInfo* cls = find(name);
    // A class may be registered without a factory; find still returns it, but create gives null,
    // just as for an unknown name.
    return cls != nullptr && cls->create != nullptr ? cls->create(owner) : nullptr;
}

ClassRegistry& Classes()
{
    static ClassRegistry registry;
    return registry;
}

}  // namespace qel::ui
