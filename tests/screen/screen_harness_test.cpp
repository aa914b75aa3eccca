// The scripted screen: keys reach the program's waits one at a time, boxes are answered from
// the script, and a deadline ends a run that would hang.
#include <gtest/gtest.h>

#include "core/output/print_destination.h"
#include "core/vm/key_names.h"
#include "core/vm/traps.h"
#include "tests/screen/screen_fixture.h"
#include "tests/support/scripted_dialogs.h"

namespace qel::screen {
namespace {

using namespace std::chrono_literals;

TEST_F(ScreenTest, ScriptedKeysReachTheWaitsInOrder)
{
    Start();
    form().show();
    script().Text("Ab").Key(Qt::Key_F3);
    std::vector<int> codes;
    const bool ended = script().Run(
        [&] {
            for (int i = 0; i < 3; ++i) {
                WaitForKey(p());
                codes.push_back(p().entry.keyCode);
            }
        },
        5s);
    EXPECT_TRUE(ended);
    EXPECT_EQ(script().KeysLeft(), 0u);
    EXPECT_EQ(codes, (std::vector<int>{'A', 'b', static_cast<int>(KeyNameCode(VK_F1 + 2, 0))}));
}

TEST_F(ScreenTest, DeadlineEndsAWaitAndARunThatComputes)
{
    Start();
    EXPECT_FALSE(script().Run([&] { WaitForKey(p()); }, 50ms));
    EXPECT_TRUE(script().TimedOut());
    EXPECT_FALSE(Settings().closingRuntime);
    p().run.stopFlag = false;
    // A program that never waits is stopped between its statements.
    EXPECT_FALSE(script().Run(
        [&] {
            while (!p().run.stopFlag)
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        },
        50ms));
    p().run.stopFlag = false;
}

TEST_F(ScreenTest, ClosingTheScreenDuringAWaitRunsTheEscTrap)
{
    Start();
    form().show();
    ScopedDialogs dialogs;
    LabelEntry quit;
    quit.name = "QUIT";
    quit.position = builder_->Start();
    builder_->Add("QUIT");
    SetTrap(p(), kTrapESC, {p().AddLabel(quit) + 1, kTrapGoto});
    QTimer::singleShot(0, &form(), [this] { form().close(); });
    EXPECT_TRUE(script().Run([&] { WaitForKey(p()); }, 5s));
    EXPECT_FALSE(p().run.trapPending);  // taken by the wait, which jumped to the label
    EXPECT_EQ(p().run.programCounter, builder_->Start());
    EXPECT_TRUE(Settings().quitRequested);
    EXPECT_TRUE(form().isVisible());
    Settings().quitRequested = false;
}

}  // namespace
}  // namespace qel::screen
