// The posted-message queue: see message_queue.h for the invariants it keeps.
#include "platform/message_queue.h"

#include <algorithm>

#include "platform/input_waits.h"

namespace qel {

namespace {

// Both ends of the range are included, and without a target a message to any window matches.
bool Matches(const PostedMessage& m, uint32_t first, uint32_t last, std::optional<uint32_t> target)
{
    return m.message >= first && m.message <= last && (!target || m.target == *target);
}

}  // namespace

void MessageQueue::post(uint32_t target, uint32_t message, int64_t wParam, int64_t lParam)
{
    const bool wasEmpty = messages_.empty();
    messages_.push_back(PostedMessage{target, message, wParam, lParam});
    // Only the step from empty to one message wakes the loop. The message is queued before the
    // call, so the callback already finds it there.
    if (wasEmpty && wakeup_) wakeup_();
}

std::optional<PostedMessage> MessageQueue::peek(uint32_t first, uint32_t last,
                                                std::optional<uint32_t> target) const
{
    auto it = std::find_if(messages_.begin(), messages_.end(),
                           [&](const PostedMessage& m) { return Matches(m, first, last, target); });
    if (it == messages_.end()) return std::nullopt;
    return *it;
}

std::optional<PostedMessage> MessageQueue::take(uint32_t first, uint32_t last,
                                                std::optional<uint32_t> target)
{
    auto it = std::find_if(messages_.begin(), messages_.end(),
                           [&](const PostedMessage& m) { return Matches(m, first, last, target); });
    if (it == messages_.end()) return std::nullopt;
    // Copied out first, because erasing invalidates the iterator.
    PostedMessage m = *it;
    messages_.erase(it);
    return m;
}

std::size_t MessageQueue::removeTarget(uint32_t target)
{
    // Drops the messages only; the target's handler stays until removeHandler is called.
    return std::erase_if(messages_, [&](const PostedMessage& m) { return m.target == target; });
}

void MessageQueue::setHandler(uint32_t target, Handler handler)
{
    // An empty function would throw when dispatched, so setting one counts as removing the
    // handler.
    if (!handler) {
        removeHandler(target);
        return;
    }
    handlers_[target] = std::make_shared<const Handler>(std::move(handler));
}

void MessageQueue::removeHandler(uint32_t target)
{
    handlers_.erase(target);
}

int MessageQueue::dispatch()
{
    int handled = 0;
    // The gate is tested again before each message, so if a handler leaves it closed, the loop
    // stops and the rest stay queued.
    while (gateOpen() && !messages_.empty()) {
        const PostedMessage m = messages_.front();
        messages_.pop_front();
        auto it = handlers_.find(m.target);
        if (it == handlers_.end()) continue;
        // The handler may change handlers_ and so invalidate the iterator; from here on only this
        // copy is used.
        const std::shared_ptr<const Handler> handler = it->second;
        const RunningCode running;
        (*handler)(m);
        ++handled;
    }
    return handled;
}

int MessageQueue::dispatchRange(uint32_t first, uint32_t last)
{
    int handled = 0;
    // Each turn searches again from the front. With 5, 12, 30, 15 queued and a range of 10 to 20,
    // it runs 12 and then 15 and leaves 5 and 30 in that order. A message in the range without a
    // handler is removed but not counted.
    while (auto m = take(first, last)) {
        auto it = handlers_.find(m->target);
        if (it == handlers_.end()) continue;
        const std::shared_ptr<const Handler> handler = it->second;
        (*handler)(*m);
        ++handled;
    }
    return handled;
}

MessageQueue& PostedMessages()
{
    // Built on the first call, so code that runs during static initialisation can already use it.
    static MessageQueue queue;
    return queue;
}

}  // namespace qel
