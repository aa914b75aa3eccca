// What reaches the posted-message queue from outside the process: the system's request to
// terminate, and the requests of the other runtimes of this user (platform/shared_memory.h).
//
// Invariants:
//  - Nothing runs in a signal handler but a write of one byte to a pipe; the request is taken
//    on the GUI thread: as a posted message, dispatched like any other and only where the
//    queue's gate lets it run, or by a callback that only sets flags, so that it reaches a
//    program that computes and never waits.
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

// SIGTERM and SIGINT: the system's request to end the runtime. Several signals before the
// request is taken give one request. One object per process; it restores the previous
// dispositions when it goes.
class TerminationRequests {
public:
    // Posts UM_EXITALL to `target` (the main window) for each request.
    explicit TerminationRequests(uint32_t target, MessageQueue& queue = PostedMessages());
    // Calls `onRequest` for each request, on the GUI thread, from Qt's event processing,
    // which may be the pump between two statements or inside any wait: it may set flags,
    // and must not run program code. It must not throw.
    explicit TerminationRequests(std::function<void()> onRequest);
    // Both throw std::system_error when the pipe or the handlers cannot be set up, or when
    // this process already has one.
    ~TerminationRequests();
    TerminationRequests(const TerminationRequests&) = delete;
    TerminationRequests& operator=(const TerminationRequests&) = delete;

    // Takes a request when a signal came since the last call. True when it took one.
    bool deliver();

private:
    std::function<void()> onRequest_;
    int pipe_[2] = {-1, -1};
    struct sigaction previousTerm_ { };
    struct sigaction previousInt_ { };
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
