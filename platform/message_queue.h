// The runtime's own posted-message queue.
//
// Controls, timers and commands post messages here so that program code runs after the
// current event instead of inside it. Only our dispatcher drains the queue (the idle main
// loop and the waits inside statements); Qt's event processing never does by itself.
//
// Invariants:
// - messages leave in arrival order; a range or target filter skips messages but never
//   reorders the ones it leaves;
// - a message is off the queue before its handler runs, so a handler that posts, takes,
//   dispatches again, removes handlers or throws always finds the queue consistent;
// - while the gate is closed (the execute loop pumping Qt between statements) dispatch()
//   runs nothing, so a posted label never starts in the middle of a program;
// - a handler runs as running code (platform/input_waits.h): no key is typed into it.
//
// Everything runs on the GUI thread; the queue has no locks.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <unordered_map>

#include "platform/window_messages.h"

namespace qel {

struct PostedMessage {
    uint32_t target = 0;  // handle id of the window or form the message is for
    uint32_t message = 0;
    int64_t wParam = 0;
    int64_t lParam = 0;

    friend bool operator==(const PostedMessage&, const PostedMessage&) = default;
};

class MessageQueue {
public:
    using Handler = std::function<void(const PostedMessage&)>;
    static constexpr uint32_t kAllMessages = std::numeric_limits<uint32_t>::max();

    MessageQueue() = default;
    MessageQueue(const MessageQueue&) = delete;
    MessageQueue& operator=(const MessageQueue&) = delete;

    void post(uint32_t target, uint32_t message, int64_t wParam = 0, int64_t lParam = 0);

    // The oldest message whose number lies in [first, last] (and whose target is `target`,
    // when given). take() removes it; the others keep their order.
    std::optional<PostedMessage> peek(uint32_t first = 0, uint32_t last = kAllMessages,
                                      std::optional<uint32_t> target = std::nullopt) const;
    std::optional<PostedMessage> take(uint32_t first = 0, uint32_t last = kAllMessages,
                                      std::optional<uint32_t> target = std::nullopt);

    bool empty() const { return messages_.empty(); }
    std::size_t size() const { return messages_.size(); }
    void clear() { messages_.clear(); }
    // A window or form that goes away drops what was posted to it. Returns how many.
    std::size_t removeTarget(uint32_t target);

    // One handler per target; setting a handler replaces the previous one.
    void setHandler(uint32_t target, Handler handler);
    void removeHandler(uint32_t target);
    bool hasHandler(uint32_t target) const { return handlers_.count(target) != 0; }

    // Runs queued messages in order until the queue is empty, including those that handlers
    // post meanwhile. Messages to a target without a handler are dropped. Returns how many
    // handlers ran; 0 at once while the gate is closed. Exceptions from a handler pass
    // through; the message that raised it is gone and the rest stay queued.
    int dispatch();
    // Runs only the queued messages numbered first..last, oldest first, including those that
    // handlers post meanwhile; every other message keeps its place. The execute loop uses it
    // between statements, where only its own range may run, so it ignores the gate.
    int dispatchRange(uint32_t first, uint32_t last);

    bool gateOpen() const { return closedDepth_ == 0; }

    // Called whenever dispatch() has just become able to run something it could not before:
    // a message arrived in an empty queue, or the gate opened with messages waiting. The main
    // loop sleeps in Qt, so this is how it learns to drain us. It must not throw (it runs in
    // the gate scopes' destructors) and must not dispatch by itself: it only schedules.
    void setWakeup(std::function<void()> wakeup) { wakeup_ = std::move(wakeup); }

private:
    friend class GateClosed;
    friend class GateOpened;

    void wakeIfWaiting()
    {
        if (!messages_.empty() && wakeup_) wakeup_();
    }

    std::deque<PostedMessage> messages_;
    // Shared so that a handler that removes or replaces itself keeps running on a live
    // function object until it returns.
    std::unordered_map<uint32_t, std::shared_ptr<const Handler>> handlers_;
    int closedDepth_ = 0;
    std::function<void()> wakeup_;
};

// The process-wide queue.
MessageQueue& PostedMessages();

// Closes the gate for its scope; scopes nest.
class GateClosed {
public:
    explicit GateClosed(MessageQueue& queue = PostedMessages()) : queue_(queue)
    {
        ++queue_.closedDepth_;
    }
    ~GateClosed()
    {
        assert(queue_.closedDepth_ > 0);
        if (--queue_.closedDepth_ == 0) queue_.wakeIfWaiting();
    }
    GateClosed(const GateClosed&) = delete;
    GateClosed& operator=(const GateClosed&) = delete;

private:
    MessageQueue& queue_;
};

// A wait inside a statement (entry, menu, box) dispatches normally even though the execute
// loop around it has closed the gate; the loop's state comes back when the wait ends.
class GateOpened {
public:
    explicit GateOpened(MessageQueue& queue = PostedMessages())
        : queue_(queue), savedDepth_(queue.closedDepth_)
    {
        queue_.closedDepth_ = 0;
        if (savedDepth_ != 0) queue_.wakeIfWaiting();
    }
    ~GateOpened()
    {
        assert(queue_.closedDepth_ == 0);  // scopes end in the order they began
        queue_.closedDepth_ = savedDepth_;
    }
    GateOpened(const GateOpened&) = delete;
    GateOpened& operator=(const GateOpened&) = delete;

private:
    MessageQueue& queue_;
    int savedDepth_;
};

}  // namespace qel
