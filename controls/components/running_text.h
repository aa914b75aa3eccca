// TRunningText: a panel whose caption scrolls across it, Steps steps per pass, one step
// every Speed milliseconds, for NumRepeat passes or without end while Continuous; then it
// switches itself off.
//
// Invariants: Speed is always 1..1000; a Steps of 0 or less makes every tick a whole pass
// (it would divide by zero); the geometry is the pure function RunningTextOrigin.
#pragma once

#include <QPoint>
#include <QSize>

#include "controls/base/panel.h"
#include "controls/base/timer.h"

namespace qel::ui {

enum class ScrollDirection : uint8_t { diLeftToRight, diRightToLeft, diTopToBottom, diBottomToTop };
enum class LabelStyle : uint8_t { slNormal, slLowered, slRaised };
extern const EnumInfo kScrollDirectionInfo;
extern const EnumInfo kLabelStyleInfo;

// Where the text's top left goes in a box: `text` is the text's width + 2 and its height.
QPoint RunningTextOrigin(QSize box, QSize text, ui::Alignment alignment, TextLayout layout,
                         ScrollDirection direction, bool active, int32_t step, int32_t steps);

class TRunningText : public Panel {
public:
    static const ClassInfo kClass;
    static Component* Create(Component* owner);

    explicit TRunningText(Component* owner = nullptr);

    const ClassInfo& classInfo() const override { return kClass; }

    bool Active() const { return active_; }
    void SetActive(bool active);
    ScrollDirection Direct() const { return direct_; }
    void SetDirect(ScrollDirection direct);
    LabelStyle StyleLabel() const { return style_; }
    void SetStyleLabel(LabelStyle style);
    uint16_t NumRepeat() const { return numRepeat_; }
    void SetNumRepeat(uint16_t count) { numRepeat_ = count; }
    bool Continuous() const { return continuous_; }
    void SetContinuous(bool on) { continuous_ = on; }
    int32_t Steps() const { return steps_; }
    void SetSteps(int32_t steps);
    int32_t Speed() const { return speed_; }
    void SetSpeed(int32_t speed);
    TextLayout Layout() const { return layout_; }
    void SetLayout(TextLayout layout);

    int32_t Step() const { return step_; }
    int32_t Pass() const { return pass_; }
    const Timer& StepTimer() const { return timer_; }
    // One tick of the timer.
    void Tick();

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    Timer timer_;
    bool active_ = false;
    ScrollDirection direct_ = ScrollDirection::diLeftToRight;
    LabelStyle style_ = LabelStyle::slNormal;
    uint16_t numRepeat_ = 0;
    bool continuous_ = false;
    int32_t steps_ = 100;
    int32_t speed_ = 100;
    TextLayout layout_ = TextLayout::tlTop;
    int32_t step_ = 0;
    int32_t pass_ = 0;
};

}  // namespace qel::ui
