// TGradientPanel: a panel filled with ColorCount bands running from one colour to another
// in one of sixteen directions.
//
// Invariants: ColorCount is always 1..255; the bands are the pure function GradientBands,
// each a rectangle or an ellipse given as left, top, right and bottom (right and bottom
// outside it), in the order they are painted.
#pragma once

#include <vector>

#include "controls/base/panel.h"

namespace qel::ui {

enum class GradientDirection : uint8_t {
    TopToBottom, BottomToTop, LeftToRight, RightToLeft, EdgesToCenter, CenterToEdges,
    HCenterToEdges, EdgesToHCenter, VCenterToEdges, EdgesToVCenter, TopLeft, BottomLeft,
    TopRight, BottomRight, EllipticIn, EllipticOut
};
extern const EnumInfo kGradientDirectionInfo;

struct GradientBand {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool ellipse = false;
    TColor color = 0;
    friend bool operator==(const GradientBand&, const GradientBand&) = default;
};

std::vector<GradientBand> GradientBands(int32_t width, int32_t height, TColor from, TColor to,
                                        int32_t count, GradientDirection direction);

class TGradientPanel : public Panel {
public:
    static const ClassInfo kClass;
    static Component* Create(Component* owner);

    explicit TGradientPanel(Component* owner = nullptr);

    const ClassInfo& classInfo() const override { return kClass; }

    TColor ColorFrom() const { return from_; }
    void SetColorFrom(TColor color);
    TColor ColorTo() const { return to_; }
    void SetColorTo(TColor color);
    int32_t ColorCount() const { return count_; }
    void SetColorCount(int32_t count);
    GradientDirection Direction() const { return direction_; }
    void SetDirection(GradientDirection direction);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    TColor from_ = 0xFF0000;  // pure blue
    TColor to_ = clBlack;
    int32_t count_ = 64;
    GradientDirection direction_ = GradientDirection::TopToBottom;
};

}  // namespace qel::ui
