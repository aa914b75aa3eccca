// TFormResizer: scales the controls of a form (or panel), their fonts and its data grids in
// proportion when the form is resized, so that a designed form grows and shrinks as a whole.
//
// Initialise takes the designed state once: the owner's size and, for every control it owns,
// one TSingleResizer with the control's bounds and font size; a data grid also gets one for
// the grid itself (its bounds and fixed font) and one per column (its width and the grid's
// default row height). ResizeAll scales every item from those designed values by the ratios
// of the owner's current size to its designed size.
//
// Invariants:
//  - Scaling always starts from the designed values, never from the last scaled ones, so no
//    rounding error adds up; each product is rounded to the nearest integer, halves to even,
//    and at the designed size every item takes its designed values exactly.
//  - Scaled font sizes lie within MinFontSize..MaxFontSize (8..48 by default).
//  - A label's width is its own (its text's when it sizes itself); a control aligned to the
//    client area, and a tab sheet, whose page control places it, are never moved here, so
//    the resizer and the align code never both place one control.
//  - The owner is never scaled below MinHeight x MinWidth: a smaller size is put back to the
//    last size scaled to. A resizer nothing else sets takes a quarter of the designed size;
//    a designed form gives its own minimum (AutoResizeMinHeight and AutoResizeMinWidth, a
//    third of its size when not set) before it initialises the resizer, so that one rule
//    holds for designed forms.
//  - An item whose component is gone is passed over from then on.
//  - Controls made after Initialise are not scaled.
#pragma once

#include <QPointer>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "controls/base/control.h"

namespace qel::forms {

class EResizerException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TFormResizer;

// One scaled item: a control, a grid (as a grid) or one column of a grid.
class TSingleResizer {
public:
    enum class Kind : uint8_t { Control, Grid, Column };

    // `component` is the control, or the grid for a grid item and a column item; `column`
    // counts from 1 for a column item. Throws EResizerException without a component.
    TSingleResizer(const TFormResizer& resizer, ui::Component* component, Kind kind,
                   int column = 0);

    ui::Component* Component() const { return object_ ? component_ : nullptr; }
    Kind GetKind() const { return kind_; }
    int Column() const { return column_; }
    // Scales to the ratios; `ownerHeight` and `ownerWidth` are the owner's current size.
    void Resize(double heightRatio, double widthRatio, int ownerHeight, int ownerWidth);

private:
    struct Bounds {
        int32_t left = 0, top = 0, width = 0, height = 0;
    };
    Bounds Current() const;
    void Apply(const Bounds& bounds, int32_t fontHeight);

    QPointer<QObject> object_;
    ui::Component* component_ = nullptr;
    Kind kind_;
    int column_;
    bool scaleHeight_ = true, scaleLeft_ = true, scaleTop_ = true, scaleWidth_ = true;
    bool resizeFonts_;
    int32_t minFontSize_, maxFontSize_;
    Bounds designed_;
    int32_t parentHeight_ = 0, parentWidth_ = 0;
    bool hasFont_ = false;
    int32_t fontHeight_ = 0;  // the designed font's, kept exactly
    int32_t fontSize_ = 0;
};

class TFormResizer {
public:
    // Called after each item has been scaled, with its component.
    using PostResizeEvent = std::function<void(TFormResizer& sender, ui::Component* component,
                                               double heightRatio, double widthRatio)>;

    // Throws EResizerException without an owner, or for one that is no form or panel.
    explicit TFormResizer(ui::Control* owner);
    virtual ~TFormResizer();
    TFormResizer(const TFormResizer&) = delete;
    TFormResizer& operator=(const TFormResizer&) = delete;

    bool AlreadyInitialize = false;
    bool ResizeFonts = false;
    int32_t MinFontSize = 8;
    int32_t MaxFontSize = 48;
    int32_t MinHeight = 0;
    int32_t MinWidth = 0;
    bool EnforceMinSize = false;
    PostResizeEvent OnPostResize;

    ui::Control& Owner() const { return *owner_; }
    int32_t DesignedHeight() const { return designedHeight_; }
    int32_t DesignedWidth() const { return designedWidth_; }
    const std::vector<std::unique_ptr<TSingleResizer>>& Items() const { return items_; }

    virtual void PostResize(ui::Component* component, double heightRatio, double widthRatio);
    // Takes the designed state; only the first call does anything.
    virtual void Initialise();
    virtual void ResizeAll();

private:
    ui::Control* owner_;
    int32_t designedHeight_ = 0, designedWidth_ = 0;
    int32_t lastHeight_ = 0, lastWidth_ = 0;
    std::vector<std::unique_ptr<TSingleResizer>> items_;
};

}  // namespace qel::forms
