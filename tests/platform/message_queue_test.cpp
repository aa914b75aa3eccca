/*
 * Checks how MessageQueue stores, selects and dispatches posted messages, and how the gate holds
 * dispatch back. Messages wait in posting order; dispatch() hands them to the handler of their
 * target while the gate is open. GateClosed and GateOpened scopes change the gate and put back its
 * former state when they end, so the bare blocks in these tests are part of what is tested. Most
 * results are read from the fixture's log or from the messages still queued.
 */
#include "platform/message_queue.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace qel {
namespace {

constexpr uint32_t kForm = 11;
constexpr uint32_t kOther = 12;

// A queue whose handlers write what they ran into a log, "target:message:wParam".
struct QueueTest : ::testing::Test {
    MessageQueue queue;
    std::vector<std::string> log;

    // The handler captures the fixture, which also owns the queue, so the two go away together.
    void logTo(uint32_t target)
    {
        queue.setHandler(target, [this](const PostedMessage& m) { record(m); });
    }
    void record(const PostedMessage& m)
    {
        log.push_back(std::to_string(m.target) + ":" + std::to_string(m.message) + ":" +
                      std::to_string(m.wParam));
    }
    // Empties the queue through take(), which does not ask the gate:
    // DispatchRangeRunsOnlyThatRange calls this while a GateClosed is alive.
    std::vector<uint32_t> numbers()
    {
        std::vector<uint32_t> result;
        while (auto m = queue.take()) result.push_back(m->message);
        return result;
    }
};

TEST_F(QueueTest, TakeByRangeAndTargetLeavesTheRestInOrder)
{
    queue.post(kForm, UM_REFRESHFORM);
    queue.post(kOther, UM_RUNLABEL, 7);
    queue.post(kForm, UM_RUNLABEL, 8);
    queue.post(kForm, UM_CTLMOUSEMOVE, 1, 2);
    queue.post(kOther, UM_EXITALL);

    // Without a target the first message in the range counts, whoever it is for: here the one for
    // kOther with wParam 7.
    EXPECT_EQ(queue.peek(UM_RUNLABEL, UM_POPUPMENU)->wParam, 7);
    EXPECT_EQ(queue.size(), 5u);  // peek leaves it
    // Both ends of a range are included, so equal bounds pick one message number. The target
    // filter passes over the earlier label for kOther.
    EXPECT_EQ(queue.take(UM_RUNLABEL, UM_RUNLABEL, kForm),
              (PostedMessage{kForm, UM_RUNLABEL, 8, 0}));
    EXPECT_EQ(queue.take(UM_CTLMOUSEMOVE, UM_CTLRBUTTONUP),
              (PostedMessage{kForm, UM_CTLMOUSEMOVE, 1, 2}));
    EXPECT_FALSE(queue.peek(UM_RUNDFLTPRG, UM_RUNDFLTPRG));
    // UM_EXITALL is queued, but for kOther, so the filter finds nothing and the message stays for
    // the check below.
    EXPECT_FALSE(queue.take(UM_EXITALL, UM_EXITALL, kForm));

    EXPECT_EQ(numbers(), (std::vector<uint32_t>{UM_REFRESHFORM, UM_RUNLABEL, UM_EXITALL}));
    EXPECT_TRUE(queue.empty());
}

TEST_F(QueueTest, RemoveTargetDropsOnlyThatTargetsMessages)
{
    queue.post(kForm, 1);
    queue.post(kOther, 2);
    queue.post(kForm, 3);
    queue.post(kOther, 4);
    EXPECT_EQ(queue.removeTarget(kForm), 2u);
    EXPECT_EQ(numbers(), (std::vector<uint32_t>{2, 4}));
}

TEST_F(QueueTest, DispatchRunsInOrderAndDropsMessagesWithoutHandler)
{
    logTo(kForm);
    logTo(kOther);
    queue.post(kForm, UM_RUNLABEL, 1);
    queue.post(99, UM_RUNLABEL, 2);
    queue.post(kOther, UM_RUNTRAP, 3);
    queue.post(kForm, UM_REFRESHFORM, 4);

    // Four were posted, but the one for target 99 has no handler: it leaves the queue without
    // being counted.
    EXPECT_EQ(queue.dispatch(), 3);
    EXPECT_EQ(log, (std::vector<std::string>{"11:2031:1", "12:2027:3", "11:2030:4"}));
    EXPECT_TRUE(queue.empty());
}

// Between statements only the loop's own range runs: a label posted meanwhile, even by a
// handler of that range, waits in its place for the next wait.
TEST_F(QueueTest, DispatchRangeRunsOnlyThatRange)
{
    queue.setHandler(kForm, [this](const PostedMessage& m) {
        record(m);
        if (m.message == 0xB001) queue.post(kForm, UM_RUNLABEL, 9);
    });
    queue.post(kForm, UM_RUNLABEL, 1);
    queue.post(kForm, 0xB001, 2);
    queue.post(kForm, UM_REFRESHFORM, 3);
    GateClosed loop(queue);
    // dispatchRange() runs although the gate is closed; the closed gate stops only dispatch().
    // 0xB001 is the 45057 in the log.
    EXPECT_EQ(queue.dispatchRange(0xB000, 0xFFFF), 1);
    EXPECT_EQ(log, (std::vector<std::string>{"11:45057:2"}));
    // The label posted by the handler went to the end, behind the two messages that were passed
    // over.
    EXPECT_EQ(numbers(), (std::vector<uint32_t>{UM_RUNLABEL, UM_REFRESHFORM, UM_RUNLABEL}));
}

TEST_F(QueueTest, ClosedGateHoldsMessagesUntilAWaitOpensIt)
{
    logTo(kForm);
    queue.post(kForm, UM_RUNLABEL, 1);
    {
        GateClosed loop(queue);
        EXPECT_EQ(queue.dispatch(), 0);
        {
            GateClosed inner(queue);
            EXPECT_EQ(queue.dispatch(), 0);
        }
        EXPECT_FALSE(queue.gateOpen());  // the outer scope still holds it
        EXPECT_EQ(queue.size(), 1u);
        {
            // An open scope inside a closed one lets dispatch() run, and its end closes the gate
            // again.
            GateOpened entryWait(queue);
            EXPECT_EQ(queue.dispatch(), 1);
            // Posted after the dispatch, so it outlives this wait, is held by the closed gate, and
            // runs only once the outer scope has ended.
            queue.post(kForm, UM_RUNLABEL, 2);
        }
        EXPECT_EQ(queue.dispatch(), 0);
    }
    EXPECT_EQ(queue.dispatch(), 1);
    EXPECT_EQ(log, (std::vector<std::string>{"11:2031:1", "11:2031:2"}));
}

// A label run from a wait runs program code: its statements close the gate again, and a
// wait inside them opens it again.
TEST_F(QueueTest, GatesNestThroughHandlers)
{
    logTo(kOther);
    queue.setHandler(kForm, [this](const PostedMessage& m) {
        record(m);
        // The handler starts with the gate open, since menuWait let it run. labelRun closes it, so
        // the first dispatch gives 0; boxWait opens it for the second. Both scopes unwind in
        // reverse order when the handler returns.
        GateClosed labelRun(queue);
        queue.post(kOther, UM_RUNLABEL, 2);
        EXPECT_EQ(queue.dispatch(), 0);
        GateOpened boxWait(queue);
        EXPECT_EQ(queue.dispatch(), 1);
    });
    GateClosed loop(queue);
    GateOpened menuWait(queue);
    queue.post(kForm, UM_RUNLABEL, 1);
    // The message run by the inner dispatch was counted there, so the outer one reports only its
    // own.
    EXPECT_EQ(queue.dispatch(), 1);
    EXPECT_EQ(log, (std::vector<std::string>{"11:2031:1", "12:2031:2"}));
}

TEST_F(QueueTest, HandlersMayPostAndRemoveHandlersMidDrain)
{
    logTo(kOther);
    // The handler's own state must outlive its removal while it runs.
    const std::string self = "form";
    // self is captured by value and read after removeHandler(kForm), so destroying the running
    // closure there would break the last line.
    queue.setHandler(kForm, [this, self](const PostedMessage& m) {
        queue.removeHandler(kForm);
        queue.removeHandler(kOther);
        queue.post(kForm, UM_RUNLABEL, 9);  // no handler any more: dropped
        logTo(kOther);
        queue.post(kOther, UM_REFRESHFORM, 5);
        record(m);
        log.back() += self;
    });
    queue.post(kForm, UM_RUNLABEL, 1);
    queue.post(kOther, UM_RUNLABEL, 2);
    queue.post(kForm, UM_RUNLABEL, 3);

    // After the first handler the queue holds kOther 2, kForm 3, kForm 9 and kOther 5. Handlers
    // are looked up when a message's turn comes, so both kForm messages are dropped and the new
    // kOther handler gets 2 and 5: three runs in all, including a message posted during the
    // dispatch.
    EXPECT_EQ(queue.dispatch(), 3);
    EXPECT_EQ(log, (std::vector<std::string>{"11:2031:1form", "12:2031:2", "12:2030:5"}));
    EXPECT_TRUE(queue.empty());
    EXPECT_FALSE(queue.hasHandler(kForm));
}

TEST_F(QueueTest, NestedDispatchRunsEachMessageOnce)
{
    logTo(kOther);
    queue.setHandler(kForm, [this](const PostedMessage& m) {
        record(m);
        // Only the first label waits; without this test the label with wParam 3 would dispatch an
        // empty queue and fail the count of 2.
        if (m.wParam == 1) {
            EXPECT_EQ(queue.dispatch(), 2);  // a wait inside the label
        }
    });
    queue.post(kForm, UM_RUNLABEL, 1);
    queue.post(kOther, UM_RUNLABEL, 2);
    queue.post(kForm, UM_RUNLABEL, 3);

    // A message leaves the queue before its handler runs, so the nested dispatch does not meet
    // label 1 again; it takes the other two and leaves the outer one nothing more.
    EXPECT_EQ(queue.dispatch(), 1);
    EXPECT_EQ(log, (std::vector<std::string>{"11:2031:1", "12:2031:2", "11:2031:3"}));
}

TEST_F(QueueTest, AThrowingHandlerLeavesTheRestQueued)
{
    logTo(kOther);
    queue.setHandler(kForm, [](const PostedMessage&) { throw std::runtime_error("label failed"); });
    queue.post(kOther, UM_RUNLABEL, 1);
    queue.post(kForm, UM_RUNLABEL, 2);
    queue.post(kOther, UM_RUNLABEL, 3);
    {
        GateClosed loop(queue);
        GateOpened wait(queue);
        // Message 1 runs, message 2 is already off the queue when its handler throws, and message
        // 3 stays. The exception is caught inside the block, so both gate scopes still end in the
        // usual order.
        EXPECT_THROW(queue.dispatch(), std::runtime_error);
    }
    EXPECT_TRUE(queue.gateOpen());
    EXPECT_EQ(queue.size(), 1u);
    EXPECT_EQ(queue.dispatch(), 1);
    EXPECT_EQ(log, (std::vector<std::string>{"12:2031:1", "12:2031:3"}));
}

TEST_F(QueueTest, WakeupWhenDispatchGetsWorkToDo)
{
    int wakeups = 0;
    queue.setWakeup([&] { ++wakeups; });
    queue.post(kForm, 1);
    queue.post(kForm, 2);
    EXPECT_EQ(wakeups, 1);  // only into an empty queue
    queue.clear();
    // clear() emptied the queue, so this post goes into an empty one again and wakes.
    queue.post(kForm, 3);
    EXPECT_EQ(wakeups, 2);
    {
        // Closing the gate does not wake; each later opening with message 3 still queued does,
        // which takes the count from 2 to 3 and then 4.
        GateClosed loop(queue);
        {
            GateOpened wait(queue);
        }  // opening with a message waiting
        EXPECT_EQ(wakeups, 3);
    }
    EXPECT_EQ(wakeups, 4);  // the loop's gate opens with the message still there
    queue.clear();
    {
        // Opening the gate over an empty queue gives dispatch nothing to do, so the count stays at
        // 4.
        GateClosed emptyLoop(queue);
    }
    EXPECT_EQ(wakeups, 4);
}

TEST(PostedMessages, IsOneQueueThatTheGateScopesDefaultTo)
{
    MessageQueue& queue = PostedMessages();
    EXPECT_EQ(&queue, &PostedMessages());
    // Without an argument the scopes act on the shared queue. It outlives this test, and the
    // scopes leave its gate as they found it.
    GateClosed loop;
    EXPECT_FALSE(queue.gateOpen());
    GateOpened wait;
    EXPECT_TRUE(queue.gateOpen());
}

}  // namespace
}  // namespace qel
