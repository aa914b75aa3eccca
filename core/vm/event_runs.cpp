// Event runs and resumption on the one execute loop.
#include "core/vm/event_runs.h"

#include <memory>
#include <string>
#include <utility>

#include "core/program/fld_desc.h"
#include "core/program/program.h"
#include "core/program/run_errors.h"
#include "core/runtime/program_control_state.h"
#include "core/shared/runtime_services.h"
#include "core/values/values.h"
#include "core/vm/execute_loop.h"
#include "core/vm/loop_seams.h"
#include "core/program/stack.h"
#include "platform/codepage.h"

namespace qel {

namespace {

int gDepth = 0;
int32_t gLastResult = 1;

std::function<void(TPrgData&)>& QuitHook()
{
    static std::function<void(TPrgData&)> hook;
    return hook;
}

// A program that went on running: neither freed nor ended while its event ran.
class StillRunning {
public:
    explicit StillRunning(TPrgData& p) : p_(p), alive_(WatchProgram(p)) { }
    TPrgData* get() const { return alive_.expired() || p_.Destroyed() ? nullptr : &p_; }

private:
    TPrgData& p_;
    std::weak_ptr<ProgramControlState> alive_;
};

// A QUIT the run met (`quitBefore`: one an enclosing run met had been held already) stops the
// program again; then the form layer ends it after the event.
void QuitIfStopped(TPrgData& p, bool quitBefore)
{
    if (p.run.quitInEvent && !quitBefore) {
        p.run.quitInEvent = false;
        p.run.stopFlag = true;
    }
    // An event the form layer runs while it ends the program meets the same stop.
    static bool quitting = false;
    if (!p.run.stopFlag || !QuitHook() || quitting) return;
    quitting = true;
    struct Done {
        ~Done() { quitting = false; }
    } done;
    QuitHook()(p);
}

// The program as the event found it, put back however the run ends. A run that ended without
// its RET (a fatal error, a fault) leaves its frames on the stack, and later RETs would pop
// the wrong ones, so the stack pointer comes back too.
class EventRunScope {
public:
    EventRunScope(TPrgData& p, int32_t location)
        : program_(p),
          stackBefore_(p.stack.Pointer()),
          caller_(p.SaveInstruction()),
          instruction_(p.run.currentInstruction),
          counter_(p.run.programCounter),
          tempUsed_(p.tempUsed),
          tempMark_(p.tempMark)
    {
        ++gDepth;
        ++p.run.eventNesting;
        p.run.eventReturn = false;
        p.run.programCounter = location;
    }
    ~EventRunScope()
    {
        --gDepth;
        TPrgData* p = program_.get();
        if (p == nullptr) return;
        if (p->stack.Pointer() > stackBefore_)
            p->stack.MovePointer(stackBefore_ - p->stack.Pointer(), true);
        p->RestoreInstruction(std::move(caller_));
        p->run.currentInstruction = instruction_;
        p->run.programCounter = counter_;
        p->tempUsed = tempUsed_;
        p->tempMark = tempMark_;
        p->run.eventReturn = false;
        --p->run.eventNesting;
    }
    EventRunScope(const EventRunScope&) = delete;
    EventRunScope& operator=(const EventRunScope&) = delete;

private:
    StillRunning program_;
    int32_t stackBefore_;
    std::unique_ptr<SavedInstruction> caller_;
    Instruction instruction_;
    int32_t counter_;
    int32_t tempUsed_;
    int32_t tempMark_;
};

// The value RET left: 1 for none, else its whole number.
int32_t ReturnedValue(const TPrgData& p)
{
    return p.expr.returnValue.type == kTypeNone ? 1 : ValueToInt(p.expr.returnValue);
}

}  // namespace

std::optional<int32_t> RunEventLabel(int32_t location)
{
    TPrgData* p = CurrentProgram();
    if (p == nullptr || location < 0) return std::nullopt;
    if (gDepth >= kMaxEventRuns) {
        RunWarning("Too many events are running at once: the label at " + std::to_string(location) +
                   " was not run");
        return std::nullopt;
    }
    const StillRunning program(*p);
    const bool quitBefore = p->run.quitInEvent;
    const int32_t stackBefore = p->stack.Pointer();
    std::optional<int32_t> result;
    {
        const EventRunScope scope(*p, location);
        // A stack that refuses the markers has said so ("Too Many Pushes "); nothing runs.
        if (p->stack.PushInt(kEventRunMarker) && p->stack.PushInt(p->tempMark)) {
            RunEventLoop();
            TPrgData* now = program.get();
            // A fatal error ends the run the same way, but leaves the markers on the stack.
            if (now != nullptr && now == CurrentProgram() && now->run.eventReturn &&
                now->stack.Pointer() <= stackBefore)
                result = ReturnedValue(*now);
        }
    }
    gLastResult = result.value_or(1);
    if (TPrgData* now = program.get()) {
        QuitIfStopped(*now, quitBefore);
        // A posted end is handled now, unless a function body still waits for its value.
        if (program.get() != nullptr && now->run.stopFlag && now->expr.callStates.empty())
            Services().loopPlatform->ProcessAllMessages(*now, true);
    }
    return result;
}

std::optional<int32_t> RunEventLabelByName(std::string_view name)
{
    TPrgData* p = CurrentProgram();
    if (p == nullptr) return std::nullopt;
    return RunEventLabel(p->FindLabel(UpperCase1252(name)));
}

void RunEventLoop()
{
    TPrgData* p = CurrentProgram();
    if (p == nullptr) return;
    p->run.breakFlag = false;
    if (p->run.stopFlag || p->run.quitInEvent) return;
    RunLoop(LoopMode::Event);
}

void ResumeAtLocation(int32_t position)
{
    // The marker of the event CHAIN interrupted went with that run's frames when it ended,
    // so the resumed run brings a marker of its own for the RET that ends it.
    RunEventLabel(position);
}

int32_t EventResult()
{
    return gLastResult;
}

int EventRunDepth()
{
    return gDepth;
}

void SetQuitAfterEvent(std::function<void(TPrgData&)> quit)
{
    QuitHook() = std::move(quit);
}

}  // namespace qel
