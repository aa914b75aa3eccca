// The page control and its pages: tabs over a stack of tab sheets, one page showing.
//
// Invariants: a tab sheet is a page of at most one page control, in the order the sheets
// joined it; its tab shows its Caption. ActivePageIndex is -1 only while there is no page.
#pragma once

#include <QPointer>
#include <QTabWidget>

#include "controls/base/control_widget.h"

namespace qel::ui {

class PageControl;

class TabSheet : public WidgetControl<QWidget> {
public:
    static const ClassInfo kClass;
    static Component* Create(Component* owner);

    explicit TabSheet(Component* owner = nullptr);

    const ClassInfo& classInfo() const override { return kClass; }

    QString Caption() const { return caption_; }
    void SetCaption(const QString& caption);
    PageControl* GetPageControl() const { return pageControl_.data(); }
    // Moves the sheet to the end of that control's pages; null takes it off its control.
    void SetPageControl(PageControl* control);
    int32_t PageIndex() const;

private:
    QString caption_;
    QPointer<PageControl> pageControl_;
};

class PageControl : public WidgetControl<QTabWidget> {
public:
    static const ClassInfo kClass;
    static Component* Create(Component* owner);

    explicit PageControl(Component* owner = nullptr);

    const ClassInfo& classInfo() const override { return kClass; }

    int32_t PageCount() const { return count(); }
    TabSheet* Pages(int32_t index) const;
    int32_t ActivePageIndex() const { return currentIndex(); }
    void SetActivePageIndex(int32_t index);

    // Runs after the active page changed, by a user or by code.
    NotifyEvent OnChange;
};

}  // namespace qel::ui
