// The frames and shapes form files hold: the group box, the bevel, the scroll box and the
// shape with its brush.
//
// The scroll box here is a bordered container that does not scroll: its controls keep the
// places the file gives them, and what lies outside it is cut off.
#pragma once

#include <QFrame>
#include <QGroupBox>
#include <functional>

#include "controls/base/control_widget.h"
#include "controls/base/pen.h"

namespace qel::ui {

// Wraps Qt widgets as form components, each with a class record, a factory that takes the owner,
// and setters for its look. The group box and the scroll box build on Qt classes that can draw a
// frame, while the bevel and the shape build on a bare QWidget and override paintEvent. The
// bevel's and the shape's enum setters pass the field and the new value to SetAndRepaint. The
// shape holds its pen and brush as members, takes new values through Assign and hands them out by
// const reference.
class TGroupBox : public WidgetControl<QGroupBox> {
public:
    static const ClassInfo kClass;
    static Component* Create(Component* owner);

    explicit TGroupBox(Component* owner = nullptr);

    const ClassInfo& classInfo() const override { return kClass; }

    // No copy of the caption is kept: the QGroupBox title is its only store, so a title set
    // through Qt reads back here too.
    QString Caption() const { return title(); }
    void SetCaption(const QString& caption) { setTitle(caption); }
};

enum class TBevelShape : uint8_t {
    bsBox,
    bsFrame,
    bsTopLine,
    bsBottomLine,
    bsLeftLine,
    bsRightLine,
    bsSpacer
};
enum class TBevelStyle : uint8_t { bsLowered, bsRaised };

class TBevel : public WidgetControl<QWidget> {
public:
    static const ClassInfo kClass;
    static Component* Create(Component* owner);

    explicit TBevel(Component* owner = nullptr);

    const ClassInfo& classInfo() const override { return kClass; }

    TBevelShape Shape() const { return shape_; }
    void SetShape(TBevelShape v) { SetAndRepaint(shape_, v); }
    TBevelStyle Style() const { return style_; }
    void SetStyle(TBevelStyle v) { SetAndRepaint(style_, v); }

protected:
    // A plain QWidget has no frame style to set, so shape_ and style_ show only through what this
    // override draws.
    void paintEvent(QPaintEvent* e) override;

private:
    TBevelShape shape_ = TBevelShape::bsBox;
    TBevelStyle style_ = TBevelStyle::bsLowered;
};

enum class TScrollBorder : uint8_t { bsNone, bsSingle };

class TScrollBox : public WidgetControl<QFrame> {
public:
    static const ClassInfo kClass;
    static Component* Create(Component* owner);

    explicit TScrollBox(Component* owner = nullptr);

    const ClassInfo& classInfo() const override { return kClass; }

    TScrollBorder BorderStyle() const { return border_; }
    void SetBorderStyle(TScrollBorder v);

private:
    // This sets the field alone. A new QFrame has no frame, so a border shows only once the
    // widget's frame style is set as well.
    TScrollBorder border_ = TScrollBorder::bsSingle;
};

enum class TBrushStyle : uint8_t {
    bsSolid,
    bsClear,
    bsHorizontal,
    bsVertical,
    bsFDiagonal,
    bsBDiagonal,
    bsCross,
    bsDiagCross,
};

// The brush a shape fills with: colour and style; a change calls OnChange.
class TBrush : public Persistent {
public:
    static const ClassInfo kClass;
    const ClassInfo& classInfo() const override { return kClass; }

    TColor Color() const { return color_; }
    void SetColor(TColor v);
    TBrushStyle Style() const { return style_; }
    void SetStyle(TBrushStyle v);
    void Assign(const TBrush& other);

    // Empty until someone sets it. Calling an empty std::function throws, so test it before the
    // call.
    std::function<void()> OnChange;

private:
    TColor color_ = clWhite;
    TBrushStyle style_ = TBrushStyle::bsSolid;
};

enum class TShapeType : uint8_t {
    stRectangle,
    stSquare,
    stRoundRect,
    stRoundSquare,
    stEllipse,
    stCircle
};

class TShape : public WidgetControl<QWidget> {
public:
    static const ClassInfo kClass;
    static Component* Create(Component* owner);

    explicit TShape(Component* owner = nullptr);

    const ClassInfo& classInfo() const override { return kClass; }

    TShapeType Shape() const { return shape_; }
    void SetShape(TShapeType v) { SetAndRepaint(shape_, v); }
    const Pen& GetPen() const { return pen_; }
    // The value goes into the shape's own pen through Assign. GetPen() is const, so callers change
    // the pen by passing a whole one here, and a reference they already hold shows the new values.
    void SetPen(const Pen& v) { pen_.Assign(v); }
    const TBrush& Brush() const { return brush_; }
    void SetBrush(const TBrush& v) { brush_.Assign(v); }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    TShapeType shape_ = TShapeType::stRectangle;
    Pen pen_;
    TBrush brush_;
};

}  // namespace qel::ui
