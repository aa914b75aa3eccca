// The expression evaluator and the call states of user-defined function calls.
#include "core/vm/evaluator.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "core/program/expr_code.h"
#include "core/program/language_tables.h"
#include "core/program/program.h"
#include "core/program/run_error_numbers.h"
#include "core/program/run_errors.h"
#include "core/shared/runtime_services.h"
#include "core/values/decimal_round.h"
#include "core/values/value_arithmetic.h"
#include "core/values/value_order.h"
#include "core/values/values.h"
#include "core/vm/execute_loop.h"
#include "core/vm/expr_compiler.h"
#include "core/vm/expression_hooks.h"
#include "core/vm/function_args.h"
#include "core/vm/function_args_library.h"
#include "core/vm/operands.h"
#include "platform/bytes.h"

namespace qel {

// Runs the compiled expressions of a program: code in the constant pool is decoded once into
// records, and the records run in order until an end record. A record that computes leaves its
// value in a result field, and the reference of the latest such field is what the evaluation
// returns. Operators, array elements and built-in functions are handled in place, while a
// user-defined function starts a nested statement run. For that run a CallState passes through
// p.expr.pendingCall to SaveCallState, which pushes it on p.expr.callStates, and RestoreCallState
// pops it to bring the caller's counters, fields and instruction back. A failure comes back as
// false or nullopt and ends the whole expression.
CallState::CallState() = default;
CallState::~CallState() = default;

namespace {

// Call records count functions from 0 while slot 0 of the function table stays empty, so a
// record's index is its slot less one.
constexpr int kIndexRETVAL = kSlotRETVAL - 1;
// No value a program returns is larger; anything beyond is a broken descriptor.
constexpr int32_t kMaxReturnSize = 1 << 20;

// A table field carries the kind of its value in realType; looking through it lets the operators
// treat it like a field in memory.
char KindOf(const TFldDesc& d)
{
    return d.type == kTypeTableField ? d.realType : d.type;
}

bool IsIntegerKind(char k)
{
    return k == kTypeByte || k == kTypeDate || k == kTypeShort || k == kTypeLong ||
           k == kTypeTime || k == kTypeUnsigned;
}

std::string TrimTrailing(std::string s)
{
    s.erase(TextEndWithoutBlanks(s.data(), s.size()));
    return s;
}

// A text of nothing but blanks becomes empty, since no first non-blank is found and the whole
// length is erased.
std::string TrimLeading(std::string s)
{
    const auto start = s.find_first_not_of(' ');
    s.erase(0, start == std::string::npos ? s.size() : start);
    return s;
}

// Fields hold numbers as little-endian bytes whatever the host's order, so results are staged in
// that form before Store writes them.
template <class T>
std::array<uint8_t, sizeof(T)> LE(T value)
{
    std::array<uint8_t, sizeof(T)> b{};
    storeLE<T>(b.data(), value);
    return b;
}

std::span<const uint8_t> Bytes(const std::string& s)
{
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// Results go to the temporaries of the running program, nearly always: their bytes go
// straight into its temporary memory, where StoreResultBytes would copy them after staging
// them in a scratch block. Anything else (another program's field, a full temporary memory
// with its message, a table field's shape) takes the general route.
void Store(TPrgData& p, int32_t ref, const ResultShape& shape, std::span<const uint8_t> bytes)
{
    const TFieldEntry* entry = p.FieldEntryRef(ref);
    const auto size = static_cast<int32_t>(bytes.size());
    // The room left must hold the whole value: with tempSize 1000 and tempUsed 990 a result of 8
    // bytes goes here and leaves 998 used, while one of 12 takes the general route.
    if (entry != nullptr && entry->IsTemporary() && &p == CurrentProgram() &&
        shape.type != kTypeTableField && p.TempArea() != kNil && p.tempSize - p.tempUsed >= size) {
        // The address is taken before tempUsed moves; advancing the count first would let the next
        // result overlap this one or leave the field pointing past its bytes.
        const VAddr at = p.TempPointer();
        ProgramMemory().writeBytes(at, bytes);
        p.SetFieldInfo(ref, shape.type, at, shape.dispLen, size, shape.decimals);
        p.tempUsed += size;
        return;
    }
    StoreResultBytes(p, ref, shape.type, shape.dispLen, shape.decimals, bytes);
}

// One prepared operand of a binary operation.
struct Side {
    TFldDesc desc{};
    double real = 0;
    int32_t integer = 0;
    bool logical = false;
    std::array<uint8_t, kPointerSize> pointer{};
    bool converted = false;  // the right operand turned into `text`
    std::string text;
};

void ReadPointer(const TFldDesc& d, std::array<uint8_t, kPointerSize>& out)
{
    if (d.data != kNil) ProgramMemory().readBytes(d.data, out);
}

// Does one operator of an expression. Here l_ and r are the operands and r_ is the record; k_ and
// rk_ are the operand kinds as the conversions see them, and s_ is the kind the operation is
// carried out in. Prepare must run first, because the later steps read the converted values it
// leaves in both sides.
class BinaryOperation {
public:
    BinaryOperation(TPrgData& p, const BinaryRecord& r) : p_(p), r_(r) { }

    // False when the operation ends the evaluation (already reported).
    bool Run()
    {
        if (!Prepare()) return false;
        const uint8_t op = r_.op;
        // The order of these tests matters: joining and the logical operators are picked by
        // operator whatever the kinds, comparisons by their contiguous range of codes, and the
        // rest by s_. Text that reaches the end is joined even for an arithmetic operator.
        if (op == kOpConcat) return Text();
        if (op == kOpContains || op == kOpAnd || op == kOpNot || op == kOpOr) return Logical();
        if (op >= kOpEqual && op <= kOpLessEqual) return Compare();
        if (op > kOpPower) {
            RunFatal("Invalid operator in expression code: " + std::to_string(op));
            return false;
        }
        if (s_ == kTypeAlpha) return Text();
        return Arithmetic();
    }

private:
    // Settles the common kind. The left operand normally decides and the right is converted to it,
    // but a real right raises a whole left to real, and a pointer right makes the result a
    // pointer. For short 3 + real 2.5 the left starts as whole 3 with kind long, then is read
    // again as 3.0 and s_ becomes real, giving 5.5.
    bool Prepare()
    {
        ResolveOperand(p_, r_.left, l_.desc);
        k_ = KindOf(l_.desc);
        // Forcing the alpha kind here makes the right operand convert to text as well, so two
        // numbers can be joined.
        if (r_.op == kOpConcat) k_ = kTypeAlpha;
        if (k_ == kTypeReal) {
            l_.real = ValueToFloat(l_.desc);
        } else if (IsIntegerKind(k_)) {
            l_.integer = ValueToInt(l_.desc);
            // Remembered separately because the next line folds every whole kind into long, and a
            // text on the right must still be read as a date when the left was one.
            leftDate_ = k_ == kTypeDate;
            k_ = kTypeLong;
        } else if (k_ == kTypePointer) {
            ReadPointer(l_.desc, pointer_);
        } else if (k_ == kTypeLogical) {
            l_.logical = ValueToBool(l_.desc);
        }
        s_ = k_;
        // NOT takes its operand from the right, so the left operand's kind must not steer how the
        // right one is handled; s_ was copied before this and keeps the left kind.
        if (r_.op == kOpNot) k_ = kTypeLogical;

        hasRight_ = r_.right.type != 0;
        if (!hasRight_) return true;
        ResolveOperand(p_, r_.right, r.desc);
        rk_ = KindOf(r.desc);
        // With equal kinds nothing is converted. Texts are not read here either: `converted` stays
        // false and RightText or RightUntrimmed fetches them from the descriptor when needed.
        if (rk_ == k_) {
            if (k_ == kTypeReal) r.real = ValueToFloat(r.desc);
            if (IsIntegerKind(k_)) r.integer = ValueToInt(r.desc);
            if (k_ == kTypeLogical) r.logical = ValueToBool(r.desc);
            return true;
        }
        // A pointer on the left accepts a byte, short or long as its offset; dates, times and
        // unsigned values on the right end the evaluation with the pointer error. A left operand
        // needs just the long check, as its whole kinds are already folded.
        const bool rightInteger = rk_ == kTypeByte || rk_ == kTypeShort || rk_ == kTypeLong;
        if ((rk_ == kTypePointer && k_ != kTypeLong) || (k_ == kTypePointer && !rightInteger)) {
            RunFatalNo(kErrPointer);
            return false;
        }
        // Whichever side holds the pointer, its address ends in pointer_ and the whole number in
        // offset_, so Arithmetic has one case for both orders.
        if (rk_ == kTypePointer) {
            ReadPointer(r.desc, pointer_);
            offset_ = l_.integer;
            s_ = kTypePointer;
        } else if (k_ == kTypePointer) {
            offset_ = ValueToInt(r.desc);
        } else if (k_ == kTypeAlpha) {
            r.text = ValueToText(r.desc);
            r.converted = true;
        } else if (rk_ == kTypeReal) {
            l_.real = ValueToFloat(l_.desc);
            r.real = ValueToFloat(r.desc);
            s_ = kTypeReal;
        } else if (k_ == kTypeReal) {
            r.real = ValueToFloat(r.desc);
        } else if (leftDate_ && rk_ == kTypeAlpha) {
            // The left date was read as a whole number, so the text is turned into a day count to
            // be compared or calculated with in the same unit.
            r.integer = PackedDateToDays(ValueToDate(r.desc));
        } else if (k_ == kTypeLong) {
            r.integer = ValueToInt(r.desc);
        }
        return true;
    }

    std::string RightUntrimmed() const
    {
        if (!hasRight_) return {};
        return r.converted ? r.text : ValueToTextUntrimmed(r.desc);
    }
    std::string RightText() const
    {
        if (!hasRight_) return {};
        return r.converted ? r.text : ValueToText(r.desc);
    }

    // The operators differ in which blanks survive. With "AB  " on the left and "  CD" on the
    // right, add keeps all four blanks between the letters, concat drops the right's leading ones,
    // and the others drop the left's trailing ones. A copy ignores the right operand.
    bool Text()
    {
        std::string text;
        if (r_.op == kOpAdd) {
            text = ValueToTextUntrimmed(l_.desc);
            // In this mode the left text stops at its first NUL, so the right text follows
            // directly; without a NUL find gives npos and substr keeps the whole text.
            if (p_.qel32) text = text.substr(0, text.find('\0'));
            text += RightUntrimmed();
        } else if (r_.op == kOpConcat) {
            text = ValueToTextUntrimmed(l_.desc) + TrimLeading(RightText());
        } else {
            text = TrimTrailing(ValueToText(l_.desc));
            if (r_.op != kOpCopy) text += RightUntrimmed();
        }
        const auto n = static_cast<int32_t>(text.size());
        Store(p_, r_.result, {kTypeAlpha, n, 0, n}, Bytes(text));
        return true;
    }

    bool Logical()
    {
        bool value = false;
        const bool left = s_ == kTypeLogical && l_.logical;
        // AND and OR do not convert: a right operand of another kind counts as false, even a
        // nonzero number.
        const bool right = s_ == kTypeLogical && rk_ == kTypeLogical && r.logical;
        switch (r_.op) {
        case kOpAnd:
            value = left && right;
            break;
        case kOpOr:
            value = left || right;
            break;
        case kOpNot:
            // Here the operand is converted to a logical, unlike for AND and OR; a missing operand
            // counts as false, which makes the result true.
            value = !(hasRight_ && ValueToBool(r.desc));
            break;
        default: {
            const std::string needle = ValueToTextUntrimmed(l_.desc);
            // The left text is looked for inside the right one. An empty needle is excluded first
            // because find would report it at position 0 of any text.
            value = !needle.empty() && RightText().find(needle) != std::string::npos;
            break;
        }
        }
        StoreLogical(value);
        return true;
    }

    // Prepare has already brought both sides to s_, so short 3 against real 3.0 is compared as two
    // reals and not as whole numbers.
    bool Compare()
    {
        if (s_ == kTypeAlpha)
            StoreLogical(TextCompared(r_.op, ValueToText(l_.desc), RightText()));
        else if (s_ == kTypeLogical)
            StoreLogical(Compared(r_.op, LogicalOrder(l_.logical, r.logical)));
        else if (s_ == kTypeReal)
            StoreLogical(Compared(r_.op, RealOrder(l_.real, r.real)));
        else
            StoreLogical(Compared(r_.op, WholeOrder(l_.integer, r.integer)));
        return true;
    }

    void StoreLogical(bool value)
    {
        Store(p_, r_.result, kLogicalResult, LE(static_cast<uint8_t>(value ? 1 : 0)));
    }

    bool Arithmetic()
    {
        const bool copy = !hasRight_ || r_.op == kOpCopy;
        switch (s_) {
        case kTypeReal: {
            const double a = r_.negateLeft ? -l_.real : l_.real;
            const double b = r_.negateRight ? -r.real : r.real;
            if (copy) {
                // A copied real keeps the display length and decimals of its field. A table field
                // or a promoted whole number has no such shape in its own descriptor type and gets
                // the general real result shape.
                const bool ownShape = l_.desc.type == kTypeReal;
                Store(p_, r_.result,
                      ownShape ? ResultShape{kTypeReal, l_.desc.dispLen, l_.desc.decimals, 8}
                               : kRealResult,
                      LE(a));
                return true;
            }
            Store(p_, r_.result, kRealResult, LE(RealOperation(a, b)));
            return true;
        }
        case kTypeLong:
            Store(p_, r_.result, kIntegerResult,
                  LE(copy ? l_.integer : IntegerOperation(l_.integer, r.integer)));
            return true;
        case kTypePointer: {
            if (!copy) {
                // Moving an address forward or back is all that is allowed; multiplying, dividing
                // or raising one is a fatal error, and nothing is stored.
                if (r_.op != kOpAdd && r_.op != kOpSubtract) {
                    RunFatalNo(kErrPointer);
                    return false;
                }
                // Addresses move modulo 2^32; the address space checks every access.
                const uint32_t at = loadLE<uint32_t>(pointer_.data());
                // The unsigned cast lets a negative offset work through wrap-around: -4 becomes
                // 0xFFFFFFFC, and 0x1000 plus that is 0x0FFC.
                const auto by = static_cast<uint32_t>(offset_);
                storeLE<uint32_t>(pointer_.data(), r_.op == kOpAdd ? at + by : at - by);
            }
            Store(p_, r_.result, kPointerResult, pointer_);
            return true;
        }
        case kTypeLogical:
            if (copy) StoreLogical(l_.logical);
            return true;
        default:
            return true;  // no value for kinds arithmetic does not know
        }
    }

    double RealOperation(double a, double b) const
    {
        return r_.op == kOpPower ? Power(a, b) : RealArithmetic(r_.op, a, b);
    }

    int32_t IntegerOperation(int32_t a, int32_t b) const
    {
        if (r_.op != kOpPower) return WholeArithmetic(r_.op, a, b);
        const double v = Power(a, b);
        // std::pow may land just below a whole number, so the value is rounded first: 124.9999999
        // for 5 ^ 3 must give 125, not 124. The casts then keep the low 32 bits instead of
        // converting an out-of-range double straight to int32_t, which C++ leaves undefined.
        return static_cast<int32_t>(static_cast<uint64_t>(TruncTolerant(RoundToDigit(0, v))));
    }

    // Overflow, a zero raised to a negative power and a negative base with a fractional exponent
    // give infinity or NaN. These become 0 with a warning, so no non-finite number enters a field
    // and the expression goes on.
    static double Power(double a, double b)
    {
        const double v = std::pow(a, b);
        if (std::isfinite(v)) return v;
        RunWarning("The power " + std::to_string(a) + " ^ " + std::to_string(b) +
                   " cannot be computed; it gives 0");
        return 0;
    }

    TPrgData& p_;
    const BinaryRecord& r_;
    Side l_;
    Side r;
    char k_ = 0;
    char rk_ = 0;
    char s_ = 0;
    bool leftDate_ = false;
    bool hasRight_ = false;
    std::array<uint8_t, kPointerSize> pointer_{};
    int32_t offset_ = 0;
};

// Puts one array element into the record's result field. Kind 2 reaches the array through
// DerefField, the others name it directly; with kind 1 the element holds the bytes of an operand,
// and the value is what that operand resolves to.
bool RunArrayElement(TPrgData& p, const ArrayRecord& rec)
{
    const int32_t n = ValueInt(p, rec.index);
    TFldDesc d{};
    if (rec.kind == 2)
        DerefField(p, rec.array, d);
    else
        ResolveOperand(p, 'F', static_cast<uint32_t>(rec.array), d);
    if (d.type == 0 || d.data == kNil) return false;
    // Both 0 and elemCount pass this check: for a count of 10 the indexes 0 to 10 go on to
    // AddressElement, while -1 and 11 are fatal.
    if (n < 0 || n > d.elemCount) {
        RunFatalNo(kErrElementRange);
        return false;
    }
    if (!AddressElement(d, n)) return false;
    if (rec.kind == 1) {
        std::array<uint8_t, kOperandSize> held{};
        ProgramMemory().readBytes(d.data, held);
        TFldDesc value{};
        ResolveOperand(p, Operand::FromBytes(held), value);
        if (value.type == 0) return false;
        d = value;
    }
    StoreToOperand(p, 'F', static_cast<uint32_t>(rec.result), d);
    return true;
}

bool RunBuiltinCall(TPrgData& p, const BuiltinCallRecord& rec, int32_t& result)
{
    // With 288 slots an index from 0 to 286 is accepted; -1 would select the empty slot 0 and is
    // refused before the table is read.
    const int slot = rec.index + 1;
    if (slot < 1 || slot >= static_cast<int>(kFunctionSlots)) {
        RunFatal("Invalid function number in expression code: " + std::to_string(slot));
        return false;
    }
    const FunctionHandler handler = FunctionTable()[static_cast<std::size_t>(slot)];
    if (handler == nullptr) {
        RunFatal("The function " + std::string(FunctionName(slot)) +
                 " is not available in this runtime");
        return false;
    }
    // RETVAL reads the area its previous call left.
    const FunctionCallFrame frame(p, rec.args, rec.result, rec.index == kIndexRETVAL);
    p.expr.functionIndex = rec.index;
    // Nothing a handler throws passes the interpreter: it ends the program as a fatal error.
    try {
        handler(p);
    } catch (const std::exception& e) {
        RunFatal(std::string(FunctionName(slot)) + ": " + e.what());
        return false;
    } catch (...) {
        RunFatal(std::string(FunctionName(slot)) + ": internal error");
        return false;
    }
    // The reference is asked of the frame while it is still alive; on the failing paths above, the
    // caller's `result` stays as it was.
    result = frame.ResultRef();
    return true;
}

}  // namespace

// The function's return value into the result temporary, under its own type; a function
// that returned none (a plain RET) gives the call no value, which is stored too.
void StoreReturnValue(TPrgData& p, const TFldDesc& rv, int32_t resultRef)
{
    if (rv.type == 0) {
        StoreNoValue(p, resultRef);
        return;
    }
    if (rv.type != kTypeTableField) {
        // Accepts 1 to 1048576 bytes with an address. The check comes before any copy, so a broken
        // descriptor can neither force a huge allocation nor turn a negative size into an enormous
        // unsigned one.
        if (rv.size <= 0 || rv.size > kMaxReturnSize || rv.data == kNil) {
            StoreNoValue(p, resultRef);
            return;
        }
        // Small values, nearly all of them, need no heap copy.
        std::array<uint8_t, 64> small{};
        std::vector<uint8_t> large;
        std::span<uint8_t> bytes(small.data(), static_cast<std::size_t>(rv.size));
        // The span already has the full length but still points at the 64-byte array; a larger
        // value must be moved to the heap buffer here, before readBytes fills it.
        if (rv.size > static_cast<int32_t>(small.size())) {
            large.resize(static_cast<std::size_t>(rv.size));
            bytes = large;
        }
        ProgramMemory().readBytes(rv.data, bytes);
        Store(p, resultRef, {rv.type, rv.dispLen, rv.decimals, rv.size}, bytes);
        return;
    }
    // A table field is converted by its real kind and stored as an ordinary value, so the result
    // no longer depends on the record. The display lengths 3, 5 and 10 have room for the digits of
    // 255, 32767 and 2147483647.
    switch (rv.realType) {
    case kTypeAlpha: {
        const std::string text = ValueToText(rv);
        const auto n = static_cast<int32_t>(text.size());
        Store(p, resultRef, {kTypeAlpha, n, 0, n}, Bytes(text));
        return;
    }
    case kTypeByte:
        Store(p, resultRef, {kTypeByte, 3, 0, 1}, LE(static_cast<uint8_t>(ValueToInt(rv))));
        return;
    case kTypeShort:
        Store(p, resultRef, {kTypeShort, 5, 0, 2}, LE(static_cast<int16_t>(ValueToInt(rv))));
        return;
    case kTypeLong:
        Store(p, resultRef, {kTypeLong, 10, 0, 4}, LE(ValueToInt(rv)));
        return;
    case kTypeDate:
        Store(p, resultRef, {kTypeDate, 8, 0, 4}, LE(ValueToDate(rv).value));
        return;
    case kTypeLogical:
        Store(p, resultRef, kLogicalResult, LE(static_cast<uint8_t>(ValueToBool(rv) ? 1 : 0)));
        return;
    case kTypeReal:
        Store(p, resultRef, {kTypeReal, rv.dispLen, rv.decimals, 8}, LE(ValueToFloat(rv)));
        return;
    case kTypeTime:
        Store(p, resultRef, {kTypeTime, 10, 0, 4}, LE(ValueToTime(rv).value));
        return;
    default:
        StoreNoValue(p, resultRef);
        return;
    }
}

namespace {

// Call states of finished calls, kept with the storage of their holders, so that a call in a
// loop allocates nothing. Only a state that nobody else holds comes back here.
std::vector<std::shared_ptr<CallState>>& SpareCallStates()
{
    static std::vector<std::shared_ptr<CallState>> spare;
    return spare;
}
// Bounds what a deep recursion leaves behind: beyond eight spares a finished state is simply
// freed.
constexpr std::size_t kMaxSpareCallStates = 8;

std::shared_ptr<CallState> TakeCallState()
{
    auto& spare = SpareCallStates();
    if (spare.empty()) return std::make_shared<CallState>();
    std::shared_ptr<CallState> s = std::move(spare.back());
    spare.pop_back();
    // Fresh, as a new state would be; the holders are filled whenever the state is saved.
    s->programCounter = s->tempUsed = s->tempMark = 0;
    s->trapPending = s->stopFlag = false;
    s->pendingTrap = 0;
    s->arguments.clear();
    s->functionResult = 0;
    return s;
}

// Callers must move their pointer in, or its own count keeps the state from being reused. When
// RestoreCallState hands over a state that RunUserCall still holds, the count is 2 and nothing is
// kept; RunUserCall's own return then finds 1. That way one state cannot enter the list twice.
void GiveBackCallState(std::shared_ptr<CallState> s)
{
    auto& spare = SpareCallStates();
    if (s && s.use_count() == 1 && spare.size() < kMaxSpareCallStates)
        spare.push_back(std::move(s));
}

// Gives the state back when the call ends, by whatever way.
class CallStateReturn {
public:
    explicit CallStateReturn(std::shared_ptr<CallState>& s) : s_(s) { }
    ~CallStateReturn() { GiveBackCallState(std::move(s_)); }
    CallStateReturn(const CallStateReturn&) = delete;
    CallStateReturn& operator=(const CallStateReturn&) = delete;

private:
    std::shared_ptr<CallState>& s_;
};

// Where the call's function starts; -1 (reported) for a label that leads nowhere.
int32_t CallTarget(TPrgData& p, const UserCallRecord& rec)
{
    const std::optional<int32_t> target = p.LabelTarget(rec.label);
    if (!target || *target < 0 || *target >= p.InstructionCount()) {
        RunFatal("Invalid function label in expression code: " + std::to_string(rec.label));
        return -1;
    }
    return *target;
}

void ReportCallNotMade(TPrgData& p, const UserCallRecord& rec)
{
    RunFatal("The program stack is full: the function " + p.LabelName(rec.label) +
             " was not called");
}

// Runs a user-defined function to its end inside the evaluation. The state is offered in
// pendingCall, and SaveCallState takes it from there, so finding it still there after the run
// tells that the function never started.
bool RunUserCall(TPrgData& p, const UserCallRecord& rec)
{
    const int32_t target = CallTarget(p, rec);
    if (target < 0) return false;
    std::shared_ptr<CallState> call = TakeCallState();
    // Declared after `call`, whose variable it refers to, so that it is destroyed first and can
    // still move the pointer out.
    const CallStateReturn giveBack(call);
    call->arguments = rec.args;
    call->functionResult = rec.functionResult;
    p.expr.pendingCall = call;
    // Cleared before the run, otherwise a function that returns no value would hand its caller the
    // value of an earlier call.
    p.expr.returnValue = TFldDesc{};
    // A new program could be created at the address of an ended one, so the pointer alone does not
    // prove that p is still the same program; the serial number does.
    const int32_t serial = p.serialNumber;
    TPrgData* const self = &p;
    RunNestedAt(target);
    // The run may have ended or replaced the program; touch it only when it is still here.
    TPrgData* now = CurrentProgram();
    if (now != self || now->serialNumber != serial) return false;
    if (p.expr.pendingCall == call) {
        // The stack refused the markers: the function never ran.
        p.expr.pendingCall.reset();
        ReportCallNotMade(p, rec);
        return false;
    }
    if (p.run.stopFlag || p.run.breakFlag) return false;
    StoreReturnValue(p, p.expr.returnValue, rec.result);
    return true;
}

void BadCode(uint32_t offset)
{
    RunFatal("Invalid expression code in the program at constant offset " + std::to_string(offset));
}

// The saved stopFlag is deliberately absent from what is put back here: a stop raised inside the
// function outlives the call and ends the evaluation that made it.
void Restore(TPrgData& p, CallState& s)
{
    p.run.nestedReturn = false;
    // The holders stay with the state, for its next use.
    if (s.fields) p.RestoreFieldTableFrom(*s.fields);
    if (s.instruction) p.RestoreInstructionFrom(*s.instruction);
    p.run.programCounter = s.programCounter;
    p.tempUsed = s.tempUsed;
    p.tempMark = s.tempMark;
    p.run.trapPending = s.trapPending;
    p.run.pendingTrap = s.pendingTrap;
}

// Lets other layers reach the evaluator through the hook interface. The qel:: prefix is needed
// because the member names hide the free functions; without it a method would call itself without
// end.
class EvaluatorHooks : public ExpressionHooks {
public:
    std::optional<int32_t> EvalExprCode(TPrgData& program, uint32_t codeOffset) override
    {
        return qel::EvalExprCode(program, codeOffset);
    }
    Operand CompileExpression(TPrgData& program, std::string_view text) override
    {
        return qel::CompileExpression(program, text);
    }
    void SaveCallState(TPrgData& program) override { qel::SaveCallState(program); }
    void RestoreCallState(TPrgData& program) override { qel::RestoreCallState(program); }
    void DiscardCallStates(TPrgData& program) override { qel::DiscardCallStates(program); }
};

}  // namespace

namespace {

// The code at `codeOffset` decoded now and kept; nullptr when the constant is no expression
// code. A refused offset is not kept: the pool may grow to cover it later.
const DecodedExprCode* FindOrDecodeCode(TPrgData& p, uint32_t codeOffset)
{
    if (const auto known = p.expr.decodedCode.find(codeOffset); known != p.expr.decodedCode.end())
        return &known->second;
    std::array<uint8_t, 4> head{};
    // The sum is made in 64 bits, since an offset near the 32-bit limit would wrap: 0xFFFFFFFE + 4
    // would come out as 2 and pass.
    if (uint64_t{codeOffset} + head.size() > p.header.constSize) return nullptr;
    p.ReadConst(codeOffset, head);
    const uint16_t length = loadLE<uint16_t>(head.data() + 2);
    // The constant starts with its type byte, has a little-endian length in bytes 2 and 3, and the
    // code follows from byte 4. The whole announced length must lie in the pool, even where the
    // copy below is cut to kMaxExprCode.
    if (head[0] != kTypeAlpha || uint64_t{codeOffset} + head.size() + length > p.header.constSize)
        return nullptr;
    std::vector<uint8_t> code(std::min<std::size_t>(length, kMaxExprCode));
    p.ReadConst(codeOffset + static_cast<uint32_t>(head.size()), code);
    // The address of the map's element is handed out and also kept in codeFront, so elements of
    // decodedCode must stay where they are; erasing one requires clearing its front slot too.
    return &p.expr.decodedCode.emplace(codeOffset, DecodeExprCode(code, LayoutOf(p))).first->second;
}

}  // namespace

// Puts a small direct-mapped cache in front of the map lookup. The top 8 bits of the product
// choose the slot, 120 for offset 4 and 241 for offset 8 before the mask, which needs a
// power-of-two size. Two offsets that share a slot just replace each other, and the stored offset
// tells them apart.
const DecodedExprCode* DecodedCode(TPrgData& p, uint32_t codeOffset)
{
    // Fibonacci hashing spreads nearby offsets over the slots.
    ExpressionState::CodeSlot& slot =
        p.expr.codeFront[(codeOffset * 2654435769u) >> 24 & (p.expr.codeFront.size() - 1)];
    if (slot.code != nullptr && slot.offset == codeOffset) return slot.code;
    const DecodedExprCode* code = FindOrDecodeCode(p, codeOffset);
    if (code != nullptr) slot = {codeOffset, code};
    return code;
}

namespace {

// `first` and `result` let a caller resume in the middle: records before `first` are taken as done
// and `result` as the reference they left, which is returned at once if the end record comes next.
std::optional<int32_t> RunExprCode(TPrgData& p, const DecodedExprCode& code, uint32_t codeOffset,
                                   std::size_t first = 0, int32_t result = 0)
{
    for (std::size_t i = first; i < code.records.size(); ++i) {
        const ExprRecord& record = code.records[i];
        bool ok = true;
        if (std::holds_alternative<EndRecord>(record)) return result;
        if (const auto* skip = std::get_if<SkipRecord>(&record)) {
            // The header record names a result reference before anything has been computed; other
            // skipped records leave the current one alone.
            if (skip->first == kRecordHeader) result = skip->value;
        } else if (const auto* bin = std::get_if<BinaryRecord>(&record)) {
            result = bin->result;
            ok = BinaryOperation(p, *bin).Run();
        } else if (const auto* array = std::get_if<ArrayRecord>(&record)) {
            ok = RunArrayElement(p, *array);
            result = array->result;
        } else if (const auto* call = std::get_if<BuiltinCallRecord>(&record)) {
            ok = RunBuiltinCall(p, *call, result);
            // A handler may end or replace the program.
            if (ok && CurrentProgram() != &p) return std::nullopt;
        } else if (const auto* user = std::get_if<UserCallRecord>(&record)) {
            ok = RunUserCall(p, *user);
            // Returns without the common check below because a failed call may mean that the
            // program has gone, and reading p.run.stopFlag would then touch a dead object.
            if (!ok) return std::nullopt;
            result = user->result;
        }
        if (!ok || p.run.stopFlag) return std::nullopt;
    }
    // Only broken code runs out of records before its end record.
    BadCode(codeOffset);
    return std::nullopt;
}

}  // namespace

std::optional<int32_t> EvalExprCode(TPrgData& p, uint32_t codeOffset)
{
    const DecodedExprCode* code = DecodedCode(p, codeOffset);
    if (code == nullptr) {
        BadCode(codeOffset);
        return std::nullopt;
    }
    // Arithmetic and array records run no statement and leave the operand buffer and the
    // program counter alone: only code with calls needs the statement kept. (Nested statement
    // runs and event runs restore it too; a built-in function is not held to that.)
    if (!code->hasCalls) return RunExprCode(p, *code, codeOffset);
    SavedInstruction saved;
    p.SaveInstructionTo(saved);
    const std::optional<int32_t> result = RunExprCode(p, *code, codeOffset);
    p.RestoreInstructionFrom(saved);
    return result;
}

// Resumes an expression whose earlier records were carried out elsewhere. It keeps the statement's
// instruction in every case, without the shortcut EvalExprCode takes for code without calls.
std::optional<int32_t> EvalExprCodeFrom(TPrgData& p, uint32_t codeOffset, std::size_t first,
                                        int32_t result)
{
    const DecodedExprCode* code = DecodedCode(p, codeOffset);
    if (code == nullptr) {
        BadCode(codeOffset);
        return std::nullopt;
    }
    SavedInstruction saved;
    p.SaveInstructionTo(saved);
    const std::optional<int32_t> value = RunExprCode(p, *code, codeOffset, first, result);
    p.RestoreInstructionFrom(saved);
    return value;
}

void StoreRecordValue(TPrgData& p, int32_t ref, const ResultShape& shape,
                      std::span<const uint8_t> bytes)
{
    Store(p, ref, shape, bytes);
}

// Makes the checks and pushes the markers of a call without running the function; the caller gets
// the start instruction, or -1 once the failure has been reported. The refusal test stands first
// so that no markers are pushed for a run that is not allowed.
int32_t BeginFrameCall(TPrgData& p, const UserCallRecord& call)
{
    const int32_t target = CallTarget(p, call);
    if (target < 0) return -1;
    if (RefuseNestedRun(p) || !Services().loopServices->PushNestedMarkers(p)) {
        ReportCallNotMade(p, call);
        return -1;
    }
    return target;
}

// Completes a call begun with BeginFrameCall by saving the caller's state late. SaveCallState
// reads the live program, so the caller's values are swapped in around it and the present ones put
// back: with a caller at instruction 40 and the program now at 95, the state records 40 and
// execution stays at 95.
void SaveFrameCallState(TPrgData& p, const UserCallRecord& call, const CallerState& caller)
{
    std::shared_ptr<CallState> s = TakeCallState();
    s->arguments = call.args;
    s->functionResult = call.functionResult;
    // Saved as the call found the program: what has run since ran only in registers.
    const int32_t counter = std::exchange(p.run.programCounter, caller.programCounter);
    const int32_t used = std::exchange(p.tempUsed, caller.tempUsed);
    const int32_t mark = std::exchange(p.tempMark, caller.tempMark);
    const bool trap = std::exchange(p.run.trapPending, caller.trapPending);
    const int32_t pending = std::exchange(p.run.pendingTrap, caller.pendingTrap);
    const bool stop = std::exchange(p.run.stopFlag, caller.stopFlag);
    // Must be set before SaveCallState, which would otherwise take an empty state and lose the
    // arguments copied above.
    p.expr.pendingCall = std::move(s);
    SaveCallState(p);
    p.run.programCounter = counter;
    p.tempUsed = used;
    p.tempMark = mark;
    p.run.trapPending = trap;
    p.run.pendingTrap = pending;
    p.run.stopFlag = stop;
}

// Pushes the caller's position, temporaries, field table and instruction. It uses the state an
// expression call has prepared, or takes a blank one when there is none.
void SaveCallState(TPrgData& p)
{
    std::shared_ptr<CallState> s =
        p.expr.pendingCall ? std::move(p.expr.pendingCall) : TakeCallState();
    p.expr.pendingCall.reset();
    s->programCounter = p.run.programCounter;
    s->tempUsed = p.tempUsed;
    s->tempMark = p.tempMark;
    if (!s->fields) s->fields = std::make_unique<TempFldsHldr>();
    p.SaveFieldTableTo(*s->fields);
    if (!s->instruction) s->instruction = std::make_unique<SavedInstruction>();
    p.SaveInstructionTo(*s->instruction);
    s->trapPending = p.run.trapPending;
    s->pendingTrap = p.run.pendingTrap;
    s->stopFlag = p.run.stopFlag;
    // A trap waiting at the moment of the call belongs to the caller: it is cleared for the
    // function and comes back with Restore.
    p.run.trapPending = false;
    p.run.pendingTrap = 0;
    p.expr.callStates.push_back(std::move(s));
}

// Undoes the innermost SaveCallState; calls must therefore end in the reverse of the order they
// began. With no call active it changes nothing.
void RestoreCallState(TPrgData& p)
{
    if (p.expr.callStates.empty()) return;
    std::shared_ptr<CallState> s = std::move(p.expr.callStates.back());
    p.expr.callStates.pop_back();
    Restore(p, *s);
    GiveBackCallState(std::move(s));
}

// Unwinds from the innermost call outwards instead of clearing the list, so the program ends with
// the field table and counters of its outermost caller.
void DiscardCallStates(TPrgData& p)
{
    p.expr.pendingCall.reset();
    while (!p.expr.callStates.empty()) RestoreCallState(p);
}

// The pointer is borrowed: it holds until that state is popped, after which the object may be
// reused for another call. Outside a call it is nullptr.
const CallState* CurrentCall(const TPrgData& p)
{
    return p.expr.callStates.empty() ? nullptr : p.expr.callStates.back().get();
}

void InstallExpressionLayer()
{
    // Static because Services() keeps just the address, which must stay valid after this function
    // returns.
    static EvaluatorHooks hooks;
    Services().expressionHooks = &hooks;
    FunctionTable()[kSlotRETVAL] = FnRETVAL;
    FunctionTable()[kSlotTLLFC] = FnTLLFC;
}

}  // namespace qel
