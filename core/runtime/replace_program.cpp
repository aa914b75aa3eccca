// RUN and the runs that take its replacements.
#include "core/runtime/replace_program.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "core/output/control_services.h"
#include "core/program/program.h"
#include "core/program/program_lists.h"
#include "core/program/run_errors.h"
#include "core/program/statement_layouts.h"
#include "core/runtime/path_utils.h"
#include "core/runtime/program_control_state.h"
#include "core/runtime/start_program.h"
#include "core/shared/runtime_services.h"
#include "core/shared/runtime_settings.h"
#include "core/vm/execute_loop.h"
#include "core/vm/operands.h"
#include "platform/paths.h"

namespace qel {

namespace {

// The programs whose runs take replacements, innermost last, by serial number; and the
// replacement a RUN of one of them loaded, which its run takes as soon as the program stops.
struct Replaceable {
    int32_t serial = 0;
    std::unique_ptr<TPrgData> replacement;
};
std::vector<Replaceable>& ReplaceableRuns()
{
    static std::vector<Replaceable> runs;
    return runs;
}

// The innermost run of the program with that serial number; nullptr when none takes its
// replacements.
Replaceable* RunOf(int32_t serial)
{
    auto& runs = ReplaceableRuns();
    const auto it = std::find_if(runs.rbegin(), runs.rend(),
                                 [&](const Replaceable& r) { return r.serial == serial; });
    return it != runs.rend() ? &*it : nullptr;
}

// Marks the program's run as one that takes replacements while it lives; a replacement its
// run did not take (the runtime closed first) is freed with it.
class ReplaceableScope {
public:
    explicit ReplaceableScope(const TPrgData& program) : serial_(program.serialNumber)
    {
        ReplaceableRuns().push_back({serial_, nullptr});
    }
    ~ReplaceableScope()
    {
        // Runs nest, so this one is the innermost.
        auto& runs = ReplaceableRuns();
        std::unique_ptr<TPrgData> left = std::move(runs.back().replacement);
        runs.pop_back();
        if (left) ReleaseProgramControl(*left);
    }
    ReplaceableScope(const ReplaceableScope&) = delete;
    ReplaceableScope& operator=(const ReplaceableScope&) = delete;

    std::unique_ptr<TPrgData> Take()
    {
        Replaceable* run = RunOf(serial_);
        return run != nullptr ? std::move(run->replacement) : nullptr;
    }
    // The run goes on with the program that replaced its own.
    void Follow(const TPrgData& program)
    {
        if (Replaceable* run = RunOf(serial_)) run->serial = program.serialNumber;
        serial_ = program.serialNumber;
    }

private:
    int32_t serial_;
};

// The new program takes the old one's place in the runtime, and the old one is freed.
void TakeOver(std::unique_ptr<TPrgData>& program, std::unique_ptr<TPrgData> next)
{
    TPrgData& old = *program;
    TPrgData* waiting = old.run.chainedFrom;
    if (waiting == nullptr && old.parent != nullptr && RunningPrograms().Contains(old.parent))
        waiting = old.parent;
    const bool waited = waiting != nullptr && waiting->run.chainPending;
    next->parent = old.parent;
    next->run.chainedFrom = old.run.chainedFrom;
    next->startedStandAlone = std::exchange(old.startedStandAlone, false);
    const bool listed = old.inRunningList;

    SetCurrentProgram(next.get());
    ReleaseProgramControl(old);
    program = std::move(next);
    // Freeing the old program told the one waiting for it that it ended; its replacement runs.
    if (waiting != nullptr && RunningPrograms().Contains(waiting)) waiting->run.chainPending = waited;

    TPrgData& now = *program;
    if (listed) {
        RunningPrograms().Add(&now, 0, now.screen.caption);
        now.inRunningList = true;
    }
    if (TVisualControl* windows = Windows(now))
        if (auto base = Services().screen->CreateBaseWindow(now))
            windows->SetBaseWindow(std::move(base));
}

}  // namespace

void CmdRUN(TPrgData& p)
{
    const std::string given = TrimTrailingBlanks(OperandText(p, LeadingRecord::kValue));
    std::string name = AbsoluteFileName(given);
    if (ExtractFileExt(name).empty()) name += ".RUN";
    if (given.empty() || !FMgrExists(name)) {
        RunWarning("The program: " + name + " does not exist and can't be run 1");
        return;
    }
    if (RunOf(p.serialNumber) == nullptr) {
        StartProgram(name);
        return;
    }
    std::unique_ptr<TPrgData> next = TPrgData::Create({name, false, p.parent});
    Replaceable* run = RunOf(p.serialNumber);
    if (!next->loaded || run == nullptr) {
        // The loader has said why; this program goes on.
        ReleaseProgramControl(*next);
        return;
    }
    run->replacement = std::move(next);
    p.run.stopFlag = true;
}

void RunReplaceable(std::unique_ptr<TPrgData>& program)
{
    ReplaceableScope scope(*program);
    RunProgramLoop();
    while (std::unique_ptr<TPrgData> next = scope.Take()) {
        if (Settings().closingRuntime) return;
        TakeOver(program, std::move(next));
        scope.Follow(*program);
        RunProgramLoop();
    }
}

}  // namespace qel
