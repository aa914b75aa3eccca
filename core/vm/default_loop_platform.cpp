// The default loop platform: Qt pumped by the clock, application messages after every statement.
#include "core/vm/default_loop_platform.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <algorithm>

#include "platform/message_queue.h"

namespace qel {

namespace {

constexpr uint32_t kFirstApplicationMessage = 0xB000;
constexpr uint32_t kLastApplicationMessage = 0xFFFF;
// Painting more often than this only slows a computing program down.
constexpr auto kPumpInterval = std::chrono::milliseconds(10);

}  // namespace

MessageQueue& ClockedLoopPlatform::Queue()
{
    if (queue_ == nullptr) queue_ = &PostedMessages();
    return *queue_;
}

bool ClockedLoopPlatform::PumpedLately(Clock::time_point now) const
{
    return now - lastPump_ < kPumpInterval;
}

QueueStatus ClockedLoopPlatform::LookAtQueue()
{
    QueueStatus s;
    s.paint = true;
    s.posted = !PostedMessages().empty();
    return s;
}

void ClockedLoopPlatform::PumpScreen()
{
    if (QCoreApplication::instance() == nullptr) return;
    const Clock::time_point now = Clock::now();
    if (PumpedLately(now)) return;
    lastPump_ = now;
    GateClosed gate;
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void ClockedLoopPlatform::DispatchApplicationMessages()
{
    // Runs after every statement; an empty queue, the usual case, has nothing to scan.
    MessageQueue& queue = Queue();
    if (!queue.empty()) queue.dispatchRange(kFirstApplicationMessage, kLastApplicationMessage);
}

void ClockedLoopPlatform::PollBetweenStatements(TPrgData&)
{
    if (--untilPumpCheck_ <= 0) {
        untilPumpCheck_ = kStatementsPerPumpCheck;
        PumpScreen();
    }
    DispatchApplicationMessages();
}

bool ClockedLoopPlatform::QuietPoll()
{
    // Other messages than the application's wait for the idle loop, maybe for long.
    const MessageQueue& queue = Queue();
    if (!queue.empty() && queue.peek(kFirstApplicationMessage, kLastApplicationMessage))
        return false;
    if (untilPumpCheck_ > 1) {
        --untilPumpCheck_;
        return true;
    }
    // The look at the clock is due: it has nothing to do when the screen was pumped lately,
    // or there is no screen.
    if (QCoreApplication::instance() != nullptr && !PumpedLately(Clock::now())) return false;
    untilPumpCheck_ = kStatementsPerPumpCheck;
    return true;
}

int ClockedLoopPlatform::QuietPollBudget()
{
    // All but the poll that reaches the look at the clock, none while messages wait.
    if (!Queue().empty()) return 0;
    return std::max(untilPumpCheck_ - 1, 0);
}

ClockedLoopPlatform& DefaultLoopPlatform()
{
    static ClockedLoopPlatform platform;
    return platform;
}

}  // namespace qel
