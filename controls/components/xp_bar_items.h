// The task bar's items, their collection and the bar's colours.
//
// Invariants:
//  - No two items of one bar share a non-empty name (compared exactly): a name another
//    item has is refused without a word and the old name stays.
//  - Among the items of one non-zero group index at most one is checked.
//  - Every change that moves or redraws the bar is told to it through ItemsOwner.
#pragma once

#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "controls/base/collection.h"
#include "controls/base/colors.h"
#include "controls/base/component.h"
#include "controls/base/image_list.h"

namespace qel::ui {

class TQELXPBarItem;

// What the collection tells its bar.
class ItemsOwner {
public:
    virtual void ItemsChanged() = 0;   // shown, hidden, added or freed: the places move
    virtual void ItemRepaint() = 0;    // only its look changed

protected:
    ~ItemsOwner() = default;
};

using XPItemEvent = std::function<void(TQELXPBarItem* sender)>;

class TQELXPBarItems;

class TQELXPBarItem : public Persistent {
public:
    static const ClassInfo kClass;

    explicit TQELXPBarItem(TQELXPBarItems& collection) : collection_(collection) { }

    const ClassInfo& classInfo() const override { return kClass; }

    int32_t Index() const;
    QString Caption() const { return caption_; }
    void SetCaption(const QString& caption);
    QString Name() const { return name_; }
    void SetName(const QString& name);
    QString Hint() const { return hint_; }
    void SetHint(const QString& hint) { hint_ = hint; }
    int32_t ImageIndex() const { return imageIndex_; }
    void SetImageIndex(int32_t index);
    ImageList* GetImageList() const { return imageList_.data(); }
    void SetImageList(ImageList* list);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    bool Visible() const { return visible_; }
    void SetVisible(bool visible);
    bool AutoCheck() const { return autoCheck_; }
    void SetAutoCheck(bool on) { autoCheck_ = on; }
    bool Checked() const { return checked_; }
    void SetChecked(bool checked);
    int32_t GroupIndex() const { return groupIndex_; }
    void SetGroupIndex(int32_t group);
    int32_t Tag() const { return tag_; }
    void SetTag(int32_t tag) { tag_ = tag; }
    // The designer's text: the caption or "untitled", " [Name]", "*" when hidden.
    QString DisplayName() const;
    void Assign(const TQELXPBarItem& other);

    XPItemEvent OnClick;
    XPItemEvent OnDblClick;

private:
    void UncheckGroup();

    TQELXPBarItems& collection_;
    QString caption_, name_, hint_;
    int32_t imageIndex_ = -1;
    QPointer<ImageList> imageList_;
    bool enabled_ = true;
    bool visible_ = true;
    bool autoCheck_ = false;
    bool checked_ = false;
    int32_t groupIndex_ = 0;
    int32_t tag_ = 0;
};

class TQELXPBarItems : public Collection {
public:
    static const ClassInfo kClass;

    explicit TQELXPBarItems(ItemsOwner& owner) : owner_(owner) { }
    const ClassInfo& classInfo() const override { return kClass; }

    int32_t ItemCount() const override { return Count(); }
    Persistent& ItemAt(int32_t index) const override { return Items(index); }
    Persistent& AddItem() override { return Add(); }
    void ClearItems() override { Clear(); }

    int32_t Count() const { return static_cast<int32_t>(items_.size()); }
    TQELXPBarItem& Items(int32_t index) const { return *items_.at(static_cast<std::size_t>(index)); }
    TQELXPBarItem& Add();
    void Delete(int32_t index);
    void Clear();
    int32_t IndexOf(const TQELXPBarItem& item) const;
    // The visible items in collection order.
    std::vector<TQELXPBarItem*> VisibleItems() const;
    ItemsOwner& Owner() const { return owner_; }

private:
    ItemsOwner& owner_;
    std::vector<std::unique_ptr<TQELXPBarItem>> items_;
};

class TQELXPBarColors : public Persistent {
public:
    static const ClassInfo kClass;

    const ClassInfo& classInfo() const override { return kClass; }

    TColor BorderColor = 16777215;
    TColor CheckedColor = 14270907;
    TColor FocusedColor = 14199984;
    TColor CheckedFrameColor = clHighlight;
    TColor FocusedFrameColor = SystemColor(26);  // hot light
    TColor BodyColor = 16244694;
    TColor BodyBorderColor = 16244694;
    TColor GradientFrom = 16777215;
    TColor GradientTo = 16242630;
    TColor SeparatorColor = 16242630;

    // Copies every colour but the two border colours.
    void Assign(const TQELXPBarColors& other);
    std::function<void()> OnChange;
};

}  // namespace qel::ui
