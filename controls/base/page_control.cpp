// The page control and its tab sheets. See page_control.h.
#include "controls/base/page_control.h"

namespace qel::ui {
namespace {

// Keeps tab sheets and Qt's tab widget in step. The sheet holds its caption and a guarded pointer
// to its control, while the page order lives in the QTabWidget alone, so indexes are asked for and
// not stored. Joining and leaving go through SetPageControl().
const PropertyInfo kTabSheetProperties[] = {
    prop::String<&TabSheet::Caption, &TabSheet::SetCaption>("Caption"),
    prop::Reference<&TabSheet::GetPageControl, &TabSheet::SetPageControl>("PageControl"),
};

const PropertyInfo kPageControlProperties[] = {
    prop::Integer<&PageControl::ActivePageIndex, &PageControl::SetActivePageIndex>("TabIndex", -1),
    prop::Boolean<&Control::TabStop, &Control::SetTabStop>("TabStop", true),
};

}  // namespace

const ClassInfo TabSheet::kClass{"TTabSheet", &Control::kClass, kTabSheetProperties,
                                 &TabSheet::Create};
const ClassInfo PageControl::kClass{"TPageControl", &Control::kClass, kPageControlProperties,
                                    &PageControl::Create};

Component* TabSheet::Create(Component* owner)
{
    return new TabSheet(owner);
}

TabSheet::TabSheet(Component* owner) : WidgetControl<QWidget>(owner) { }

void TabSheet::SetCaption(const QString& caption)
{
    caption_ = caption;
    // Without a control the caption just waits in caption_ until addTab() uses it.
    if (pageControl_) pageControl_->setTabText(PageIndex(), caption);
}

void TabSheet::SetPageControl(PageControl* control)
{
    // PageIndex() asks the old control, so this must come before the pointer changes. removeTab()
    // does not delete the sheet.
    if (pageControl_) pageControl_->removeTab(PageIndex());
    // Set before addTab(), because a first page changes the current index and may run OnChange.
    pageControl_ = control;
    if (control != nullptr) control->addTab(this, caption_);
}

int32_t TabSheet::PageIndex() const
{
    return pageControl_ ? pageControl_->indexOf(const_cast<TabSheet*>(this)) : -1;
}

Component* PageControl::Create(Component* owner)
{
    return new PageControl(owner);
}

PageControl::PageControl(Component* owner) : WidgetControl<QTabWidget>(owner)
{
    SetTabStop(true);
    connect(this, &QTabWidget::currentChanged, this, [this] {
        // Index changes while a form loads are not reported.
        if (!IsLoading() && OnChange) Guarded([&] { OnChange(this); });
    });
}

TabSheet* PageControl::Pages(int32_t index) const
{
    return dynamic_cast<TabSheet*>(QTabWidget::widget(index));
}

void PageControl::SetActivePageIndex(int32_t index)
{
    // With three pages 0 to 2 are accepted; any other index, or one set before its page has
    // joined, is ignored.
    if (index >= 0 && index < count()) setCurrentIndex(index);
}

}  // namespace qel::ui
