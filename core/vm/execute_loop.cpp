// The execute loop, its dispatch tables and the polling between statements.
#include "core/vm/execute_loop.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <algorithm>
#include <chrono>
#include <exception>
#include <string>

#include "core/accel/fast_statements.h"
#include "core/program/language_tables.h"
#include "core/program/program.h"
#include "core/program/run_errors.h"
#include "core/program/trace.h"
#include "core/runtime/program_control.h"
#include "core/vm/assignment_commands.h"
#include "core/vm/expression_hooks.h"
#include "core/vm/flow_commands.h"
#include "core/vm/operands.h"
#include "core/vm/traps.h"
#include "platform/address_space.h"
#include "platform/message_queue.h"

namespace qel {

namespace {

constexpr uint32_t kFirstApplicationMessage = 0xB000;
constexpr uint32_t kLastApplicationMessage = 0xFFFF;
// Painting more often than this only slows a computing program down.
constexpr auto kPumpInterval = std::chrono::milliseconds(10);

// Statements between two looks at the clock for painting: reading it costs more than most
// statements, and at any pace a statement can run, this many take well under the interval.
constexpr int kStatementsPerPumpCheck = 32;

class DefaultLoopPlatform final : public LoopPlatform {
public:
    // PollBetweenStatements' steps as they come out here, called directly: this look never
    // reports keys and always asks for a paint, and dispatching system commands and ending
    // the look do nothing, so a statement pays for no virtual call.
    void Poll()
    {
        if (--untilPumpCheck_ <= 0) {
            untilPumpCheck_ = kStatementsPerPumpCheck;
            PumpScreen();
        }
        DispatchApplicationMessages();
    }

    // Counts the poll after a statement when it would have nothing to do: no pump that would
    // paint and no application message waiting (others wait for the idle loop, maybe for
    // long). False (nothing counted) when the poll must run.
    bool QuietPoll()
    {
        const MessageQueue& queue = Queue();
        if (!queue.empty() && queue.peek(kFirstApplicationMessage, kLastApplicationMessage))
            return false;
        if (untilPumpCheck_ > 1) {
            --untilPumpCheck_;
            return true;
        }
        // The look at the clock is due: it has nothing to do when the screen was pumped
        // lately, or there is no screen.
        if (QCoreApplication::instance() != nullptr && !PumpedLately(Clock::now())) return false;
        untilPumpCheck_ = kStatementsPerPumpCheck;
        return true;
    }

    // What QuietPolls reads in place.
    int& UntilPumpCheck() { return untilPumpCheck_; }
    // The posted messages, found once.
    MessageQueue& Queue()
    {
        if (queue_ == nullptr) queue_ = &PostedMessages();
        return *queue_;
    }

