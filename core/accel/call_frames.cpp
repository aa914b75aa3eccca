// Calls of user-defined functions as frames of the loop: a quickened statement whose value
// calls a function (an assignment, a RET) pushes the nested-run markers, keeps where its code
// stands in a frame and goes on with the function's statements in the same loop, quickened
// or not; the RET that ends the function (quickened, or the general one, which the loop hands
// back through EndCallFrame) ends the frame, and the caller's code goes on from the call with
// its value. Recursion needs no nested loop. A function that is a FUNC bound quickened and a
// RET whose value needs no call (or an IF ... THEN RET that holds) ends as it enters, with no
// frame: nothing could look at one before its end. An assignment with one call whose site
// plan holds (PlannedCall) keeps no caller for such a call, unless its code must go on by its
// records, and opens any other frame itself, past the FUNC and a failing guard; a RET that
// ends such a frame gives its value to the caller's kernels and store at once
// (PlannedReturn). Each is a small function of its own: the general frame path (OpenFrame,
// TakeFrame, Resume, Tail) keeps everything the plan does not cover.
//
// Invariants:
//  - Frames nest as the nested runs they stand for would, innermost last, across programs
//    and runs of the loop; a frame belongs to the run of the loop it was opened in
//    (LoopDepth) and to its program, and is ended only by that run while that program is
//    current. A run of the loop that ends drops its frames, counted off as nested runs.
//  - A frame does what the nested run would: the same markers on the stack, the same
//    refusals and messages (BeginFrameCall), the same count of nested runs, the caller's
//    counter, temporaries and pending trap kept and given back, the caller's statement
//    current again when it goes on, the RET's line left. Its call state (what FUNC, RETVAL
//    and the end of the program read) is saved only once something may look: before the
//    runner hands the program back to the loop (SaveCallFrames), as of the call's start, so
//    a call that runs quickened to its RET saves nothing.
//  - The caller's code keeps its values in registers of its own (a window of the stack of
//    registers, one per caller in progress), never in temporaries. When its code cannot go
//    on quickened after a call (the value is no number, a record needs the general way, the
//    temporaries the general way would hold run short), the registers go into their
//    temporaries, as the evaluator would have left them, and the evaluator runs the rest of
//    the code and the statement ends by the general rules.
//  - A RET run quickened leaves the program's RET value as the call found it (empty): the
//    value goes to its caller, the one reader of it.
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <type_traits>
#include <span>
#include <utility>
#include <variant>

#include "core/accel/accel_state.h"
#include "core/accel/fast_statements.h"
#include "core/accel/form_handlers.h"
#include "core/program/program.h"
#include "core/program/stack.h"
#include "core/shared/runtime_services.h"
#include "core/vm/assignment_commands.h"
#include "core/vm/evaluator.h"
#include "core/vm/execute_loop.h"
#include "core/vm/function_args.h"
#include "core/vm/operands.h"
#include "core/vm/traps.h"

