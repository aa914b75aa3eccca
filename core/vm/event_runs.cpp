// Event runs and resumption on the one execute loop.
#include "core/vm/event_runs.h"

#include <memory>
#include <utility>

#include "core/program/fld_desc.h"
#include "core/program/program.h"
#include "core/program/stack.h"
#include "core/values/values.h"
#include "core/vm/execute_loop.h"

namespace qel {

namespace {

int gDepth = 0;
int32_t gLastResult = 1;

std::function<void(TPrgData&)>& QuitHook()
{
    static std::function<void(TPrgData&)> hook;
    return hook;
}

void QuitIfStopped(TPrgData& p)
{
    if (p.run.stopFlag && QuitHook()) QuitHook()(p);
}

// Puts the stack pointer back where it was before the run: a run that ended without its RET
// leaves its frame, and later RETs would pop the wrong one.
void DropFramesAbove(TPrgData& p, int32_t pointer)
{
    if (p.stack.Pointer() > pointer) p.stack.MovePointer(pointer - p.stack.Pointer(), true);
}

}  // namespace

std::optional<int32_t> RunEventLabel(int32_t location)
{
    TPrgData* p = CurrentProgram();
    if (p == nullptr || location < 0) return std::nullopt;
    const int32_t serial = p->serialNumber;
    const int32_t stackBefore = p->stack.Pointer();
    if (!p->stack.PushInt(kEventRunMarker) || !p->stack.PushInt(p->tempMark)) {
        DropFramesAbove(*p, stackBefore);
        return std::nullopt;
    }
    // What the interrupted statement still needs once the event is over.
    std::unique_ptr<SavedInstruction> caller = p->SaveInstruction();
    const Instruction instruction = p->run.currentInstruction;
    const int32_t counter = p->run.programCounter;
    const int32_t tempUsed = p->tempUsed;
    const int32_t tempMark = p->tempMark;

    p->run.eventReturn = false;
    ++p->run.eventNesting;
    ++gDepth;
    p->run.programCounter = location;
    RunEventLoop();
    --gDepth;

    TPrgData* now = CurrentProgram();
    if (now != p || now->serialNumber != serial) return std::nullopt;
    std::optional<int32_t> result;
    if (p->run.eventReturn)
        result = p->expr.returnValue.type == kTypeNone ? 1 : ValueToInt(p->expr.returnValue);
    gLastResult = result.value_or(1);

    DropFramesAbove(*p, stackBefore);
    p->RestoreInstruction(std::move(caller));
    p->run.currentInstruction = instruction;
    p->run.programCounter = counter;
    p->tempUsed = tempUsed;
    p->tempMark = tempMark;
    p->run.eventReturn = false;
    --p->run.eventNesting;
    QuitIfStopped(*p);
    return result;
}

void RunEventLoop()
{
    TPrgData* p = CurrentProgram();
    if (p == nullptr || p->run.stopFlag) return;
    RunProgramLoop();
}

void ResumeAtLocation(int32_t position)
{
    TPrgData* p = CurrentProgram();
    if (p == nullptr || position < 0) return;
    const int32_t serial = p->serialNumber;
    p->run.programCounter = position;
    RunEventLoop();
    TPrgData* now = CurrentProgram();
    if (now == p && now->serialNumber == serial) QuitIfStopped(*p);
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
