// The frame panel's mouse zones and close actions, and the colour button's two looks.
#include <gtest/gtest.h>

#include <QTest>

#include "controls/base/colors.h"
#include "controls/base/form.h"
#include "controls/components/color_button.h"
#include "controls/components/frame_panel.h"
#include "tests/controls/test_app.h"

namespace qel::ui {
namespace {

// Puts the two panel classes and the colour button on a shown form and drives them with made-up
// mouse events. Panel gives its panel a place at (50, 40) and a size of 200 by 100, and the tests
// click in coordinates local to it, so x 190 lies 10 pixels from the right edge. Results are read
// from counters in the event handlers, from the panel's visibility and position, and from the
// pixels of a grabbed image.
struct FrameColorButtonTest : ::testing::Test, WithTestApp {
    FrameColorButtonTest()
    {
        form.resize(400, 300);
        form.show();
    }
    template <class P>
    P& Panel()
    {
        auto* panel = new P(&form);
        panel->SetParent(&form);
        panel->SetBounds(50, 40, 200, 100);
        return *panel;
    }
    Form form;
};

TEST_F(FrameColorButtonTest, ThePressAndReleaseInTheCloseBoxHideThePanel)
{
    auto& panel = Panel<TSMFramePanel>();
    int closes = 0, captions = 0;
    panel.OnClose = [&](Component*) { ++closes; };
    panel.OnCaptionClick = [&](Component*) { ++captions; };
    QTest::mouseClick(&panel, Qt::LeftButton, {}, QPoint(190, 5));
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(captions, 0);
    EXPECT_FALSE(panel.Visible());
}

TEST_F(FrameColorButtonTest, ACaptionPressClicksOnceAndMovesAMoveablePanel)
{
    auto& panel = Panel<TQELFramePanel>();
    int captions = 0, clicks = 0;
    panel.OnCaptionClick = [&](Component*) { ++captions; };
    panel.OnClick = [&](Component*) { ++clicks; };
    QTest::mouseClick(&panel, Qt::LeftButton, {}, QPoint(100, 5));
    EXPECT_EQ(captions, 1);
    EXPECT_EQ(panel.pos(), QPoint(50, 40));  // not moveable

    panel.SetMoveable(true);
    QTest::mousePress(&panel, Qt::LeftButton, {}, QPoint(100, 5));
    // Built by hand so that the left button counts as held while no button changes, as in a real
    // drag. The press was at (100, 5) and the pointer goes to (130, 25), so the panel moves by
    // (30, 20), from (50, 40) to (80, 60).
    QMouseEvent drag(QEvent::MouseMove, QPointF(130, 25), panel.mapToGlobal(QPointF(130, 25)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&panel, &drag);
    QTest::mouseRelease(&panel, Qt::LeftButton, {}, QPoint(100, 5));
    EXPECT_EQ(captions, 2);
    EXPECT_EQ(panel.pos(), QPoint(80, 60));
    EXPECT_TRUE(panel.Visible());

    QTest::mouseClick(&panel, Qt::LeftButton, {}, QPoint(100, 60));  // the middle
    EXPECT_EQ(captions, 2);
    // The caption click, the drag and the click in the middle count one each, so a press on the
    // caption raises OnClick as well.
    EXPECT_EQ(clicks, 3);
}

TEST_F(FrameColorButtonTest, TheCloseActionDecidesWhetherThePanelStays)
{
    // The last row installs no handler, so its set value serves only the failure text: left to
    // itself, the panel hides.
    struct Case {
        bool handler;
        CloseAction set;
        bool visible;
    } const cases[] = {{true, CloseAction::caNone, true},
                       {true, CloseAction::caHide, false},
                       {true, CloseAction::caMinimize, false},
                       {false, CloseAction::caNone, false}};
    for (const Case& c : cases) {
        auto& panel = Panel<TQELFramePanel>();
        if (c.handler) panel.OnCloseAction = [&](Component*, CloseAction& a) { a = c.set; };
        QTest::mouseClick(&panel, Qt::LeftButton, {}, QPoint(195, 3));
        EXPECT_EQ(panel.Visible(), c.visible) << static_cast<int>(c.set);
        delete &panel;
    }
    auto& side = Panel<TSMFramePanel>();
    // The grabber place turns the zones: the caption now runs down the left side, and the top, a
    // caption before, belongs to the close zone.
    side.SetGrabberPlace(GrabberPlace::gpLeft);
    EXPECT_TRUE(side.InCloseZone({100, 10}));
    EXPECT_TRUE(side.InCaptionZone({10, 80}));
    EXPECT_FALSE(side.InCaptionZone({100, 10}));
}

TEST_F(FrameColorButtonTest, AColourButtonTurnsYellowWithBlackTextUnderTheMouse)
{
    TColorButton button(&form);
    button.SetParent(&form);
    button.SetBounds(10, 10, 120, 40);
    button.SetCaption("WWWWWWWW");
    int overs = 0, outs = 0;
    button.OnMouseOver = [&](Component*) { ++overs; };
    button.OnMouseOut = [&](Component*) { ++outs; };
    // Counts the pixels of each colour, leaving out a margin of 5 so that the border cannot pass
    // for the face or the text.
    const auto look = [&] {
        const QImage image = button.grab().toImage();
        std::map<QRgb, int> counts;
        for (int y = 5; y < image.height() - 5; ++y)
            for (int x = 5; x < image.width() - 5; ++x) ++counts[image.pixel(x, y)];
        return counts;
    };
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), button.mapToGlobal(QPointF(5, 5)));
    QCoreApplication::sendEvent(&button, &enter);
    EXPECT_EQ(overs, 1);
    auto inside = look();
    EXPECT_GT(inside[qRgb(255, 255, 0)], 0);
    EXPECT_GT(inside[qRgb(0, 0, 0)], 0);  // the caption
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&button, &leave);
    EXPECT_EQ(outs, 1);
    auto outside = look();
    EXPECT_EQ(outside[qRgb(255, 255, 0)], 0);
    EXPECT_GT(outside[ToQColor(clBtnFace).rgb()], 0);
}

}  // namespace
}  // namespace qel::ui
