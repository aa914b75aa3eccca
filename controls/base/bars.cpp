// The status bar and the track bar. See bars.h.
#include "controls/base/bars.h"

#include <QPainter>

#include "controls/base/colors.h"

namespace qel::ui {
namespace {

// Describes the status bar, its panels and the track bar to the property system through static
// tables, and implements their setters and painting. Panel setters and collection edits store the
// new state and then ask the one bar they share for a repaint. Painting walks the collection
// afresh each time, so no layout is cached that an edit could leave stale. The track bar leaves
// range, position, ticks and orientation to QSlider and adds the change handler.
constexpr std::string_view kBevelNames[] = {"pbNone", "pbLowered", "pbRaised"};
constexpr std::string_view kOrientationNames[] = {"trHorizontal", "trVertical"};
const EnumInfo kPanelBevelInfo{"TStatusPanelBevel", kBevelNames};
const EnumInfo kOrientationInfo{"TTrackBarOrientation", kOrientationNames};

using P = TStatusPanel;
// The trailing values match the field initialisers of TStatusPanel: Bevel 1 is pbLowered and Width
// is 50. Change both places together.
const PropertyInfo kPanelProperties[] = {
    prop::Enum<&P::GetAlignment, &P::SetAlignment>("Alignment", kAlignmentInfo, 0),
    prop::Enum<&P::Bevel, &P::SetBevel>("Bevel", kPanelBevelInfo, 1),
    prop::String<&P::Text, &P::SetText>("Text"),
    prop::Integer<&P::Width, &P::SetWidth>("Width", 50),
};

using S = TStatusBar;
// Panels has a const and a non-const overload, so the cast is needed to pick one. Align names
// alBottom because the constructor docks the bar there.
const PropertyInfo kStatusBarProperties[] = {
    prop::Enum<&Control::GetAlign, &Control::SetAlign>("Align", kAlignInfo,
                                                       static_cast<int32_t>(Align::alBottom)),
    prop::Collection<static_cast<const TStatusPanels& (S::*)() const>(&S::Panels)>("Panels"),
    prop::Boolean<&S::SimplePanel, &S::SetSimplePanel>("SimplePanel", false),
    prop::String<&S::SimpleText, &S::SetSimpleText>("SimpleText"),
    prop::Boolean<&S::SizeGrip, &S::SetSizeGrip>("SizeGrip", true),
};

using T = TTrackBar;
// These values repeat what the constructor sets. QSlider bounds a position to the range of the
// moment, so setting 50 while Max is still 10 leaves 10.
const PropertyInfo kTrackBarProperties[] = {
    prop::Integer<&T::Frequency, &T::SetFrequency>("Frequency", 1),
    prop::Integer<&T::Max, &T::SetMax>("Max", 10),
    prop::Integer<&T::Min, &T::SetMin>("Min", 0),
    prop::Enum<&T::Orientation, &T::SetOrientation>("Orientation", kOrientationInfo, 0),
    prop::Integer<&T::Position, &T::SetPosition>("Position", 0),
    prop::Boolean<&Control::TabStop, &Control::SetTabStop>("TabStop", true),
};

}  // namespace

// There is no factory here, because a panel can't exist without the bar its constructor takes;
// panels come from TStatusPanels::Add.
const ClassInfo TStatusPanel::kClass{"TStatusPanel", nullptr, kPanelProperties, nullptr};
const ClassInfo TStatusPanels::kClass{"TStatusPanels", nullptr, {}, nullptr};
const ClassInfo TStatusBar::kClass{"TStatusBar", &Control::kClass, kStatusBarProperties,
                                   &TStatusBar::Create};
const ClassInfo TTrackBar::kClass{"TTrackBar", &Control::kClass, kTrackBarProperties,
                                  &TTrackBar::Create};

// As in the other panel setters, update() only schedules a paint, so several changes in a row can
// share one repaint.
void TStatusPanel::SetText(const QString& v)
{
    text_ = v;
    bar_.update();
}

void TStatusPanel::SetWidth(int32_t v)
{
    width_ = v;
    bar_.update();
}

void TStatusPanel::SetAlignment(ui::Alignment v)
{
    alignment_ = v;
    bar_.update();
}

void TStatusPanel::SetBevel(TStatusPanelBevel v)
{
    bevel_ = v;
    bar_.update();
}

// Destroys the panels, so references from Add and pointers from Panel are dead afterwards.
void TStatusPanels::ClearItems()
{
    panels_.clear();
    bar_.update();
}

// Each panel has its own heap allocation, so the returned reference survives later growth of the
// vector.
TStatusPanel& TStatusPanels::Add()
{
    panels_.push_back(std::make_unique<TStatusPanel>(bar_));
    bar_.update();
    return *panels_.back();
}

Component* TStatusBar::Create(Component* owner)
{
    return new TStatusBar(owner);
}

TStatusBar::TStatusBar(Component* owner) : WidgetControl<QWidget>(owner)
{
    InitColor(clBtnFace);
    // paintEvent draws only edges and text and relies on this fill to erase the previous content.
    setAutoFillBackground(true);
    resize(200, 19);
    SetAlign(Align::alBottom);
}

void TStatusBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(font());
    const QColor shadow = ToQColor(clBtnShadow), light = ToQColor(clBtnHighlight);
    // Draws one bevelled box with its text. A sunken box is dark at the top and left and light at
    // the bottom and right; a raised one swaps the two.
    const auto cell = [&](QRect box, const QString& text, Alignment alignment, bool sunken) {
        painter.setPen(sunken ? shadow : light);
        painter.drawLine(box.topLeft(), box.topRight());
        painter.drawLine(box.topLeft(), box.bottomLeft());
        painter.setPen(sunken ? light : shadow);
        painter.drawLine(box.bottomLeft(), box.bottomRight());
        painter.drawLine(box.topRight(), box.bottomRight());
        // The pen still holds an edge colour here, so it must be reset before the text is drawn.
        painter.setPen(ToQColor(GetFont().Color()));
        const Qt::Alignment h = alignment == Alignment::taRightJustify ? Qt::AlignRight
                                : alignment == Alignment::taCenter     ? Qt::AlignHCenter
                                                                       : Qt::AlignLeft;
        painter.drawText(box.adjusted(3, 1, -3, -1), h | Qt::AlignVCenter, text);
    };
    const QRect area = rect().adjusted(0, 2, -1, -1);
    if (simplePanel_) return cell(area, simpleText_, Alignment::taLeftJustify, true);
    int left = 0;
    for (int32_t i = 0; i < panels_.ItemCount(); ++i) {
        const TStatusPanel& panel = *panels_.Panel(i);
        const bool last = i + 1 == panels_.ItemCount();
        // On a bar 200 wide the area is 199, so three panels of Width 50 start at 0, 50 and 100,
        // and the last gets 99. The last panel's own Width is ignored.
        const int width = last ? std::max(area.width() - left, 0) : panel.Width();
        cell(QRect(left, area.top(), width - 2, area.height()), panel.Text(), panel.GetAlignment(),
             panel.Bevel() != TStatusPanelBevel::pbRaised);
        left += width;
    }
}

Component* TTrackBar::Create(Component* owner)
{
    return new TTrackBar(owner);
}

TTrackBar::TTrackBar(Component* owner) : WidgetControl<QSlider>(owner)
{
    SetTabStop(true);
    setOrientation(Qt::Horizontal);
    setRange(0, 10);
    setTickPosition(QSlider::TicksBelow);
    setTickInterval(1);
    resize(150, 45);
    // Connected once; the handler is looked up at each change, so OnChange may be assigned later
    // or stay empty. Setting the position it already has raises nothing.
    QObject::connect(this, &QSlider::valueChanged, this,
                     [this] { Guarded([this] { if (OnChange) OnChange(this); }); });
}

TTrackBarOrientation TTrackBar::Orientation() const
{
    return orientation() == Qt::Vertical ? TTrackBarOrientation::trVertical
                                         : TTrackBarOrientation::trHorizontal;
}

void TTrackBar::SetOrientation(TTrackBarOrientation v)
{
    setOrientation(v == TTrackBarOrientation::trVertical ? Qt::Vertical : Qt::Horizontal);
}

}  // namespace qel::ui
