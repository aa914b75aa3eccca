// The handlers of the statements' forms, one per form, each doing what the stored opcode's
// handler would do or nothing at all: every check comes before the first write, and a
// handler that cannot go on answers false (or kUnknown) so that the general way runs the
// statement. The runner (fast_runner.cpp) calls them inline; the rare and long ones live in
// form_handlers.cpp.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "core/accel/accel_state.h"
#include "core/accel/fast_statement.h"
#include "core/accel/scalar_detail.h"
#include "core/accel/scalar_eval.h"
#include "core/program/fld_desc.h"
#include "core/program/opcodes.h"
#include "core/program/program.h"
#include "core/values/values.h"
#include "core/vm/loop_seams.h"
#include "core/vm/operands.h"
#include "platform/bytes.h"

namespace qel::accel {

// Temporary memory nearly used up, or resolutions nested nearly as deep as they may go: the
// general way reports it where it runs short (fast_runner.cpp).
bool FastStatementsMayRun(const TPrgData& p);

// Makes a statement the current one, with its line, as loading it would.
inline void MakeCurrent(TPrgData& p, const FastStatement& f)
{
    p.run.currentInstruction = f.instruction;
    if (f.hasLine) {
        p.run.sourceLine = f.line;
        p.run.sourceNameIndex = f.nameIndex;
    }
}

// What a run leaves in the program when it ends, also when a statement throws: the counter,
// and as the current statement (with its line) the last one run or tried, unless that one
// was made current before it ran. Nothing when the program is no longer current: a hook may
// have ended it.
struct RunEnd {
    explicit RunEnd(TPrgData& program) : p(program), position(program.run.programCounter) { }
    RunEnd(const RunEnd&) = delete;
    RunEnd& operator=(const RunEnd&) = delete;
    ~RunEnd()
    {
        if (current == nullptr) return;
        if (current != made) MakeCurrent(p, *current);
        p.run.programCounter = position;
        if (ran) p.entry.resumePosition = 0;
    }

