// TQELPageControl: the page control that programs switch by page number or page name.
//
// A trap (UM_RUNTRAP) posted to it goes on to its nearest enclosing form, wherever the
// control sits (on a tab sheet, in a panel), so the form runs it. Its mouse steps are
// posted to that form like a data-entry control's. PageChangeLoc is the Change label the
// binder found (-1 for none); the form code runs it from OnChange.
#pragma once

#include "controls/base/page_control.h"

namespace qel::ui {

class TQELPageControl : public PageControl {
public:
    static const ClassInfo kClass;
    static Component* Create(Component* owner);

    explicit TQELPageControl(Component* owner = nullptr) : PageControl(owner) { }

    const ClassInfo& classInfo() const override { return kClass; }

    int32_t PageIndex() const { return ActivePageIndex(); }
    void SetPageIndex(int32_t index) { SetActivePageIndex(index); }
    // The active page's component name; empty while no page is active.
    QString PageName() const;
    // Activates the first page whose name matches without regard to case; no match
    // changes nothing.
    void SetPageName(const QString& name);

    int32_t PageChangeLoc = -1;

    void handleMessage(const PostedMessage& message) override;
    void MouseDown(MouseButton button, ShiftState shift, int x, int y) override;
    void MouseUp(MouseButton button, ShiftState shift, int x, int y) override;
    void MouseMove(ShiftState shift, int x, int y) override;
};

}  // namespace qel::ui
