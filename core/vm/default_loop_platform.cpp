// The default loop platform: Qt pumped by the clock, application messages after every statement.
#include "core/vm/default_loop_platform.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QObject>
#include <QPointer>
#include <algorithm>
#include <memory>
#include <vector>

#include "platform/message_queue.h"

namespace qel {

namespace {

constexpr uint32_t kFirstApplicationMessage = 0xB000;
constexpr uint32_t kLastApplicationMessage = 0xFFFF;
// Painting more often than this only slows a computing program down.
constexpr auto kPumpInterval = std::chrono::milliseconds(10);

bool IsKey(QEvent::Type type)
{
    return type == QEvent::KeyPress || type == QEvent::KeyRelease ||
           type == QEvent::ShortcutOverride;
}

bool IsUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::InputMethod:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TabletMove:
    case QEvent::Close:
        return true;
    default:
        return false;
    }
}

// For one pump: lets the key receiver's Esc through and holds every other piece of user
// input, to post it again once the pump is over (posting it at once would deliver it in the
// same pump).
class HeldInput final : public QObject {
public:
    HeldInput(const ClockedLoopPlatform::KeyReceiver& accepts,
              const ClockedLoopPlatform::InterruptKey& interrupts)
        : accepts_(accepts), interrupts_(interrupts)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~HeldInput() override
    {
        QCoreApplication::instance()->removeEventFilter(this);
        for (Held& h : held_)
            if (h.receiver) QCoreApplication::postEvent(h.receiver, h.event.release());
    }
    HeldInput(const HeldInput&) = delete;
    HeldInput& operator=(const HeldInput&) = delete;

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        // The key receiver's close only marks its ESC trap pending: holding it would leave a
        // runaway program no way out but Esc.
        if (!IsUserInput(type) || (type == QEvent::Close && accepts_(receiver))) return false;
        if (IsKey(type) && accepts_(receiver) && interrupts_ && interrupts_(*event)) {
            // The keys typed before it are dropped with the statement it interrupts.
            std::erase_if(held_, [this](const Held& h) {
                return h.receiver && IsKey(h.event->type()) && accepts_(h.receiver);
            });
            return false;
        }
        // Only the last of a run of moves matters; held moves would pile up otherwise.
        if (type == QEvent::MouseMove && !held_.empty() && held_.back().receiver == receiver &&
            held_.back().event->type() == QEvent::MouseMove)
            held_.pop_back();
        held_.push_back({receiver, std::unique_ptr<QEvent>(event->clone())});
        return true;
    }

private:
    struct Held {
        QPointer<QObject> receiver;
        std::unique_ptr<QEvent> event;
    };
    const ClockedLoopPlatform::KeyReceiver& accepts_;
    const ClockedLoopPlatform::InterruptKey& interrupts_;
    std::vector<Held> held_;
};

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
    if (!keyReceiver_) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        return;
    }
    HeldInput held(keyReceiver_, interruptKey_);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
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
