// Keys typed while a program computes: Esc on the screen form raises INT at the next poll
// between statements; other keys and a click elsewhere wait until the program waits.
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include "core/program/opcodes.h"
#include "core/shared/runtime_settings.h"
#include "core/vm/command_table.h"
#include "core/vm/execute_loop.h"
#include "core/vm/key_names.h"
#include "core/vm/traps.h"
#include "platform/gui_window_keys.h"
#include "tests/screen/screen_fixture.h"

namespace qel::screen {
namespace {

using namespace std::chrono_literals;

class KeysBetweenStatementsTest : public ScreenTest {
protected:
    // LOOP: GOTO LOOP, and a QUIT after it that only the INT trap reaches.
    void BuildLoopWithIntTrap()
    {
        InitCommandTable();
        const int32_t loop = Label("LOOP", builder_->Start());
        builder_->AddOpcode(kOpcodeGOTO, 4).Dword(0, static_cast<uint32_t>(loop));
        const int32_t done = Label("DONE", builder_->Start() + 1);
        builder_->Add("QUIT");
        SetTrap(p(), kTrapINT, {done, kTrapGoto});
        p().run.programCounter = builder_->Start();
    }
    int32_t Label(const char* name, int32_t position)
    {
        LabelEntry l;
        l.name = name;
        l.position = position;
        return p().AddLabel(l) + 1;
    }
};

TEST_F(KeysBetweenStatementsTest, EscOnTheScreenRaisesIntWhileALoopRuns)
{
    Start();
    form().show();
    BuildLoopWithIntTrap();
    QPushButton other;
    other.show();
    bool running = false;
    bool clickedWhileRunning = false;
    int clicks = 0;
    QObject::connect(&other, &QPushButton::clicked, [&] {
        ++clicks;
        clickedWhileRunning = clickedWhileRunning || running;
    });
    const QPoint centre = other.rect().center();
    QTimer::singleShot(5ms, &other, [&] {
        for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
            QCoreApplication::postEvent(
                &other, new QMouseEvent(t, centre, other.mapToGlobal(centre), Qt::LeftButton,
                                        t == QEvent::MouseButtonPress ? Qt::LeftButton
                                                                      : Qt::NoButton,
                                        Qt::NoModifier));
    });
    QTimer::singleShot(30ms, &form(), [&] {
        QCoreApplication::postEvent(&form(),
                                    new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    });
    const bool ended = script().Run(
        [&] {
            running = true;
            RunProgramLoop();
            running = false;
        },
        5s);
    EXPECT_TRUE(ended);  // the trap reached QUIT; without it the deadline stops the loop
    EXPECT_FALSE(script().TimedOut());
    EXPECT_EQ(p().entry.keyCode, KeyNameCode(VK_ESCAPE, 0));
    QCoreApplication::processEvents();
    EXPECT_FALSE(clickedWhileRunning);
    EXPECT_EQ(clicks, 1);  // held while the program ran, not lost
}

// A key typed while a program computes is for the next wait: it types into no control whose
// entry is over, and an Esc that interrupts the program takes the keys typed before it along.
TEST_F(KeysBetweenStatementsTest, KeysTypedWhileALoopRunsWaitAndGoWithTheInterrupt)
{
    Start();
    ShowActive();
    BuildLoopWithIntTrap();
    QLineEdit left(&form());  // the control of an entry that has ended
    left.show();
    left.setFocus();
    QString typedWhileRunning;
    QTimer::singleShot(5ms, &form(), [&] { TypeOnFocusWindow(KeyOfCharacter('x')); });
    QTimer::singleShot(30ms, &form(), [&] {
        typedWhileRunning = left.text();
        TypeOnFocusWindow(KeyOf(Qt::Key_Escape));
    });
    EXPECT_TRUE(script().Run([&] { RunProgramLoop(); }, 5s));
    QCoreApplication::processEvents();
    EXPECT_EQ(typedWhileRunning, QString());
    EXPECT_EQ(left.text(), QString());  // dropped with the interrupt, not typed later
    EXPECT_EQ(p().entry.keyCode, KeyNameCode(VK_ESCAPE, 0));
}

// The screen form's close only marks its ESC trap pending, so it reaches the form while a
// loop runs: the trap at the next statement boundary is the way out of a runaway program.
TEST_F(KeysBetweenStatementsTest, ClosingTheScreenRaisesItsEscTrapWhileALoopRuns)
{
    Start();
    form().show();
    BuildLoopWithIntTrap();
    SetTrap(p(), kTrapESC, GetTrap(p(), kTrapINT));
    QTimer::singleShot(30ms, &form(), [&] { QCoreApplication::postEvent(&form(), new QCloseEvent); });
    const bool ended = script().Run([&] { RunProgramLoop(); }, 5s);
    EXPECT_TRUE(ended);
    EXPECT_FALSE(script().TimedOut());
    EXPECT_TRUE(form().isVisible());  // the form itself never closes
    Settings().quitRequested = false;
}

}  // namespace
}  // namespace qel::screen
