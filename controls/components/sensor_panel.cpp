// TSensorPanel and TAnalogSensor. See sensor_panel.h.
#include "controls/components/sensor_panel.h"

#include <QPainter>
#include <cmath>
#include <limits>
#include <numbers>

#include "controls/base/colors.h"

namespace qel::ui {
namespace {

// Draws a value within a range as a gauge, with a caption label and two threshold marks.
// TSensorPanel keeps the range, value, thresholds, colours and label, and its paintEvent prepares
// the painter and calls PaintGauge, which TAnalogSensor fills in with a bar or a dial.
// GaugeFraction turns values into a share of the range, and AnalogPoint turns that share into a
// point on the dial. The range setters throw on bad limits, except while loading.
constexpr std::string_view kAnalogKindNames[] = {"akAnalog", "akHorizontal", "akVertical"};
constexpr TColor kLime = 0x00FF00;
// TColor keeps red in the lowest byte and blue in the third, so this is red and not blue.
constexpr TColor kRed = 0x0000FF;

}  // namespace

const EnumInfo kAnalogKindInfo{"TAnalogKind", kAnalogKindNames};

namespace {

using SP = TSensorPanel;
const PropertyInfo kSensorProperties[] = {
    prop::String<&SP::Caption, &SP::SetCaption>("Caption"),
    prop::Boolean<&SP::ShowText, &SP::SetShowText>("ShowText"),
    prop::Boolean<&SP::ShowLevel, &SP::SetShowLevel>("ShowLevel"),
    prop::Integer<&SP::ColorFore, &SP::SetColorFore>("ColorFore", kLime),
    prop::Integer<&SP::ColorBack, &SP::SetColorBack>("ColorBack", clBlack),
    prop::Integer<&SP::ColorRed, &SP::SetColorRed>("ColorRed", kRed),
    prop::Integer<&SP::ColorYellow, &SP::SetColorYellow>("ColorYellow", clYellow),
    prop::Float<&SP::Value, &SP::SetValue>("Value"),
    prop::Float<&SP::ValueMin, &SP::SetValueMin>("ValueMin"),
    prop::Float<&SP::ValueMax, &SP::SetValueMax>("ValueMax"),
    prop::Float<&SP::ValueRed, &SP::SetValueRed>("ValueRed"),
    prop::Float<&SP::ValueYellow, &SP::SetValueYellow>("ValueYellow"),
};

const PropertyInfo kAnalogProperties[] = {
    prop::Enum<&TAnalogSensor::GetAnalogKind, &TAnalogSensor::SetAnalogKind>("AnalogKind",
                                                                              kAnalogKindInfo),
};

// The original's Round: to the nearest, halves to even.
long long Rounded(double v)
{
    // With the default rounding mode, 2.5 gives 2 and 3.5 gives 4. This serves the limits in error
    // messages; pixel positions use Round, which takes halves away from zero.
    return std::llrint(v);
}

int Round(double v)
{
    return static_cast<int>(std::lround(v));
}

// The setters call this before they store anything, so a refused value leaves the old one in
// place.
[[noreturn]] void OutOfRange(long long low, long long high)
{
    throw ComponentError("Value must be between " + std::to_string(low) + " and " +
                         std::to_string(high));
}

}  // namespace

const ClassInfo TSensorPanel::kClass{"TSensorPanel", &Panel::kClass, kSensorProperties,
                                     &TSensorPanel::Create};
const ClassInfo TAnalogSensor::kClass{"TAnalogSensor", &TSensorPanel::kClass, kAnalogProperties,
                                      &TAnalogSensor::Create};

double GaugeFraction(double v, double min, double max)
{
    // An empty or inverted range gives 0 instead of a division by zero. The result is not clamped:
    // a threshold outside the range gives a share below 0 or above 1.
    return max > min ? (v - min) / (max - min) : 0.0;
}

// Walks the upper half of an ellipse from left to right. For a 170 by 75 client r is 65, so a
// share of 0 gives (20, 51), 0.5 gives (85, 22) and 1 gives (150, 51).
QPoint AnalogPoint(QSize client, double f)
{
    const int r = (client.width() - 40) / 2;
    const double a = std::numbers::pi * f;
    return {Round((1 - std::cos(a)) * r + 20), Round((1 - std::sin(a)) * (client.height() - 46) + 22)};
}

Component* TSensorPanel::Create(Component* owner)
{
    return new TSensorPanel(owner);
}

TSensorPanel::TSensorPanel(Component* owner)
    : Panel(owner), label_(nullptr), colors_{kLime, clBlack, kRed, clYellow}
{
    // An owner that is itself a control also becomes the parent widget; with any other owner the
    // panel gets no parent here.
    if (auto* parent = dynamic_cast<Control*>(owner)) SetParent(&parent->widget());
    resize(170, 75);
    label_.SetParent(this);
    label_.SetAutoSize(false);
    label_.SetAlignment(ui::Alignment::taCenter);
    label_.SetHeight(17);
    label_.SetAlign(Align::alBottom);
    label_.SetParentFont(true);
}

QString TSensorPanel::Caption() const
{
    return label_.Hint();
}

void TSensorPanel::SetCaption(const QString& caption)
{
    // The bare caption lives in the label's hint, because the label's own caption holds that text
    // plus the number. The panel's caption is emptied so that the text is not painted twice.
    label_.SetHint(caption);
    Panel::SetCaption(QString());
}

void TSensorPanel::SetShowText(bool show)
{
    if (show == showText_) return;
    showText_ = show;
    label_.SetVisible(show);
}

void TSensorPanel::SetShowLevel(bool show)
{
    if (show == showLevel_) return;
    showLevel_ = show;
    update();
}

// The index goes straight into colors_, so callers must keep to the four entries the constructor
// fills.
void TSensorPanel::SetGaugeColor(int index, TColor color)
{
    if (colors_[index] == color) return;
    colors_[index] = color;
    update();
}

void TSensorPanel::SetValue(double value)
{
    // While loading, the minimum can be above the maximum for a time. The inner max keeps the
    // upper bound from falling below the lower one, which std::clamp requires.
    value = std::clamp(value, min_, std::max(min_, max_));
    if (value == value_) return;
    value_ = value;
    // A caption of "Temp " and a value of 20 show as "Temp 20"; up to 15 significant digits are
    // written.
    label_.SetCaption(Caption() + QString::number(value, 'g', 15));
    update();
}

void TSensorPanel::SetValueMin(double value)
{
    if (value == min_) return;
    // Loading skips the check because the limits arrive one after the other and may cross in
    // between. Otherwise, with a maximum of 100, a minimum of 120 is refused and the message names
    // 99 as the highest value.
    if (value > max_ && !IsLoading())
        OutOfRange(-std::numeric_limits<int32_t>::max(), Rounded(max_ - 1));
    min_ = value;
    // The value follows the limit, so it does not drop below the new minimum.
    if (value_ < value) value_ = value;
    update();
}

void TSensorPanel::SetValueMax(double value)
{
    if (value == max_) return;
    if (value < min_ && !IsLoading())
        OutOfRange(Rounded(min_ + 1), std::numeric_limits<int32_t>::max());
    max_ = value;
    if (value_ > value) value_ = value;
    update();
}

void TSensorPanel::SetValueRed(double value)
{
    if (value == red_) return;
    if ((value < min_ || value > max_) && !IsLoading()) OutOfRange(Rounded(min_), Rounded(max_));
    red_ = value;
    update();
}

void TSensorPanel::SetValueYellow(double value)
{
    if (value == yellow_) return;
    // The lower bound is the current red threshold, so red has to be set first: with red at 60 and
    // a maximum of 100, a yellow of 50 throws.
    if ((value < red_ || value > max_) && !IsLoading()) OutOfRange(Rounded(red_), Rounded(max_));
    yellow_ = value;
    update();
}

void TSensorPanel::SetTextColorLevel(int kind)
{
    ui::Font font;
    // Works on a copy, so the panel's own font keeps its colour. Kinds other than 1 and 2 put the
    // label back to the panel's font colour.
    font.Assign(GetFont());
    if (kind == 1) font.SetColor(colors_[2]);
    if (kind == 2) font.SetColor(colors_[3]);
    label_.SetFont(font);
}

void TSensorPanel::paintEvent(QPaintEvent* e)
{
    Panel::paintEvent(e);
    // The gauges use margins of 40 pixels across and 46 down; a panel smaller than 41 by 47 shows
    // only its background.
    if (width() - 40 < 1 || height() - 46 < 1) return;
    QPainter painter(this);
    painter.setPen(Qt::black);
    PaintGauge(painter);
}

// The base class has no gauge of its own; a derived class overrides this and gets a painter with a
// black pen.
void TSensorPanel::PaintGauge(QPainter&) { }

Component* TAnalogSensor::Create(Component* owner)
{
    return new TAnalogSensor(owner);
}

TAnalogSensor::TAnalogSensor(Component* owner) : TSensorPanel(owner)
{
    // Going through SetValue rather than the field applies the range and writes the label text
    // when the value changes.
    SetValue(20);
}

void TAnalogSensor::SetAnalogKind(ui::AnalogKind kind)
{
    if (kind == kind_) return;
    kind_ = kind;
    update();
}

void TAnalogSensor::PaintGauge(QPainter& p)
{
    const int W = width(), H = height();
    const auto f = [&](double v) { return GaugeFraction(v, ValueMin(), ValueMax()); };
    const auto level = [&](TColor color, QPoint a, QPoint b) {
        p.setPen(ToQColor(color));
        p.drawLine(a, b);
        // Black is restored because the shapes drawn later take their outline from the current
        // pen.
        p.setPen(Qt::black);
    };
    switch (kind_) {
    case ui::AnalogKind::akHorizontal: {
        p.setBrush(ToQColor(ColorBack()));
        // A QRect built from two points includes both, and drawRect's outline reaches one pixel
        // further. Taking one off puts the outline exactly on the second point.
        p.drawRect(QRect(QPoint(20, 23), QPoint(W - 20, H - 23)).adjusted(0, 0, -1, -1));
        p.setBrush(ToQColor(ColorFore()));
        p.drawRect(QRect(QPoint(20, 23), QPoint(20 + Round(f(Value()) * (W - 40)), H - 23))
                       .adjusted(0, 0, -1, -1));
        if (!ShowLevel()) break;
        for (auto [v, c] : {std::pair{ValueRed(), ColorRed()}, {ValueYellow(), ColorYellow()}}) {
            // Same scale as the bar, so the bar ends at the mark when the value equals the
            // threshold.
            const int x = Round(f(v) * (W - 40)) + 20;
            level(c, {x, 24}, {x, H - 24});
        }
        break;
    }
    case ui::AnalogKind::akVertical: {
        p.setBrush(ToQColor(ColorBack()));
        p.drawRect(QRect(QPoint(20, 23), QPoint(W - 21, H - 24)).adjusted(0, 0, -1, -1));
        p.setBrush(ToQColor(ColorFore()));
        // Screen y grows downwards, so the bar's top moves up from the base. With H = 75 and a
        // share of 0.5 it is 51 - 15 = 36.
        p.drawRect(QRect(QPoint(20, H - 24 - Round(f(Value()) * (H - 46))), QPoint(W - 21, H - 24))
                       .adjusted(0, 0, -1, -1));
        if (!ShowLevel()) break;
        for (auto [v, c] : {std::pair{ValueRed(), ColorRed()}, {ValueYellow(), ColorYellow()}}) {
            const int y = H - 24 - Round(f(v) * (H - 46));
            level(c, {21, y}, {W - 21, y});
        }
        break;
    }
    case ui::AnalogKind::akAnalog: {
        // The box holds a whole ellipse of which the upper half is the dial. Its centre lies at H
        // - 22.5, just below the base points at H - 24 and H - 23, so their angles stay between 0
        // and 180 degrees and atan2 does not jump to negative ones.
        const QRect box(QPoint(20, 23), QPoint(W - 20, 2 * H - 69));
        const QPointF centre = QRectF(box).center();
        const auto degrees16 = [&](QPoint through) {
            // Qt measures pie angles as if the ellipse were a stretched circle, so the offsets are
            // scaled by the box's sides. The y offset is negated because angles run
            // counter-clockwise. A point straight above the centre gives 90 degrees, or 1440
            // sixteenths.
            const double a = std::atan2(-(through.y() - centre.y()) * box.width(),
                                        (through.x() - centre.x()) * box.height());
            return static_cast<int>(std::lround(a * 180.0 / std::numbers::pi * 16));
        };
        p.setBrush(ToQColor(ColorBack()));
        const int right = degrees16({W - 20, H - 24}), left = degrees16({20, H - 24});
        p.drawPie(box, right, left - right);
        p.setBrush(ToQColor(ColorFore()));
        const int from = degrees16(AnalogPoint(size(), f(Value())));
        // The filled part starts at the value's point and sweeps counter-clockwise to the left
        // end, so it grows from the left as the value rises.
        p.drawPie(box, from, degrees16({20, H - 23}) - from);
        if (!ShowLevel()) break;
        // Must match the radius in AnalogPoint, so that the marks start at the middle of the
        // dial's base.
        const int r = (W - 40) / 2;
        level(ColorRed(), {r + 20, H - 24}, AnalogPoint(size(), f(ValueRed())));
        level(ColorYellow(), {r + 20, H - 24}, AnalogPoint(size(), f(ValueYellow())));
        break;
    }
    }
}

}  // namespace qel::ui
