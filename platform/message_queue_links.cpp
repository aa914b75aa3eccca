// The links from outside into the posted-message queue. The invariants are listed at the top
// of message_queue_links.h.
#include "platform/message_queue_links.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <system_error>

namespace qel {

namespace {

// The write end of the self-pipe, for the handler; -1 while no TerminationRequests exists.
volatile sig_atomic_t gTerminationPipe = -1;

extern "C" void onTermination(int)
{
    const int saved = errno;
    const int fd = gTerminationPipe;
    // A full pipe already holds a request, so a failed write loses nothing.
    if (fd >= 0) (void)!::write(fd, "T", 1);
    errno = saved;
}

// A notifier that calls `work` on the GUI thread, when there is a Qt application to run it.
// No exception may leave a Qt event handler.
template <class Work>
std::unique_ptr<QSocketNotifier> notifierFor(int fd, Work work)
{
    if (QCoreApplication::instance() == nullptr) return nullptr;
    auto notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, [work] {
        try {
            work();
        } catch (...) {
            // The queue and the endpoint stay consistent; the request is lost, not the runtime.
        }
    });
    return notifier;
}

}  // namespace

// ---- TerminationRequests -----------------------------------------------------------------

TerminationRequests::TerminationRequests(uint32_t target, MessageQueue& queue)
    : TerminationRequests([target, &queue] { queue.post(target, UM_EXITALL); })
{
}

TerminationRequests::TerminationRequests(std::function<void()> onRequest)
    : onRequest_(std::move(onRequest))
{
    if (gTerminationPipe >= 0)
        throw std::system_error(EBUSY, std::generic_category(), "termination requests");
    if (pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::system_error(errno, std::generic_category(), "termination pipe");
    gTerminationPipe = pipe_[1];
    struct sigaction action { };
    action.sa_handler = onTermination;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    if (sigaction(SIGTERM, &action, &previousTerm_) != 0 ||
        sigaction(SIGINT, &action, &previousInt_) != 0) {
        const int error = errno;
        sigaction(SIGTERM, &previousTerm_, nullptr);
        gTerminationPipe = -1;
        ::close(pipe_[0]);
        ::close(pipe_[1]);
        throw std::system_error(error, std::generic_category(), "termination handlers");
    }
    notifier_ = notifierFor(pipe_[0], [this] { deliver(); });
}

TerminationRequests::~TerminationRequests()
{
    notifier_.reset();
    // The old dispositions first, so no handler writes to a pipe being closed.
    sigaction(SIGINT, &previousInt_, nullptr);
    sigaction(SIGTERM, &previousTerm_, nullptr);
    gTerminationPipe = -1;
    ::close(pipe_[0]);
    ::close(pipe_[1]);
}

bool TerminationRequests::deliver()
{
    bool requested = false;
    char bytes[64];
    ssize_t n;
    while ((n = ::read(pipe_[0], bytes, sizeof bytes)) > 0 || (n < 0 && errno == EINTR))
        requested = requested || n > 0;
    if (requested && onRequest_) onRequest_();
    return requested;
}

// ---- InstanceRequests --------------------------------------------------------------------

InstanceRequests::InstanceRequests(InstanceEndpoint& endpoint, uint32_t target,
                                   InstanceWindowHooks hooks, MessageQueue& queue)
    : endpoint_(endpoint), target_(target), hooks_(std::move(hooks)), queue_(queue)
{
    notifier_ = notifierFor(endpoint_.socketFd(), [this] { deliver(); });
}

InstanceRequests::~InstanceRequests() = default;

int InstanceRequests::deliver()
{
    int taken = 0;
    while (auto request = endpoint_.receiveRequest()) {
        const InstanceMessage& m = request->message;
        switch (m.message) {
        case UM_EXITALL:
        case WM_CLOSE:
            queue_.post(target_, m.message, m.wParam, m.lParam);
            break;
        case kInstanceActivate:
            if (hooks_.bringToFront) hooks_.bringToFront();
            break;
        case kInstanceIsMinimised:
            request->reply.send(hooks_.isMinimised && hooks_.isMinimised() ? 1 : 0);
            break;
        default:
            continue;
        }
        ++taken;
    }
    return taken;
}

bool ActivateInstance(InstanceId id)
{
    return PostToInstance(id, kInstanceActivate);
}

std::optional<bool> IsInstanceMinimised(InstanceId id, int timeoutMs)
{
    const auto answer = QueryInstance(id, kInstanceIsMinimised, 0, 0, timeoutMs);
    if (!answer) return std::nullopt;
    return *answer != 0;
}

}  // namespace qel
