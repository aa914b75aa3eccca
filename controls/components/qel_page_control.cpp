// TQELPageControl. See qel_page_control.h.
#include "controls/components/qel_page_control.h"

#include "controls/base/form.h"
#include "controls/entry/entry_contract.h"
#include "platform/component_messages.h"
#include "platform/window_messages.h"

namespace qel::ui {
namespace {

// Lets the active page be read and switched by index or by name, and passes traps and mouse steps
// on as posted messages. Both properties are views of the same active page and are marked as not
// stored. The mouse overrides post first and then run the base handling, so PageControl still does
// its own work.
const PropertyInfo kPageControlProperties[] = {
    prop::Integer<&TQELPageControl::PageIndex, &TQELPageControl::SetPageIndex>("PageIndex")
        .notStored(),
    prop::String<&TQELPageControl::PageName, &TQELPageControl::SetPageName>("PageName")
        .notStored(),
};

}  // namespace

const ClassInfo TQELPageControl::kClass{"TQELPageControl", &PageControl::kClass,
                                        kPageControlProperties, &TQELPageControl::Create};

Component* TQELPageControl::Create(Component* owner)
{
    return new TQELPageControl(owner);
}

QString TQELPageControl::PageName() const
{
    const TabSheet* page = Pages(ActivePageIndex());
    return page != nullptr ? page->Name() : QString();
}

void TQELPageControl::SetPageName(const QString& name)
{
    // Runs in page order and returns at the first hit, so of two pages whose names differ only in
    // case the earlier one wins.
    for (int32_t i = 0; i < PageCount(); ++i) {
        const TabSheet* page = Pages(i);
        if (page != nullptr && page->Name().compare(name, Qt::CaseInsensitive) == 0)
            return SetActivePageIndex(i);
    }
}

void TQELPageControl::handleMessage(const PostedMessage& message)
{
    if (message.message != UM_RUNTRAP) return PageControl::handleMessage(message);
    // Only wParam travels on; lParam is sent as 0. The trap does not reach the base handler, while
    // other messages go there unchanged.
    PostMessageTo(ParentForm(this), UM_RUNTRAP, message.wParam, 0);
}

void TQELPageControl::MouseDown(MouseButton button, ShiftState shift, int x, int y)
{
    PostMouseDown(*this, button, x, y);
    PageControl::MouseDown(button, shift, x, y);
}

void TQELPageControl::MouseUp(MouseButton button, ShiftState shift, int x, int y)
{
    PostMouseUp(*this, button, x, y);
    PageControl::MouseUp(button, shift, x, y);
}

void TQELPageControl::MouseMove(ShiftState shift, int x, int y)
{
    PostMouseMove(*this, x, y);
    PageControl::MouseMove(shift, x, y);
}

}  // namespace qel::ui
