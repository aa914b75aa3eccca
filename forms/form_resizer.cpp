// The form resizer. See form_resizer.h.
#include "forms/form_resizer.h"

#include <algorithm>
#include <cmath>

#include "controls/base/form.h"
#include "controls/base/label.h"
#include "controls/base/page_control.h"
#include "controls/base/panel.h"
#include "controls/grid/data_grid_control.h"

namespace qel::forms {
namespace {

using namespace ui;

// Halves go to the even neighbour (the default rounding mode).
int32_t Scaled(int32_t designed, double ratio)
{
    // For example, 25 * 1.5 = 37.5 gives 38, while 5 * 0.5 = 2.5 gives 2.
    return static_cast<int32_t>(std::nearbyint(static_cast<double>(designed) * ratio));
}

DataGridControl* GridOf(ui::Component* component)
{
    return dynamic_cast<DataGridControl*>(component);
}

}  // namespace

TSingleResizer::TSingleResizer(const TFormResizer& resizer, ui::Component* component, Kind kind,
                               int column)
    : component_(component),
      kind_(kind),
      column_(column),
      resizeFonts_(resizer.ResizeFonts),
      minFontSize_(resizer.MinFontSize),
      maxFontSize_(resizer.MaxFontSize)
{
    if (component == nullptr)
        throw EResizerException("TSingleResizer created without a component link");
    // The QPointer follows the component's QObject, so Component() turns null once that is
    // destroyed, while component_ still holds the old address.
    object_ = &component->object();
    // A label's width is its text's or its own, never the form's proportion.
    if (kind == Kind::Control && dynamic_cast<Label*>(component) != nullptr) scaleWidth_ = false;
    designed_ = Current();
    if (kind == Kind::Control) {
        parentHeight_ = resizer.DesignedHeight();
        parentWidth_ = resizer.DesignedWidth();
    } else {
        const DataGridControl* grid = GridOf(component);
        parentHeight_ = grid->Height();
        parentWidth_ = grid->Width();
    }
    // A grid's Control item and its Column items find no font and leave hasFont_ false, so only
    // the Grid item changes the grid's fixed font.
    const ui::Font* font = nullptr;
    if (kind == Kind::Control) {
        if (auto* control = dynamic_cast<Control*>(component)) font = &control->GetFont();
    } else if (kind == Kind::Grid) {
        font = &GridOf(component)->FixedFont();
    }
    if (font != nullptr) {
        hasFont_ = true;
        fontHeight_ = font->Height();
        fontSize_ = font->Size();
    }
}

TSingleResizer::Bounds TSingleResizer::Current() const
{
    if (auto* control = dynamic_cast<Control*>(component_))
        return {control->Left(), control->Top(), control->Width(), control->Height()};
    DataGridControl* grid = GridOf(component_);
    if (grid == nullptr) return {};
    if (kind_ != Kind::Column) return {grid->Left(), grid->Top(), grid->Width(), grid->Height()};
    // column_ counts from 1 and GetItem from 0. A column past the present count yields width 0.
    const TQELDGItem* item =
        column_ <= grid->Columns.Count() ? grid->Columns.GetItem(column_ - 1) : nullptr;
    // A column item uses its height for the grid's default row height; left and top are unused.
    return {0, 0, item != nullptr ? item->Width() : 0, grid->DefaultRowHeight()};
}

void TSingleResizer::Resize(double heightRatio, double widthRatio, int ownerHeight, int ownerWidth)
{
    ui::Component* component = Component();
    if (component == nullptr) return;
    if (auto* control = dynamic_cast<Control*>(component)) {
        if (control->GetAlign() == Align::alClient) return;
        // Its page control places a tab sheet.
        if (dynamic_cast<TabSheet*>(control) != nullptr) return;
    } else if (DataGridControl* grid = GridOf(component)) {
        if (grid->GetAlign() == Align::alClient) return;
        // Apply uses the column without a null check, so an item whose column number is now past
        // the count has to stop here.
        if (kind_ == Kind::Column && column_ > grid->Columns.Count()) return;
    } else {
        return;
    }

    // Starts from the live bounds so that a side whose flag is off keeps its present value: a
    // label's width passes through unscaled.
    Bounds bounds = Current();
    int32_t fontHeight = 0;
    // At the size stored with the item the designed values are copied, not multiplied, and the
    // font gets its exact designed height instead of one derived again from its size.
    if (ownerHeight == parentHeight_ && ownerWidth == parentWidth_) {
        if (scaleHeight_) bounds.height = designed_.height;
        if (scaleWidth_) bounds.width = designed_.width;
        if (scaleLeft_) bounds.left = designed_.left;
        if (scaleTop_) bounds.top = designed_.top;
        fontHeight = fontHeight_;
    } else {
        if (scaleHeight_) bounds.height = Scaled(designed_.height, heightRatio);
        if (scaleWidth_) bounds.width = Scaled(designed_.width, widthRatio);
        if (scaleLeft_) bounds.left = Scaled(designed_.left, widthRatio);
        if (scaleTop_) bounds.top = Scaled(designed_.top, heightRatio);
        if (hasFont_) {
            // The font follows the height ratio alone. With the default limits, size 10 at ratio
            // 0.5 gives 5 and becomes 8; at ratio 6 it gives 60 and becomes 48. The minimum is
            // applied last, so it wins if the limits cross.
            const int32_t size =
                std::max(std::min(Scaled(fontSize_, heightRatio), maxFontSize_), minFontSize_);
            ui::Font font;
            font.SetSize(size);
            fontHeight = font.Height();
        }
    }
    // Zero tells Apply to leave the font alone.
    Apply(bounds, resizeFonts_ && hasFont_ ? fontHeight : 0);
}

void TSingleResizer::Apply(const Bounds& bounds, int32_t fontHeight)
{
    if (auto* control = dynamic_cast<Control*>(component_)) {
        if (fontHeight != 0 && control->GetFont().Height() != fontHeight) {
            ui::Font font = control->GetFont();
            font.SetHeight(fontHeight);
            control->SetFont(font);
        }
        auto* label = dynamic_cast<Label*>(control);
        // Read before the next line switches it off, so that only a label that sized itself goes
        // back to doing so.
        const bool autoSize = label != nullptr && label->AutoSize();
        if (label != nullptr) label->SetAutoSize(false);
        control->SetBounds(bounds.left, bounds.top, bounds.width, bounds.height);
        // A label that sizes itself fits its text again, in the font it now has.
        if (autoSize) {
            label->SetAutoSize(true);
            label->update();
        }
        return;
    }
    DataGridControl* grid = GridOf(component_);
    if (kind_ == Kind::Column) {
        if (TQELDGItem* item = grid->Columns.GetItem(column_ - 1); item->Width() != bounds.width)
            item->SetWidth(bounds.width);
        // The column items made for one grid hold the same designed row height, so once the first
        // has set it the others can skip the call.
        if (grid->DefaultRowHeight() != bounds.height) grid->SetDefaultRowHeight(bounds.height);
        return;
    }
    grid->SetLeft(bounds.left);
    grid->SetTop(bounds.top);
    grid->SetWidth(bounds.width);
    grid->SetHeight(bounds.height);
    if (kind_ == Kind::Grid && fontHeight != 0 && grid->FixedFont().Height() != fontHeight) {
        ui::Font font = grid->FixedFont();
        font.SetHeight(fontHeight);
        grid->SetFixedFont(font);
    }
}

TFormResizer::TFormResizer(ui::Control* owner) : owner_(owner)
{
    if (owner == nullptr) throw EResizerException("TFormResizer created without an owner");
    if (dynamic_cast<Form*>(owner) == nullptr && dynamic_cast<Panel*>(owner) == nullptr)
        throw EResizerException("TFormResizer owner must be a panel or form");
}

TFormResizer::~TFormResizer() = default;

void TFormResizer::PostResize(ui::Component* component, double heightRatio, double widthRatio)
{
    // ResizeAll comes here for every item, also one that Resize left alone. The component is null
    // when it is gone, so a handler must test it.
    if (OnPostResize) OnPostResize(*this, component, heightRatio, widthRatio);
}

void TFormResizer::Initialise()
{
    // The items copy ResizeFonts, MinFontSize and MaxFontSize when they are made, so these must be
    // set before this call; later changes reach no existing item.
    if (AlreadyInitialize) return;
    AlreadyInitialize = true;
    // Must come before the items are made, because their constructor reads the designed size from
    // this object.
    designedHeight_ = lastHeight_ = owner_->Height();
    designedWidth_ = lastWidth_ = owner_->Width();
    // A positive minimum set beforehand is kept; otherwise a designed height of 400 gives 100, by
    // integer division.
    if (MinHeight <= 0) MinHeight = designedHeight_ / 4;
    if (MinWidth <= 0) MinWidth = designedWidth_ / 4;
    using Kind = TSingleResizer::Kind;
    for (int i = 0; i < owner_->ComponentCount(); ++i) {
        ui::Component* component = owner_->Components(i);
        if (dynamic_cast<Control*>(component) != nullptr) {
            items_.push_back(std::make_unique<TSingleResizer>(*this, component, Kind::Control));
        } else if (DataGridControl* grid = GridOf(component)) {
            // A grid with three columns gives five items: one as a control, one as a grid and one
            // per column.
            items_.push_back(std::make_unique<TSingleResizer>(*this, component, Kind::Control));
            items_.push_back(std::make_unique<TSingleResizer>(*this, component, Kind::Grid));
            for (int column = 1; column <= grid->Columns.Count(); ++column)
                items_.push_back(
                    std::make_unique<TSingleResizer>(*this, component, Kind::Column, column));
        }
    }
}

void TFormResizer::ResizeAll()
{
    // Here the designed size itself is the lower limit. The owner's size is read only afterwards,
    // so the ratios use the raised one.
    if (EnforceMinSize) {
        if (owner_->Height() < designedHeight_) owner_->SetHeight(designedHeight_);
        if (owner_->Width() < designedWidth_) owner_->SetWidth(designedWidth_);
    }
    const int32_t height = owner_->Height();
    const int32_t width = owner_->Width();
    // A side below its minimum goes back to the last accepted size, and this call scales nothing.
    // With a minimum height of 100 and a last height of 300, a height of 80 returns to 300.
    if (height < MinHeight || width < MinWidth) {
        if (height < MinHeight) owner_->SetHeight(lastHeight_);
        if (width < MinWidth) owner_->SetWidth(lastWidth_);
        return;
    }
    // Keeps the divisions below from a designed size of zero, which is also the state before
    // Initialise.
    if (designedHeight_ <= 0 || designedWidth_ <= 0) return;
    lastHeight_ = height;
    lastWidth_ = width;
    const double widthRatio = static_cast<double>(width) / designedWidth_;
    const double heightRatio = static_cast<double>(height) / designedHeight_;
    for (const std::unique_ptr<TSingleResizer>& item : items_) {
        item->Resize(heightRatio, widthRatio, height, width);
        PostResize(item->Component(), heightRatio, widthRatio);
    }
}

}  // namespace qel::forms
