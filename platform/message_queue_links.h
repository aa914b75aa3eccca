// What reaches the posted-message queue from outside the process: the system's request to
// terminate, and the requests of the other runtimes of this user (platform/shared_memory.h).
//
// Invariants:
//  - Nothing runs in a signal handler but a write of one byte to a pipe; the request becomes
//    a posted message on the GUI thread, so it is dispatched like any other and only where
//    the queue's gate lets it run.
//  - Another runtime reaches only what the instances' protocol below offers: the exit and
//    close requests become posted messages to the main window; the front and minimised
//    requests are answered at once (they touch no program state, and the asker is waiting);
//    any other message number is dropped. Requests from another user never get this far
//    (the endpoint refuses them).
//  - Both links wake the Qt loop through a socket notifier when a Qt application exists;
//    without one, deliver() does the same work when called.
#pragma once

#include <signal.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "platform/message_queue.h"
#include "platform/shared_memory.h"

class QSocketNotifier;

namespace qel {

// The requests runtimes send each other besides UM_EXITALL and WM_CLOSE. Both ends are this
// runtime, so the numbers are ours; they lie in the range no original message uses.
inline constexpr uint32_t kInstanceActivate = 0x8001;     // bring your window to the front
inline constexpr uint32_t kInstanceIsMinimised = 0x8002;  // answer 1 when minimised, else 0

// SIGTERM becomes UM_EXITALL posted to `target` (the main window), the message that closes
// the runtime subject to its close query. Several signals before the queue runs give one
// message. One object per process; it restores the previous disposition when it goes.
class TerminationRequests {
public:
    // Throws std::system_error when the pipe or the handler cannot be set up, or when this
    // process already has one.
    explicit TerminationRequests(uint32_t target, MessageQueue& queue = PostedMessages());
    ~TerminationRequests();
    TerminationRequests(const TerminationRequests&) = delete;
    TerminationRequests& operator=(const TerminationRequests&) = delete;

    // Posts UM_EXITALL when a signal came since the last call. True when it posted.
    bool deliver();

private:
    uint32_t target_;
    MessageQueue& queue_;
    int pipe_[2] = {-1, -1};
    struct sigaction previous_ { };
    std::unique_ptr<QSocketNotifier> notifier_;
};

// What the window layer tells about this runtime's window. Neither may throw.
struct InstanceWindowHooks {
    std::function<bool()> isMinimised;
    std::function<void()> bringToFront;
};

// The requests arriving at this runtime's endpoint, handled as the protocol says.
class InstanceRequests {
public:
    InstanceRequests(InstanceEndpoint& endpoint, uint32_t target, InstanceWindowHooks hooks,
                     MessageQueue& queue = PostedMessages());
    ~InstanceRequests();
    InstanceRequests(const InstanceRequests&) = delete;
    InstanceRequests& operator=(const InstanceRequests&) = delete;

    // Handles every waiting request. Returns how many were taken (dropped ones not counted).
    int deliver();

private:
    InstanceEndpoint& endpoint_;
    uint32_t target_;
    InstanceWindowHooks hooks_;
    MessageQueue& queue_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

// Asks a live runtime to bring its window to the front. False when it is not alive.
bool ActivateInstance(InstanceId id);
// Whether a live runtime's window is minimised; nothing when it does not answer in time.
// Never ask this runtime itself: it answers only from its event loop.
std::optional<bool> IsInstanceMinimised(InstanceId id, int timeoutMs = 2000);

}  // namespace qel
