// Timers, labels, gauges and panels: their property rules and their geometry, which is
// computed apart from painting so that no test depends on fonts.
#include <gtest/gtest.h>

#include "controls/components/angle_label.h"
#include "controls/components/date_label.h"
#include "controls/components/glyph_btn.h"
#include "controls/components/gradient_panel.h"
#include "controls/components/label_timers.h"
#include "controls/components/running_text.h"
#include "controls/components/sensor_panel.h"
#include "tests/controls/test_app.h"

namespace qel::ui {
namespace {

// WithTestApp is a base so that the application exists before a test body creates a widget or
// timer. Tests drive objects by calling Tick() or Refresh() themselves, so none waits for real
// time.
struct Fixture : ::testing::Test, WithTestApp { };
using TimersLabelsGaugesTest = Fixture;

// The interval is the seconds times 1000, so 3 gives 3000 ms. Zero or a negative number stops the
// timer, but the property still reads back as it was written, here -4.
TEST_F(TimersLabelsGaugesTest, ARoutineTimerTicksInWholeSecondsAndZeroStopsIt)
{
    TRtnTimer timer;
    EXPECT_EQ(timer.Interval(), 10000);
    SetProperty(timer, "SecondsBtwnCalls", int32_t(3));
    EXPECT_EQ(timer.Interval(), 3000);
    EXPECT_TRUE(timer.Running());
    for (int32_t off : {0, -4}) {
        timer.SetSecondsBtwnCalls(off);
        EXPECT_FALSE(timer.Running()) << off;
    }
    EXPECT_EQ(timer.SecondsBtwnCalls(), -4);
}

// Refresh() takes the time as an argument, which lets the test step over the alarm second. The
// alarm at 23:59:59 is never hit exactly: the clock goes from 23:59:58 to 00:00:01, where the time
// of day is smaller than the alarm, and that must still count as passing it.
TEST_F(TimersLabelsGaugesTest, AnAlarmClockRingsOnceWhenItsTimePasses)
{
    TAlarmClock clock;
    int rings = 0;
    clock.OnAlarm = [&](Component*) { ++rings; };
    clock.SetAlarmHour(23);
    clock.SetAlarmMinute(59);
    clock.SetAlarmSecond(59);
    clock.SetAlarmEnabled(true);
    clock.Refresh(QTime(23, 59, 58));
    EXPECT_EQ(rings, 0);
    clock.Refresh(QTime(0, 0, 1));  // across midnight
    // A later refresh past the alarm time must not ring again.
    clock.Refresh(QTime(0, 0, 2));
    EXPECT_EQ(rings, 1);
}

// An index is checked against the list on each write. Without a list even 0 is refused, and with
// two images 5 is refused; both times the index held before stays.
TEST_F(TimersLabelsGaugesTest, AGlyphButtonTakesOnlyIndexesItsListHolds)
{
    TGlyphBtn button;
    button.SetImageIndex(0);  // no list: nothing
    EXPECT_EQ(button.ImageIndex(), -1);
    ImageList list;
    QPixmap red(8, 8), blue(8, 8);
    red.fill(Qt::red);
    blue.fill(Qt::blue);
    list.Add(red);
    list.Add(blue);
    button.SetImagelist(&list);
    button.SetImageIndex(1);
    EXPECT_EQ(button.Glyph().toImage().pixelColor(0, 0), QColor(Qt::blue));
    button.SetImageIndex(5);  // past the list: the old index, drawn again
    EXPECT_EQ(button.ImageIndex(), 1);
    EXPECT_FALSE(button.Glyph().isNull());
    // The two negative values differ: -1 leaves a glyph on the button, while -2 is stored and
    // clears it.
    button.SetImageIndex(-1);
    EXPECT_FALSE(button.Glyph().isNull());
    button.SetImageIndex(-2);
    EXPECT_EQ(button.ImageIndex(), -2);
    EXPECT_TRUE(button.Glyph().isNull());
    EXPECT_EQ(*FindProperty(button.classInfo(), "GlyphKind")->streamDefault, 0);
}

TEST_F(TimersLabelsGaugesTest, ADateLabelRefreshesOnlyWithAnIntervalAndShowsItsVersion)
{
    TDateLabel label;
    EXPECT_EQ(label.DateTimeFormat(), "d/m/yyyy");
    EXPECT_EQ(std::get<QString>(GetProperty(label, "Version")), "1.1.0.0");
    EXPECT_TRUE(label.RefreshTimer().Running());  // a new timer runs
    // Enabling without an interval has to stop the timer, which is running since its construction.
    label.SetRefreshEnabled(true);
    EXPECT_FALSE(label.RefreshTimer().Running());  // no interval
    label.SetRefreshInterval(500);
    // Enabling comes after the interval, since the earlier attempt without one left the timer
    // stopped.
    label.SetRefreshEnabled(true);
    EXPECT_TRUE(label.RefreshTimer().Running());
    label.SetDateTimeFormat("yyyy");
    label.Tick();
    EXPECT_EQ(label.Caption(), QString::number(QDate::currentDate().year()));
}

// Speed is held within 1 to 1000 and is used directly as the timer interval, so 0 must not get
// through.
TEST_F(TimersLabelsGaugesTest, RunningTextClampsSpeedAndStopsAfterItsPasses)
{
    TRunningText text;
    struct SpeedCase {
        int32_t write, kept;
    } const speeds[] = {{5000, 1000}, {0, 1}, {-3, 1}, {250, 250}};
    for (const SpeedCase& c : speeds) {
        text.SetSpeed(c.write);
        EXPECT_EQ(text.Speed(), c.kept);
        EXPECT_EQ(text.StepTimer().Interval(), c.kept);
    }
    // With 3 steps and 2 repeats, ticks 1 to 6 walk through both passes and tick 7 finds them used
    // up and turns the text off.
    text.SetSteps(3);
    text.SetNumRepeat(2);
    text.SetActive(true);
    int ticks = 0;
    // The limit of 100 keeps a text that never stops from hanging the test; the count below would
    // then fail.
    while (text.Active() && ticks < 100) {
        text.Tick();
        ++ticks;
    }
    EXPECT_EQ(ticks, 2 * 3 + 1);  // two passes, then the tick that switches it off
    // No repeats means that there is nothing to run, so the first tick already switches the text
    // off.
    text.SetNumRepeat(0);
    text.SetActive(true);
    text.Tick();
    EXPECT_FALSE(text.Active());
    text.SetSteps(0);  // every tick a whole pass, never a division by zero
    text.SetNumRepeat(1);
    text.SetActive(true);
    text.Tick();
    // The first run made two passes, so a count of 1 here also shows that passes do not carry over
    // from one run to the next.
    EXPECT_EQ(text.Pass(), 1);
}

// The text travels from just outside one edge to just outside the other. Horizontally that is 200
// + 52 = 252 pixels: left to right at step 50 of 100 gives -52 + 126 = 74, and right to left at
// step 25 gives 200 - 63 = 137. Vertically the numbers fit a text height of 16 + 2: centred at (40
// - 18) / 2 = 11, and gone at -18.
TEST_F(TimersLabelsGaugesTest, RunningTextOriginFollowsTheStep)
{
    using SD = ScrollDirection;
    const QSize box(200, 40), t(52, 16);
    struct Case {
        SD dir;
        bool active;
        int step;
        QPoint at;
    } const cases[] = {
        {SD::diLeftToRight, false, 0, {74, 11}}, {SD::diLeftToRight, true, 0, {-52, 11}},
        {SD::diLeftToRight, true, 50, {74, 11}}, {SD::diRightToLeft, true, 25, {137, 11}},
        {SD::diTopToBottom, true, 50, {74, 11}}, {SD::diBottomToTop, true, 100, {74, -18}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RunningTextOrigin(box, t, Alignment::taCenter, TextLayout::tlCenter, c.dir,
                                    c.active, c.step, 100),
                  c.at)
            << static_cast<int>(c.dir) << " " << c.step;
}

// The origin is the point the text is turned about, not the corner of its bounding box. At 45
// degrees a 40 by 10 text spans 28 along and 7 across, so its box is 35 square. At the top left
// the origin is then (0, 28); at the bottom right the box starts at (65, 45), which gives (65,
// 73).
TEST_F(TimersLabelsGaugesTest, AngleLabelPlacesTurnedTextByOctant)
{
    TAngleLabel label;
    for (int32_t bad : {400, 360, -1}) {
        // The angle is set to 90 first so that a refused value shows as a reset to 0, not as the
        // old angle kept. 400 is not wrapped round to 40.
        label.SetAngle(90);
        label.SetAngle(bad);
        EXPECT_EQ(label.Angle(), 0) << bad;
    }
    const QSize box(100, 80), t(40, 10);
    struct Case {
        int32_t angle;
        Alignment a;
        TextLayout l;
        QPoint at;
    } const cases[] = {
        {45, Alignment::taLeftJustify, TextLayout::tlTop, {0, 28}},
        {135, Alignment::taLeftJustify, TextLayout::tlTop, {28, 35}},
        {225, Alignment::taLeftJustify, TextLayout::tlTop, {35, 7}},
        {315, Alignment::taLeftJustify, TextLayout::tlTop, {7, 0}},
        {45, Alignment::taRightJustify, TextLayout::tlBottom, {65, 73}},
        {225, Alignment::taRightJustify, TextLayout::tlBottom, {100, 52}},
        {0, Alignment::taCenter, TextLayout::tlCenter, {30, 35}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AngleLabelOrigin(box, t, c.angle, c.a, c.l), c.at) << c.angle;
}

// The value itself is clamped silently, but a bound out of range throws and leaves the property
// unchanged. The limits depend on the other bounds: with a maximum of 100 the minimum may be at
// most 99, and with a minimum of 0 the maximum must be at least 1.
TEST_F(TimersLabelsGaugesTest, AGaugeClampsItsValueAndRefusesBoundsOutOfRange)
{
    TSensorPanel gauge;
    gauge.SetCaption("Level ");
    gauge.SetValue(250);
    EXPECT_EQ(gauge.Value(), 100);
    EXPECT_EQ(gauge.TextLabel().Caption(), "Level 100");
    struct Case {
        const char* name;
        double value;
        const char* message;
    } const cases[] = {
        {"ValueYellow", 10, "Value must be between 30 and 100"},
        {"ValueRed", 120, "Value must be between 0 and 100"},
        {"ValueMin", 150, "Value must be between -2147483647 and 99"},
        {"ValueMax", -5, "Value must be between 1 and 2147483647"},
    };
    for (const Case& c : cases) {
        const double before = std::get<double>(GetProperty(gauge, c.name));
        try {
            SetProperty(gauge, c.name, c.value);
            // This is reached only if the setter did not throw. It records the failure without
            // leaving the loop, so the remaining rows still run.
            ADD_FAILURE() << c.name;
        } catch (const ComponentError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        EXPECT_EQ(std::get<double>(GetProperty(gauge, c.name)), before);
    }
    // The same 10 was refused above. Between BeginLoading() and Loaded() range checks are off, and
    // Loaded() does not correct the value afterwards.
    gauge.BeginLoading();
    gauge.SetValueYellow(10);  // while loading, as it comes
    gauge.Loaded();
    EXPECT_EQ(gauge.ValueYellow(), 10);
    gauge.SetValueMax(50);  // drags the value down
    EXPECT_EQ(gauge.Value(), 50);

    TAnalogSensor analog;
    EXPECT_EQ(analog.Value(), 20);
    EXPECT_EQ(*FindProperty(analog.classInfo(), "ColorFore")->streamDefault, 0x00FF00);
}

// The pointer end moves on an ellipse around (85, 51) with radii 65 and 29: fraction 0 gives 85 -
// 65 = 20 on the left, one half gives 51 - 29 = 22 at the top, and 1 gives 150 on the right.
TEST_F(TimersLabelsGaugesTest, TheHalfDialRunsFromLeftOverTheTop)
{
    const QSize client(170, 75);
    EXPECT_EQ(AnalogPoint(client, 0), QPoint(20, 51));
    EXPECT_EQ(AnalogPoint(client, 0.5), QPoint(85, 22));
    EXPECT_EQ(AnalogPoint(client, 1), QPoint(150, 51));
    // An empty range would divide zero by zero, so it is defined as fraction 0.
    EXPECT_EQ(GaugeFraction(5, 5, 5), 0);
}

// A straight gradient returns one band more than the colours asked for, the extra one filling the
// rest with the last colour. The first band ends at 50 and the next starts at 49: neighbours
// overlap, so rounding leaves no gap.
TEST_F(TimersLabelsGaugesTest, GradientBandsRunBetweenTheColours)
{
    using G = GradientBand;
    const TColor blue = 0xFF0000, black = 0;
    // One band of the first colour, then the rest in the last.
    EXPECT_EQ(GradientBands(100, 100, blue, black, 1, GradientDirection::TopToBottom),
              (std::vector<G>{{0, -1, 100, 50, false, blue}, {0, 49, 100, 100, false, black}}));
    const auto bands = GradientBands(100, 100, blue, black, 64, GradientDirection::TopToBottom);
    ASSERT_EQ(bands.size(), 65u);
    EXPECT_EQ(bands[0].color, blue);
    EXPECT_EQ(bands[63].color, black);
    // 32 * 255 / 63 is 129.52, which MulDiv rounds to 130, and 255 - 130 = 125 is 0x7D. Blue is
    // the high byte of a TColor.
    EXPECT_EQ(bands[32].color, TColor(0x7D0000));  // 255 + MulDiv(32, -255, 63)
    // The colour is taken from the result itself, so this line checks just the geometry.
    EXPECT_EQ(bands[1], (G{0, 0, 100, 3, false, bands[1].color}));
    // Towards the centre there is no extra band: the first one covers the whole area and the later
    // one is drawn on top of it, further in.
    const auto edges = GradientBands(100, 60, blue, black, 2, GradientDirection::EdgesToCenter);
    EXPECT_EQ(edges, (std::vector<G>{{-1, -1, 100, 60, false, blue},
                                     {15, 9, 84, 50, false, black}}));
    // Reversed directions start from the second colour.
    EXPECT_EQ(GradientBands(10, 10, blue, black, 2, GradientDirection::BottomToTop)[0].color,
              black);
}

}  // namespace
}  // namespace qel::ui
