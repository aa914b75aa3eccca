// TSensorPanel and TAnalogSensor: gauges that show Value between ValueMin and ValueMax as a
// bar or a half dial, with red and yellow level marks, and the caption and value as text
// in an inner label along the bottom.
//
// Invariants:
//  - Value always lies in ValueMin..ValueMax (a write is clamped, a bound that moves past
//    it drags it along).
//  - Outside loading a bound written out of its range throws ComponentError "Value must be
//    between %d and %d" and stays as it was; while loading every bound is taken as it comes.
//  - The geometry is the pure functions GaugeFraction and AnalogPoint.
#pragma once

#include <QPoint>
#include <QSize>

#include "controls/base/label.h"
#include "controls/base/panel.h"

namespace qel::ui {

enum class AnalogKind : uint8_t { akAnalog, akHorizontal, akVertical };
extern const EnumInfo kAnalogKindInfo;

// Where v lies between the bounds, 0..1; 0 when the range is empty.
double GaugeFraction(double v, double min, double max);
// The point of the half dial at fraction f, in a client area of that size.
QPoint AnalogPoint(QSize client, double f);

class TSensorPanel : public Panel {
public:
    static const ClassInfo kClass;
    static Component* Create(Component* owner);

    // Placed on its owner when the owner is a control.
    explicit TSensorPanel(Component* owner = nullptr);

    const ClassInfo& classInfo() const override { return kClass; }

    QString Caption() const;
    void SetCaption(const QString& caption);
    bool ShowText() const { return showText_; }
    void SetShowText(bool show);
    bool ShowLevel() const { return showLevel_; }
    void SetShowLevel(bool show);
    TColor ColorFore() const { return colors_[0]; }
    void SetColorFore(TColor c) { SetGaugeColor(0, c); }
    TColor ColorBack() const { return colors_[1]; }
    void SetColorBack(TColor c) { SetGaugeColor(1, c); }
    TColor ColorRed() const { return colors_[2]; }
    void SetColorRed(TColor c) { SetGaugeColor(2, c); }
    TColor ColorYellow() const { return colors_[3]; }
    void SetColorYellow(TColor c) { SetGaugeColor(3, c); }
    double Value() const { return value_; }
    virtual void SetValue(double value);
    double ValueMin() const { return min_; }
    void SetValueMin(double value);
    double ValueMax() const { return max_; }
    void SetValueMax(double value);
    double ValueRed() const { return red_; }
    void SetValueRed(double value);
    double ValueYellow() const { return yellow_; }
    void SetValueYellow(double value);
    // Gives the inner label the panel's font, in ColorRed for kind 1 or ColorYellow for 2.
    virtual void SetTextColorLevel(int kind);

    const Label& TextLabel() const { return label_; }

protected:
    void paintEvent(QPaintEvent* e) override;
    // What the gauge draws of its own, after the panel.
    virtual void PaintGauge(QPainter& painter);

private:
    void SetGaugeColor(int index, TColor color);

    Label label_;
    bool showText_ = true;
    bool showLevel_ = true;
    TColor colors_[4];
    double value_ = 0;
    double min_ = 0;
    double max_ = 100;
    double red_ = 30;
    double yellow_ = 60;
};

class TAnalogSensor : public TSensorPanel {
public:
    static const ClassInfo kClass;
    static Component* Create(Component* owner);

    explicit TAnalogSensor(Component* owner = nullptr);

    const ClassInfo& classInfo() const override { return kClass; }

    ui::AnalogKind GetAnalogKind() const { return kind_; }
    void SetAnalogKind(ui::AnalogKind kind);

protected:
    void PaintGauge(QPainter& painter) override;

private:
    ui::AnalogKind kind_ = ui::AnalogKind::akAnalog;
};

}  // namespace qel::ui
