// The pen a component keeps for the lines it draws: colour, style and width.
//
// Invariants: copying or Assign() copies the values, never the change callback; a setter
// that changes nothing calls no callback. The defaults are a new pen's: black, solid, 1.
#pragma once

#include <cstdint>
#include <functional>

#include "controls/base/component.h"
#include "core/values/color_names.h"

namespace qel::ui {

enum class PenStyle : uint8_t {
    psSolid,
    psDash,
    psDot,
    psDashDot,
    psDashDotDot,
    psClear,
    psInsideFrame,
};
extern const EnumInfo kPenStyleInfo;

class Pen : public Persistent {
public:
    static const ClassInfo kClass;

    Pen() = default;
    Pen(int32_t width, TColor color) : width_(width), color_(color) { }
    Pen(const Pen& other)
        : Persistent(), width_(other.width_), color_(other.color_), style_(other.style_)
    {
    }
    Pen& operator=(const Pen& other)
    {
        Assign(other);
        return *this;
    }
    friend bool operator==(const Pen& a, const Pen& b)
    {
        return a.width_ == b.width_ && a.color_ == b.color_ && a.style_ == b.style_;
    }

    const ClassInfo& classInfo() const override { return kClass; }

    int32_t Width() const { return width_; }
    void SetWidth(int32_t width);
    TColor Color() const { return color_; }
    void SetColor(TColor color);
    PenStyle Style() const { return style_; }
    void SetStyle(PenStyle style);
    void Assign(const Pen& other);

    std::function<void()> OnChange;

private:
    void changed();

    int32_t width_ = 1;
    TColor color_ = 0;  // clBlack
    PenStyle style_ = PenStyle::psSolid;
};

}  // namespace qel::ui
