// The task bar's items and colours. See xp_bar_items.h.
#include "controls/components/xp_bar_items.h"

#include <algorithm>

namespace qel::ui {
namespace {

using I = TQELXPBarItem;
// Writes through these properties go through the setters, so a duplicate Name is refused here as
// well. The numeric and boolean defaults repeat the member initialisers of TQELXPBarItem; change
// both together.
const PropertyInfo kItemProperties[] = {
    prop::String<&I::Caption, &I::SetCaption>("Caption"),
    prop::String<&I::Name, &I::SetName>("Name"),
    prop::String<&I::Hint, &I::SetHint>("Hint"),
    prop::Integer<&I::ImageIndex, &I::SetImageIndex>("ImageIndex", -1),
    prop::Reference<&I::GetImageList, &I::SetImageList>("ImageList"),
    prop::Boolean<&I::Enabled, &I::SetEnabled>("Enabled", true),
    prop::Boolean<&I::Visible, &I::SetVisible>("Visible", true),
    prop::Boolean<&I::AutoCheck, &I::SetAutoCheck>("AutoCheck", false),
    prop::Boolean<&I::Checked, &I::SetChecked>("Checked", false),
    prop::Integer<&I::GroupIndex, &I::SetGroupIndex>("GroupIndex", 0),
    prop::Integer<&I::Tag, &I::SetTag>("Tag", 0),
};

// The colours are plain fields; each property reads and writes one, and a write tells the bar.
template <TColor TQELXPBarColors::*Field>
PropValue GetColor(const Persistent& o)
{
    // The cast is unchecked: the object handed in must really be a TQELXPBarColors.
    return static_cast<int32_t>(static_cast<const TQELXPBarColors&>(o).*Field);
}
template <TColor TQELXPBarColors::*Field>
bool SetColor(Persistent& o, const PropValue& v)
{
    const auto* c = std::get_if<int32_t>(&v);
    // A value that holds no int32_t is refused with false and the colour stays as it was; writing
    // the colour already set succeeds but does not fire OnChange.
    if (c == nullptr) return false;
    auto& colors = static_cast<TQELXPBarColors&>(o);
    if (colors.*Field != *c) {
        colors.*Field = *c;
        if (colors.OnChange) colors.OnChange();
    }
    return true;
}
// Field is a template argument, so each colour gets its own pair of plain functions whose
// addresses fit get and set without any captured state.
template <TColor TQELXPBarColors::*Field>
constexpr PropertyInfo Color(std::string_view name, TColor def)
{
    PropertyInfo p;
    p.name = name;
    p.type = PropType::Integer;
    p.get = &GetColor<Field>;
    p.set = &SetColor<Field>;
    p.streamDefault = def;
    return p;
}

using C = TQELXPBarColors;
// The defaults repeat the field initialisers of TQELXPBarColors and have to change with them.
const PropertyInfo kColorProperties[] = {
    Color<&C::BorderColor>("BorderColor", 16777215),
    Color<&C::CheckedColor>("CheckedColor", 14270907),
    Color<&C::FocusedColor>("FocusedColor", 14199984),
    Color<&C::CheckedFrameColor>("CheckedFrameColor", clHighlight),
    Color<&C::FocusedFrameColor>("FocusedFrameColor", SystemColor(26)),
    Color<&C::BodyColor>("BodyColor", 16244694),
    Color<&C::BodyBorderColor>("BodyBorderColor", 16244694),
    Color<&C::GradientFrom>("GradientFrom", 16777215),
    Color<&C::GradientTo>("GradientTo", 16242630),
    Color<&C::SeparatorColor>("SeparatorColor", 16242630),
};

}  // namespace

const ClassInfo TQELXPBarItem::kClass{"TQELXPBarItem", nullptr, kItemProperties, nullptr};
const ClassInfo TQELXPBarItems::kClass{"TQELXPBarItems", nullptr, {}, nullptr};
const ClassInfo TQELXPBarColors::kClass{"TQELXPBarColors", nullptr, kColorProperties, nullptr};

// Searches by address on each call, so the answer shifts when an earlier item is deleted.
int32_t TQELXPBarItem::Index() const
{
    return collection_.IndexOf(*this);
}

void TQELXPBarItem::SetCaption(const QString& caption)
{
    if (caption == caption_) return;
    caption_ = caption;
    collection_.Owner().ItemRepaint();
}

void TQELXPBarItem::SetName(const QString& name)
{
    // Empty names may repeat, and the item skips itself, so setting its own name again passes.
    // With items "a" and "b", SetName("a") on the second returns early and it stays "b".
    if (!name.isEmpty())
        for (int32_t i = 0; i < collection_.Count(); ++i)
            if (&collection_.Items(i) != this && collection_.Items(i).name_ == name) return;
    name_ = name;
}

void TQELXPBarItem::SetImageIndex(int32_t index)
{
    if (index == imageIndex_) return;
    imageIndex_ = index;
    collection_.Owner().ItemRepaint();
}

void TQELXPBarItem::SetImageList(ImageList* list)
{
    if (list == imageList_.data()) return;
    imageList_ = list;
    collection_.Owner().ItemRepaint();
}

void TQELXPBarItem::SetEnabled(bool enabled)
{
    if (enabled == enabled_) return;
    enabled_ = enabled;
    collection_.Owner().ItemRepaint();
}

void TQELXPBarItem::SetVisible(bool visible)
{
    if (visible == visible_) return;
    visible_ = visible;
    // Hiding or showing moves the items below, so this needs ItemsChanged rather than a mere
    // repaint.
    collection_.Owner().ItemsChanged();
}

void TQELXPBarItem::SetChecked(bool checked)
{
    if (checked == checked_) return;
    checked_ = checked;
    // Only checking touches the group; unchecking may leave it with no checked item. The repaint
    // comes last so that it covers the items unchecked here too.
    if (checked) UncheckGroup();
    collection_.Owner().ItemRepaint();
}

void TQELXPBarItem::SetGroupIndex(int32_t group)
{
    if (group == groupIndex_) return;
    groupIndex_ = group;
    // A checked item that joins a group wins: the member checked there before loses its mark.
    if (checked_) UncheckGroup();
}

void TQELXPBarItem::UncheckGroup()
{
    // Group 0 means ungrouped; without this return, checking one ungrouped item would uncheck all
    // the others.
    if (groupIndex_ == 0) return;
    for (int32_t i = 0; i < collection_.Count(); ++i) {
        TQELXPBarItem& other = collection_.Items(i);
        if (&other != this && other.groupIndex_ == groupIndex_) other.checked_ = false;
    }
}

// A hidden item with no caption and the name "open" gives "untitled [open]*".
QString TQELXPBarItem::DisplayName() const
{
    QString text = caption_.isEmpty() ? QStringLiteral("untitled") : caption_;
    if (!name_.isEmpty()) text += QStringLiteral(" [") + name_ + QStringLiteral("]");
    if (!visible_) text += QLatin1Char('*');
    return text;
}

// Within one collection the source already holds its name, so a non-empty one is refused and the
// target keeps its own. The image list is shared, not copied.
void TQELXPBarItem::Assign(const TQELXPBarItem& other)
{
    SetCaption(other.caption_);
    SetName(other.name_);
    hint_ = other.hint_;
    SetImageIndex(other.imageIndex_);
    SetImageList(other.imageList_.data());
    SetEnabled(other.enabled_);
    SetVisible(other.visible_);
    autoCheck_ = other.autoCheck_;
    SetChecked(other.checked_);
    SetGroupIndex(other.groupIndex_);
    tag_ = other.tag_;
    OnClick = other.OnClick;
    OnDblClick = other.OnDblClick;
}

// Items are held by unique_ptr, so the returned reference survives later growth of the vector. The
// owner is told while the item still has its default values.
TQELXPBarItem& TQELXPBarItems::Add()
{
    items_.push_back(std::make_unique<TQELXPBarItem>(*this));
    owner_.ItemsChanged();
    return *items_.back();
}

// The index must lie in 0..Count()-1. The item is destroyed before the owner hears of it, so
// pointers to it are already dangling in ItemsChanged.
void TQELXPBarItems::Delete(int32_t index)
{
    items_.erase(items_.begin() + index);
    owner_.ItemsChanged();
}

void TQELXPBarItems::Clear()
{
    items_.clear();
    owner_.ItemsChanged();
}

int32_t TQELXPBarItems::IndexOf(const TQELXPBarItem& item) const
{
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i].get() == &item) return static_cast<int32_t>(i);
    return -1;
}

// The pointers are not owned and last only as long as their items. Positions differ from Index():
// with item 1 of 0..2 hidden, item 2 stands at position 1.
std::vector<TQELXPBarItem*> TQELXPBarItems::VisibleItems() const
{
    std::vector<TQELXPBarItem*> visible;
    for (const auto& item : items_)
        if (item->Visible()) visible.push_back(item.get());
    return visible;
}

// Fields are written directly so that OnChange fires once, after the last, even if nothing
// differed. The target keeps its own OnChange handler.
void TQELXPBarColors::Assign(const TQELXPBarColors& other)
{
    CheckedColor = other.CheckedColor;
    FocusedColor = other.FocusedColor;
    CheckedFrameColor = other.CheckedFrameColor;
    FocusedFrameColor = other.FocusedFrameColor;
    BodyColor = other.BodyColor;
    GradientFrom = other.GradientFrom;
    GradientTo = other.GradientTo;
    SeparatorColor = other.SeparatorColor;
    if (OnChange) OnChange();
}

}  // namespace qel::ui