namespace qel {
namespace accel {

namespace {

// ---- Binding the arguments ---------------------------------------------------------------

// An argument of the call being bound, read where it lies; false when it is no number.
[[gnu::always_inline]] inline bool ArgumentValue(const TPrgData& p, const PlannedOperand& arg,
                                                 Scalar& out)
{
    switch (arg.source) {
    case PlannedOperand::kLiteral:
        scalar_detail::Literal(arg, out);
        return true;
    case PlannedOperand::kConst:
        return scalar_detail::ReadConst(scalar_detail::Memory().view(), arg, out) && out.type != kTypeAlpha;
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
    if (!scalar_detail::Memory().valid(out.data, static_cast<std::size_t>(StorageWidth(out.type, 0))))
        return false;
    at = BytesOf(out);
    return true;
}

// How FUNC binds these arguments, planned for the field table as it is; not fit when it
// cannot bind them in place (a parameter bound is unfit, or there are too many). An argument
// a frame's caller computed comes from its register (`writers`).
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
        // A nested run's value worked out by its caller: the entry of its temporary is the
        // caller's only until the function's statements reuse it, so the general way binds
        // it from the caller's saved temporaries.
        if (b.fromRecord < 0 && arg.type == 'F') {
            const TFieldEntry* e = p.FieldEntryRef(static_cast<int32_t>(arg.ref));
            if (e != nullptr && e->IsTemporary()) return;
        }
        b.reread = i > 0 && arg.type == 'F' && b.fromRecord < 0;
    }
    plan.fit = true;
}

// FUNC's plan for the call it binds, kept for the call it bound last: a frame's call record,
// or a nested run's arguments. Nullptr when FUNC cannot bind them in place.
const CallPlan* PlanFor(const TPrgData& p, const FastStatement& func,
                        const std::vector<Operand>& arguments, const UserCallRecord* call,
                        const std::vector<int32_t>* writers)
{
    CallPlan& plan = func.plan;
    const bool current = plan.fieldsVersion == p.fieldsVersion &&
                         (call != nullptr ? func.planCall == call
                                          : func.planCall == nullptr && func.planArguments == arguments);
    if (!current) {
        PlanBindings(p, func, arguments, writers, plan);
        func.planCall = call;
        if (call == nullptr) func.planArguments = arguments;
    }
    return plan.fit ? &plan : nullptr;
}

// An argument's value for its binding, one a frame's caller computed from `regs`, its
// registers: false when it is no number.
[[gnu::always_inline]] inline bool ArgumentOf(const TPrgData& p, const CallBinding& b,
                                              const Scalar* regs, Scalar& out)
{
    if (b.fromRecord < 0) return ArgumentValue(p, b.argument, out);
    if (regs == nullptr || regs[b.fromRecord].type == kTypeAlpha) return false;
    out = regs[b.fromRecord];
    return true;
}

// FUNC's bindings for a plan fit, every value read before the first store (a field read
// again as it is stored): false, nothing stored, when a value is no number.
[[gnu::always_inline]] inline bool BindArguments(const TPrgData& p, const CallPlan& plan,
                                                 const Scalar* regs)
{
    const CallBinding* bindings = plan.bindings.data();
    const std::size_t n = plan.bindings.size();
    if (n == 1) [[likely]] {
        const CallBinding& b = bindings[0];
        // A computed argument stores from its register where it lies.
        if (b.fromRecord >= 0) {
            if (regs == nullptr || regs[b.fromRecord].type == kTypeAlpha) return false;
            StoreAt(b.parameterAt, b.parameter, regs[b.fromRecord]);
            return true;
        }
        Scalar v;
        if (!ArgumentValue(p, b.argument, v)) return false;
        StoreAt(b.parameterAt, b.parameter, v);
        return true;
    }
    // Only the values of the arguments bound are written and read: left unset, as the
    // registers are.
    std::array<Scalar, kMaxFastParameters> values;
    for (std::size_t i = 0; i < n; ++i)
        if (!ArgumentOf(p, bindings[i], regs, values[i])) return false;
    for (std::size_t i = 0; i < n; ++i) {
        const CallBinding& c = bindings[i];
        if (c.reread) ArgumentValue(p, c.argument, values[i]);
        StoreAt(c.parameterAt, c.parameter, values[i]);
    }
    return true;
}

// ---- Frames ------------------------------------------------------------------------------

// A statement whose value calls, in progress: its code's values are in its window of
// registers (the window of its place among the callers), and what it does with the code's
// value once the code is done is its decoded statement's, the target as it resolved before
// the first call.
struct Caller {
    const FastStatement* statement = nullptr;
    uint32_t index = 0;  // its place among the callers
    Scalar* regs = nullptr;  // its window, which never moves once the registers are taken
    int32_t position = 0;
    // ASSIGN: the target's shape, and the field's or the element's bytes as the target
    // resolved before the call, in the part its form found committed.
    FastPlace place;
    uint8_t* at = nullptr;
    int32_t elemIndex = 0;
    bool shown = false;
    uint32_t refreshVersion = 0;
};

struct CallFrame {
    uint32_t caller = 0;  // its place among the callers
    Caller* owner = nullptr;  // that caller, which never moves while the frame is open
    int32_t record = 0;   // the call's record in the caller's code
    const UserCallRecord* call = nullptr;
    const std::vector<int32_t>* writers = nullptr;  // of its arguments, in the caller's code
    TPrgData* program = nullptr;
    int32_t serial = 0;
    int loop = 0;
    int32_t temps = 0;  // the temporaries the general way's caller would hold meanwhile
    CallerState state;  // what the nested run keeps of the caller
    bool saved = false;  // its call state, at p.expr.callStates[savedAt]
    std::size_t savedAt = 0;
};

// A stack of at most N items in storage taken as the program starts (untouched, it costs no
// memory): no push ever moves an item or asks the allocator.
template <class T, std::size_t N>
class Bounded {
public:
    bool empty() const { return size_ == 0; }
    bool full() const { return size_ == N; }
    std::size_t size() const { return size_; }
    T& operator[](std::size_t i) { return items_[i]; }
    T& back() { return items_[size_ - 1]; }
    // The new top, as the last one there left it: every member is written by the pusher.
    T& push()
    {
        return items_[size_++];
    }
    void pop_back() { --size_; }
    void resize(std::size_t n) { size_ = std::min(n, size_); }
    const T* begin() const { return items_.get(); }
    const T* end() const { return items_.get() + size_; }

private:
    std::unique_ptr<T[]> items_{new T[N]};
    std::size_t size_ = 0;
};

// The frames open, innermost last, and the callers in progress with their registers.
struct CallStack {
    // One caller for each frame and one about to call, each with kMaxRegisters registers.
    static constexpr std::size_t kCallers = kMaxNestedRuns + 2;
    Bounded<CallFrame, kMaxNestedRuns> frames;
    Bounded<Caller, kCallers> callers;
    std::unique_ptr<Scalar[]> registers{new Scalar[kCallers * kMaxRegisters]};
    std::size_t unsaved = 0;  // the innermost frames whose call state is not saved yet
    int32_t temps = 0;
    // A redisplay a caller's store asks for of hooks that may do more than mark: made once
    // the run it ended is over (RunDeferredRedisplay).
    struct Redisplay {
        TPrgData* program = nullptr;
        char kind = 0;
        uint32_t ref = 0;
        int32_t element = 0;
    };
    std::optional<Redisplay> deferred;
};

CallStack stack;

Scalar* RegistersOf(uint32_t caller)
{
    return &stack.registers[std::size_t{caller} * kMaxRegisters];
}

// A caller about to run its code, with a window of registers; nullptr when none is left.
Caller* TakeCaller(const FastStatement& f, int32_t position)
{
    if (stack.callers.full()) [[unlikely]]
        return nullptr;
    Caller& c = stack.callers.push();
    c.statement = &f;
    c.index = static_cast<uint32_t>(stack.callers.size() - 1);
    c.regs = RegistersOf(c.index);
    c.position = position;
    return &c;
}

uint32_t IndexOf(const Caller& c)
{
    return c.index;
}

// The caller is done: it and every caller it may have left behind go.
void GiveBack(const Caller& c)
{
    if (&c == &stack.callers.back()) [[likely]]
        stack.callers.pop_back();
    else
        stack.callers.resize(IndexOf(c));
}

// The temporaries the general way's caller holds while its call at `record` runs: the
// results of the records before it, each at most a real's width.
int32_t TempsBefore(int32_t record)
{
    return 8 * (record + 1);
}

// The innermost frame, when it is the current program's innermost call and this run of the
// loop opened it; nullptr otherwise.
CallFrame* FrameHere(const TPrgData& p)
{
    if (stack.frames.empty()) return nullptr;
    CallFrame& f = stack.frames.back();
    if (f.program != &p || f.serial != p.serialNumber || f.loop != LoopDepth()) return nullptr;
    // A nested run's call state after the frame's: the nested run's call is the innermost.
    if (f.saved && p.expr.callStates.size() != f.savedAt + 1) return nullptr;
    return &f;
}

// A number of a register into the temporary `ref`, as a record of the evaluator leaves it.
void StoreRegister(TPrgData& p, int32_t ref, const Scalar& v)
{
    std::array<uint8_t, 8> bytes{};
    const int32_t size = StorageWidth(v.type, v.dispLen);
    if (v.type == kTypeReal)
        storeLE<double>(bytes.data(), v.real);
    else
        storeLE<int32_t>(bytes.data(), v.integer);
    StoreRecordValue(p, ref, {v.type, v.dispLen, v.decimals, size},
                     std::span(bytes.data(), static_cast<std::size_t>(size)));
}

// The call state of each frame not saved yet, as the call found the program, with the
// arguments its caller's registers hold in their temporaries, where FUNC reads them.
[[gnu::noinline]] void SaveFrames(TPrgData& p)
{
    for (std::size_t i = stack.frames.size() - stack.unsaved; i < stack.frames.size(); ++i) {
        CallFrame& f = stack.frames[i];
        const Scalar* regs = f.owner->regs;
        const std::vector<Operand>& args = f.call->args;
        for (std::size_t a = 0; a < args.size() && a < f.writers->size(); ++a)
            if (const int32_t writer = (*f.writers)[a]; writer >= 0)
                StoreRegister(p, static_cast<int32_t>(args[a].ref),
                              regs[static_cast<std::size_t>(writer)]);
        SaveFrameCallState(p, *f.call, f.state);
        f.saved = true;
        f.savedAt = p.expr.callStates.size() - 1;
    }
    stack.unsaved = 0;
}

// The program's RET value emptied as a call begins. The descriptor is packed, and an empty
// one assigned or its bytes cleared whole become a string store of one byte at a time: eight
// bytes at a time, the loop unrolled (it runs on every call), is a tenth of it.
[[gnu::always_inline]] inline void ClearReturnValue(TPrgData& p)
{
    static_assert(std::is_trivially_copyable_v<TFldDesc> && sizeof(TFldDesc) == 50);
    auto* bytes = reinterpret_cast<uint8_t*>(&p.expr.returnValue);
    const uint64_t zero = 0;
#pragma GCC unroll 6
    for (std::size_t at = 0; at < 48; at += 8) std::memcpy(bytes + at, &zero, 8);
    std::memcpy(bytes + 48, &zero, 2);
}

// What the next step of a caller is.
enum class Next : uint8_t {
    kEntered,         // a frame is open: its function runs from `next`
    kDone,            // the statement is done: `next` after it
    kReturnsValue,    // a RET's value is worked out: it ends the RET's frame
    kReturnsGeneral,  // a RET's value is the program's RET value: it ends the RET's frame
    kReturnsNested,   // a RET ended a nested run (the program's nested return is set)
};

// Where a caller's steps lead, and what they carry on the way.
struct Step {
    int32_t next = 0;               // the statement to run next
    Scalar value;                   // a RET's value on its way to the frame it ends (set first)
    uint32_t refreshVersion = 0;    // the hooks' answers as they stand
    bool enterPastFunc = false;     // in a run: a frame enters past its function's FUNC
    const FastStatement* func = nullptr;  // the FUNC so bound, whose poll the run counts
    QuietPolls* polls = nullptr;          // the run's, for a call that needs no frame
};

// The caller's code from record `from` on (its calls' values before it in its registers).
Next Resume(TPrgData& p, Caller& c, int32_t from, Step& step);

// The statement made current again after its call, with the line its callee's RET left, and
// the counter past it.
void CallerDone(TPrgData& p, const Caller& c, Step& step)
{
    p.run.currentInstruction = c.statement->instruction;
    p.run.programCounter = c.position + 1;
    step.next = c.position + 1;
}

// The caller's statement gives up as the general way's does when its value is not had: an
// assignment stores nothing, a RET returns what the program's RET value holds.
[[gnu::noinline]] Next Abandon(TPrgData& p, const Caller& c, Step& step)
{
    const bool returns = c.statement->kind == FastStatement::kRet;
    if (!returns) CallerDone(p, c, step);
    GiveBack(c);
    return returns ? Next::kReturnsGeneral : Next::kDone;
}

// The redisplay of a caller's target that its store asks for: the hooks' answer as the
// statement's form found it, or, where the call changed what they show, as they answer now;
// a redisplay that may do more than mark waits for the end of the run.
[[gnu::noinline]] void RedisplayTarget(TPrgData& p, const Caller& c, uint32_t refreshVersion)
{
    const FastStatement& s = *c.statement;
    AssignmentHooks& hooks = *Services().assignmentHooks;
    const bool element = s.target == FastStatement::kElement;
    const char kind = element ? s.element.array.type : s.targetOperand.type;
    const uint32_t ref = element ? s.element.array.ref : s.targetOperand.ref;
    const int32_t at = element ? c.elemIndex : 0;
    if (c.refreshVersion == refreshVersion) {
        hooks.RefreshScreenField(p, kind, ref, at);
    } else if (hooks.NeedsRefresh(p, kind, ref)) {
        if (hooks.RedisplayOnlyMarks(p, kind, ref))
            hooks.RefreshScreenField(p, kind, ref, at);
        else
            stack.deferred = CallStack::Redisplay{&p, kind, ref, at};
    }
}

// The caller's value stored as the statement stores it: an assignment into its target as it
// resolved before the call, redisplayed where the hooks show it; a RET's value handed on.
Next Tail(TPrgData& p, const Caller& c, const Scalar& v, Step& step)
{
    const FastStatement& s = *c.statement;
    if (s.kind == FastStatement::kRet) {
        step.value = v;
        GiveBack(c);
        return Next::kReturnsValue;
    }
    // Where the target resolved before the call, whatever the call did to its field, as the
    // general way stores.
    StoreAt(c.at, c.place, v);
    if (s.target == FastStatement::kElement) LastElement(p) = s.element;
    if (c.refreshVersion != step.refreshVersion || c.shown) [[unlikely]]
        RedisplayTarget(p, c, step.refreshVersion);
    CallerDone(p, c, step);
    p.ReleaseStatementTemp();
    GiveBack(c);
    return Next::kDone;
}

// The temporary a record's result goes to; -1 for a record with none.
int32_t ResultOf(const DecodedExprCode& code, int32_t record)
{
    const ExprRecord& r = code.records[static_cast<std::size_t>(record)];
    if (const auto* bin = std::get_if<BinaryRecord>(&r)) return bin->result;
    if (const auto* array = std::get_if<ArrayRecord>(&r)) return array->result;
    if (const auto* call = std::get_if<UserCallRecord>(&r)) return call->result;
    return -1;
}

// The rest of the caller's code by the general evaluator, from record `from`: the values the
// registers hold for the records before it that the rest reads into their temporaries (but
// for `written`, whose temporary holds its value already), then the statement's end by the
// general rules.
[[gnu::noinline]] Next FinishGeneral(TPrgData& p, const Caller& c, int32_t from, int32_t written,
                                     Step& step)
{
    const FastStatement& s = *c.statement;
    const Scalar* regs = c.regs;
    const DecodedExprCode& code = *s.valueCode;
    const CodePlan& plan = *code.plan;
    std::array<bool, kMaxRegisters> read{};
    const auto reads = [&](int32_t writer) {
        if (writer >= 0 && writer < from && writer != written)
            read[static_cast<std::size_t>(writer)] = true;
    };
    for (std::size_t i = static_cast<std::size_t>(from); i < plan.records.size(); ++i) {
        reads(plan.records[i].left.writer);
        reads(plan.records[i].right.writer);
    }
    for (const CodePlan::Call& call : plan.calls)
        if (call.record >= from)
            for (const int32_t writer : call.writers) reads(writer);
    for (int32_t i = 0; i < from; ++i)
        if (read[static_cast<std::size_t>(i)])
            if (const int32_t result = ResultOf(code, i); result >= 0)
                StoreRegister(p, result, regs[i]);
    const Caller done = c;
    GiveBack(c);
    ForgetTextEnds(p);  // the general way may write any text
    const std::optional<int32_t> result = EvalExprCodeFrom(
        p, s.valueOffset, static_cast<std::size_t>(from), from > 0 ? ResultOf(code, from - 1) : 0);
    if (s.kind == FastStatement::kRet) {
        if (result && !p.run.stopFlag)
            ResolveOperand(p, 'F', static_cast<uint32_t>(*result), p.expr.returnValue);
        return Next::kReturnsGeneral;
    }
    CallerDone(p, done, step);
    if (&p != CurrentProgram()) return Next::kDone;
    if (result && !p.run.stopFlag) {
        const bool element = s.target == FastStatement::kElement;
        TFldDesc source{};
        ResolveOperand(p, 'F', static_cast<uint32_t>(*result), source);
        TFldDesc dest{};
        ResolveOperand(p, element ? s.element.array : s.targetOperand, dest);
        if (element && dest.type != kTypeNone) {
            dest = ArrayElementOf(dest, std::max(done.elemIndex, 1)).value_or(TFldDesc{});
            dest.elemIndex = done.elemIndex;
        }
        if (source.type != kTypeNone && dest.type != kTypeNone && !p.run.stopFlag) {
            AssignFieldValue(p, dest, source);
            RefreshStoredTarget(p, s.targetOperand, s.element, dest.elemIndex);
        }
    }
    p.ReleaseStatementTemp();
    return Next::kDone;
}

// A RET's value without a call: a number operand or a scalar-only code's kernels.
[[gnu::always_inline]] inline bool ReturnValue(const TPrgData& p, const FastStatement& f, Scalar& out)
{
    if (f.valueCode != nullptr) {
        KernelProgram& k = f.valueCode->plan->kernels;
        if (scalar_detail::KernelsReady(k, p.fieldsVersion) && !k.texts)
            return scalar_detail::RunNumberKernels(k, out);
    }
    if (f.valueCode == nullptr &&
        scalar_detail::ReadPlanned(scalar_detail::Memory().view(), f.value, p.fieldsVersion, out))
        return out.type != kTypeAlpha;
    return LoadStatementScalar(p, f.value, f.valueCode, out, nullptr) && out.type != kTypeAlpha;
}

// The call site's way in planned for the statements' forms, the field table and the labels
// as they are (SitePlan): its label's place, the FUNC there when it binds the call quickened,
// and the RET that may end the call as it enters.
[[gnu::noinline]] void PlanEntry(TPrgData& p, const FastStatement& s, std::size_t site,
                                 const UserCallRecord& call, SitePlan& plan)
{
    const std::vector<FastStatement>& statements = p.accel->statements.statements;
    plan.forms = p.accel->statements.formsVersion;
    plan.fields = p.fieldsVersion;
    plan.labels = p.labelsVersion;
    plan.target = p.LabelPosition(call.label);
    plan.func = plan.guard = plan.ret = nullptr;
    plan.certain = 0;
    plan.numberAt = nullptr;
    const int32_t target = plan.target;
    if (target < 0 || static_cast<std::size_t>(target) >= statements.size()) return;
    const FastStatement& func = statements[static_cast<std::size_t>(target)];
    if (func.kind != FastStatement::kFunc || func.shape != p.fieldsVersion ||
        func.form != FastStatement::kByKind)
        return;
    PlanBindings(p, func, call.args, &s.valueCode->plan->calls[site].writers, plan.plan);
    if (!plan.plan.fit) return;
    plan.func = &func;
    plan.withParameters = !func.parameters.empty();
    // What follows the FUNC: a RET that needs no call, or one behind an IF ... THEN whose
    // condition is a number's kernels.
    const std::size_t at = static_cast<std::size_t>(target) + 1;
    if (at >= statements.size()) return;
    const FastStatement* ret = &statements[at];
    const FastStatement* guard = nullptr;
    if (ret->form != FastStatement::kReturns) {
        if (ret->kind != FastStatement::kIf || ret->ifKind != 'T' ||
            ret->form != FastStatement::kNumberTest || ret->shape != p.fieldsVersion ||
            at + 2 >= statements.size())
            return;
        guard = ret;
        ret = &statements[at + 1];
        if (ret->form != FastStatement::kReturns) return;
    }
    if (ret->calls || ret->shape != p.fieldsVersion) return;
    plan.guard = guard;
    plan.ret = ret;
    plan.polls = guard != nullptr ? 2 : 1;
}

// The site's way in as planned, planned again when what it stood on moved.
[[gnu::always_inline]] inline SitePlan& EntryOf(TPrgData& p, const FastStatement& s,
                                                std::size_t site, const UserCallRecord& call)
{
    SitePlan& plan = s.sites[site];
    if (plan.forms != p.accel->statements.formsVersion || plan.fields != p.fieldsVersion ||
        plan.labels != p.labelsVersion) [[unlikely]]
        PlanEntry(p, s, site, call, plan);
    return plan;
}

// The FUNC the site's plan found binds the call as the frame enters, when it binds quickened:
// false (nothing bound) when it must run as a statement of its own.
[[gnu::always_inline]] inline bool EnterPastFunc(TPrgData& p, const Caller& c,
                                                 const SitePlan& plan, Step& step)
{
    // A library call's values bind instead, to a FUNC with parameters.
    if (plan.func == nullptr ||
        (plan.withParameters && ValuesPassedAt(p, p.expr.callStates.size() + stack.unsaved + 1)))
        return false;
    if (!BindArguments(p, plan.plan, c.regs)) return false;
    step.func = plan.func;
    step.next = plan.target + 1;
    return true;
}

// What a RET leaves once its value is had: its line, and the field it returned.
void ReturnLeaves(TPrgData& p, const FastStatement& ret)
{
    if (ret.hasLine) {
        p.run.sourceLine = ret.line;
        p.run.sourceNameIndex = ret.nameIndex;
    }
    if (ret.value.source == PlannedOperand::kField)
        p.lastFieldRef = static_cast<int32_t>(ret.targetOperand.ref);
}

// Whether the function entered past its FUNC is a RET whose value needs no call, whose
// value is had and whose run would pass the polls before it as quiet; if so the RET is done
// as the frame's would be, its value in `step`, the polls counted. The RET may stand behind
// an IF that skips it when false (IF ... THEN RET): a guard that holds runs on to the RET;
// one that fails leads the frame past the RET, the guard's poll due as the FUNC's would be.
[[gnu::always_inline]] inline bool EndsAtOnce(TPrgData& p, const SitePlan& plan, Step& step)
{
    const FastStatement* ret = plan.ret;
    const FastStatement* guard = plan.guard;
    if (ret == nullptr || step.polls == nullptr) return false;
    const int32_t at = plan.target + 1;
    const int polls = guard != nullptr ? 2 : 1;
    if (!step.polls->Has(polls)) return false;
    if (guard != nullptr) {
        const Truth truth = NumberTruth(guard->valueCode->plan->kernels);
        if (truth == Truth::kUnknown) return false;
        if (truth == Truth::kFalse) {
            step.polls->Spend(1);
            step.func = guard;
            step.next = at + 2;
            return false;
        }
    }
    if (!ReturnValue(p, *ret, step.value)) return false;
    step.polls->Spend(polls);
    if (guard != nullptr && guard->hasLine) {
        p.run.sourceLine = guard->line;
        p.run.sourceNameIndex = guard->nameIndex;
    }
    ReturnLeaves(p, *ret);
    return true;
}

// The frame of caller `c`'s call at `at` pushed as the nested run's would be, its call state
// unsaved: the caller's state as the call found it.
[[gnu::always_inline]] inline void PushFrame(TPrgData& p, Caller& c, const CodePlan::Call& at,
                                             const UserCallRecord& call, int32_t temps,
                                             const CallerState& state)
{
    CallFrame& frame = stack.frames.push();
    frame.caller = IndexOf(c);
    frame.owner = &c;
    frame.record = at.record;
    frame.call = &call;
    frame.writers = &at.writers;
    frame.program = &p;
    frame.serial = p.serialNumber;
    frame.loop = LoopDepth();
    frame.temps = temps;
    frame.state = state;
    frame.saved = false;
    ++stack.unsaved;
    stack.temps += temps;
    ++loop_detail::nestedRuns;
}

// The call at the site's place among the caller's calls, as a frame: the nested-run markers
// pushed, the caller kept, the function's statements next. Where the general way would hold
// too many temporaries meanwhile, the general way makes the call; where the call cannot
// start (reported), the caller gives up.
[[gnu::always_inline]] inline Next OpenFrame(TPrgData& p, Caller& c, std::size_t site, Step& step)
{
    const FastStatement& s = *c.statement;
    const CodePlan::Call& at = s.valueCode->plan->calls[site];
    const int32_t temps = TempsBefore(at.record);
    if (p.tempSize - p.tempUsed - stack.temps < kFastTempReserve + temps) [[unlikely]]
        return FinishGeneral(p, c, at.record, -1, step);
    const auto& call = std::get<UserCallRecord>(s.valueCode->records[static_cast<std::size_t>(at.record)]);
    const bool trapPending = p.run.trapPending;
    const int32_t pendingTrap = p.run.pendingTrap;
    ClearReturnValue(p);
    const SitePlan& found = EntryOf(p, s, site, call);
    int32_t target = found.target;
    const bool starts = target >= 0 && target < p.InstructionCount() &&
                        NestedRunDepth() < kMaxNestedRuns && p.stack.HasRoom(8);
    if (!starts) [[unlikely]] {
        // Refused as a nested run is, its messages given as the statement's.
        MakeCurrent(p, s);
        target = BeginFrameCall(p, call);
        if (target < 0) return Abandon(p, c, step);
    }
    // As the nested run begins: no trap pending, no break.
    p.run.trapPending = false;
    p.run.pendingTrap = 0;
    p.run.breakFlag = false;
    // In a run, a FUNC that binds the call quickened binds it as the frame enters.
    if (step.enterPastFunc && starts && EnterPastFunc(p, c, found, step) &&
        EndsAtOnce(p, found, step)) {
        // The frame would end before anything could look at it: the nested run's end, but
        // for what its RET leaves, is where the call found the program.
        p.run.trapPending = trapPending;
        p.run.pendingTrap = pendingTrap;
        p.run.programCounter = c.position + 1;
        step.func = nullptr;
        c.regs[at.record] = step.value;
        return Resume(p, c, at.record + 1, step);
    }
    // Binding and the RET above leave the temporaries and the stop flag as the call found
    // them.
    const CallerState state{c.position + 1, p.tempUsed,  p.tempMark,
                            trapPending,    pendingTrap, p.run.stopFlag};
    if (starts) {
        // The markers as the stack's own services push them (CallsMayRunInPlace).
        p.stack.PushInt(kNestedRunMarker);
        p.stack.PushInt(p.tempMark);
    }
    PushFrame(p, c, at, call, temps, state);
    p.run.programCounter = target;
    if (step.func == nullptr) step.next = target;
    return Next::kEntered;
}

// The innermost frame off the stack, the program given back what the nested run keeps of its
// caller: its caller, and the call's record and call.
struct Ended {
    Caller* caller;
    int32_t record;
    const UserCallRecord* call;
};
Ended TakeFrame(TPrgData& p)
{
    const CallFrame& f = stack.frames.back();
    const Ended ended{f.owner, f.record, f.call};
    stack.temps -= f.temps;
    --loop_detail::nestedRuns;
    if (f.saved) {
        // Given back with its state, unless the program's end has given back every state.
        if (p.expr.callStates.size() == f.savedAt + 1) RestoreCallState(p);
    } else {
        p.tempUsed = f.state.tempUsed;
        p.run.trapPending = f.state.trapPending;
        p.run.pendingTrap = f.state.pendingTrap;
    }
    p.run.currentInstruction = ended.caller->statement->instruction;
    p.run.programCounter = f.state.programCounter;
    p.tempMark = f.state.tempMark;
    p.run.nestedReturn = false;
    stack.frames.pop_back();
    if (stack.unsaved > stack.frames.size()) stack.unsaved = stack.frames.size();
    return ended;
}

// The program's RET value as a number in a register, in the shape a call leaves it in its
// result; false when it is none.
bool ReturnedNumber(const TFldDesc& rv, Scalar& v)
{
    if (rv.type == kTypeNone || rv.type == kTypeAlpha || !IsScalarType(rv.type) ||
        rv.data == kNil || rv.size != StorageWidth(rv.type, rv.dispLen) ||
        !scalar_detail::Memory().valid(rv.data, static_cast<std::size_t>(rv.size)))
        return false;
    v.decimals = rv.decimals;
    v.dispLen = rv.dispLen;
    return scalar_detail::ReadAs(scalar_detail::Memory().view(), rv.data, rv.type, v);
}

// The caller goes on with the program's RET value: a number in its register, or anything else
// in the call's result temporary, where the evaluator takes it.
[[gnu::noinline]] Next ResumeGeneral(TPrgData& p, Caller& c, const Ended& ended, Step& step)
{
    if (ReturnedNumber(p.expr.returnValue, c.regs[ended.record]))
        return Resume(p, c, ended.record + 1, step);
    StoreReturnValue(p, p.expr.returnValue, ended.call->result);
    return FinishGeneral(p, c, ended.record + 1, ended.record, step);
}

// The innermost frame ends as its nested run would, with its RET's value (`returned`) or the
// program's RET value, and its caller goes on; and so on for as long as the caller is a RET
// whose value ends the frame it runs in.
Next EndFrames(TPrgData& p, bool returned, Step& step)
{
    bool general = !returned;
    for (;;) {
        const Ended ended = TakeFrame(p);
        Caller& c = *ended.caller;
        Next n;
        if (p.run.stopFlag || p.run.breakFlag) [[unlikely]] {
            n = Abandon(p, c, step);
        } else {
            Scalar& v = c.regs[ended.record];
            if (!general) [[likely]] {
                v = step.value;
                n = Resume(p, c, ended.record + 1, step);
            } else {
                n = ResumeGeneral(p, c, ended, step);
            }
        }
        if (n == Next::kReturnsValue)
            general = false;
        else if (n == Next::kReturnsGeneral)
            general = true;
        else
            return n;
        // The RET's frame is the innermost, as the RET found it; where it is not, the RET
        // ended a nested run.
        if (FrameHere(p) == nullptr) [[unlikely]] {
            p.run.nestedReturn = true;
            return Next::kReturnsNested;
        }
    }
}

// The caller's code from record `from` on: up to its next call, which opens a frame, or to
// its value, which the statement stores.
Next Resume(TPrgData& p, Caller& c, int32_t from, Step& step)
{
    const DecodedExprCode& code = *c.statement->valueCode;
    const CodePlan& plan = *code.plan;
    Scalar* regs = c.regs;
    KernelProgram& k = plan.kernels;
    // A code with one call: its kernels after the call, once they take the call's value; an
    // element outside its array is the records' to report.
    if (plan.callRecord == from - 1 && scalar_detail::KernelsReady(k, p.fieldsVersion)) [[likely]] {
        const Scalar& call = regs[plan.callRecord];
        if (scalar_detail::KernelsTakeCall(k, call)) {
            const scalar_detail::KernelValue value =
                scalar_detail::KernelsAfterCall(k, plan.callRecord, {call.real, call.integer, true});
            if (value.ok) [[likely]] {
                Scalar v;
                scalar_detail::NumberResult(k, value, v);
                return Tail(p, c, v, step);
            }
        }
    }
    std::size_t site = 0;
    while (site < plan.calls.size() && plan.calls[site].record < from) ++site;
    const int32_t call = site < plan.calls.size() ? plan.calls[site].record : plan.last + 1;
    if (!EvalRecordsBetween(p, code, static_cast<std::size_t>(from), static_cast<std::size_t>(call),
                            regs))
        return FinishGeneral(p, c, from, -1, step);
    if (call <= plan.last) return OpenFrame(p, c, site, step);
    // Every field has been read: a code with one call compiles its kernels for the next time.
    if (plan.callRecord >= 0 && k.version != p.fieldsVersion)
        scalar_detail::CompileKernels(p, code, &regs[plan.callRecord]);
    return Tail(p, c, regs[plan.last], step);
}

// The caller's code from its start up to its first call; false when a record before it
// needs the general way, and nothing is written.
bool RunToFirstCall(const TPrgData& p, const Caller& c)
{
    const DecodedExprCode& code = *c.statement->valueCode;
    const CodePlan& plan = *code.plan;
    Scalar* regs = c.regs;
    KernelProgram& k = plan.kernels;
    const int32_t record = plan.calls.front().record;
    if (plan.callRecord >= 0 && scalar_detail::KernelsReady(k, p.fieldsVersion)) {
        return !plan.recordsBeforeCall ||
               scalar_detail::RunStepsBeforeCall(k, plan.callWriters, regs);
    }
    return EvalRecordsBetween(p, code, 0, static_cast<std::size_t>(record), regs);
}

CallFlow FlowOf(Next n)
{
    switch (n) {
    case Next::kEntered:
        return CallFlow::kEntered;
    case Next::kReturnsNested:
        return CallFlow::kLeft;
    default:
        return CallFlow::kDone;
    }
}

// A flow that ended on a RET's value ends the RET's frame, and so on.
CallFlow Settle(TPrgData& p, Next n, Step& step)
{
    if (n == Next::kReturnsValue)
        n = EndFrames(p, true, step);
    else if (n == Next::kReturnsGeneral)
        n = EndFrames(p, false, step);
    return FlowOf(n);
}

// A RET's value that ReturnValue has for certain, read before anything is bound: a number's
// kernels that read no element, or a number operand read where it lies.
bool ReturnCertain(const TPrgData& p, const FastStatement& ret)
{
    if (ret.valueCode != nullptr) {
        const KernelProgram& k = ret.valueCode->plan->kernels;
        return scalar_detail::KernelsReady(k, p.fieldsVersion) && !k.texts && !k.elements;
    }
    const PlannedOperand& v = ret.value;
    if (v.source == PlannedOperand::kLiteral) return true;
    const bool placed = v.source == PlannedOperand::kConst ||
                        (v.source == PlannedOperand::kField && v.version == p.fieldsVersion);
    return placed && v.type != kTypeAlpha && IsScalarType(v.type);
}

// The bytes of a RET's long field that a call's caller would store as they are: its code's
// value is the call's, of the field's type and shape, into a long target. Nullptr otherwise.
const uint8_t* ReturnedInPlace(const TPrgData& p, const FastStatement& f,
                               const KernelProgram& k, const FastStatement& ret)
{
    const PlannedOperand& v = ret.value;
    if (ret.valueCode != nullptr || v.source != PlannedOperand::kField || v.type != kTypeLong ||
        f.targetPlace.type != kTypeLong || !k.callShapeMatters || k.callType != kTypeLong ||
        k.callDecimals != v.decimals || k.callDispLen != v.dispLen ||
        k.callStep != k.steps.size())
        return nullptr;
    return WholeBytesInPlace(p, v);
}

// The number of an assignment's element target, as resolving it finds it; one that is a
// long field or constant read where it lies is kept with the site, planned for the field
// table's version, its bytes read in place from then on. False when it is not had.
[[gnu::noinline]] bool ElementNumber(const TPrgData& p, const FastStatement& f, const SitePlan& site,
                                     int32_t& n)
{
    if (!WholeOf(p, f.elementNumber, f.elementCode, n)) return false;
    const uint8_t* const at = f.elementCode == nullptr && f.elementNumber.type == kTypeLong
                                  ? WholeBytesInPlace(p, f.elementNumber)
                                  : nullptr;
    if (at != nullptr) site.numberAt = at;
    return true;
}

// A planned call's caller kept, in the next window, whose registers are `regs`, with its
// target as it resolved before the call.
[[gnu::always_inline]] inline Caller& KeepCaller(const FastStatement& f, int32_t position,
                                                 Scalar* regs, uint8_t* at, int32_t elemIndex,
                                                 uint32_t refreshVersion)
{
    const uint32_t window = static_cast<uint32_t>(stack.callers.size());
    Caller& c = stack.callers.push();
    c.statement = &f;
    c.index = window;
    c.regs = regs;
    c.position = position;
    c.place = f.targetPlace;
    c.at = at;
    c.elemIndex = elemIndex;
    c.shown = f.shown;
    c.refreshVersion = refreshVersion;
    return c;
}

// The rest of a planned call's caller by its records, its call's value in its register: the
// caller kept, in the window its registers are, once the marks the records' store may pass
// are made.
[[gnu::noinline]] CallFlow FinishByRecords(TPrgData& p, const FastStatement& f, int32_t position,
                                           CallStep& out, uint8_t* at, int32_t elemIndex)
{
    const CodePlan& plan = *f.valueCode->plan;
    if (out.waiting->count != 0) MakeMarks(p, *out.waiting);
    Caller& c = KeepCaller(f, position, RegistersOf(static_cast<uint32_t>(stack.callers.size())),
                           at, elemIndex, out.refreshVersion);
    p.run.programCounter = position + 1;
    Step step;
    // The hooks' answers as the marks left them.
    step.refreshVersion = Services().assignmentHooks->RefreshVersion();
    step.polls = out.polls;
    const CallFlow flow = Settle(p, Resume(p, c, plan.callRecord + 1, step), step);
    out.next = step.next;
    out.func = step.func;
    return flow;
}

// An assignment whose one call's way in and out the site's plan holds whole: a FUNC bound
// quickened, then a RET of a value had for certain, or an IF ... THEN RET. The call either
// ends as it enters (the RET reached: no frame, no caller record, the caller's kernels and
// store straight on), or, where the guard fails, the frame opens past the FUNC and the guard
// with the caller's target already resolved. Nullopt, nothing written, where a check before
// the binding fails: the caller goes the general way. Small on purpose: the frame's own
// general way (OpenFrame, TakeFrame, Resume) stays out of it.
[[gnu::always_inline]] inline std::optional<CallFlow> PlannedCall(TPrgData& p,
                                                                  const FastStatement& f,
                                                                  int32_t position,
                                                                  CallStep& out)
{
    const CodePlan& plan = *f.valueCode->plan;
    KernelProgram& k = plan.kernels;
    if (stack.callers.full() || !scalar_detail::KernelsReady(k, p.fieldsVersion))
        return std::nullopt;
    const CodePlan::Call& call = plan.calls.front();
    // A FUNC found puts the label's place among the statements, which move only with the
    // forms' version.
    const SitePlan& site = f.sites.front();
    if (site.forms != p.accel->statements.formsVersion || site.fields != p.fieldsVersion ||
        site.labels != p.labelsVersion || site.func == nullptr ||
        NestedRunDepth() >= kMaxNestedRuns || !p.stack.HasRoom(8))
        return std::nullopt;
    // The RET that may end the call as it enters, where its value is had for certain and the
    // polls before it would pass as quiet; with none, the frame opens past the FUNC.
    const FastStatement* ret = site.ret;
    if (ret != nullptr && site.certain != p.fieldsVersion) {
        if (ReturnCertain(p, *ret)) {
            site.certain = p.fieldsVersion;
            site.returned = ReturnedInPlace(p, f, k, *ret);
        } else {
            ret = nullptr;
        }
    }
    if (ret != nullptr && !out.polls->Has(site.polls)) ret = nullptr;
    const FastStatement* guard = ret != nullptr ? site.guard : nullptr;
    const bool element = f.target == FastStatement::kElement;
    const int32_t temps = TempsBefore(call.record);
    if (p.tempSize - p.tempUsed - stack.temps < kFastTempReserve + temps ||
        (site.withParameters && ValuesPassedAt(p, p.expr.callStates.size() + stack.unsaved + 1)))
        return std::nullopt;
    WaitingMarks& waiting = *out.waiting;
    if (waiting.count != 0) [[unlikely]] {
        // A call that may open a frame may write anything; one that ends as it enters writes
        // its parameters and its target: a waiting mark that reads other bytes waits on.
        if (ret == nullptr || guard != nullptr || element) return std::nullopt;
        const FastPlace& dest = f.targetPlace;
        const uint64_t low = dest.data;
        const uint64_t high = low + static_cast<uint64_t>(StorageWidth(dest.type, dest.dispLen));
        if (Reaches(waiting, low, high, f.shown ? f.targetOperand.type : 0, f.targetOperand.ref))
            return std::nullopt;
        for (const CallBinding& b : site.plan.bindings) {
            const uint64_t at = b.parameter.data;
            if (Reaches(waiting, at, at + static_cast<uint64_t>(StorageWidth(b.parameter.type, 0)),
                        0, 0))
                return std::nullopt;
        }
    }
    // The target first, as the general way resolves it before the value.
    uint8_t* at = f.targetAt;
    int32_t elemIndex = 0;
    if (element) {
        if (f.shown) return std::nullopt;
        if (site.numberAt != nullptr)
            elemIndex = loadLE<int32_t>(site.numberAt);
        else if (!ElementNumber(p, f, site, elemIndex))
            return std::nullopt;
        if (elemIndex < 0 || elemIndex > f.targetElemCount) return std::nullopt;
        at += static_cast<std::size_t>(std::max(elemIndex, 1) - 1) *
              static_cast<std::size_t>(f.targetStorageSize);
    }
    const uint32_t window = static_cast<uint32_t>(stack.callers.size());
    Scalar* regs = RegistersOf(window);
    // One argument the steps before the call give last goes from their value to the
    // parameter (a FUNC with parameters binds it: the site's one binding); its register is
    // written only for a frame, which may look at it.
    const int32_t argument = k.callArgument;
    if (!plan.recordsBeforeCall) {
        if (!BindArguments(p, site.plan, regs)) return std::nullopt;
    } else if (argument >= 0) {
        const scalar_detail::KernelValue v = scalar_detail::RunStepsToCall(k);
        if (!v.ok) return std::nullopt;
        if (!site.plan.bindings.empty()) {
            const CallBinding& b = site.plan.bindings.front();
            const std::size_t record = static_cast<std::size_t>(argument);
            // A whole number into a parameter of its type is its bytes.
            const char type = k.shapes[record].type;
            if (type == b.parameter.type && (type == kTypeLong || type == kTypeUnsigned)) [[likely]] {
                storeLE<int32_t>(b.parameterAt, v.whole);
            } else {
                Scalar bound;
                scalar_detail::RecordValue(k, record, v, bound);
                StoreAt(b.parameterAt, b.parameter, bound);
            }
        }
    } else if (!scalar_detail::RunStepsBeforeCall(k, plan.callWriters, regs) ||
               !BindArguments(p, site.plan, regs)) {
        return std::nullopt;
    }
    // The nested run's start and end, but for what its RET leaves, are where the call found
    // the program.
    ClearReturnValue(p);
    p.run.breakFlag = false;
    // Unknown: the frame opens past the FUNC. False: past the guard and its RET too.
    const Truth truth = ret == nullptr     ? Truth::kUnknown
                        : guard == nullptr ? Truth::kTrue
                                           : NumberTruth(guard->valueCode->plan->kernels);
    if (truth != Truth::kTrue) {
        // The frame opens as OpenFrame opens it, the guard's poll due where it failed as
        // the FUNC's would be.
        if (plan.recordsBeforeCall && argument >= 0)
            scalar_detail::KeepRecord(k, static_cast<std::size_t>(argument), regs[argument]);
        Caller& c = KeepCaller(f, position, regs, at, elemIndex, out.refreshVersion);
        const CallerState state{position + 1,        p.tempUsed,       p.tempMark,
                                p.run.trapPending,   p.run.pendingTrap, p.run.stopFlag};
        p.run.trapPending = false;
        p.run.pendingTrap = 0;
        p.stack.PushTwoInRoom(kNestedRunMarker, p.tempMark);
        PushFrame(p, c, call,
                  std::get<UserCallRecord>(f.valueCode->records[static_cast<std::size_t>(call.record)]),
                  temps, state);
        p.run.programCounter = site.target;
        if (truth == Truth::kFalse) {
            out.polls->Spend(1);
            out.func = guard;
            out.next = site.target + 3;
        } else {
            out.func = site.func;
            out.next = site.target + 1;
        }
        return CallFlow::kEntered;
    }
    // A guarded RET of a long field that the caller stores as it is gives its bytes (the
    // guard's own steps outweigh the test; a RET alone goes through the caller's kernels).
    Scalar& value = regs[call.record];
    bool stored = false;
    if (guard != nullptr) {
        out.polls->Spend(2);
        if (guard->hasLine) {
            p.run.sourceLine = guard->line;
            p.run.sourceNameIndex = guard->nameIndex;
        }
        if (const uint8_t* const returned = site.returned) {
            storeLE<int32_t>(at, loadLE<int32_t>(returned));
            ReturnLeaves(p, *ret);
            stored = true;
        }
    } else {
        out.polls->Spend(1);
    }
    if (!stored) {
        ReturnValue(p, *ret, value);
        ReturnLeaves(p, *ret);
        if (scalar_detail::KernelsTakeCall(k, value)) [[likely]] {
            const scalar_detail::KernelValue v = scalar_detail::KernelsAfterCall(
                k, plan.callRecord, {value.real, value.integer, true});
            if (v.ok) [[likely]] {
                Scalar result;
                scalar_detail::NumberResult(k, v, result);
                StoreAt(at, f.targetPlace, result);
                stored = true;
            }
        }
    }
    if (stored) [[likely]] {
        if (element) {
            LastElement(p) = f.element;
        } else if (f.shown) {
            const uint64_t low = f.targetPlace.data;
            Wait(p,
                 {f.targetOperand.type, f.targetOperand.ref, 0, low,
                  low + static_cast<uint64_t>(
                            StorageWidth(f.targetPlace.type, f.targetPlace.dispLen))},
                 waiting);
        }
        p.run.currentInstruction = f.instruction;
        p.run.programCounter = position + 1;
        p.ReleaseStatementTemp();
        out.next = position + 1;
        out.func = nullptr;
        return CallFlow::kDone;
    }
    return FinishByRecords(p, f, position, out, at, elemIndex);
}

}  // namespace

bool RunFunc(TPrgData& p, const FastStatement& f)
{
    static const std::vector<Operand> kNone;
    std::size_t level = p.expr.callStates.size();
    if (const CallFrame* frame = FrameHere(p)) {
        if (!frame->saved) level += stack.unsaved;
        // A library call's values bind instead, to a FUNC with parameters.
        if (!f.parameters.empty() && ValuesPassedAt(p, level)) return false;
        const CallPlan* plan = PlanFor(p, f, frame->call->args, frame->call, frame->writers);
        return plan != nullptr && BindArguments(p, *plan, frame->owner->regs);
    }
    const CallState* call = CurrentCall(p);
    const std::vector<Operand>& arguments = call != nullptr ? call->arguments : kNone;
    if (!f.parameters.empty() && ValuesPassedAt(p, level)) return false;
    const CallPlan* plan = PlanFor(p, f, arguments, nullptr, nullptr);
    return plan != nullptr && BindArguments(p, *plan, nullptr);
}

// A call the site's plan does not hold whole: the caller kept, its target resolved, its
// kernels up to the call, and the frame opened the general way.
[[gnu::flatten]] CallFlow CallFramed(TPrgData& p, const FastStatement& f, int32_t position,
                                     CallStep& out)
{
    // The function may write anything a waiting mark reads.
    if (out.waiting->count != 0) [[unlikely]] {
        MakeMarks(p, *out.waiting);
        if (Services().assignmentHooks->RefreshVersion() != out.refreshVersion)
            return CallFlow::kGeneral;
    }
    Caller* c = TakeCaller(f, position);
    if (c == nullptr) return CallFlow::kGeneral;
    c->place = f.targetPlace;
    c->at = f.targetAt;
    c->elemIndex = 0;
    if (f.target == FastStatement::kElement) {
        // The element the target names before the call, as resolving it first finds it.
        int32_t& n = c->elemIndex;
        if (!WholeOf(p, f.elementNumber, f.elementCode, n) || n < 0 || n > f.targetElemCount) {
            GiveBack(*c);
            return CallFlow::kGeneral;
        }
        const uint32_t offset =
            static_cast<uint32_t>(std::max(n, 1) - 1) * static_cast<uint32_t>(f.targetStorageSize);
        c->at += offset;
    }
    c->shown = f.shown;
    c->refreshVersion = out.refreshVersion;
    if (!RunToFirstCall(p, *c)) {
        GiveBack(*c);
        return CallFlow::kGeneral;
    }
    Step step;
    step.refreshVersion = out.refreshVersion;
    step.enterPastFunc = true;
    step.polls = out.polls;
    const CallFlow flow = Settle(p, OpenFrame(p, *c, 0, step), step);
    out.next = step.next;
    out.func = step.func;
    return flow;
}

CallFlow CallPlanned(TPrgData& p, const FastStatement& f, int32_t position, CallStep& out)
{
    if (const std::optional<CallFlow> done = PlannedCall(p, f, position, out)) return *done;
    return CallFramed(p, f, position, out);
}

namespace {

// The caller of a planned return goes on the general way: its code from after the call.
[[gnu::noinline]] CallFlow ResumeAfterReturn(TPrgData& p, Caller& c, int32_t record,
                                             CallStep& out)
{
    Step step;
    step.refreshVersion = out.refreshVersion;
    step.enterPastFunc = true;
    step.polls = out.polls;
    const CallFlow flow = Settle(p, Resume(p, c, record + 1, step), step);
    out.next = step.next;
    out.func = step.func;
    return flow;
}

// A RET whose value needs no call, ending the innermost frame, unsaved, of an assignment
// whose one call it returns from: the frame taken off and the caller's kernels after the
// call and its store straight on, as EndFrames, TakeFrame, Resume and Tail would do them in
// turn. Nullopt, nothing written, where a check before the first write fails.
[[gnu::always_inline]] inline std::optional<CallFlow> PlannedReturn(TPrgData& p,
                                                                    const FastStatement& f,
                                                                    CallStep& out)
{
    if (stack.frames.empty()) return std::nullopt;
    CallFrame& frame = stack.frames.back();
    if (frame.program != &p || frame.serial != p.serialNumber || frame.saved ||
        frame.loop != LoopDepth())
        return std::nullopt;
    Caller& c = *frame.owner;
    const FastStatement& s = *c.statement;
    const CodePlan& plan = *s.valueCode->plan;
    KernelProgram& k = plan.kernels;
    if (s.kind != FastStatement::kAssign || plan.callRecord != frame.record ||
        !scalar_detail::KernelsReady(k, p.fieldsVersion))
        return std::nullopt;
    // The RET pops the frame of the nested run it ends: its markers must be on top.
    const std::span<const uint8_t> bytes = p.stack.Bytes();
    if (bytes.size() < 8 || loadLE<int32_t>(bytes.data() + bytes.size() - 8) != kNestedRunMarker)
        return std::nullopt;
    Scalar& value = c.regs[frame.record];
    if (!ReturnValue(p, f, value) || !scalar_detail::KernelsTakeCall(k, value))
        return std::nullopt;
    const int32_t mark = loadLE<int32_t>(bytes.data() + bytes.size() - 4);
    p.stack.Drop(8);
    if (mark >= 0 && mark <= p.tempSize) p.tempMark = mark;
    ReturnLeaves(p, f);
    // The frame off, the program given back what the nested run keeps of its caller.
    const int32_t record = frame.record;
    stack.temps -= frame.temps;
    --loop_detail::nestedRuns;
    p.tempUsed = frame.state.tempUsed;
    p.run.trapPending = frame.state.trapPending;
    p.run.pendingTrap = frame.state.pendingTrap;
    p.run.currentInstruction = s.instruction;
    p.run.programCounter = frame.state.programCounter;
    p.tempMark = frame.state.tempMark;
    p.run.nestedReturn = false;
    stack.frames.pop_back();
    if (stack.unsaved > stack.frames.size()) stack.unsaved = stack.frames.size();
    if (p.run.stopFlag || p.run.breakFlag) [[unlikely]] {
        Step step;
        Abandon(p, c, step);
        out.next = step.next;
        out.func = nullptr;
        return CallFlow::kDone;
    }
    const scalar_detail::KernelValue v =
        scalar_detail::KernelsAfterCall(k, record, {value.real, value.integer, true});
    if (!v.ok) [[unlikely]]
        return ResumeAfterReturn(p, c, record, out);
    Scalar result;
    scalar_detail::NumberResult(k, v, result);
    StoreAt(c.at, c.place, result);
    if (s.target == FastStatement::kElement) LastElement(p) = s.element;
    if (c.refreshVersion != out.refreshVersion || c.shown) [[unlikely]]
        RedisplayTarget(p, c, out.refreshVersion);
    p.run.programCounter = c.position + 1;
    out.next = c.position + 1;
    out.func = nullptr;
    p.ReleaseStatementTemp();
    GiveBack(c);
    return CallFlow::kDone;
}

}  // namespace

// A RET that ends its frame the general way.
[[gnu::flatten]] CallFlow ReturnFramed(TPrgData& p, const FastStatement& f, int32_t position,
                                       CallStep& out)
{
    if (FrameHere(p) == nullptr) return CallFlow::kGeneral;
    // The RET pops the frame of the nested run it ends: its markers must be on top.
    const std::span<const uint8_t> bytes = p.stack.Bytes();
    if (bytes.size() < 8 || loadLE<int32_t>(bytes.data() + bytes.size() - 8) != kNestedRunMarker)
        return CallFlow::kGeneral;
    Step step;
    step.refreshVersion = out.refreshVersion;
    step.enterPastFunc = true;
    step.polls = out.polls;
    Caller* c = nullptr;
    if (f.calls) {
        c = TakeCaller(f, position);
        if (c == nullptr) return CallFlow::kGeneral;
        if (!RunToFirstCall(p, *c)) {
            GiveBack(*c);
            return CallFlow::kGeneral;
        }
    } else if (!ReturnValue(p, f, step.value)) {
        return CallFlow::kGeneral;
    }
    // PopReturn: the temporaries' mark, then the marker, before the value is worked out. The
    // RET's line is the program's, as loading it makes it.
    const int32_t mark = loadLE<int32_t>(bytes.data() + bytes.size() - 4);
    p.stack.Drop(8);
    if (mark >= 0 && mark <= p.tempSize) p.tempMark = mark;
    ReturnLeaves(p, f);
    const CallFlow flow = c != nullptr ? Settle(p, OpenFrame(p, *c, 0, step), step)
                                       : FlowOf(EndFrames(p, true, step));
    out.next = step.next;
    out.func = step.func;
    return flow;
}

CallFlow ReturnPlanned(TPrgData& p, const FastStatement& f, int32_t position, CallStep& out)
{
    if (const std::optional<CallFlow> done = PlannedReturn(p, f, out)) return *done;
    return ReturnFramed(p, f, position, out);
}

void SaveCallFrames(TPrgData& p)
{
    if (stack.unsaved != 0) [[unlikely]]
        SaveFrames(p);
}

bool RedisplayDeferred()
{
    return stack.deferred.has_value();
}

void RunDeferredRedisplay()
{
    const std::optional<CallStack::Redisplay> r = std::exchange(stack.deferred, std::nullopt);
    if (r && r->program == CurrentProgram())
        Services().assignmentHooks->RefreshScreenField(*r->program, r->kind, r->ref, r->element);
}

bool FramesOf(const TPrgData& p)
{
    for (const CallFrame& f : stack.frames)
        if (f.program == &p) return true;
    return false;
}

}  // namespace accel

FrameEnd EndCallFrame(int depth)
{
    using namespace accel;
    TPrgData* p = CurrentProgram();
    if (p == nullptr || stack.frames.empty()) return FrameEnd::kNone;
    const CallFrame& f = stack.frames.back();
    if (f.program != p || f.serial != p->serialNumber || f.loop != depth) return FrameEnd::kNone;
    Step step;
    step.refreshVersion = Services().assignmentHooks->RefreshVersion();
    const Next n = EndFrames(*p, false, step);
    // The loop and whatever it runs next may look.
    if (p == CurrentProgram()) SaveCallFrames(*p);
    RunDeferredRedisplay();
    return n == Next::kEntered ? FrameEnd::kCallerCalls : FrameEnd::kCallerDone;
}

void DropCallFrames(int depth)
{
    using namespace accel;
    while (!stack.frames.empty() && stack.frames.back().loop >= depth) {
        const CallFrame& f = stack.frames.back();
        stack.temps -= f.temps;
        stack.callers.resize(f.caller);
        --loop_detail::nestedRuns;
        stack.frames.pop_back();
    }
    if (stack.unsaved > stack.frames.size()) stack.unsaved = stack.frames.size();
}

}  // namespace qel
