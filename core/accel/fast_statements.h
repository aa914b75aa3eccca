// The statements the loop runs from a form decoded once per position: assignments of
// scalars, WHILE, IF, FOR, NEXT, SELECT, CASE, INC, DEC, GOSUB, RET, FUNC, the jumps and
// the no-operations, when every operand is a plain scalar field, a numeric constant or
// literal, or a scalar-only expression (core/accel/scalar_eval.h). An assignment's expression
// may also call one user-defined function that binds numbers, runs up to 16 statements
// (assignments and conditions on numbers found straight, jumps forward) and returns a number
// by a RET whose value may call a function the same way, itself too: the calls' FUNCs, bodies
// and RETs then run in place of nested runs of the loop, each statement's poll counted in the
// sealed run's quiet budget.
//
// A statement either runs here in full, with the effects its handler would have had, or
// nothing happens and the loop runs it the general way: every check comes before the first
// write, but for calls run in place, whose stores are kept with the bytes they replaced and
// put back when a call cannot finish. Anything unusual (tracing, a pending trap or stop,
// temporaries, text, table fields, an element or jump out of range, which the handlers
// report) goes the general way.
//
// How each statement runs is decided once per version of the field table, by one function
// (FormFor): its form names the one handler the runner calls for it. SELECT's form runs the
// CASEs it passes as well, each CASE's poll counted, and only while the quiet budget holds
// them all: the run ends on the last CASE as the general way would. The decoded
// statements are kept per program and dropped when its spec code is rewritten. Within one
// run, a join onto the end of its own field keeps where the text ends for the next join
// into it (core/accel/text_ends.h says what makes that forgotten).
#pragma once

#include <cstdint>
#include <vector>

#include "core/accel/code_plan.h"
#include "core/program/operand.h"
#include "core/program/program_file.h"
#include "core/vm/expr_code.h"

namespace qel {

class TPrgData;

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
    int32_t func = -1;  // a call site's: the position of the FUNC it was planned for
    bool fit = false;
    std::vector<CallBinding> bindings;  // the arguments that are not their own parameters
    // A call site's: its call was found to run in place, with the FUNC at `func`, while the
    // code, the labels and the field table were at these versions (and `fieldsVersion`).
    bool resolved = false;
    int32_t ret = -1;  // the position of the RET that ends the function's body
    uint32_t specVersion = 0;
    uint32_t labelsVersion = 0;
};

struct FastStatement {
    // What the statement is, decoded once per spec version. kRet: a RET of a literal, a
    // scalar-only code or a code with one call, run only as the end of a call run in place;
    // kGosub, kReturn: GOSUB to a label and RET with no value.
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
        kReturn
    };
    // How it runs, decided once for each version of the field table (and again when the
    // assignment hooks change their answers): the one handler the runner calls.
    enum Form : uint8_t {
        kUndecided,
        kAsGeneral,   // the stored opcode's handler, until the shape changes
        kByKind,      // nothing the shape decides: the kind's own handler
        kStraight,    // ASSIGN: a number's kernels into a field of the value's type
        kIntoElement, // ASSIGN: the same into an element, numbered by a number's kernels
        kJoined,      // ASSIGN: texts' kernels into a plain text field
        kCalled,      // ASSIGN: a call run in place, then its kernels, into a number field
        kAnyWay,      // ASSIGN: any scalar value into any plain target, by the general rules
        kFirst,       // ASSIGN, WHILE, IF: the value's kernels are not compiled yet
        kNumberTest,  // WHILE, IF: a number's kernels
        kTextTest,    // WHILE, IF: texts' kernels whose value is a number
        kAnyTest,     // WHILE, IF: any scalar operand or code
        kCounter,     // FOR, NEXT: a whole-number counter
        kStepped,     // INC, DEC: a byte, short or long field
        kChosen,      // SELECT: straight to the statement after its CASE, past those before
    };
    enum Target : uint8_t { kField, kElement };
    Kind kind = kUnknown;
    Target target = kField;
    uint8_t ifKind = 0;  // IF: 'D' jumps when false, 'T' skips one statement
    bool hasLine = false;
    bool calls = false;  // ASSIGN: the value calls a user-defined function
    uint16_t line = 0;
    uint16_t nameIndex = 0;
    Instruction instruction;
    int32_t jump = -1;      // JUMP, ELSE, WHILE, IF 'D', FOR, CASE: the position
    int32_t caseValue = 0;  // CASE: the number it matches; GOSUB: the label
    int8_t delta = 0;       // INC, DEC: what they add
    // ASSIGN: the target field, or the array and the element number of a Y target; FOR and
    // NEXT: the counter, a whole-number field; INC and DEC: their field.
    Operand targetOperand;
    int32_t targetIndex = -1;
    LastElementOperands element;
    PlannedOperand elementNumber;
    const DecodedExprCode* elementCode = nullptr;
    // ASSIGN's value (which may call one user-defined function), WHILE's and IF's
    // condition, RET's value, FOR's limit, SELECT's value.
    PlannedOperand value;
    const DecodedExprCode* valueCode = nullptr;
    // FOR's and NEXT's step.
    PlannedOperand step;
    const DecodedExprCode* stepCode = nullptr;
    // FUNC: the parameters, read once from their constant list, and how it binds the
    // arguments of the call it bound last, `planArguments`. ASSIGN whose value calls a
    // user-defined function: how that function's FUNC binds this call's arguments.
    std::vector<Operand> parameters;
    mutable std::vector<Operand> planArguments;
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
    mutable bool targetMoves = false;
    mutable uint32_t shape = 0;
    mutable FastPlace targetPlace;
    mutable int32_t targetElemCount = 0;
    mutable int32_t targetStorageSize = 0;
    mutable uint8_t* targetAt = nullptr;
    // kJoined: the end of the target's text may be kept between its joins (text_ends.h).
    mutable bool keepsEnd = false;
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
    // The assignment hooks' version the statements' forms were decided for, and their answer
    // for a redisplay of every field (INC, DEC): none, only marks, or one that may do more.
    enum Refresh : uint8_t { kNotAsked, kNoRefresh, kMarks, kRefresh };
    uint32_t refreshVersion = 0;
    Refresh refreshAll = kNotAsked;
    std::vector<FastStatement> statements;  // by position
};

struct Scalar;

// Runs a call of a user-defined function in place of the nested run, as an assignment's call
// runs (see above): the parameters bound, the body run, the polls counted, the function's
// value into `value` and every other effect the nested run leaves (RET's source line, no
// break flag). False (nothing done) when the call must take the nested run.
bool RunQuickCall(TPrgData& program, const UserCallRecord& call, Scalar& value);

// How a run of fast statements ended.
enum class FastRun : uint8_t {
    kNone,     // nothing ran: the statement at the counter goes the general way
    kPollDue,  // the loop polls now, after the last statement that ran
    kPolled,   // the poll after the last one is done; the next goes the general way
};

class QuietPolls;

// Runs the statement at the program counter when it has a fast form, moving the counter on,
// and the statements after it for as long as `polls` says that the poll between them has
// nothing to do, counting that poll as done. While it runs on, the run is sealed: nothing its
// statements call can post a message, poll, change the run-state flags or rewrite the code.
// The counter and the current statement are written as the run ends. A store into a field
// the hooks show is followed by its redisplay only where the hooks say that it only marks the
// field; any other is left to the general way.
FastRun RunFastStatements(TPrgData& program, QuietPolls& polls);

}  // namespace qel
