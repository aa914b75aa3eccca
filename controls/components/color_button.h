// TColorButton: a push button drawn by its own code, in FontColorIn on BackGroundColorIn
// while the mouse is over it and in FontColorOut on BackGroundColorOut otherwise.
#pragma once

#include <QPushButton>
#include <functional>

#include "controls/base/control_widget.h"

namespace qel::ui {

class TColorButton : public WidgetControl<QPushButton> {
public:
    static const ClassInfo kClass;
    static Component* Create(Component* owner);

    explicit TColorButton(Component* owner = nullptr);

    const ClassInfo& classInfo() const override { return kClass; }

    QString Caption() const { return text(); }
    void SetCaption(const QString& caption) { setText(caption); }
    TColor FontColorIn() const { return fontIn_; }
    void SetFontColorIn(TColor c) { SetOne(fontIn_, c); }
    TColor FontColorOut() const { return fontOut_; }
    void SetFontColorOut(TColor c) { SetOne(fontOut_, c); }
    TColor BackGroundColorIn() const { return backIn_; }
    void SetBackGroundColorIn(TColor c) { SetOne(backIn_, c); }
    TColor BackGroundColorOut() const { return backOut_; }
    void SetBackGroundColorOut(TColor c) { SetOne(backOut_, c); }
    bool WordWrap() const { return wordWrap_; }
    void SetWordWrap(bool on) { wordWrap_ = on; update(); }
    bool MouseInside() const { return inside_; }

    NotifyEvent OnMouseOver;
    NotifyEvent OnMouseOut;
    // After the button is drawn: the rectangle left for the content, and whether it is
    // pressed, focused or disabled.
    std::function<void(Component* control, QPainter& canvas, QRect rect)> OnDrawButton;

protected:
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void SetOne(TColor& field, TColor value);

    TColor fontIn_ = clBlack;
    TColor fontOut_ = clBtnText;
    TColor backIn_ = clYellow;
    TColor backOut_ = clBtnFace;
    bool wordWrap_ = false;
    bool inside_ = false;
};

}  // namespace qel::ui
