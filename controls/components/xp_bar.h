// TQELXPBar: the collapsible task bar, a header with a caption and a roll button over a
// list of clickable items. TQELXPCustomWinXPBar holds the behaviour; TQELXPBar publishes it.
//
// Rolling in or out runs on a timer of the GUI thread, one RollStep every RollDelay ms;
// RollStep() is one step, callable without waiting. Collapsed changes only when the roll
// ends; the end posts UM_BARROLLED to the bar, whose handling runs AfterCollapsedChange and,
// for a grouped bar that expanded, tells its sibling bars (UM_BAREXPANDED) to collapse.
//
// Invariants:
//  - The height follows the visible items and the roll offset (BarHeight).
//  - The roll offset lies in 0..ItemHeight: ItemHeight expanded, 0 collapsed.
//  - A bar destroyed mid-roll stops with its timer; nothing outlives it.
//  - While ParentFont, Font and HeaderFont take the parent's face and style at size 8 in
//    the bar's own colour (the header bold); setting either directly turns ParentFont off.
#pragma once

#include <QTimer>
#include <QWidget>
#include <functional>

#include "controls/base/control_widget.h"
#include "controls/base/image_list.h"
#include "controls/components/xp_bar_items.h"

namespace qel::ui {

enum class RollMode : uint8_t { rmShrink, rmFixed };
extern const EnumInfo kRollModeInfo;

// The height of a bar: TopSpace (not below 0) + HeaderHeight + 10 + items x offset, less 8
// with no items, collapsed and not rolling, or rolling while not yet collapsed.
int32_t BarHeight(int32_t topSpace, int32_t headerHeight, int32_t visibleItems,
                  int32_t rollOffset, bool collapsed, bool rolling);
// The roll button's image: with `imageCount` images (0 without roll images) 0 normal,
// 2 hot, 4 pressed, plus 1 expanded; an index beyond the list gives 0 or 1.
int32_t RollButtonImage(int32_t imageCount, bool hot, bool pressed, bool expanded);

class TQELXPCustomWinXPBar : public WidgetControl<QWidget>, public ItemsOwner {
public:
    static const ClassInfo kClass;

    explicit TQELXPCustomWinXPBar(Component* owner = nullptr);
    ~TQELXPCustomWinXPBar() override;

    QString Caption() const { return caption_; }
    void SetCaption(const QString& caption);
    bool Collapsed() const { return collapsed_; }
    void SetCollapsed(bool collapsed);
    TQELXPBarColors& Colors() { return colors_; }
    const TQELXPBarColors& Colors() const { return colors_; }
    void SetColors(const TQELXPBarColors& colors) { colors_.Assign(colors); }
    TQELXPBarItems& Items() { return items_; }
    const TQELXPBarItems& Items() const { return items_; }
    ImageList* RollImages() const { return rollImages_.data(); }
    void SetRollImages(ImageList* list);
    const ui::Font& HeaderFont() const { return headerFont_; }
    void SetHeaderFont(const ui::Font& font) { headerFont_.Assign(font); }
    bool Grouped() const { return grouped_; }
    void SetGrouped(bool grouped);
    int32_t HeaderHeight() const { return headerHeight_; }
    void SetHeaderHeight(int32_t height);
    bool HeaderRounded() const { return headerRounded_; }
    void SetHeaderRounded(bool on);
    bool HotTrack() const { return hotTrack_; }
    void SetHotTrack(bool on);
    TColor HotTrackColor() const { return hotTrackColor_; }
    void SetHotTrackColor(TColor color);
    bool OwnerDraw() const { return ownerDraw_; }
    void SetOwnerDraw(bool on);
    ImageList* GetImageList() const { return imageList_.data(); }
    void SetImageList(ImageList* list);
    int32_t ItemHeight() const { return itemHeight_; }
    void SetItemHeight(int32_t height);
    int32_t RollDelay() const { return rollDelay_; }
    void SetRollDelay(int32_t delay);
    RollMode GetRollMode() const { return rollMode_; }
    void SetRollMode(RollMode mode);
    int32_t RollStepSize() const { return rollStep_; }
    void SetRollStepSize(int32_t step);
    bool ShowLinkCursor() const { return showLinkCursor_; }
    void SetShowLinkCursor(bool on) { showLinkCursor_ = on; }
    bool ShowRollButton() const { return showRollButton_; }
    void SetShowRollButton(bool on);
    bool ShowItemFrame() const { return showItemFrame_; }
    void SetShowItemFrame(bool on);
    int32_t RoundedItemFrame() const { return roundedItemFrame_; }
    void SetRoundedItemFrame(int32_t size);
    int32_t TopSpace() const { return topSpace_; }
    void SetTopSpace(int32_t space);

