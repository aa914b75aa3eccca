// Menus and their items. See menus.h.
#include "controls/base/menus.h"

#include <QMenu>
#include <QPointer>
#include <algorithm>

#include "controls/base/errors.h"

namespace qel::ui {
namespace {

using I = TMenuItem;

// The item tree holds plain values; AddItems() turns it into Qt actions when a pop-up menu is
// shown, so a setter needs to notify nobody. The value after each name matches the one a new item
// starts with.
const PropertyInfo kMenuItemProperties[] = {
    prop::String<&I::Caption, &I::SetCaption>("Caption"),
    prop::Boolean<&I::Checked, &I::SetChecked>("Checked", false),
    prop::Boolean<&I::Default, &I::SetDefault>("Default", false),
    prop::Boolean<&I::Enabled, &I::SetEnabled>("Enabled", true),
    prop::Integer<&I::GroupIndex, &I::SetGroupIndex>("GroupIndex", 0),
    prop::String<&I::Hint, &I::SetHint>("Hint"),
    prop::Integer<&I::ImageIndex, &I::SetImageIndex>("ImageIndex", -1),
    prop::Boolean<&I::RadioItem, &I::SetRadioItem>("RadioItem", false),
    prop::Integer<&I::ShortCut, &I::SetShortCut>("ShortCut", 0),
    prop::Boolean<&I::Visible, &I::SetVisible>("Visible", true),
};

const PropertyInfo kMenuProperties[] = {
    prop::Reference<&TMenu::Images, &TMenu::SetImages>("Images"),
};

const PropertyInfo kPopupMenuProperties[] = {
    prop::Boolean<&TPopupMenu::AutoPopup, &TPopupMenu::SetAutoPopup>("AutoPopup", true),
};

// The items of `item`'s sub-menu as actions of `menu`; "-" is a separator.
void AddItems(QMenu& menu, const TMenuItem& item)
{
    for (int32_t i = 0; i < item.Count(); ++i) {
        TMenuItem* child = item.Items(i);
        // Tested first, so a hidden separator or a hidden sub-menu with all its items is left out
        // as well.
        if (!child->Visible()) continue;
        if (child->Caption() == QStringLiteral("-")) {
            menu.addSeparator();
        } else if (child->Count() > 0) {
            QMenu* sub = menu.addMenu(child->Caption());
            // In the parent menu a sub-menu is represented by its menuAction(), so that is what
            // carries the component's name.
            sub->menuAction()->setObjectName(child->Name());
            sub->setEnabled(child->Enabled());
            AddItems(*sub, *child);
        } else {
            QAction* action = menu.addAction(child->Caption());
            action->setObjectName(child->Name());
            action->setEnabled(child->Enabled());
            // Only an item that is checked now becomes checkable; the menu is built anew for each
            // pop-up.
            action->setCheckable(child->Checked());
            action->setChecked(child->Checked());
            // The item can be freed while the menu is still open; the QPointer then turns null and
            // the click does nothing.
            QObject::connect(action, &QAction::triggered, action, [item = QPointer<TMenuItem>(child)] {
                if (item && item->OnClick) Guarded([&] { item->OnClick(item.data()); });
            });
        }
    }
}

}  // namespace

const ClassInfo TMenuItem::kClass{"TMenuItem", &Component::kClass, kMenuItemProperties,
                                  &TMenuItem::Create};
const ClassInfo TMenu::kClass{"TMenu", &Component::kClass, kMenuProperties, nullptr};
const ClassInfo TMainMenu::kClass{"TMainMenu", &TMenu::kClass, {}, &TMainMenu::Create};
const ClassInfo TPopupMenu::kClass{"TPopupMenu", &TMenu::kClass, kPopupMenuProperties,
                                   &TPopupMenu::Create};

Component* TMenuItem::Create(Component* owner)
{
    return new TMenuItem(owner);
}

Component* TMainMenu::Create(Component* owner)
{
    return new TMainMenu(owner);
}

Component* TPopupMenu::Create(Component* owner)
{
    return new TPopupMenu(owner);
}

TMenuItem::~TMenuItem()
{
    if (parent_ != nullptr) parent_->Remove(this);
    // The sub-items are not deleted here. Clearing their parent keeps their own destructors from
    // calling Remove() on this freed item.
    for (TMenuItem* item : items_) item->parent_ = nullptr;
}

void TMenuItem::Add(TMenuItem* item)
{
    // Refuses the item itself and any item above it, before anything changes. If A holds B,
    // B.Add(A) walks B, then A, finds a match and returns; otherwise the tree would become a loop.
    for (const TMenuItem* up = this; up != nullptr; up = up->parent_)
        if (up == item) return;
    if (item == nullptr) return;
    // Taking it off first keeps an item in one list, once; adding it again to the same parent
    // moves it to the end.
    if (item->parent_ != nullptr) item->parent_->Remove(item);
    item->parent_ = this;
    items_.push_back(item);
}

void TMenuItem::Remove(TMenuItem* item)
{
    std::erase(items_, item);
    item->parent_ = nullptr;
}

}  // namespace qel::ui

namespace qel::ui {

void TPopupMenu::Popup(int x, int y)
{
    auto* menu = new QMenu();
    // The menu has no parent and popup() returns at once, so it deletes itself on closing, or when
    // this component is destroyed first.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(this, &QObject::destroyed, menu, &QObject::deleteLater);
    AddItems(*menu, Items());
    menu->popup(QPoint(x, y));
}

}  // namespace qel::ui
