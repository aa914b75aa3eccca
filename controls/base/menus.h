// Menus: the main menu and pop-up menus of a form, and their items, as form files hold them.
//
// A menu keeps its items under one root item; an item keeps the items of its sub-menu, in
// order. Menus and items are non-visual components owned by the form; what a menu shows
// when it pops up is made from them when it does.
//
// Invariants: an item is in at most one item's list; freeing an item takes it off that
// list, and freeing an item leaves its sub-items without a parent, never dangling.
#pragma once

#include <QPointer>
#include <QString>
#include <vector>

#include "controls/base/control.h"
#include "controls/base/non_visual.h"

namespace qel::ui {

class TMenuItem : public NonVisualComponent {
public:
    static const ClassInfo kClass;
    static Component* Create(Component* owner);

    explicit TMenuItem(Component* owner = nullptr) : NonVisualComponent(owner) { }
    ~TMenuItem() override;

    const ClassInfo& classInfo() const override { return kClass; }

    // Appends the item to this item's sub-menu, taking it off any other; an item that holds
    // this one is refused.
    void Add(TMenuItem* item);
    int32_t Count() const { return static_cast<int32_t>(items_.size()); }
    TMenuItem* Items(int32_t index) const { return items_.at(static_cast<std::size_t>(index)); }
    TMenuItem* Parent() const { return parent_; }

    QString Caption() const { return caption_; }
    void SetCaption(const QString& v) { caption_ = v; }
    bool Checked() const { return checked_; }
    void SetChecked(bool v) { checked_ = v; }
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool v) { enabled_ = v; }
    bool Visible() const { return visible_; }
    void SetVisible(bool v) { visible_ = v; }
    bool Default() const { return default_; }
    void SetDefault(bool v) { default_ = v; }
    bool RadioItem() const { return radioItem_; }
    void SetRadioItem(bool v) { radioItem_ = v; }
    int32_t GroupIndex() const { return groupIndex_; }
    void SetGroupIndex(int32_t v) { groupIndex_ = v; }
    // The key with its shift state, as the original codes it (virtual key + 0x2000 Shift,
    // 0x4000 Ctrl, 0x8000 Alt).
    int32_t ShortCut() const { return shortCut_; }
    void SetShortCut(int32_t v) { shortCut_ = v; }
    QString Hint() const { return hint_; }
    void SetHint(const QString& v) { hint_ = v; }
    int32_t ImageIndex() const { return imageIndex_; }
    void SetImageIndex(int32_t v) { imageIndex_ = v; }

    NotifyEvent OnClick;

private:
    void Remove(TMenuItem* item);

    TMenuItem* parent_ = nullptr;
    std::vector<TMenuItem*> items_;
    QString caption_, hint_;
    bool checked_ = false, enabled_ = true, visible_ = true, default_ = false, radioItem_ = false;
    int32_t groupIndex_ = 0, shortCut_ = 0, imageIndex_ = -1;
};

class TMenu : public NonVisualComponent {
public:
    static const ClassInfo kClass;

    explicit TMenu(Component* owner = nullptr) : NonVisualComponent(owner) { }

    const ClassInfo& classInfo() const override { return kClass; }

    TMenuItem& Items() { return items_; }
    const TMenuItem& Items() const { return items_; }
    Component* Images() const { return dynamic_cast<Component*>(images_.data()); }
    void SetImages(Component* v) { images_ = v ? &v->object() : nullptr; }

private:
    TMenuItem items_;
    QPointer<QObject> images_;
};

class TMainMenu : public TMenu {
public:
    static const ClassInfo kClass;
    static Component* Create(Component* owner);
    using TMenu::TMenu;
    const ClassInfo& classInfo() const override { return kClass; }
};

class TPopupMenu : public TMenu {
public:
    static const ClassInfo kClass;
    static Component* Create(Component* owner);
    using TMenu::TMenu;
    const ClassInfo& classInfo() const override { return kClass; }

    bool AutoPopup() const { return autoPopup_; }
    void SetAutoPopup(bool v) { autoPopup_ = v; }

private:
    bool autoPopup_ = true;
};

}  // namespace qel::ui