    std::function<void(Component* sender, bool collapsing)> BeforeCollapsedChange;
    std::function<void(Component* sender, bool collapsing)> OnCollapsedChange;
    std::function<void(Component* sender, bool collapsing)> AfterCollapsedChange;
    std::function<void(Component* sender, TQELXPBarItem* item, bool& allow)> OnCanChange;
    std::function<void(Component* sender, TQELXPBarItem* item)> OnItemClick;
    std::function<void(Component* sender, QPainter& canvas, QRect rect)> OnDrawBackground;
    std::function<void(Component* sender, QPainter& canvas, QRect rect)> OnDrawHeader;
    std::function<void(Component* sender, QPainter& canvas, QRect rect, int state,
                       TQELXPBarItem* item)>
        OnDrawItem;

    // The state, for the form code and tests.
    int32_t RollOffset() const { return rollOffset_; }
    bool Rolling() const { return rollTimer_.isActive(); }
    int32_t HoverIndex() const { return hoverIndex_; }
    QRect HeaderRect() const;
    QRect RollButtonRect() const;
    QRect ItemRect(int32_t visibleIndex) const;
    // The visible item under a point of the bar, -1 for none.
    int32_t ItemAt(int32_t y) const;
    // One step of the roll under way; answers whether the roll goes on.
    bool RollStep();
    // An Alt key with this character, as a dialog character; answers whether it was taken.
    bool DialogChar(QChar ch);

    void Click() override;
    void DblClick() override;
    void MouseDown(MouseButton button, ShiftState shift, int x, int y) override;
    void MouseUp(MouseButton button, ShiftState shift, int x, int y) override;
    void MouseMove(ShiftState shift, int x, int y) override;
    void KeyDown(uint16_t& key, ShiftState shift) override;
    void handleMessage(const PostedMessage& message) override;
    void Loaded() override;

    void ItemsChanged() override;
    void ItemRepaint() override { update(); }

protected:
    void FollowParentFont(const ui::Font& parent) override;
    void paintEvent(QPaintEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void enterEvent(QEnterEvent* e) override;

private:
    void UpdateHeight();
    void SetRollOffset(int32_t offset);
    void EndRoll();
    void HitTest(int x, int y);
    void PaintHeader(QPainter& p);
    void PaintItem(QPainter& p, int32_t index, TQELXPBarItem& item);

    TQELXPBarItems items_{*this};
    TQELXPBarColors colors_;
    ui::Font headerFont_;
    QString caption_;
    QPointer<ImageList> rollImages_;
    QPointer<ImageList> imageList_;
    QTimer rollTimer_;
    bool collapsed_ = false;
    bool collapsing_ = false;
    bool stepping_ = false;
    bool grouped_ = false;
    bool headerRounded_ = true;
    bool hotTrack_ = true;
    TColor hotTrackColor_ = 16743477;
    bool ownerDraw_ = false;
    int32_t headerHeight_ = 28;
    int32_t itemHeight_ = 20;
    int32_t rollDelay_ = 25;
    RollMode rollMode_ = RollMode::rmShrink;
    int32_t rollStep_ = 3;
    bool showLinkCursor_ = true;
    bool showRollButton_ = true;
    bool showItemFrame_ = false;
    int32_t roundedItemFrame_ = 1;
    int32_t topSpace_ = 5;
    int32_t rollOffset_ = 20;
    int32_t hoverIndex_ = -1;
    int hit_ = 0;  // 0 none, 1 header, 2 roll button
    bool pressed_ = false;
    bool inside_ = false;
    bool followingParent_ = false;  // the header font is being set from the parent's
};

class TQELXPBar : public TQELXPCustomWinXPBar {
public:
    static const ClassInfo kClass;
    static Component* Create(Component* owner);

    using TQELXPCustomWinXPBar::TQELXPCustomWinXPBar;

    const ClassInfo& classInfo() const override { return kClass; }
};

}  // namespace qel::ui