    QueueStatus LookAtQueue() override
    {
        QueueStatus s;
        s.paint = true;
        s.posted = !PostedMessages().empty();
        return s;
    }
    std::optional<KeyMessage> TakeKeyMessage() override { return std::nullopt; }
    void PumpScreen() override
    {
        if (QCoreApplication::instance() == nullptr) return;
        const Clock::time_point now = Clock::now();
        if (PumpedLately(now)) return;
        lastPump_ = now;
        GateClosed gate;
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    // Window-manager commands reach Qt's own windows through the pump above.
    void DispatchSystemCommands() override { }
    void DispatchApplicationMessages() override
    {
        // Runs after every statement; an empty queue, the usual case, has nothing to scan.
        MessageQueue& queue = Queue();
        if (!queue.empty()) queue.dispatchRange(kFirstApplicationMessage, kLastApplicationMessage);
    }
    void EndLook() override { }

private:
    using Clock = std::chrono::steady_clock;
    bool PumpedLately(Clock::time_point now) const { return now - lastPump_ < kPumpInterval; }

    Clock::time_point lastPump_{};
    int untilPumpCheck_ = 0;
    MessageQueue* queue_ = nullptr;
};

DefaultLoopPlatform gDefaultPlatform;
LoopPlatform* gPlatform = &gDefaultPlatform;
// nullptr: the program stack and trap table's own services.
LoopServices* gServices = nullptr;

void TraceStatementOf(const TPrgData& p)
{
    int record = CommandRecordByOpcode(p.run.currentInstruction.opcode);
    if (record < 0) record = kRecordABSJMP;
    TraceStatement(CommandRecord(record).keyword, p.SourceLine(), p.SourceName());
}

void Dispatch(TPrgData& p)
{
    const uint16_t opcode = p.run.currentInstruction.opcode;
    if (opcode == kOpcodeOPENV && p.print.destination != 'S') {
        if (TraceOn()) TraceLine(" OPENV skipped while printing");
        return;
    }
    if (opcode >= kCommandSlots) return;
    if (CommandHandler handler = CommandTable()[opcode]) handler(p);
}

// Steps 11: Esc raises INT when INT is set to jump; other keys wait for the next entry.
void TakeKeys(TPrgData& p, LoopPlatform& platform)
{
    LoopServices& services = LoopServicesInstance();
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

void PollBetweenStatements(TPrgData& p)
{
    if (gPlatform == &gDefaultPlatform) {
        gDefaultPlatform.Poll();
        return;
    }
    LoopPlatform& platform = *gPlatform;
    const QueueStatus status = platform.LookAtQueue();
    if (status.keys) TakeKeys(p, platform);
    // Nothing below touches `p`: every call may change or end the current program.
    if (status.paint || status.mouse) platform.PumpScreen();
    if (status.posted) platform.DispatchSystemCommands();
    platform.DispatchApplicationMessages();
    platform.EndLook();
}

bool QuietDefaultPoll()
{
    return gDefaultPlatform.QuietPoll();
}

FastRun RunFastStatementsOf(TPrgData& p)
{
    // Only the default platform leaves a run sealed.
    if (gPlatform != &gDefaultPlatform) return RunFastStatements(p, nullptr);
    QuietPolls polls;
    return RunFastStatements(p, &polls);
}

// What follows every statement: the run ends when the program is gone or returns, or a flag
// or QUIT ends it; a pending trap is raised; then the poll. False when the run ends.
bool AfterStatement(uint16_t opcode)
{
    TPrgData* current = CurrentProgram();
    // Event runs (core/vm/event_runs.h) end on the RET that pops their marker.
    if (current == nullptr || current->run.nestedReturn || current->run.eventReturn) return false;
    if (current->run.breakFlag || current->run.stopFlag || opcode == kOpcodeQUIT) {
        EndProgramRun(*current);
        return false;
    }
    if (current->run.trapPending) {
        LoopServicesInstance().RaisePendingTrap(*current);
        current = CurrentProgram();
        if (current == nullptr) return false;
    }
    if (current->run.chainPending) return false;
    PollBetweenStatements(*current);
    return true;
}

// One statement and the polling after it; false when the run ends. A run of fast statements
// counts as one step: what a screen hook did in it is seen as after any statement.
bool RunStep(TPrgData& p)
{
    switch (RunFastStatementsOf(p)) {
    case FastRun::kPollDue:
        return AfterStatement(kOpcodeNOP);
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
    Dispatch(p);

    if (TPrgData* current = CurrentProgram();
        current != nullptr && !current->run.nestedReturn && !current->run.eventReturn) {
        current->entry.resumePosition = 0;
        current->ReleaseTemp();
    }
    return AfterStatement(opcode);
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

void InitCommandTable()
{
    auto& table = CommandTable();
    table.fill(nullptr);
    table[0] = CmdNOP;
    table[kOpcodeNOP] = CmdNOP;
    InstallTrapCommands(table);
    InstallAssignmentCommands(table);
    InstallFlowCommands(table);
    InstallProgramControlCommands(table);
}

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

LoopPlatform& LoopPlatformInstance()
{
    return *gPlatform;
}

void SetLoopPlatform(LoopPlatform* platform)
{
    gPlatform = platform != nullptr ? platform : &gDefaultPlatform;
}

LoopServices& LoopServicesInstance()
{
    return gServices != nullptr ? *gServices : StackLoopServices();
}

void SetLoopServices(LoopServices* services)
{
    gServices = services;
}

bool StackLoopServicesInUse()
{
    return gServices == nullptr;
}

bool QuietPollBetweenStatements()
{
    return gPlatform == &gDefaultPlatform && QuietDefaultPoll();
}

int& PollsBeforeClockLook()
{
    return gDefaultPlatform.UntilPumpCheck();
}

void QuietPolls::GiveBack()
{
    gDefaultPlatform.UntilPumpCheck() = taken_ - (quietTaken_ - quiet_);
}

void QuietPolls::TakeBack()
{
    taken_ = gDefaultPlatform.UntilPumpCheck();
    const bool waiting = !gDefaultPlatform.Queue().empty();
    quiet_ = quietTaken_ = waiting ? 0 : std::max(taken_ - 1, 0);
}

bool QuietPolls::Look()
{
    GiveBack();
    const bool quiet = QuietDefaultPoll();
    TakeBack();
    return quiet;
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
    ExpressionHooksInstance().DiscardCallStates(program);
    program.run.stopFlag = true;
}

void RunProgramLoop()
{
    TPrgData* p = CurrentProgram();
    if (p == nullptr) return;
    p->run.breakFlag = false;
    while ((p = CurrentProgram()) != nullptr) {
        try {
            if (!RunStep(*p)) return;
        } catch (const AddressFault& fault) {
            EndAfterFault(std::string("Invalid memory access: ") + fault.what());
            return;
        } catch (const std::exception& e) {
            EndAfterFault(std::string("Internal error: ") + e.what());
            return;
        } catch (...) {
            EndAfterFault("Internal error");
            return;
        }
    }
}

void RunNestedAt(int32_t position)
{
    TPrgData* p = CurrentProgram();
    if (p == nullptr || !LoopServicesInstance().PushNestedMarkers(*p)) return;
    const int32_t serial = p->serialNumber;
    // What the caller's statement still needs once the label returns; the stack keeps the
    // mark too, but this run's own statements move it.
    SavedInstruction caller;
    p->SaveInstructionTo(caller);
    const int32_t mark = p->tempMark;
    const Instruction instruction = p->run.currentInstruction;
    ExpressionHooksInstance().SaveCallState(*p);
    p->run.programCounter = position;
    RunProgramLoop();
    TPrgData* now = CurrentProgram();
    if (now == nullptr || now != p || now->serialNumber != serial) return;
    try {
        ExpressionHooksInstance().RestoreCallState(*now);
    } catch (...) {
        EndAfterFault("Internal error");
    }
    now->RestoreInstructionFrom(caller);
    now->run.currentInstruction = instruction;
    now->tempMark = mark;
    now->run.nestedReturn = false;
}

}  // namespace qel
