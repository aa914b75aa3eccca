// The ends of one pumped pass of a wait: what happened while the message was handled decides
// whether the wait goes on, and a program freed there is never read again.
#include "core/output/key_wait.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/program/program.h"
#include "core/runtime/program_control_state.h"
#include "core/shared/runtime_settings.h"
#include "tests/support/fake_control_services.h"

namespace qel {
namespace {

class KeyWaitTest : public ::testing::Test {
protected:
    void TearDown() override { Settings().closingRuntime = false; }
    test::FakeScreenServices screen_;
};

TEST_F(KeyWaitTest, AnswersWhyTheWaitEnds)
{
    const struct {
        const char* what;
        std::function<void(TPrgData&)> duringPump;  // empty: the pump has nothing to give
        WaitEnd end;
    } cases[] = {
        {"a message handled", [](TPrgData&) {}, WaitEnd::None},
        {"runtime closing", [](TPrgData&) { Settings().closingRuntime = true; }, WaitEnd::RuntimeClosing},
        {"stopped", [](TPrgData& p) { p.run.stopFlag = true; }, WaitEnd::Stopped},
        {"closing and stopped", [](TPrgData& p) {
             p.run.stopFlag = true;
             Settings().closingRuntime = true;
         }, WaitEnd::RuntimeClosing},
        {"pump failed", nullptr, WaitEnd::PumpFailed},
    };
    for (const auto& c : cases) {
        auto program = TPrgData::CreateBlank(false, nullptr);
        const auto alive = WatchProgram(*program);
        ASSERT_FALSE(alive.expired()) << c.what;
        screen_.pumps = 0;
        screen_.pumpScript.clear();
        if (c.duringPump) screen_.pumpScript.push_back([&] { c.duringPump(*program); });
        EXPECT_EQ(PumpKeyWait(*program, alive), c.end) << c.what;
        EXPECT_EQ(screen_.pumps, c.duringPump ? 1u : 0u) << c.what;
        Settings().closingRuntime = false;
    }
}

// The program freed inside the pump outranks every other end; the sanitizers see any read
// of it after the pump.
TEST_F(KeyWaitTest, AProgramFreedDuringThePumpIsGoneAndNotRead)
{
    auto program = TPrgData::CreateBlank(false, nullptr);
    TPrgData* raw = program.get();
    const auto alive = WatchProgram(*raw);
    screen_.pumpScript = {[&] {
        program->run.stopFlag = true;
        Settings().closingRuntime = true;
        program.reset();
    }};
    EXPECT_EQ(PumpKeyWait(*raw, alive), WaitEnd::ProgramGone);
}

}  // namespace
}  // namespace qel