    TPrgData& p;
    int32_t position;
    const FastStatement* current = nullptr;
    const FastStatement* made = nullptr;
    bool ran = false;
};

// ---- Targets and stores (form_handlers.cpp) ---------------------------------------------

// A store that may reach the bytes of a field whose text's end is kept makes every kept end
// void (text_ends.h).
void ForgetTextEnds(TPrgData& p);
// Where an assignment writes, as the target resolves: a plain field that is not a
// temporary, with the width its type has, and the element number of an element.
struct Place : FastPlace {
    int32_t elemIndex = 0;
};

// A plain field that is not a temporary, nor an upper-case text field (which changes what it
// is given).
bool PlainTarget(const TFieldEntry* e);
FastPlace PlaceOf(const TFieldEntry& e);
// The target's entry as the form is decided: false when it is no plain target. Entries
// below the first own field change without a version, and are read on every run instead.
bool FindTarget(const TPrgData& p, const FastStatement& f);
// The target's entry read into the statement: false when it is no plain target.
bool ReadTarget(const TPrgData& p, const FastStatement& f);
// Where an assignment's target resolves now, an element's number worked out: false when the
// general way must resolve it.
bool ResolveTarget(const TPrgData& p, const FastStatement& f, Place& out);
// AssignAlphaToAlpha's rules: the text up to its first NUL, cut or blank padded to the
// field's width.
void StoreText(const FastPlace& dest, const Scalar& v);
// Any scalar value into any plain target, by the general rules; `dest` where it went.
bool StoreAnyWay(TPrgData& p, const FastStatement& f, Place& dest);
[[gnu::noinline]] bool AssignAnyWay(TPrgData& p, const FastStatement& f);
// An assignment that joins texts by kernels into a plain text field.
[[gnu::noinline]] bool AssignTexts(TPrgData& p, const FastStatement& f);

// StoreValue's rules for a scalar into a scalar field whose bytes lie at `at`, found in place.
[[gnu::always_inline]] inline void StoreAt(uint8_t* at, const FastPlace& dest, const Scalar& v)
{
    switch (dest.type) {
    case kTypeByte:
        storeLE<uint8_t>(at, static_cast<uint8_t>(v.type == kTypeByte ? v.integer : ScalarInt(v)));
        return;
    case kTypeShort:
        storeLE<int16_t>(at, static_cast<int16_t>(v.type == kTypeShort ? v.integer : ScalarInt(v)));
        return;
    case kTypeLong:
    case kTypeUnsigned:
        storeLE<int32_t>(at, v.type == dest.type ? v.integer : ScalarInt(v));
        return;
    case kTypeLogical:
        // The same type copies the stored byte; any other is read as a logical.
        storeLE<uint8_t>(at, v.type == kTypeLogical ? static_cast<uint8_t>(v.integer)
                             : ScalarBool(v)        ? 255
                                                    : 0);
        return;
    default:  // kTypeReal
        storeLE<double>(at, RealRoundedForField(dest.dispLen, dest.decimals,
                                                v.type == kTypeReal ? v.real : ScalarFloat(v)));
        return;
    }
}

// A scalar field's bytes, checked in place.
inline uint8_t* BytesOf(const FastPlace& dest)
{
    return scalar_detail::Memory().view().bytes(dest.data,
                                        static_cast<std::size_t>(StorageWidth(dest.type, 0)));
}

[[gnu::always_inline]] inline void StoreInto(const FastPlace& dest, const Scalar& v)
{
    StoreAt(BytesOf(dest), dest, v);
}

// An assignment's value or a condition; a code with kernels for the field table as it is
// runs them straight.
[[gnu::always_inline]] inline bool LoadValue(const TPrgData& p, const FastStatement& f, Scalar& out,
                                             TextArena& texts)
{
    if (f.valueCode != nullptr) {
        KernelProgram& k = f.valueCode->plan->kernels;
        // A number's kernels run inline; only texts need the program's texts plain.
        if (scalar_detail::KernelsReady(k, p.fieldsVersion))
            return k.texts ? scalar_detail::RunKernels(k, out, PlainTexts(p) ? &texts : nullptr)
                           : scalar_detail::RunNumberKernels(k, out);
    }
    return LoadStatementScalar(p, f.value, f.valueCode, out, PlainTexts(p) ? &texts : nullptr);
}

// The value of kernels on numbers into the field of an assignment found straight, whose type
// is the value's.
[[gnu::always_inline]] inline void StoreStraightAt(uint8_t* at, const FastStatement& f,
                                                   scalar_detail::KernelValue v)
{
    const FastPlace& dest = f.targetPlace;
    if (dest.type == kTypeReal)
        storeLE<double>(at, RealRoundedForField(dest.dispLen, dest.decimals, v.real));
    else
        storeLE<int32_t>(at, v.whole);
}

[[gnu::always_inline]] inline void StoreStraight(const FastStatement& f,
                                                 scalar_detail::KernelValue v)
{
    StoreStraightAt(f.targetAt, f, v);
}

// A field that takes a number's kernels' value as their registers hold it.
inline bool TakesAsItIs(char field, char value)
{
    return field == value && (field == kTypeReal || field == kTypeLong || field == kTypeUnsigned);
}

// A number's kernels into a field of the value's type, from their registers.
[[gnu::always_inline]] inline bool AssignStraight(const FastStatement& f)
{
    const scalar_detail::KernelValue value =
        scalar_detail::RunNumberSteps(f.valueCode->plan->kernels);
    if (!value.ok) return false;
    StoreStraight(f, value);
    return true;
}

// The one whole-number sum of an assignment's kernels, wrapping as their step does, into its
// whole-number field.
[[gnu::always_inline]] inline void AssignSum(const FastStatement& f)
{
    const uint32_t a = loadLE<uint32_t>(f.sum.left), b = loadLE<uint32_t>(f.sum.right);
    storeLE<uint32_t>(f.targetAt, f.sum.kind == WholeInPlace::kSubtract ? a - b : a + b);
}

// A condition's value, or that the fast way cannot give it. (Returned rather than written
// through a reference, it stays in a register.)
enum class Truth : uint8_t { kUnknown, kFalse, kTrue };

inline Truth TruthOf(bool value)
{
    return value ? Truth::kTrue : Truth::kFalse;
}

// Kernels on texts whose value is a number (a comparison or a search), in an arena of
// their own; any scalar condition by the general rules.
[[gnu::noinline]] Truth TextTruth(const TPrgData& p, KernelProgram& k);
[[gnu::noinline]] Truth AnyTruth(const TPrgData& p, const FastStatement& f);

[[gnu::always_inline]] inline Truth NumberTruth(KernelProgram& k)
{
    // The commonest condition, a whole number compared with another, with no steps' loop.
    if (k.inPlace.kind == WholeInPlace::kCompare) {
        const int order = WholeOrder(loadLE<int32_t>(k.inPlace.left),
                                     loadLE<int32_t>(k.inPlace.right));
        return TruthOf(((k.inPlace.truths >> (order + 1)) & 1) != 0);
    }
    const scalar_detail::KernelValue value = scalar_detail::RunNumberSteps(k);
    if (!value.ok) return Truth::kUnknown;
    return TruthOf(scalar_detail::NumberBool(k, value.whole));
}

// WHILE's or IF's condition by its form; a form that waits for the kernels decides again
// once they are compiled.
[[gnu::always_inline]] inline Truth Condition(const TPrgData& p, const FastStatement& f)
{
    switch (f.form) {
    case FastStatement::kNumberTest:
        return NumberTruth(f.valueCode->plan->kernels);
    case FastStatement::kTextTest:
        return TextTruth(p, f.valueCode->plan->kernels);
    case FastStatement::kFirst:
        f.form = TestForm(p, f);
        ++p.accel->statements.formsVersion;
        if (f.form == FastStatement::kNumberTest) return NumberTruth(f.valueCode->plan->kernels);
        if (f.form == FastStatement::kTextTest) return TextTruth(p, f.valueCode->plan->kernels);
        return AnyTruth(p, f);
    default:
        return AnyTruth(p, f);
    }
}

// A number as ValueInt reads it from a statement's operand: a code's ready kernels, or any
// scalar operand; false for a text, which ValueInt reads by its digits.
[[gnu::always_inline]] inline bool WholeOf(const TPrgData& p, const PlannedOperand& op,
                                           const DecodedExprCode* code, int32_t& out)
{
    Scalar v;
    // A long constant, or a long field whose entry the operand has read for this version of
    // the field table, read where it lies.
    if (code == nullptr && op.type == kTypeLong &&
        (op.source == PlannedOperand::kConst ||
         (op.source == PlannedOperand::kField && op.version == p.fieldsVersion))) {
        out = scalar_detail::Memory().view().read<int32_t>(op.data);
        return true;
    }
    if (code != nullptr && scalar_detail::KernelsReady(code->plan->kernels, p.fieldsVersion) &&
        !code->plan->kernels.texts) {
        if (!scalar_detail::RunNumberKernels(code->plan->kernels, v)) return false;
    } else if (op.source == PlannedOperand::kLiteral && code == nullptr) {
        out = op.literal;
        return true;
    } else if (!LoadStatementScalar(p, op, code, v, nullptr) || v.type == kTypeAlpha) {
        return false;
    }
    out = ScalarInt(v);
    return true;
}

// An element of a number array given a number: a field's, a constant's or a literal's by
// the general rules, or a code's kernels of the array's type. Its number is read as ValueInt
// reads it: false (nothing written) when it lies outside the array, or the value's kernels
// read an element that does.
[[gnu::always_inline]] inline bool AssignElement(TPrgData& p, const FastStatement& f)
{
    int32_t n = 0;
    if (!WholeOf(p, f.elementNumber, f.elementCode, n) || n < 0 || n > f.targetElemCount)
        return false;
    uint8_t* at = f.targetAt + std::size_t(std::max(n, 1) - 1) *
                                   static_cast<std::size_t>(f.targetStorageSize);
    if (f.valueCode == nullptr) {
        Scalar value;
        if (!scalar_detail::ReadPlanned(scalar_detail::Memory().view(), f.value, p.fieldsVersion, value) &&
            !LoadStatementScalar(p, f.value, nullptr, value, nullptr))
            return false;
        if (value.type == kTypeAlpha) return false;
        StoreAt(at, f.targetPlace, value);
    } else {
        const scalar_detail::KernelValue value =
            scalar_detail::RunNumberSteps(f.valueCode->plan->kernels);
        if (!value.ok) return false;
        StoreStraightAt(at, f, value);
    }
    LastElement(p) = f.element;
    f.storedElement = n;
    return true;
}

// AssignElement of a 32-bit whole number copied as it lies into an element of its type,
// numbered by a whole number read in place.
[[gnu::always_inline]] inline bool CopyIntoElement(TPrgData& p, const FastStatement& f)
{
    const int32_t n = loadLE<int32_t>(f.numberAt);
    if (n < 0 || n > f.targetElemCount) return false;
    uint8_t* at = f.targetAt + std::size_t(std::max(n, 1) - 1) *
                                   static_cast<std::size_t>(f.targetStorageSize);
    storeLE<uint32_t>(at, loadLE<uint32_t>(f.valueAt));
    LastElement(p) = f.element;
    f.storedElement = n;
    return true;
}

// The field a counter or a step writes: where its bytes lie, as decided or, for a target
// that moves, as it resolves now. Nullptr when the general way must store it.
[[gnu::always_inline]] inline uint8_t* TargetBytes(TPrgData& p, const FastStatement& f,
                                                   char& type)
{
    if (!f.targetMoves) {
        type = f.targetPlace.type;
        return f.targetAt;
    }
    ForgetTextEnds(p);
    Place field{};
    if (!ResolveTarget(p, f, field)) return nullptr;
    type = field.type;
    return BytesOf(field);
}

inline int32_t AddWrapping(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// CmdFOR and CmdNEXT: the step read before the counter is stored, the limit and the counter
// before it too; FOR jumps past the loop when the counter is beyond its limit. False (nothing
// done) when the general way must run it: a pass to step first (LOOP_IF in a form program),
// an operand that is no number, a jump out of the code. The counter is a whole-number field,
// which StoreInt's R value replaces as it is.
[[gnu::always_inline]] inline bool RunCounter(TPrgData& p, const FastStatement& f, int32_t count,
                                              int32_t& next)
{
    const bool test = f.kind == FastStatement::kFor;
    // The jump out is checked before anything is stored.
    if (test && (p.run.loopAgain || f.jump >= count)) return false;
    char type = 0;
    uint8_t* at = TargetBytes(p, f, type);
    int32_t limit = 0, step = 0;
    if (at == nullptr || type != kTypeLong || (test && !WholeOf(p, f.value, f.valueCode, limit)) ||
        !WholeOf(p, f.step, f.stepCode, step))
        return false;
    int32_t counter = loadLE<int32_t>(at);
    if (!test || !p.formProgram) {
        counter = AddWrapping(counter, step);
        storeLE<int32_t>(at, counter);
    }
    if (test && ((step < 0 && counter < limit) || (step >= 0 && counter > limit))) next = f.jump;
    return true;
}

// INC and DEC: a byte, short or long field stepped in place, wrapping.
[[gnu::always_inline]] inline bool RunStepped(TPrgData& p, const FastStatement& f)
{
    char type = 0;
    uint8_t* at = TargetBytes(p, f, type);
    if (at == nullptr) return false;
    switch (type) {
    case kTypeByte:
        storeLE<uint8_t>(at, static_cast<uint8_t>(loadLE<uint8_t>(at) + f.delta));
        return true;
    case kTypeShort:
        storeLE<uint16_t>(at, static_cast<uint16_t>(loadLE<uint16_t>(at) + f.delta));
        return true;
    case kTypeLong:
        storeLE<uint32_t>(at, loadLE<uint32_t>(at) + static_cast<uint32_t>(int32_t{f.delta}));
        return true;
    default:
        return false;
    }
}

// GOSUB: the return frame pushed as PushReturn pushes it (the position after GOSUB and the
// temporaries' mark, which is where they stand between statements), then the label's
// position. A label not placed, out of the code or a full stack: the general way.
[[gnu::always_inline]] inline bool RunGosub(TPrgData& p, const FastStatement& f, int32_t count,
                                            int32_t& next)
{
    const int32_t target = p.LabelPosition(f.caseValue);
    if (target < 0 || target >= count || !p.stack.HasRoom(8) || p.tempClearPending) return false;
    p.stack.PushInt(next);
    p.stack.PushInt(p.tempUsed);
    p.tempMark = p.tempUsed;
    next = target;
    return true;
}

// RET with no value to a GOSUB's frame: a frame whose position lies in the code and whose
// mark is where the temporaries stand. Marker frames (a nested or an event run's end) and
// anything unusual go the general way.
[[gnu::always_inline]] inline bool RunReturn(TPrgData& p, int32_t count, int32_t& next)
{
    const std::span<const uint8_t> stack = p.stack.Bytes();
    if (stack.size() < 8 || p.tempClearPending) return false;
    const int32_t mark = loadLE<int32_t>(stack.data() + stack.size() - 4);
    const int32_t position = loadLE<int32_t>(stack.data() + stack.size() - 8);
    if (mark != p.tempUsed || position < 0 || position >= count) return false;
    p.stack.MovePointer(-8, true);
    p.tempMark = mark;
    next = position;
    return true;
}

// UP, JUST, TRIM, DELC and MID on a plain text field, edited in place as the statement edits
// its copy of the text (text_edits.cpp).
[[gnu::noinline]] bool RunTextEdit(TPrgData& p, const FastStatement& f);

// ---- Calls and redisplays ---------------------------------------------------------------

// FUNC's bindings of the call it is reached by (call_frames.cpp); false when the general way
// must bind.
bool RunFunc(TPrgData& p, const FastStatement& f);
// How a statement whose value calls user-defined functions goes on.
enum class CallFlow : uint8_t {
    kGeneral,  // nothing done: the general way runs the statement
    kEntered,  // a call is open as a frame: its function's statements run from `next`
    kDone,     // the statement is done (or given up as the general way gives it up); `next`
    kLeft,     // a RET ended a nested run of the loop: the run ends
};
// What a run tells a statement whose calls run as frames, asked once a run, and where the
// statement leads.
struct WaitingMarks;
struct CallStep {
    bool framesRun = false;        // calls may run as frames (CallsMayRunInPlace)
    WaitingMarks* waiting = nullptr;  // the run's marks, which a call makes before it writes
    uint32_t refreshVersion = 0;   // the hooks' answers as they stand
    int32_t next = 0;              // the statement to run next
    const FastStatement* func = nullptr;  // a FUNC bound as its frame entered: its poll is due
    QuietPolls* polls = nullptr;   // the run's, for a call that needs no frame
};
// An assignment whose value's calls run as frames (kCalled), and a RET that ends a frame
// (kReturns), at `position`. A statement whose one call, or whose RET, the call site's plan
// may hold whole goes the planned way (CallPlanned, ReturnPlanned), which falls back on the
// general one where the plan does not hold; any other the general way (CallFramed,
// ReturnFramed). Each is a function of its own, so that neither pays for the other's
// registers.
[[gnu::noinline]] CallFlow CallPlanned(TPrgData& p, const FastStatement& f, int32_t position,
                                       CallStep& step);
[[gnu::noinline]] CallFlow CallFramed(TPrgData& p, const FastStatement& f, int32_t position,
                                      CallStep& step);
[[gnu::noinline]] CallFlow ReturnPlanned(TPrgData& p, const FastStatement& f, int32_t position,
                                         CallStep& step);
[[gnu::noinline]] CallFlow ReturnFramed(TPrgData& p, const FastStatement& f, int32_t position,
                                        CallStep& step);
[[gnu::always_inline]] inline CallFlow RunCalled(TPrgData& p, const FastStatement& f,
                                                 int32_t position, CallStep& step)
{
    if (!step.framesRun) return CallFlow::kGeneral;
    return f.valueCode->plan->callRecord >= 0 ? CallPlanned(p, f, position, step)
                                              : CallFramed(p, f, position, step);
}
[[gnu::always_inline]] inline CallFlow RunReturns(TPrgData& p, const FastStatement& f,
                                                  int32_t position, CallStep& step)
{
    if (!step.framesRun) return CallFlow::kGeneral;
    return f.calls ? ReturnFramed(p, f, position, step) : ReturnPlanned(p, f, position, step);
}
// The call states of the frames opened since the last look saved, before the loop, or what
// it runs, may look at them.
void SaveCallFrames(TPrgData& p);
// A redisplay of hooks that may do more than mark, which a caller's store asked for after its
// call changed what they show: made once the run is over.
bool RedisplayDeferred();
void RunDeferredRedisplay();
// The field whose display an assignment's store may change: the array of an element
// (redisplay.cpp).
char RefreshedKind(const FastStatement& f);
uint32_t RefreshedRef(const FastStatement& f);
// INC, DEC and MID redisplay every field after they store, not the field they store.
inline bool RedisplaysEveryField(const FastStatement& f)
{
    return f.kind == FastStatement::kStep ||
           (f.kind == FastStatement::kTextEdit && f.instruction.opcode == kOpcodeMID);
}
// The redisplays that stores into shown fields ask for in a run, which the hooks only mark
// (redisplay.cpp). A mark reads the field's bytes as they are when it is made, so each is
// made later, once, with the later stores into the same field: before the run writes
// anything a mark waiting may read (a field whose bytes overlap it, or any field while every
// field waits after INC or DEC), before a call, anything the general way runs or the poll,
// and at the run's end. Marks are made in the order they were first asked for.
struct WaitingMarks {
    struct Mark {
        char kind = 0;  // 0: every field
        uint32_t ref = 0;
        int32_t element = 0;
        uint64_t low = 0, high = 0;  // the bytes it reads
    };
    static constexpr std::size_t kMost = 8;
    std::array<Mark, kMost> marks;
    std::size_t count = 0;
};
// What follows a statement that stores into a field the hooks show: its mark waits, or, where
// its bytes are not known, the marks waiting and its own are made now.
[[gnu::noinline]] void Redisplay(TPrgData& p, const FastStatement& f, WaitingMarks& waiting);
// A mark that waits with those before it (marked again, it keeps its place).
void Wait(TPrgData& p, const WaitingMarks::Mark& mark, WaitingMarks& waiting);
// Whether a store into the bytes [low, high) may change what a waiting mark reads: the field
// `kind`, `ref` itself (0: none), stored again, is marked again after.
bool Reaches(const WaitingMarks& waiting, uint64_t low, uint64_t high, char kind, uint32_t ref);
// What a statement of the form decided may write (FastStatement::writes).
void DecideWrites(const FastStatement& f);
// Whether running the statement may write bytes a waiting mark reads.
[[gnu::noinline]] bool Overlaps(const FastStatement& f, const WaitingMarks& waiting);
[[gnu::always_inline]] inline bool Disturbs(const FastStatement& f, const WaitingMarks& waiting)
{
    if (f.writes == FastStatement::kWritesNothing) return false;
    if (f.writes == FastStatement::kWritesAnything) return true;
    // The commonest case inline: one shown field waits, and another is stored.
    if (waiting.count == 1) {
        const WaitingMarks::Mark& m = waiting.marks[0];
        if (m.kind != 0 && (m.kind != f.targetOperand.type || m.ref != f.targetOperand.ref))
            return f.storedLow < m.high && m.low < f.storedHigh;
    }
    return Overlaps(f, waiting);
}
// Redisplay, with its commonest case inline: the field stored is the one marked last, which
// keeps its place, or every field waits already after INC or DEC.
[[gnu::always_inline]] inline void RedisplayStored(TPrgData& p, const FastStatement& f,
                                                   WaitingMarks& waiting)
{
    if (waiting.count != 0) {
        const WaitingMarks::Mark& m = waiting.marks[waiting.count - 1];
        if (RedisplaysEveryField(f) ? m.kind == 0
                                           : f.target == FastStatement::kField &&
                                                 f.writes == FastStatement::kWritesTarget &&
                                                 m.kind == f.targetOperand.type &&
                                                 m.ref == f.targetOperand.ref && m.element == 0)
            return;
    }
    Redisplay(p, f, waiting);
}
// The waiting marks made, in order.
[[gnu::noinline]] void MakeMarks(TPrgData& p, WaitingMarks& waiting);

// A statement whose form the shape does not decide, with `next` the position after it:
// false (nothing done) when the general way must run it.
[[gnu::always_inline]] inline bool RunByKind(TPrgData& p, const FastStatement& f, int32_t count,
                                             int32_t& next)
{
    switch (f.kind) {
    case FastStatement::kNop:
        return true;
    case FastStatement::kJump:
        if (f.jump >= count) return false;
        next = f.jump;
        return true;
    case FastStatement::kSelect: {
        int32_t selector = 0;
        if (!WholeOf(p, f.value, f.valueCode, selector)) return false;
        p.run.selector = selector;
        return true;
    }
    case FastStatement::kCase:
        if (f.caseValue == p.run.selector) return true;
        if (f.jump >= count) return false;
        next = f.jump;
        return true;
    case FastStatement::kFunc:
        return RunFunc(p, f);
    case FastStatement::kGosub:
        return RunGosub(p, f, count, next);
    case FastStatement::kReturn:
        return RunReturn(p, count, next);
    default:
        return false;
    }
}

// SELECT and the CASEs it runs through up to the one that matches (or past the last), each
// CASE's poll counted while the budget holds them all; SELECT alone otherwise. The last CASE
// run is the current statement, and the runner counts the poll after it.
[[gnu::always_inline]] inline bool RunChosen(TPrgData& p, FastStatementCache& cache,
                                             const FastStatement& f, QuietPolls& polls,
                                             int32_t& next, RunEnd& run)
{
    int32_t selector = 0;
    if (f.targetAt != nullptr)
        selector = loadLE<int32_t>(f.targetAt);
    else if (!WholeOf(p, f.value, f.valueCode, selector))
        return false;
    p.run.selector = selector;
    const std::vector<FastStatement::Case>& cases = f.cases;
    std::size_t i = 0;
    while (i < cases.size() && cases[i].value != selector) ++i;
    const std::size_t passed = std::min(i + 1, cases.size());
    if (!polls.Has(static_cast<int>(passed))) return true;
    polls.Spend(static_cast<int>(passed));
    const FastStatement::Case& last = cases[passed - 1];
    run.current = &cache.statements[static_cast<std::size_t>(last.position)];
    next = i < cases.size() ? last.position + 1 : f.noCase;
    return true;
}

// WHILE and IF once their condition is known: on false to `jump`, or past the statement
// IF 'T' skips.
[[gnu::always_inline]] inline bool Branch(TPrgData& p, const FastStatement& f, Truth truth,
                                          int32_t count, int32_t& next)
{
    if (truth == Truth::kUnknown) return false;
    if (truth == Truth::kFalse) {
        const int32_t to = f.ifKind == 'T' ? next + 1 : f.jump;
        if (to >= count) return false;
        next = to;
    }
    if (f.kind == FastStatement::kWhile) p.run.loopAgain = false;
    return true;
}

}  // namespace qel::accel
