// One pumped pass of a wait for the user.
#include "core/output/key_wait.h"

#include "core/output/control_services.h"
#include "core/program/program.h"
#include "core/runtime/runtime_services.h"
#include "core/runtime/runtime_settings.h"

namespace qel {

WaitEnd PumpKeyWait(TPrgData& program, const std::weak_ptr<ProgramControlState>& alive)
{
    const bool pumped = Services().screen->PumpOneMessage();
    if (alive.expired()) return WaitEnd::ProgramGone;
    if (Settings().closingRuntime) return WaitEnd::RuntimeClosing;
    if (!pumped) return WaitEnd::PumpFailed;
    if (program.run.stopFlag) return WaitEnd::Stopped;
    return WaitEnd::None;
}

}  // namespace qel
