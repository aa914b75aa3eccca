// One pumped pass of a wait for the user.
#include "core/output/key_wait.h"

#include "core/output/control_services.h"
#include "core/program/program.h"
#include "core/runtime/runtime_services.h"
#include "core/runtime/runtime_settings.h"

namespace qel {

WaitEnd PumpKeyWait(TPrgData& program, const std::weak_ptr<ProgramControlState>& alive)
{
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
