// The execute loop, its dispatch tables and the polling between statements.
#include "core/vm/execute_loop.h"

#include <algorithm>
#include <exception>
#include <string>

#include "core/accel/fast_statements.h"
#include "core/output/control_services.h"
#include "core/program/language_tables.h"
#include "core/program/program.h"
#include "core/program/run_errors.h"
#include "core/program/stack.h"
#include "core/program/trace.h"
#include "core/shared/runtime_services.h"
#include "core/shared/runtime_settings.h"
#include "core/vm/assignment_commands.h"
#include "core/vm/expression_hooks.h"
#include "core/vm/flow_commands.h"
#include "core/vm/operands.h"
#include "core/vm/traps.h"
#include "platform/address_space.h"
#include "platform/input_waits.h"

namespace qel {

namespace {

void TraceStatementOf(const TPrgData& p)
{
    int record = CommandRecordByOpcode(p.run.currentInstruction.opcode);
    if (record < 0) record = kRecordABSJMP;
    TraceStatement(CommandRecord(record).keyword, p.SourceLine(), p.SourceName());
}

void Dispatch(TPrgData& p, LoopMode mode)
{
    const uint16_t opcode = p.run.currentInstruction.opcode;
    if (opcode == kOpcodeOPENV && p.print.destination != 'S' && mode == LoopMode::Program) {
        if (TraceOn()) TraceLine(" OPENV skipped while printing");
        return;
    }
    if (opcode >= kCommandSlots) return;
    if (CommandHandler handler = CommandTable()[opcode]) handler(p);
}

// Esc raises INT when INT is set to jump; other keys wait for the next entry.
void TakeKeys(TPrgData& p, LoopPlatform& platform)
{
    LoopServices& services = *Services().loopServices;
    if (services.TrapIgnored(p, kTrapINT)) return;
    bool interrupted = false;
    while (std::optional<KeyMessage> key = platform.TakeKeyMessage()) {
        if (key->message == WM_KEYDOWN && key->wParam == VK_ESCAPE &&
            services.TrapIsSet(p, kTrapINT)) {
            QueuedKeyMessages().clear();
            p.run.trapPending = true;
            p.run.pendingTrap = kTrapINT;
            interrupted = true;
            break;
        }
        QueuedKeyMessages().push_back(*key);
    }
    if (!interrupted) return;
    TraceInterrupt(p.SourceLine(), p.SourceName());
    services.RaisePendingTrap(p);
}

FastRun RunFastStatementsOf(TPrgData& p)
{
    QuietPolls polls(*Services().loopPlatform);
    return RunFastStatements(p, polls);
}

// An event run's pending chain starts the form program here; false: the run ends.
bool StartChained(TPrgData& p)
{
    const std::string target = p.run.chainTarget;
    Services().screen->StartFormProgram(target);
    // Nothing started: the program goes on after its CHAIN, as after a load failure.
    if (CurrentProgram() == &p && p.run.chainPending) p.run.chainPending = false;
    return false;
}

void EventPoll(TPrgData& p)
{
    if (p.screen.currentForm == 0) {
        Services().loopPlatform->PollBetweenStatements(p);
    } else if (p.screen.gridActionDepth > 0 || p.screen.popupPending) {
        // A grid's action or a menu about to pop up must not meet another event.
        Services().screen->RepaintCurrentForm(p);
    } else {
        Services().loopPlatform->ProcessAllMessages(p);
    }
}

// What follows every statement: the run ends when the program is gone or returns, or a flag
// or QUIT ends it; a pending trap is raised; then the poll. False when the run ends.
bool AfterStatement(uint16_t opcode, LoopMode mode)
{
    TPrgData* current = CurrentProgram();
    // Event runs (core/vm/event_runs.h) end on the RET that pops their marker.
    if (current == nullptr || current->run.nestedReturn || current->run.eventReturn) return false;
    const bool event = mode == LoopMode::Event;
    if (event && current->run.stopFlag) {
        // Held until the event's RET, so that its statements run as if no QUIT had come.
        current->run.stopFlag = false;
        current->run.quitInEvent = true;
    }
    if (!event && (current->run.breakFlag || current->run.stopFlag || opcode == kOpcodeQUIT)) {
        EndProgramRun(*current);
        return false;
    }
    if (current->run.trapPending) {
        Services().loopServices->RaisePendingTrap(*current);
        current = CurrentProgram();
        if (current == nullptr) return false;
    }
    if (current->run.chainPending) return event ? StartChained(*current) : false;
    if (event)
        EventPoll(*current);
    else
        Services().loopPlatform->PollBetweenStatements(*current);
    // A stop asked during the poll (the runtime's end) takes effect before another statement,
    // also for a program that started after the end was asked. An event run's own QUIT waits
    // for its RET.
    current = CurrentProgram();
    if (current != nullptr &&
        ((!event && current->run.stopFlag) || Settings().closingRuntime)) {
        EndProgramRun(*current);
        return false;
    }
    return true;
}

// One statement and the polling after it; false when the run ends. A run of fast statements
// counts as one step: what a screen hook did in it is seen as after any statement.
bool RunStep(TPrgData& p, LoopMode mode)
{
    switch (RunFastStatementsOf(p)) {
    case FastRun::kPollDue:
        return AfterStatement(kOpcodeNOP, mode);
    case FastRun::kPolled:
    case FastRun::kNone:
        break;
    }
    p.MarkTemp();
    if (p.run.programCounter < 0 || p.run.programCounter >= p.InstructionCount()) {
        if (TraceOn())
            TraceLine(" End of program code: QUIT @ PrgLineNum: " + std::to_string(p.SourceLine()) +
                      " " + p.SourceName());
        EndProgramRun(p);
        return false;
    }
    if (!FetchInstruction(p)) {
        RunFatal("Statement operands outside the program's spec code at position " +
                 std::to_string(p.run.programCounter - 1));
        EndProgramRun(p);
        return false;
    }
    if (TraceOn()) TraceStatementOf(p);
    const uint16_t opcode = p.run.currentInstruction.opcode;
    Dispatch(p, mode);

    if (TPrgData* current = CurrentProgram();
        current != nullptr && !current->run.nestedReturn && !current->run.eventReturn) {
        current->entry.resumePosition = 0;
        current->ReleaseStatementTemp();
    }
    return AfterStatement(opcode, mode);
}

void EndAfterFault(const std::string& text)
{
    RunFatal(text);
    try {
        if (TPrgData* p = CurrentProgram()) EndProgramRun(*p);
    } catch (...) {
        // The run is over either way; a second fault has nothing left to stop.
        if (TPrgData* p = CurrentProgram()) p->run.stopFlag = true;
    }
}

// Where this run of the loop would end, a call the accelerator runs as a frame of it ends
// instead, as its nested run would have, and its caller goes on: true while the loop goes on.
bool ReturnToCaller(LoopMode mode)
{
    for (;;) {
        switch (EndCallFrame(LoopDepth())) {
        case FrameEnd::kNone:
            return false;
        case FrameEnd::kCallerCalls:
            return true;
        case FrameEnd::kCallerDone:
            // The caller's statement is done: what follows it, which may end this frame too.
            if (AfterStatement(kOpcodeNOP, mode)) return true;
            break;
        }
    }
}

// One step, or where the run would end the frame it ends instead; false when the run ends.
// No exception leaves it.
bool StepOrReturn(TPrgData& p, LoopMode mode)
{
    try {
        return RunStep(p, mode) || ReturnToCaller(mode);
    } catch (const AddressFault& fault) {
        EndAfterFault(std::string("Invalid memory access: ") + fault.what());
    } catch (const std::exception& e) {
        EndAfterFault(std::string("Internal error: ") + e.what());
    } catch (...) {
        EndAfterFault("Internal error");
    }
    // The fault ended the program: the frames of this run end with it.
    try {
        return ReturnToCaller(mode);
    } catch (...) {
        return false;
    }
}

// A run of the loop, counted while it is open; the call frames opened in it go with it.
struct LoopRun {
    LoopRun() { ++loop_detail::loops; }
    ~LoopRun()
    {
        DropCallFrames(loop_detail::loops);
        --loop_detail::loops;
    }
    LoopRun(const LoopRun&) = delete;
    LoopRun& operator=(const LoopRun&) = delete;
};

}  // namespace

// ---- Tables ----------------------------------------------------------------------------

std::array<CommandHandler, kCommandSlots>& CommandTable()
{
    static std::array<CommandHandler, kCommandSlots> table{};
    return table;
}

std::array<FunctionHandler, kFunctionSlots>& FunctionTable()
{
    static std::array<FunctionHandler, kFunctionSlots> table{};
    return table;
}

void CmdNOP(TPrgData&) { }

void InitFunctionTable()
{
    // Slot n is the handler of FunctionNameList entry n; the function library fills them.
    FunctionTable().fill(nullptr);
}

std::vector<KeyMessage>& QueuedKeyMessages()
{
    static std::vector<KeyMessage> queued;
    return queued;
}

void LoopPlatform::PollBetweenStatements(TPrgData& p)
{
    const QueueStatus status = LookAtQueue();
    if (status.keys) TakeKeys(p, *this);
    // Nothing below touches `p`: every call may change or end the current program.
    if (status.paint || status.mouse) PumpScreen();
    if (status.posted) DispatchSystemCommands();
    DispatchApplicationMessages();
    EndLook();
}

// ---- Running ----------------------------------------------------------------------------

bool FetchInstruction(TPrgData& program)
{
    const std::optional<Instruction> i = program.FetchInstruction(program.run.programCounter);
    if (!i) return false;
    program.run.currentInstruction = *i;
    ++program.run.programCounter;
    return program.LoadOperands(i->specOffset, i->operandLength);
}

void JumpToOperand(TPrgData& program, std::size_t operandOffset)
{
    uint32_t position = OperandDword(program, operandOffset);
    if (program.qel32) position /= kQel32InstructionSize;
    if (position >= static_cast<uint32_t>(program.InstructionCount())) {
        RunFatal("Invalid code position: " + std::to_string(position));
        return;
    }
    program.run.programCounter = static_cast<int32_t>(position);
}

void EndProgramRun(TPrgData& program)
{
    Services().expressionHooks->DiscardCallStates(program);
    program.run.stopFlag = true;
}

void RunProgramLoop()
{
    RunLoop(LoopMode::Program);
}

void RunLoop(LoopMode mode)
{
    TPrgData* p = CurrentProgram();
    if (p == nullptr) return;
    const RunningCode running;
    p->run.breakFlag = false;
    const LoopRun run;
    while ((p = CurrentProgram()) != nullptr)
        if (!StepOrReturn(*p, mode)) return;
}

namespace {

struct NestedRunCount {
    NestedRunCount() { ++loop_detail::nestedRuns; }
    ~NestedRunCount() { --loop_detail::nestedRuns; }
    NestedRunCount(const NestedRunCount&) = delete;
    NestedRunCount& operator=(const NestedRunCount&) = delete;
};

}  // namespace

bool RefuseNestedRun(TPrgData& program)
{
    if (loop_detail::nestedRuns < kMaxNestedRuns) return false;
    program.stack.MovePointer(kStackSize + 1, false);  // refused, with the full stack's message
    return true;
}

void RunNestedAt(int32_t position)
{
    TPrgData* p = CurrentProgram();
    if (p == nullptr) return;
    if (RefuseNestedRun(*p)) return;
    if (!Services().loopServices->PushNestedMarkers(*p)) return;
    const int32_t serial = p->serialNumber;
    // What the caller's statement still needs once the label returns; the stack keeps the
    // mark too, but this run's own statements move it.
    SavedInstruction caller;
    p->SaveInstructionTo(caller);
    const int32_t mark = p->tempMark;
    const Instruction instruction = p->run.currentInstruction;
    Services().expressionHooks->SaveCallState(*p);
    p->run.programCounter = position;
    {
        const FreshResolveChain chain;
        const NestedRunCount count;
        RunProgramLoop();
    }
    TPrgData* now = CurrentProgram();
    if (now == nullptr || now != p || now->serialNumber != serial) return;
    try {
        Services().expressionHooks->RestoreCallState(*now);
    } catch (...) {
        EndAfterFault("Internal error");
    }
    now->RestoreInstructionFrom(caller);
    now->run.currentInstruction = instruction;
    now->tempMark = mark;
    now->run.nestedReturn = false;
}

}  // namespace qel
