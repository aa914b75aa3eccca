// The gauge: a bar, a pie, a needle or a number showing Progress between MinValue and
// MaxValue, with the percentage written over it when ShowText is on.
//
// Invariant: the share shown is always within 0 .. 100 %, whatever the three values are
// (a range of 0 shows 0 %).
#pragma once

#include <QWidget>

#include "controls/base/control_widget.h"

namespace qel::ui {

enum class TGaugeKind : uint8_t { gkText, gkHorizontalBar, gkVerticalBar, gkPie, gkNeedle };

// The percentage the gauge shows, 0 .. 100.
int32_t GaugePercent(int32_t minValue, int32_t maxValue, int32_t progress);

class TGauge : public WidgetControl<QWidget> {
public:
    static const ClassInfo kClass;
    static Component* Create(Component* owner);

    explicit TGauge(Component* owner = nullptr);

    const ClassInfo& classInfo() const override { return kClass; }

    TGaugeKind Kind() const { return kind_; }
    void SetKind(TGaugeKind v) { SetAndRepaint(kind_, v); }
    int32_t MinValue() const { return min_; }
    void SetMinValue(int32_t v) { SetAndRepaint(min_, v); }
    int32_t MaxValue() const { return max_; }
    void SetMaxValue(int32_t v) { SetAndRepaint(max_, v); }
    int32_t Progress() const { return progress_; }
    void SetProgress(int32_t v) { SetAndRepaint(progress_, v); }
    TColor ForeColor() const { return fore_; }
    void SetForeColor(TColor v) { SetAndRepaint(fore_, v); }
    TColor BackColor() const { return back_; }
    void SetBackColor(TColor v) { SetAndRepaint(back_, v); }
    bool ShowText() const { return showText_; }
    void SetShowText(bool v) { SetAndRepaint(showText_, v); }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    TGaugeKind kind_ = TGaugeKind::gkHorizontalBar;
    int32_t min_ = 0, max_ = 100, progress_ = 0;
    TColor fore_ = clBlack, back_ = clWhite;
    bool showText_ = true;
};

}  // namespace qel::ui
