// Calls of user-defined functions run without a nested run of the loop.
#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <span>
#include <utility>

#include "core/accel/accel_state.h"
#include "core/accel/fast_statements.h"
#include "core/accel/form_handlers.h"
#include "core/program/program.h"
#include "core/runtime/runtime_services.h"
#include "core/vm/evaluator.h"
#include "core/vm/execute_loop.h"
#include "core/vm/function_args.h"
#include "core/vm/operands.h"

namespace qel {
namespace accel {

namespace {

// An argument of the call being bound, read where it lies (the caller's temporaries are
// still in place); false when it is no number.
[[gnu::always_inline]] inline bool ArgumentValue(const TPrgData& p, const PlannedOperand& arg,
                                                 Scalar& out)
{
    switch (arg.source) {
    case PlannedOperand::kLiteral:
        scalar_detail::Literal(arg, out);
        return true;
    case PlannedOperand::kConst:
        return scalar_detail::ReadConst(ProgramMemory().view(), arg, out) && out.type != kTypeAlpha;
    default:
        return LoadScalar(p, arg, out) && out.type != kTypeAlpha;
    }
}

constexpr std::size_t kMaxFastParameters = 8;

// A parameter's place when FUNC may bind it in place: a plain own field of a number type
// that is no temporary.
bool ParameterPlace(const TPrgData& p, const Operand& param, FastPlace& out, uint8_t*& at)
{
    if (param.type != 'F') return false;
    const int32_t index = PlanOperand(p, 'F', param.ref).index;
    // Entries below the first own field change without a version.
    if (index < 0 || static_cast<uint32_t>(index) < p.header.firstOwnField) return false;
    const TFieldEntry* e = scalar_detail::EntryAt(p.Fields(), index);
    if (!PlainTarget(e) || e->type == kTypeAlpha) return false;
    out = PlaceOf(*e);
    // Bytes outside the committed part: the general way reports it as it binds.
    if (!ProgramMemory().valid(out.data, static_cast<std::size_t>(StorageWidth(out.type, 0))))
        return false;
    at = BytesOf(out);
    return true;
}

// How FUNC binds these arguments, planned for the field table as it is; not fit when it
// cannot bind them in place (a parameter bound is unfit, or there are too many).
void PlanBindings(const TPrgData& p, const FastStatement& f, const std::vector<Operand>& arguments,
                  const std::vector<int32_t>* writers, CallPlan& plan)
{
    plan.fieldsVersion = p.fieldsVersion;
    plan.fit = false;
    plan.bindings.clear();
    const std::size_t n = std::min(arguments.size(), f.parameters.size());
    if (n > kMaxFastParameters) return;
    for (std::size_t i = 0; i < n; ++i) {
        const Operand& arg = arguments[i];
        if (arg == f.parameters[i]) continue;
        CallBinding& b = plan.bindings.emplace_back();
        if (!ParameterPlace(p, f.parameters[i], b.parameter, b.parameterAt)) return;
        b.argument = PlanOperand(p, arg.type, arg.ref);
        if (writers != nullptr && i < writers->size()) b.fromRecord = (*writers)[i];
        b.reread = i > 0 && arg.type == 'F' && b.fromRecord < 0;
    }
    plan.fit = true;
}

// The plan for binding a call's arguments: a call site's own, when it has one, kept for the
// FUNC at that position, since its arguments never change; otherwise FUNC's, kept for the
// arguments it bound last. Nullptr when FUNC cannot bind them in place.
const CallPlan* PlanFor(const TPrgData& p, const FastStatement& func, int32_t position,
                        const std::vector<Operand>& arguments, const std::vector<int32_t>* writers,
                        CallPlan* site)
{
    CallPlan& plan = site != nullptr ? *site : func.plan;
    const bool current =
        plan.fieldsVersion == p.fieldsVersion &&
        (site != nullptr ? site->func == position : func.planArguments == arguments);
    if (!current) {
        PlanBindings(p, func, arguments, site != nullptr ? writers : nullptr, plan);
        if (site != nullptr)
            site->func = position;
        else
            func.planArguments = arguments;
    }
    return plan.fit ? &plan : nullptr;
}

// FUNC's bindings, every value read before the first store.
struct Binding {
    const CallPlan* plan = nullptr;
    // Only the values of the arguments bound are written and read: left unset, as the
    // registers are.
    std::array<Scalar, kMaxFastParameters> values;
};

// The arguments' values for a plan fit, those the caller's code computed from `regs`, its
// registers: false when one is no number.
bool ReadArguments(const TPrgData& p, const CallPlan& plan, Binding& b, const Scalar* regs)
{
    b.plan = &plan;
    const std::vector<CallBinding>& bindings = plan.bindings;
    for (std::size_t i = 0; i < bindings.size(); ++i) {
        const int32_t from = bindings[i].fromRecord;
        if (from < 0) {
            if (!ArgumentValue(p, bindings[i].argument, b.values[i])) return false;
        } else if (regs == nullptr || regs[from].type == kTypeAlpha) {
            return false;
        } else {
            b.values[i] = regs[from];
        }
    }
    return true;
}

// CmdFUNC and BindArguments for numbers, up to the stores, for the FUNC at `position`: false
// (nothing done) when the general way must bind.
bool PrepareBinding(const TPrgData& p, const FastStatement& f, int32_t position,
                    const std::vector<Operand>& arguments, std::size_t callLevel, CallPlan* site,
                    const std::vector<int32_t>* writers, const Scalar* regs, Binding& b)
{
    // A library call's values bind instead, to a FUNC with parameters.
    if (!f.parameters.empty() && ValuesPassedAt(p, callLevel)) return false;
    const CallPlan* plan = PlanFor(p, f, position, arguments, writers, site);
    return plan != nullptr && ReadArguments(p, *plan, b, regs);
}

// The stores of the calls run in place for one statement, oldest first: where each went and
// the bytes it replaced, until the outermost call is done or puts them back.
class KeptStores {
public:
    static constexpr std::size_t kMost = 256;
    KeptStores() { }  // not value-initialized: the stores are written before they are read
    bool HasRoom(std::size_t n) const { return count_ + n <= kMost; }
    [[gnu::always_inline]] void Keep(uint8_t* at, char type)
    {
        Store& s = stores_[count_++];
        s.at = at;
        s.width = static_cast<uint8_t>(StorageWidth(type, 0));
        switch (s.width) {
        case 1:
            s.bytes = loadLE<uint8_t>(at);
            break;
        case 2:
            s.bytes = loadLE<uint16_t>(at);
            break;
        case 4:
            s.bytes = loadLE<uint32_t>(at);
            break;
        default:
            s.bytes = loadLE<uint64_t>(at);
            break;
        }
    }
    void PutBack()
    {
        while (count_ > 0) {
            const Store& s = stores_[--count_];
            std::array<uint8_t, 8> le{};
            storeLE<uint64_t>(le.data(), s.bytes);
            std::memcpy(s.at, le.data(), s.width);
        }
    }

private:
    struct Store {
        uint8_t* at;
        uint64_t bytes;
        uint8_t width;
    };
    std::array<Store, kMost> stores_;  // left unset beyond `count_`, as registers are
    std::size_t count_ = 0;
};

// Each argument stored into its parameter in turn, each store kept when `kept` is given.
[[gnu::always_inline]] inline void Bind(const TPrgData& p, Binding& b, KeptStores* kept = nullptr)
{
    const std::vector<CallBinding>& bindings = b.plan->bindings;
    for (std::size_t i = 0; i < bindings.size(); ++i) {
        const CallBinding& c = bindings[i];
        if (c.reread) ArgumentValue(p, c.argument, b.values[i]);
        if (kept != nullptr) kept->Keep(c.parameterAt, c.parameter.type);
        StoreAt(c.parameterAt, c.parameter, b.values[i]);
    }
}

}  // namespace

bool RunFunc(TPrgData& p, const FastStatement& f)
{
    static const std::vector<Operand> kNone;
    const CallState* call = CurrentCall(p);
    const std::vector<Operand>& arguments = call != nullptr ? call->arguments : kNone;
    Binding b;
    // No call site keeps a plan here: the position is not needed.
    if (!PrepareBinding(p, f, -1, arguments, p.expr.callStates.size(), nullptr, nullptr, nullptr,
                        b))
        return false;
    Bind(p, b);
    return true;
}

namespace {

// ---- Calls run in place ------------------------------------------------------------------
//
// A call of a user-defined function runs in place of the nested run when its FUNC binds
// numbers and the statements after it, up to the RET that ends the function, are straight
// number assignments and conditions, jumps forward and RETs of a number: a literal, a code,
// or a code with one call, which runs in place the same way, as deep as the nested runs could
// go. Every store a call makes is kept with the bytes it replaced until the outermost call is
// done: a call that cannot finish (a call it makes must take the nested run, an element lies
// outside its array, the polls would not all be quiet) puts them all back, and the general
// way then runs the statement on the fields as they were.

// The calls run in place for one statement: the polls after each FUNC and each statement of
// their bodies, counted as they run, and the calls open, for each of which a nested run would
// hold a frame on the stack and its caller's temporaries.
struct CallRun {
    explicit CallRun(QuietPolls& quiet) : polls(quiet) { }
    QuietPolls& polls;
    KeptStores kept;
    int polled = 0;
    int32_t depth = 0;
};

// The temporaries a caller holds while its call runs: its code's results before the call,
// each at most a real's width.
constexpr int32_t kTempPerCall = 8 * static_cast<int32_t>(kMaxRegisters);

// The most statements between FUNC and the RET that ends the function.
constexpr int32_t kMaxBodyLength = 16;

// Whether a statement of a function's body runs in place: a number's assignment or condition
// found straight, with no screen refresh; a jump forward inside the body; a RET; a
// no-operation.
bool SureInBody(const TPrgData& p, const FastStatement& f, int32_t position, int32_t ret)
{
    const auto sure = [&p](const FastStatement& s, FastStatement::Form form) {
        return s.shape == p.fieldsVersion && s.form == form;
    };
    switch (f.kind) {
    case FastStatement::kNop:
    case FastStatement::kRet:
        return true;
    case FastStatement::kJump:
        return f.jump > position && f.jump <= ret;
    case FastStatement::kAssign:
        return sure(f, FastStatement::kStraight) && !f.shown;
    case FastStatement::kIf:
        return sure(f, FastStatement::kNumberTest) &&
               (f.ifKind == 'T' ? position + 2 <= ret : f.jump > position && f.jump <= ret);
    default:
        return false;
    }
}

// The body of the FUNC at `func` when it runs in place: the position of the RET that ends it,
// found as the first RET no statement before it can jump past; -1 when the body has a
// statement that may not run in place, or is longer than kMaxBodyLength.
int32_t BodyEnd(TPrgData& p, FastStatementCache& cache, int32_t func)
{
    const int32_t last = std::min(p.InstructionCount() - 1, func + 1 + kMaxBodyLength);
    int32_t reach = func + 1;  // the furthest position a statement before can jump to
    for (int32_t i = func + 1; i <= last; ++i) {
        const FastStatement& f = FormAt(p, cache, i);
        if (f.kind == FastStatement::kRet && i >= reach) return i;
        if (f.kind == FastStatement::kJump || (f.kind == FastStatement::kIf && f.ifKind == 'D'))
            reach = std::max(reach, f.jump);
        else if (f.kind == FastStatement::kIf)
            reach = std::max(reach, i + 2);
        if (f.kind != FastStatement::kNop && f.kind != FastStatement::kJump &&
            f.kind != FastStatement::kAssign && f.kind != FastStatement::kIf &&
            f.kind != FastStatement::kRet)
            return -1;
    }
    return -1;
}

// Whether every statement between the FUNC at `at` and its RET at `ret` runs in place.
bool BodySure(const TPrgData& p, const FastStatement* func, int32_t at, int32_t ret)
{
    for (int32_t i = at + 1; i < ret; ++i)
        if (!SureInBody(p, func[i - at], i, ret)) return false;
    return true;
}

// The FUNC a call runs, and in `end` the RET that ends its body, found now; -1 when the call
// must take the nested run.
int32_t FunctionOf(TPrgData& p, FastStatementCache& cache, const UserCallRecord& call, int32_t& end)
{
    const int32_t target = p.LabelPosition(call.label);
    // The forms are looked up only where they need no new room: a caller may be holding one.
    if (target < 0 || static_cast<std::size_t>(target) + 1 >= cache.statements.size() ||
        FormAt(p, cache, target).kind != FastStatement::kFunc)
        return -1;
    end = BodyEnd(p, cache, target);
    return end < 0 ? -1 : target;
}

bool CallInPlace(TPrgData& p, CallRun& run, const UserCallRecord& call, CallPlan* site,
                 const std::vector<int32_t>* writers, const Scalar* regs, Scalar& value);

// A code with one call of a user-defined function, the call run in place: the records before
// the call, the call, then the kernels after it when they are ready for the call's value, or
// else the records after it, compiled into kernels for the next time.
bool CodeWithCall(TPrgData& p, CallRun& run, const DecodedExprCode& code, CallPlan& site,
                  Scalar& value)
{
    Scalar regs[kMaxRegisters];
    KernelProgram& k = code.plan->kernels;
    if (code.plan->recordsBeforeCall) {
        if (scalar_detail::KernelsReady(k, p.fieldsVersion))
            scalar_detail::RunStepsBeforeCall(k, code.plan->callWriters, regs);
        else if (!EvalBeforeCall(p, code, regs))
            return false;
    }
    const auto at = static_cast<std::size_t>(code.plan->callRecord);
    Scalar& result = regs[at];
    if (!CallInPlace(p, run, std::get<UserCallRecord>(code.records[at]), &site,
                     &code.plan->callWriters, regs, result))
        return false;
    // The kernels may have been compiled by the call, for a code that calls itself.
    if (scalar_detail::KernelsReady(k, p.fieldsVersion) &&
        scalar_detail::KernelsTakeCall(k, result)) {
        scalar_detail::NumberResult(
            k,
            scalar_detail::KernelsAfterCall(k, code.plan->callRecord,
                                            {result.real, result.integer, true}),
            value);
        return true;
    }
    if (!EvalAfterCall(p, code, regs, value) || value.type == kTypeAlpha) return false;
    // Every field has been read: the steps can be compiled.
    if (k.version != p.fieldsVersion) scalar_detail::CompileKernels(p, code, &result);
    return true;
}

// A RET reached: its line is the program's, as loading it makes it before its value is worked
// out (a call in the value loads statements of its own after it), and its value a number, in
// the shape the general way leaves it in.
[[gnu::always_inline]] inline bool Returned(TPrgData& p, CallRun& run, const FastStatement& ret,
                                            Scalar& value)
{
    if (ret.hasLine) {
        p.run.sourceLine = ret.line;
        p.run.sourceNameIndex = ret.nameIndex;
    }
    const DecodedExprCode* code = ret.valueCode;
    if (code != nullptr && code->plan->callRecord >= 0)
        return CodeWithCall(p, run, *code, ret.plan, value);
    if (code != nullptr && scalar_detail::KernelsReady(code->plan->kernels, p.fieldsVersion) &&
        !code->plan->kernels.texts)
        return scalar_detail::RunNumberKernels(code->plan->kernels, value);
    return LoadStatementScalar(p, ret.value, code, value, nullptr) && value.type != kTypeAlpha;
}

// The statements of a called function from the one after its FUNC at `at` (each runs in place,
// see BodySure) to the RET they reach, each but RET followed by its poll.
[[gnu::always_inline]] inline bool RunFunction(TPrgData& p, CallRun& run, const FastStatement* func,
                                               int32_t at, Scalar& value)
{
    for (int32_t i = at + 1;;) {
        const FastStatement& f = func[i - at];
        if (f.kind == FastStatement::kRet) return Returned(p, run, f, value);
        ++run.polled;
        switch (f.kind) {
        case FastStatement::kAssign: {
            const scalar_detail::KernelValue v =
                scalar_detail::RunNumberSteps(f.valueCode->plan->kernels);
            if (!v.ok) return false;
            if (!run.kept.HasRoom(1)) return false;
            run.kept.Keep(f.targetAt, f.targetPlace.type);
            StoreStraight(f, v);
            ++i;
            break;
        }
        case FastStatement::kIf: {
            KernelProgram& k = f.valueCode->plan->kernels;
            const scalar_detail::KernelValue v = scalar_detail::RunNumberSteps(k);
            if (!v.ok) return false;
            i = scalar_detail::NumberBool(k, v.whole) ? i + 1 : f.ifKind == 'T' ? i + 2 : f.jump;
            break;
        }
        case FastStatement::kJump:
            i = f.jump;
            break;
        default:
            ++i;
            break;
        }
    }
}

// One call run in place, a level deeper than the calls open: its FUNC's bindings, its body
// and its RET's value. False when it must take the nested run (its stores are put back with
// the others).
bool CallInPlace(TPrgData& p, CallRun& run, const UserCallRecord& call, CallPlan* site,
                 const std::vector<int32_t>* writers, const Scalar* regs, Scalar& value)
{
    // The frames and temporaries the nested runs would hold by now: the general way reports a
    // full stack or temporary memory where it runs short. Each nested run starts its chain of
    // resolutions afresh, so only the chain this call is made from counts against its limit.
    if (!p.stack.HasRoom(8 * (run.depth + 1)) ||
        p.tempSize - p.tempUsed < kFastTempReserve + run.depth * kTempPerCall)
        return false;
    if (ResolveDepth() + 1 + kResolvesInBody > kMaxResolveDepth ||
        NestedRunDepth() + run.depth + 1 > kMaxNestedRuns)
        return false;
    FastStatementCache& cache = AccelOf(p).statements;
    // FUNC binds a level deeper than its caller.
    const std::size_t level = p.expr.callStates.size() + 1 + static_cast<std::size_t>(run.depth);
    Binding b;
    int32_t at = -1, end = -1;
    // A call site that found its call fit before, with nothing it looked at changed since,
    // keeps where the function lies and how its arguments bind.
    if (site != nullptr && site->resolved && site->fit && site->specVersion == p.specVersion &&
        site->labelsVersion == p.labelsVersion && site->fieldsVersion == p.fieldsVersion) {
        at = site->func;
        end = site->ret;
        if (!BodySure(p, &cache.statements[static_cast<std::size_t>(at)], at, end) ||
            (!cache.statements[static_cast<std::size_t>(at)].parameters.empty() &&
             ValuesPassedAt(p, level)) ||
            !ReadArguments(p, *site, b, regs))
            return false;
    } else {
        at = FunctionOf(p, cache, call, end);
        if (at < 0 || !BodySure(p, &cache.statements[static_cast<std::size_t>(at)], at, end) ||
            !PrepareBinding(p, cache.statements[static_cast<std::size_t>(at)], at, call.args, level,
                            site, writers, regs, b))
            return false;
        if (site != nullptr) {
            site->ret = end;
            site->resolved = true;
            site->specVersion = p.specVersion;
            site->labelsVersion = p.labelsVersion;
        }
    }
    const FastStatement* func = &cache.statements[static_cast<std::size_t>(at)];
    if (!run.kept.HasRoom(b.plan->bindings.size())) return false;
    Bind(p, b, &run.kept);
    ++run.polled;  // the poll after FUNC
    ++run.depth;
    const bool ran = RunFunction(p, run, func, at, value);
    --run.depth;
    return ran;
}

// Calls run in place from one statement, by `calls`: done only when every poll they counted
// is quiet; otherwise, or when one cannot finish, every store they made is put back and the
// line is as it was. Done, they leave what the nested runs leave. (A look at the platform
// that finds work to do leaves the polls before it counted: the general way then reaches
// that look a few statements sooner, which is when a clock would have it anyway.)
template <typename Calls>
bool InPlace(TPrgData& p, QuietPolls& polls, Calls&& calls)
{
    // The nested run runs the current program, with the markers the stack's services push,
    // and stops on these flags (it clears the break flag, and the call state the pending trap).
    if (&p != CurrentProgram() || !Services().loopServices->CallsMayRunInPlace() ||
        (p.qel32 | p.run.stopFlag | p.run.chainPending | p.run.nestedReturn | p.run.eventReturn))
        return false;
    FastStatementCache& cache = AccelOf(p).statements;
    if (cache.specVersion != p.specVersion ||
        cache.statements.size() != static_cast<std::size_t>(p.InstructionCount()))
        return false;
    CallRun run(polls);
    const uint16_t line = p.run.sourceLine;
    const uint16_t name = p.run.sourceNameIndex;
    if (!calls(run) || !polls.Take(run.polled)) {
        run.kept.PutBack();
        p.run.sourceLine = line;
        p.run.sourceNameIndex = name;
        return false;
    }
    p.entry.resumePosition = 0;
    p.run.breakFlag = false;
    // Read by nobody once the call has taken it.
    p.expr.returnValue = TFldDesc{};
    p.expr.pendingCall.reset();
    return true;
}

}  // namespace

// An assignment's value that calls a user-defined function, the call run in place.
bool CallValue(TPrgData& p, const FastStatement& f, QuietPolls& polls, Scalar& value)
{
    return InPlace(p, polls,
                   [&](CallRun& run) { return CodeWithCall(p, run, *f.valueCode, f.plan, value); });
}

// An assignment that calls a user-defined function into a plain number field, the call run
// in place.
bool AssignCalled(TPrgData& p, const FastStatement& f, QuietPolls* polls)
{
    Scalar value;
    if (!CallValue(p, f, *polls, value)) return false;
    if (TakesAsItIs(f.targetPlace.type, value.type))
        StoreStraight(f, {value.real, value.integer, true});
    else
        StoreAt(f.targetAt, f.targetPlace, value);
    return true;
}

}  // namespace accel

using namespace accel;

bool RunQuickCall(TPrgData& p, const UserCallRecord& call, Scalar& value)
{
    // What a run of fast statements needs, as for the nested run's FUNC.
    if (!FastStatementsMayRun(p)) return false;
    QuietPolls polls(*Services().loopPlatform);
    return InPlace(p, polls, [&](CallRun& run) {
        return CallInPlace(p, run, call, nullptr, nullptr, nullptr, value);
    });
}

}  // namespace qel
