// TAngleLabel: a label whose caption is drawn turned by Angle degrees counterclockwise,
// with a shadow (raised or lowered) in ShadowColor.
//
// Invariants: Angle is always 0..359 (any other write becomes 0); where the turned text
// starts is the pure function AngleLabelOrigin, placed by octant as the original did.
#pragma once

#include <QPoint>
#include <QSize>

#include "controls/base/label.h"
#include "controls/components/running_text.h"

namespace qel::ui {

// The top left of the turned text's unturned box, for a text `text` in size in a box.
QPoint AngleLabelOrigin(QSize box, QSize text, int32_t angle, ui::Alignment alignment,
                        TextLayout layout);

class TAngleLabel : public Label {
public:
    static const ClassInfo kClass;
    static Component* Create(Component* owner);

    explicit TAngleLabel(Component* owner = nullptr);

    const ClassInfo& classInfo() const override { return kClass; }

    int32_t Angle() const { return angle_; }
    void SetAngle(int32_t angle);
    LabelStyle Style() const { return style_; }
    void SetStyle(LabelStyle style);
    TColor ShadowColor() const { return shadowColor_; }
    void SetShadowColor(TColor color);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    int32_t angle_ = 0;
    LabelStyle style_ = LabelStyle::slRaised;
    TColor shadowColor_ = clHighlightText;
};

}  // namespace qel::ui
