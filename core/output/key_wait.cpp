// One pumped pass of a wait for the user.
#include "core/output/key_wait.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <exception>
#include <string>

#include "core/output/control_services.h"
#include "core/program/program.h"
#include "core/program/run_errors.h"
#include "core/shared/runtime_services.h"
#include "core/shared/runtime_settings.h"
#include "platform/message_queue.h"

namespace qel {

namespace {

// Passes enough for any chain of posted work a keystroke starts; only a runaway handler meets it.
constexpr int kMaxPasses = 64;

// Counts the events delivered anywhere in the application while it lives.
class DeliveredEvents final : public QObject {
public:
    DeliveredEvents() { QCoreApplication::instance()->installEventFilter(this); }
    ~DeliveredEvents() override
    {
        if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
    }
    DeliveredEvents(const DeliveredEvents&) = delete;
    DeliveredEvents& operator=(const DeliveredEvents&) = delete;

    unsigned long count = 0;

protected:
    bool eventFilter(QObject*, QEvent*) override
    {
        ++count;
        return false;
    }
};

}  // namespace

void DispatchPostedMessages()
{
    try {
        PostedMessages().dispatch();
    } catch (const std::exception& e) {
        RunWarning(std::string("Internal error: ") + e.what());
    } catch (...) {
        RunWarning("Internal error");
    }
}

void ScheduleDispatch()
{
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, [] { DispatchPostedMessages(); }, Qt::QueuedConnection);
}

bool HandleWaitingMessages()
{
    if (QCoreApplication::instance() == nullptr) return false;
    MessageQueue& queue = PostedMessages();
    DeliveredEvents events;
    bool handled = false;
    for (int pass = 0; pass < kMaxPasses; ++pass) {
        const unsigned long before = events.count;
        const bool ours = queue.gateOpen() && !queue.empty();
        if (ours) DispatchPostedMessages();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (!ours && events.count == before) break;
        handled = true;
    }
    return handled;
}

void ShowScreenForInput(const TPrgData& program)
{
    if (program.formProgram) return;
    ScreenServices& screen = *Services().screen;
    if (!screen.ScreenVisible()) screen.ShowScreen();
}

WaitEnd PumpKeyWait(TPrgData& program, const std::weak_ptr<ProgramControlState>& alive)
{
    ShowScreenForInput(program);
    ScreenServices& screen = *Services().screen;
    // What the user waits on shows what the program stored, before the pump and after what
    // the pump ran.
    screen.ShowMarkedFields();
    const bool pumped = screen.PumpOneMessage();
    if (!alive.expired()) screen.ShowMarkedFields();
    if (alive.expired()) return WaitEnd::ProgramGone;
    if (Settings().closingRuntime) return WaitEnd::RuntimeClosing;
    if (!pumped) return WaitEnd::PumpFailed;
    if (program.run.stopFlag) return WaitEnd::Stopped;
    return WaitEnd::None;
}

}  // namespace qel
