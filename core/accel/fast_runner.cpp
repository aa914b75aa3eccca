// The runner: the statement at the counter and those after it, each by its form's handler,
// for as long as the polls between them are quiet.
#include "core/accel/fast_statements.h"

#include "core/accel/accel_state.h"
#include "core/accel/form_handlers.h"
#include "core/accel/text_ends.h"
#include "core/program/program.h"
#include "core/program/trace.h"
#include "core/shared/runtime_services.h"
#include "core/vm/assignment_commands.h"
#include "core/vm/execute_loop.h"
#include "core/vm/operands.h"

namespace qel {
namespace accel {

// Temporary memory nearly used up, or resolutions nested nearly as deep as they may go: the
// general way reports it where it runs short. No fast statement takes any, resolves anything
// or opens a trace.
bool FastStatementsMayRun(const TPrgData& p)
{
    return !TraceOn() && FastPathsEnabled() && p.tempSize - p.tempUsed >= kFastTempReserve &&
           ResolveDepth() + kResolvesInBody <= kMaxResolveDepth;
}

namespace {

// The run-state flags (no short cuts: they are plain loads).
bool FlagsUp(const TPrgData& p)
{
    return p.qel32 | p.run.stopFlag | p.run.breakFlag | p.run.trapPending | p.run.chainPending |
           p.run.nestedReturn | p.run.eventReturn;
}

// The runner: one handler per form.
FastRun RunFrom(TPrgData& p, QuietPolls& quietPolls, WaitingMarks& waiting)
{
    QuietPolls* polls = &quietPolls;
    const int32_t count = p.InstructionCount();
    FastStatementCache& cache = AccelOf(p).statements;
    if (cache.specVersion != p.specVersion ||
        cache.statements.size() != static_cast<std::size_t>(count)) [[unlikely]]
        RefreshCache(p);
    // The hooks' answers decide which stores redisplay and how.
    AssignmentHooks& hooks = *Services().assignmentHooks;
    if (cache.refreshVersion != hooks.RefreshVersion()) [[unlikely]]
        ForgetForms(cache, hooks.RefreshVersion());
    // Anything may have written since the last run.
    AccelOf(p).textEnds.Forget();
    CallStep calls;
    calls.framesRun = Services().loopServices->CallsMayRunInPlace() && &p == CurrentProgram() &&
                      !p.qel32;
    calls.refreshVersion = hooks.RefreshVersion();
    calls.polls = polls;
    calls.waiting = &waiting;
    RunEnd run(p);
    for (;;) {
        const int32_t position = run.position;
        if (static_cast<uint32_t>(position) >= static_cast<uint32_t>(count)) break;
        FastStatement& f = cache.statements[static_cast<std::size_t>(position)];
        // A statement not decoded yet has no shape either (the field table's version is
        // never 0), so one check serves both.
        if (f.shape != p.fieldsVersion) [[unlikely]] {
            if (f.kind == FastStatement::kUnknown) BuildAt(p, f, position);
            Decide(p, cache, hooks, f);
        }
        // A call looks at the marks itself: one that ends as it enters writes little.
        if (waiting.count != 0 && f.form != FastStatement::kCalled && Disturbs(f, waiting))
            [[unlikely]] {
            MakeMarks(p, waiting);
            // Hooks whose answers the marks changed decide the forms again.
            if (cache.refreshVersion != hooks.RefreshVersion()) break;
        }
        run.current = &f;
        int32_t next = position + 1;
        bool ran = false;
        // The commonest forms first, ahead of the table.
        if (f.form == FastStatement::kSummed) {
            AssignSum(f);
            ran = true;
        } else if (f.form == FastStatement::kStraight)
            ran = AssignStraight(f);
        else if (f.form == FastStatement::kNumberTest)
            ran = Branch(p, f, NumberTruth(f.valueCode->plan->kernels), count, next);
        else if (f.form == FastStatement::kCalled || f.form == FastStatement::kReturns) {
            // The statements a call makes current, and its RET's line, stay as they are.
            const CallFlow flow = f.form == FastStatement::kCalled
                                      ? RunCalled(p, f, position, calls)
                                      : RunReturns(p, f, position, calls);
            if (flow == CallFlow::kGeneral) break;
            run.made = &f;
            run.position = calls.next;
            run.ran = true;
            // A RET that ended a nested run ends this run too, with no poll after it; so does
            // a call that could not start (reported), whose flags the loop looks at first.
            if (flow == CallFlow::kLeft || FlagsUp(p)) [[unlikely]]
                return FastRun::kPollDue;
            if (flow == CallFlow::kEntered) {
                // A call entered: its function's statements come first, after the poll of the
                // FUNC that bound it as it entered.
                if (calls.func == nullptr) continue;
                run.current = calls.func;
                calls.func = nullptr;
            } else if (cache.refreshVersion != hooks.RefreshVersion()) {
                return FastRun::kPollDue;
            }
            if (!polls->Quiet()) return FastRun::kPollDue;
            continue;
        } else
            switch (f.form) {
            case FastStatement::kJoined:
                ran = AssignTexts(p, f);
                break;
            case FastStatement::kIntoElement:
                ran = AssignElement(p, f);
                break;
            case FastStatement::kCopied:
                ran = CopyIntoElement(p, f);
                break;
            case FastStatement::kAnyWay:
            case FastStatement::kFirst:
                if (f.kind != FastStatement::kAssign) {
                    ran = Branch(p, f, Condition(p, f), count, next);
                    break;
                }
                if (f.calls) {
                    MakeCurrent(p, f);
                    run.made = &f;
                }
                if (f.form == FastStatement::kFirst) {
                    f.form = AssignForm(p, f);
                    ++cache.formsVersion;
                }
                if (f.form == FastStatement::kSummed) {
                    AssignSum(f);
                    ran = true;
                    break;
                }
                ran = f.form == FastStatement::kStraight      ? AssignStraight(f)
                      : f.form == FastStatement::kIntoElement ? AssignElement(p, f)
                      : f.form == FastStatement::kCopied      ? CopyIntoElement(p, f)
                      : f.form == FastStatement::kJoined      ? AssignTexts(p, f)
                                                              : AssignAnyWay(p, f);
                break;
            case FastStatement::kTextTest:
            case FastStatement::kAnyTest:
                ran = Branch(p, f, Condition(p, f), count, next);
                break;
            case FastStatement::kCounter:
                ran = RunCounter(p, f, count, next);
                break;
            case FastStatement::kStepped:
                ran = RunStepped(p, f);
                break;
            case FastStatement::kEdited:
                ran = RunTextEdit(p, f);
                break;
            case FastStatement::kChosen:
                ran = RunChosen(p, cache, f, *polls, next, run);
                break;
            case FastStatement::kByKind:
                ran = RunByKind(p, f, count, next);
                break;
            default:
                break;
            }
        if (!ran) break;
        run.position = next;
        run.ran = true;
        if (f.shown) [[unlikely]] {
            RedisplayStored(p, f, waiting);
            // Hooks whose answers the redisplay changed decide the forms again.
            if (cache.refreshVersion != hooks.RefreshVersion()) return FastRun::kPollDue;
        }
        if (!polls->Quiet()) return FastRun::kPollDue;
    }
    return run.ran ? FastRun::kPolled : FastRun::kNone;
}

}  // namespace
}  // namespace accel

FastRun RunFastStatements(TPrgData& p, QuietPolls& polls)
{
    using namespace accel;
    if (FlagsUp(p) || !FastStatementsMayRun(p)) return FastRun::kNone;
    // What the loop runs next may look at the calls the run opened: their states are saved
    // before it can, however the run ends.
    WaitingMarks waiting;
    try {
        const FastRun ran = RunFrom(p, polls, waiting);
        if (&p == CurrentProgram()) {
            if (waiting.count != 0) MakeMarks(p, waiting);
            SaveCallFrames(p);
        }
        if (RedisplayDeferred()) [[unlikely]] {
            polls.GiveBack();  // the hooks may poll
            RunDeferredRedisplay();
            polls.TakeBack();
        }
        return ran;
    } catch (...) {
        if (&p == CurrentProgram()) {
            if (waiting.count != 0) MakeMarks(p, waiting);
            SaveCallFrames(p);
        }
        throw;
    }
}

}  // namespace qel
