// A statement as the accelerator decodes it once per position (statement_decode.cpp) and
// decides how it runs once per version of the field table (statement_forms.cpp), and the
// cache of them kept per program.
//
// Invariants:
//  - A statement's kind and operands stand while the spec code's version does; its form,
//    target and the kernels it names stand while the field table's version it was decided
//    for (`shape`) does, and the assignment hooks' answers (`refreshVersion`) do.
//  - Every form is run by one handler (form_handlers.h, call_frames.h); FormFor is the one
//    place that chooses it.
#pragma once

#include <cstdint>
#include <limits>
#include <vector>

#include "core/accel/code_plan.h"
#include "core/program/expr_code.h"
#include "core/program/operand.h"
#include "core/program/program_file.h"

namespace qel {

class TPrgData;
class AssignmentHooks;
struct FastStatement;

// A plain scalar field written in place, as its entry describes it.
struct FastPlace {
    char type = 0;
    uint8_t decimals = 0;
    int32_t dispLen = 0;
    VAddr data = kNil;
};

// One argument that FUNC binds in place: where its value comes from, and its parameter's
// place. A field after the first is read again as it is bound: the bindings before it may
// have changed it.
struct CallBinding {
    PlannedOperand argument;
    int32_t fromRecord = -1;  // an argument the caller's code computed: that record's value
    FastPlace parameter;
    uint8_t* parameterAt = nullptr;  // its bytes, found in place once
    bool reread = false;
};

// How FUNC binds the arguments of one call in place, planned while the field table's version
// was `fieldsVersion` (0: not planned). Not fit: the general way binds them.
struct CallPlan {
    uint32_t fieldsVersion = 0;
    bool fit = false;
    std::vector<CallBinding> bindings;  // the arguments that are not their own parameters
};

// A call site's way in, planned whole once and standing while the statements' forms
// (FastStatementCache::formsVersion), the field table and the label table stand as they were
// (`forms`, `fields`, `labels`; forms 0: not planned): where its label leads (`target`,
// negative for no label), whether the FUNC there binds the call quickened as the frame enters
// (`func`, the FUNC's statement, by `plan`; nullptr: the FUNC runs as a statement), and the
// RET, behind an IF ... THEN or not, that may end the call as it enters.
struct SitePlan {
    uint32_t forms = 0;
    uint32_t fields = 0;
    uint32_t labels = 0;
    int32_t target = -1;
    const FastStatement* func = nullptr;
    bool withParameters = false;  // the FUNC's: values a library call passes bind instead
    const FastStatement* guard = nullptr;
    const FastStatement* ret = nullptr;
    int polls = 1;  // those of the FUNC and the guard, which a call that ends at once passes
    CallPlan plan;
    // The field table's version for which the RET's value was found had for certain (0: not
    // found): it stays so while that version stands.
    mutable uint32_t certain = 0;
    // Found with `certain`: the bytes of the RET's long field when the caller stores the
    // call's value as it is into a long target, which then takes them as they lie (nullptr:
    // the value goes through the caller's kernels).
    mutable const uint8_t* returned = nullptr;
    // An element target numbered by a long field or constant: the number's bytes, read where
    // they lie while the plan stands (nullptr: not found yet, or numbered otherwise).
    mutable const uint8_t* numberAt = nullptr;
};

struct FastStatement {
    // What the statement is, decoded once per spec version. kRet: a RET of a number operand,
    // a scalar-only code or a code whose calls run as frames (call_frames.cpp); kGosub,
    // kReturn: GOSUB to a label and RET with no value; kTextEdit: UP, JUST, TRIM, DELC and
    // MID on a field, with no extra memory area.
    enum Kind : uint8_t {
        kUnknown,
        kGeneral,
        kNop,
        kJump,
        kAssign,
        kWhile,
        kIf,
        kFor,
        kNext,
        kSelect,
        kCase,
        kStep,
        kFunc,
        kRet,
        kGosub,
        kReturn,
        kTextEdit
    };
    // How it runs, decided once for each version of the field table (and again when the
    // assignment hooks change their answers): the one handler the runner calls.
    enum Form : uint8_t {
        kUndecided,
        kAsGeneral,   // the stored opcode's handler, until the shape changes
        kByKind,      // nothing the shape decides: the kind's own handler
        kStraight,    // ASSIGN: a number's kernels into a field of the value's type
        kSummed,      // ASSIGN: kStraight whose kernels are one whole sum read in place
        kIntoElement, // ASSIGN: the same into an element, numbered by a number's kernels
        kCopied,      // ASSIGN: kIntoElement of a whole number in place, numbered by one
        kJoined,      // ASSIGN: texts' kernels into a plain text field
        kCalled,      // ASSIGN: a code whose calls run as frames, into a number field or element
        kReturns,     // RET: to the call frame it ends
        kAnyWay,      // ASSIGN: any scalar value into any plain target, by the general rules
        kFirst,       // ASSIGN, WHILE, IF: the value's kernels are not compiled yet
        kNumberTest,  // WHILE, IF: a number's kernels
        kTextTest,    // WHILE, IF: texts' kernels whose value is a number
        kAnyTest,     // WHILE, IF: any scalar operand or code
        kCounter,     // FOR, NEXT: a whole-number counter
        kStepped,     // INC, DEC: a byte, short or long field
        kChosen,      // SELECT: straight to the statement after its CASE, past those before
        kEdited,      // UP, JUST, TRIM, DELC, MID: a plain text field's bytes edited in place
    };
    enum Target : uint8_t { kField, kElement };
    Kind kind = kUnknown;
    Target target = kField;
    uint8_t ifKind = 0;  // IF: 'D' jumps when false, 'T' skips one statement
    uint8_t action = 0;  // UP, JUST, TRIM: the statement's letter; MID: 'Y' for NOSHIFT
    bool hasLine = false;
    bool calls = false;  // ASSIGN, RET: the value's calls run as frames
    bool oneCall = false;  // ASSIGN: of them one (CodePlan::callRecord), which may run planned
    uint16_t line = 0;
    uint16_t nameIndex = 0;
    Instruction instruction;
    int32_t jump = -1;      // JUMP, ELSE, WHILE, IF 'D', FOR, CASE: the position
    int32_t caseValue = 0;  // CASE: the number it matches; GOSUB: the label
    int8_t delta = 0;       // INC, DEC: what they add
    // ASSIGN: the target field, or the array and the element number of a Y target; FOR and
    // NEXT: the counter, a whole-number field; INC and DEC, the text edits: their field.
    Operand targetOperand;
    int32_t targetIndex = -1;
    LastElementOperands element;
    PlannedOperand elementNumber;
    const DecodedExprCode* elementCode = nullptr;
    // ASSIGN's value (which may call one user-defined function), WHILE's and IF's
    // condition, RET's value, FOR's limit, SELECT's value, DELC's and MID's start.
    PlannedOperand value;
    const DecodedExprCode* valueCode = nullptr;
    uint32_t valueOffset = 0;  // the code's constant
    // FOR's and NEXT's step; DELC's count, MID's length.
    PlannedOperand step;
    const DecodedExprCode* stepCode = nullptr;
    // MID's source, a field or a constant.
    PlannedOperand source;
    // FUNC: the parameters, read once from their constant list, and how it binds the
    // arguments of the call it bound last: a frame's call (`planCall`), or a nested run's
    // arguments (`planArguments`).
    std::vector<Operand> parameters;
    mutable const UserCallRecord* planCall = nullptr;
    mutable std::vector<Operand> planArguments;
    // ASSIGN and RET whose value's calls run as frames: each call's binding, in the order of
    // the code's calls.
    mutable std::vector<SitePlan> sites;
    mutable CallPlan plan;
    // The form and the field table's version it was decided for (`shape`, 0: decide at the
    // next run). With it, the target's entry as it was then, and where a field target's
    // bytes lie, or an element target's array's (the committed part of the address space
    // never shrinks). A target below
    // the first own field changes without a version: `targetMoves`, its entry read on
    // every run.
    mutable Form form = kUndecided;
    // Whether the hooks show what it stores (every field, for INC and DEC): the redisplay
    // they mark follows it; and the element the last store went into.
    mutable bool shown = false;
    mutable int32_t storedElement = 0;
    // What a run of it may write, as the marks waiting for its run see it (WaitingMarks,
    // form_handlers.h), decided with its form: no field, the bytes [storedLow, storedHigh)
    // of its target, or anything. INC and DEC that mark every field count as writing none.
    enum Writes : uint8_t { kWritesNothing, kWritesTarget, kWritesAnything };
    mutable Writes writes = kWritesAnything;
    mutable uint64_t storedLow = 0, storedHigh = 0;
    mutable bool targetMoves = false;
    mutable uint32_t shape = 0;
    mutable FastPlace targetPlace;
    mutable int32_t targetElemCount = 0;
    mutable int32_t targetStorageSize = 0;
    mutable uint8_t* targetAt = nullptr;
    // kSummed: the sum its value's kernels are, into the whole-number field at `targetAt`.
    mutable WholeInPlace sum;
    // kCopied: where the element's number and the value lie, both 32-bit whole numbers.
    mutable const uint8_t* numberAt = nullptr;
    mutable const uint8_t* valueAt = nullptr;
    // kJoined: the end of the target's text may be kept between its joins (text_ends.h), and
    // whether they may join onto it in place (scalar_detail::MayAppendTo).
    mutable bool keepsEnd = false;
    mutable bool appends = false;
    // SELECT found kChosen: the number and position of each CASE its chain runs through, in
    // the chain's order, and where the chain goes when none matches. SELECT of a whole-number
    // field that does not move reads it at `targetAt`.
    struct Case {
        int32_t value;
        int32_t position;
    };
    mutable std::vector<Case> cases;
    mutable int32_t noCase = -1;
};

struct FastStatementCache {
    uint32_t specVersion = 0;
    // Moves on whenever a statement is decoded or decided again or the statements move: what
    // a call site planned from their forms (SitePlan) stands while it does not.
    mutable uint32_t formsVersion = 1;
    // Statements decoded before the spec code was rewritten or grew, kept while call frames
    // (call_frames.cpp) may stand on them.
    std::vector<std::vector<FastStatement>> retired;
    // The assignment hooks' version the statements' forms were decided for, and their answer
    // for a redisplay of every field (INC, DEC): none, only marks, or one that may do more.
    enum Refresh : uint8_t { kNotAsked, kNoRefresh, kMarks, kRefresh };
    uint32_t refreshVersion = 0;
    Refresh refreshAll = kNotAsked;
    std::vector<FastStatement> statements;  // by position
};

namespace accel {

// The resolutions a statement's operands nest in the general way: one for a condition's, a
// value's or a target's operand, one for a record's operand in its code, one for an
// element's number, and one to spare.
inline constexpr int kResolvesInBody = 4;

// ---- Decoding (statement_decode.cpp) -------------------------------------------------

// Whether call frames of the program are open (call_frames.cpp): the decoded statements
// their callers stand on stay where they are while they are.
bool FramesOf(const TPrgData& p);

// The statement at `position`, decoded; kGeneral when it has no fast form.
FastStatement Build(TPrgData& p, int32_t position);
// The cache sized for the program's statements, emptied when its spec code was rewritten.
void RefreshCache(TPrgData& p);
[[gnu::noinline]] void BuildAt(TPrgData& p, FastStatement& f, int32_t position);

// The statement at a position of a current cache, decoded on first use.
[[gnu::always_inline]] inline FastStatement& FormAt(TPrgData& p, FastStatementCache& cache,
                                                    int32_t position)
{
    FastStatement& f = cache.statements[static_cast<std::size_t>(position)];
    if (f.kind == FastStatement::kUnknown) [[unlikely]]
        BuildAt(p, f, position);
    return f;
}

// ---- Forms (statement_forms.cpp) --------------------------------------------------------

// The form of an assignment into a target found, decided by its value's kernels.
FastStatement::Form AssignForm(TPrgData& p, const FastStatement& f);
// The form of WHILE's or IF's condition, decided the same way.
FastStatement::Form TestForm(const TPrgData& p, const FastStatement& f);
// The statement's form decided for the field table and the hooks as they are.
[[gnu::noinline]] void Decide(TPrgData& p, FastStatementCache& cache, AssignmentHooks& hooks,
                              const FastStatement& f);
// Every form decided again at its next run: the hooks' answers moved to `version`.
[[gnu::noinline]] void ForgetForms(FastStatementCache& cache, uint32_t version);
// A field that takes a number's kernels' value as their registers hold it.
bool TakesAsItIs(char field, char value);

}  // namespace accel
}  // namespace qel
