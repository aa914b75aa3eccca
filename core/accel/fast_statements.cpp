// Statements run from a form decoded once per position.
#include "core/accel/fast_statements.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <span>
#include <utility>

#include "core/accel/accel_state.h"
#include "core/accel/scalar_detail.h"
#include "core/accel/scalar_eval.h"
#include "core/program/fld_desc.h"
#include "core/program/program.h"
#include "core/program/statement_layouts.h"
#include "core/program/trace.h"
#include "core/runtime/runtime_services.h"
#include "core/values/values.h"
#include "core/vm/assignment_commands.h"
#include "core/vm/evaluator.h"
#include "core/vm/execute_loop.h"
#include "core/vm/function_args.h"
#include "core/vm/operands.h"
#include "platform/bytes.h"

namespace qel {

namespace {

// The resolutions a statement's operands nest in the general way: one for a condition's, a
// value's or a target's operand, one for a record's operand in its code, one for an
// element's number, and one to spare.
constexpr int kResolvesInBody = 4;

// The statement's spec bytes, as the loop would load them.
class Spec {
public:
    Spec(const TPrgData& p, const Instruction& i) : length_(i.operandLength)
    {
        const std::span<const uint8_t> all = p.SpecCode();
        if (i.specOffset <= all.size() && all.size() - i.specOffset >= length_)
            bytes_ = all.subspan(i.specOffset, length_);
        else
            length_ = 0;
    }
    bool Valid() const { return bytes_.size() == length_; }
    bool Has(std::size_t at, std::size_t n) const { return at + n <= bytes_.size(); }
    Operand OperandAt(std::size_t at) const
    {
        return Has(at, kOperandSize) ? Operand::FromBytes(bytes_.subspan(at, kOperandSize))
                                     : Operand{};
    }
    uint32_t Dword(std::size_t at) const { return loadLE<uint32_t>(bytes_.data() + at); }
    uint8_t Byte(std::size_t at) const { return bytes_[at]; }

private:
    std::span<const uint8_t> bytes_;
    std::size_t length_;
};

// A condition or value: a plain operand, or a scalar-only code, or with `call` a code with
// one call of a user-defined function besides. False when it is none of them.
bool PlanValue(TPrgData& p, Operand op, PlannedOperand& out, const DecodedExprCode*& code,
               bool call = false)
{
    code = nullptr;
    if (op.type == 'X') {
        code = DecodedCode(p, op.ref);
        if (code != nullptr && !code->plan) PlanCode(p, *code);
        return code != nullptr && (code->plan->scalarOnly || (call && code->plan->callRecord >= 0));
    }
    out = PlanOperand(p, op.type, op.ref);
    return out.source == PlannedOperand::kField || out.source == PlannedOperand::kConst ||
           out.source == PlannedOperand::kLiteral;
}

bool PlanAssignTarget(TPrgData& p, Operand target, FastStatement& f)
{
    f.targetOperand = target;
    if (target.type == 'F') {
        f.target = FastStatement::kField;
        f.targetIndex = PlanOperand(p, 'F', target.ref).index;
        return f.targetIndex >= 0;
    }
    if (target.type != 'Y') return false;
    // The array's and the element number's operands, a pair in the constant pool.
    std::array<uint8_t, 2 * kOperandSize> pair{};
    if (uint64_t{target.ref} + pair.size() > p.header.constSize) return false;
    p.ReadConst(target.ref, pair);
    f.element.array = Operand::FromBytes(std::span(pair).first(kOperandSize));
    f.element.element = Operand::FromBytes(std::span(pair).subspan(kOperandSize));
    if (f.element.array.type != 'F') return false;
    f.target = FastStatement::kElement;
    f.targetIndex = PlanOperand(p, 'F', f.element.array.ref).index;
    return f.targetIndex >= 0 && PlanValue(p, f.element.element, f.elementNumber, f.elementCode);
}

// FUNC's parameter list when it is a constant, read as the statement reads it: operands
// until one with no type, as many as the constant holds. False when the list is no
// constant, or not a sound one (the general way reports that).
bool PlanParameters(const TPrgData& p, Operand list, std::vector<Operand>& out)
{
    if (list.type != 'C') return false;
    const std::optional<ConstShape> shape = ConstShapeAt(p, list.ref);
    if (!shape) return false;
    const uint32_t ref = list.ref;
    const uint32_t headSize = shape->headSize;
    const int32_t size = shape->size;
    // An empty constant lets the statement read on past it: the general way does that.
    if (size <= 0) return false;
    const uint32_t count =
        std::min<uint32_t>(kMaxListOperands, static_cast<uint32_t>(size) / kOperandSize);
    for (uint32_t i = 0; i < count; ++i) {
        std::array<uint8_t, kOperandSize> bytes{};
        p.ReadConst(ref + headSize + i * static_cast<uint32_t>(kOperandSize), bytes);
        const Operand item = Operand::FromBytes(bytes);
        if (item.type == 0) break;
        out.push_back(item);
    }
    return true;
}

FastStatement Build(TPrgData& p, int32_t position)
{
    FastStatement f;
    f.kind = FastStatement::kGeneral;
    const std::optional<Instruction> i = p.FetchInstruction(position);
    if (!i) return f;
    const Spec spec(p, *i);
    if (!spec.Valid()) return f;
    // The loop refuses operands that do not fit its buffer with their line bytes.
    if (std::size_t{i->operandLength} + (p.HasLineInfo() ? kLineInfoSize : 0) > kOperandBufferSize)
        return f;
    f.instruction = *i;
    if (p.HasLineInfo()) {
        const std::span<const uint8_t> all = p.SpecCode();
        const std::size_t at = std::size_t{i->specOffset} + i->operandLength;
        if (at + kLineInfoSize > all.size()) return f;
        f.hasLine = true;
        f.line = loadLE<uint16_t>(all.data() + at);
        f.nameIndex = loadLE<uint16_t>(all.data() + at + 2);
    }
    const auto jumpAt = [&](std::size_t at) {
        if (!spec.Has(at, 4)) return false;
        f.jump = static_cast<int32_t>(
            std::min<uint32_t>(spec.Dword(at), std::numeric_limits<int32_t>::max()));
        return true;
    };
    FastStatement::Kind kind = FastStatement::kGeneral;
    switch (i->opcode) {
    case 0:
    case kOpcodeNOP:
    case kOpcodeBRACE:
        kind = FastStatement::kNop;
        break;
    case kOpcodeJUMP:
    case kOpcodeENDJUMP:
        if (jumpAt(JumpRecord::kTarget)) kind = FastStatement::kJump;
        break;
    case kOpcodeELSE: {
        // The position is kept in a cell of the spec code, which the compiler patches.
        if (!spec.Has(JumpThroughRecord::kCell, 4)) break;
        const uint32_t cell = spec.Dword(JumpThroughRecord::kCell);
        const std::span<const uint8_t> all = p.SpecCode();
        if (cell > all.size() || all.size() - cell < 4) break;
        f.jump = static_cast<int32_t>(std::min<uint32_t>(loadLE<uint32_t>(all.data() + cell),
                                                         std::numeric_limits<int32_t>::max()));
        kind = FastStatement::kJump;
        break;
    }
    case kOpcodeWHILE:
        if (jumpAt(WhileRecord::kJump) &&
            PlanValue(p, spec.OperandAt(WhileRecord::kCondition), f.value, f.valueCode))
            kind = FastStatement::kWhile;
        break;
    case kOpcodeIF:
        if (!spec.Has(IfRecord::kKind, 1)) break;
        f.ifKind = spec.Byte(IfRecord::kKind);
        if ((f.ifKind == 'D' || f.ifKind == 'T') && jumpAt(IfRecord::kJump) &&
            PlanValue(p, spec.OperandAt(IfRecord::kCondition), f.value, f.valueCode))
            kind = FastStatement::kIf;
        break;
    case kOpcodeASSIGN:
        if (spec.Has(0, AssignRecord::kSize) &&
            PlanAssignTarget(p, spec.OperandAt(AssignRecord::kTarget), f) &&
            PlanValue(p, spec.OperandAt(AssignRecord::kValue), f.value, f.valueCode, true)) {
            kind = FastStatement::kAssign;
            f.calls = f.valueCode != nullptr && f.valueCode->plan->callRecord >= 0;
        }
        break;
    case kOpcodeFOR:
    case kOpcodeNEXT:
        // FOR steps and tests, NEXT only steps.
        if (spec.Has(ForRecord::kCounter, kOperandSize) &&
            spec.OperandAt(ForRecord::kCounter).type == 'F' &&
            PlanAssignTarget(p, spec.OperandAt(ForRecord::kCounter), f) &&
            PlanValue(p, spec.OperandAt(ForRecord::kStep), f.step, f.stepCode) &&
            (i->opcode == kOpcodeNEXT ||
             (jumpAt(ForRecord::kJump) &&
              PlanValue(p, spec.OperandAt(ForRecord::kLimit), f.value, f.valueCode))))
            kind = i->opcode == kOpcodeFOR ? FastStatement::kFor : FastStatement::kNext;
        break;
    case kOpcodeINC:
    case kOpcodeDEC:
        if (spec.Has(LeadingRecord::kValue, kOperandSize) &&
            spec.OperandAt(LeadingRecord::kValue).type == 'F' &&
            PlanAssignTarget(p, spec.OperandAt(LeadingRecord::kValue), f)) {
            f.delta = i->opcode == kOpcodeINC ? 1 : -1;
            kind = FastStatement::kStep;
        }
        break;
    case kOpcodeSELECT:
        if (spec.Has(SelectRecord::kValue, kOperandSize) &&
            PlanValue(p, spec.OperandAt(SelectRecord::kValue), f.value, f.valueCode)) {
            kind = FastStatement::kSelect;
            if (f.valueCode == nullptr && f.value.source == PlannedOperand::kField)
                f.targetIndex = f.value.index;
        }
        break;
    case kOpcodeCASE:
        // The value is carried as the operand's reference, whatever its letter.
        if (spec.Has(CaseRecord::kValue, kOperandSize) && jumpAt(CaseRecord::kJump)) {
            f.caseValue = static_cast<int32_t>(spec.OperandAt(CaseRecord::kValue).ref);
            kind = FastStatement::kCase;
        }
        break;
    case kOpcodeGOSUB:
        if (spec.Has(LeadingRecord::kValue, 4)) {
            f.caseValue = static_cast<int32_t>(spec.Dword(LeadingRecord::kValue));
            kind = FastStatement::kGosub;
        }
        break;
    case kOpcodeRET: {
        if (!spec.Has(LeadingRecord::kValue, kOperandSize)) break;
        const Operand value = spec.OperandAt(LeadingRecord::kValue);
        if (value.type == 0) {
            kind = FastStatement::kReturn;
            break;
        }
        // A literal, a constant, or a code whose value the general way leaves in a temporary
        // of the value's own shape (its last record a binary one or its one call), which the
        // call then copies. (Resolving a field notes it as the last one named.)
        if (value.type == 'F') break;
        if (!PlanValue(p, value, f.value, f.valueCode, true)) break;
        if (f.valueCode == nullptr || f.valueCode->plan->callRecord >= 0 ||
            f.valueCode->plan->records[static_cast<std::size_t>(f.valueCode->plan->last)].kind ==
                PlannedRecord::kBinary)
            kind = FastStatement::kRet;
        break;
    }
    case kOpcodeFUNC:
        if (spec.Has(RoutineRecord::kList, kOperandSize) &&
            PlanParameters(p, spec.OperandAt(RoutineRecord::kList), f.parameters))
            kind = FastStatement::kFunc;
        break;
    default:
        break;
    }
    f.kind = kind;
    return f;
}

// The cache sized for the program's statements, emptied when its spec code was rewritten.
[[gnu::noinline]] void RefreshCache(TPrgData& p)
{
    FastStatementCache& cache = AccelOf(p).statements;
    if (cache.specVersion != p.specVersion) {
        cache.statements.clear();
        cache.specVersion = p.specVersion;
    }
    cache.statements.resize(static_cast<std::size_t>(p.InstructionCount()));
}

[[gnu::noinline]] void BuildAt(TPrgData& p, FastStatement& f, int32_t position)
{
    f = Build(p, position);
}

// The statement at a position of a current cache, its form built on first use.
[[gnu::always_inline]] inline FastStatement& FormAt(TPrgData& p, FastStatementCache& cache,
                                                    int32_t position)
{
    FastStatement& f = cache.statements[static_cast<std::size_t>(position)];
    if (f.kind == FastStatement::kUnknown) [[unlikely]]
        BuildAt(p, f, position);
    return f;
}

// A store that may reach the bytes of a field whose text's end is kept makes every kept end
// void (text_ends.h).
void ForgetTextEnds(TPrgData& p)
{
    AccelOf(p).textEnds.Forget();
}

// Where an assignment writes, as the target resolves: a plain field that is not a
// temporary, with the width its type has, and the element number of an element.
struct Place : FastPlace {
    int32_t elemIndex = 0;
};

bool PlainTarget(const TFieldEntry* e)
{
    // An upper-case text field changes what it is given.
    return e != nullptr && scalar_detail::PlainEntry(*e) && !e->IsTemporary() && e->data != kNil &&
           !(e->type == kTypeAlpha && e->upperCase);
}

FastPlace PlaceOf(const TFieldEntry& e)
{
    return {e.type, e.decimals, e.dispLen, e.data};
}

// The target's entry read into the statement: false when it is no plain target.
bool ReadTarget(const TPrgData& p, const FastStatement& f)
{
    const std::vector<TFieldEntry>& fields = p.Fields();
    if (static_cast<std::size_t>(f.targetIndex) >= fields.size()) return false;
    const TFieldEntry& e = fields[static_cast<std::size_t>(f.targetIndex)];
    if (!PlainTarget(&e)) return false;
    f.targetPlace = PlaceOf(e);
    f.targetElemCount = e.elemCount;
    f.targetStorageSize = e.storageSize;
    return true;
}

// The target's entry as the form is decided: false when it is no plain target. Entries
// below the first own field change without a version, and are read on every run instead.
bool FindTarget(const TPrgData& p, const FastStatement& f)
{
    f.targetMoves = static_cast<uint32_t>(f.targetIndex) < p.header.firstOwnField;
    return f.targetMoves || ReadTarget(p, f);
}

bool ResolveTarget(const TPrgData& p, const FastStatement& f, Place& out)
{
    if (f.targetMoves && !ReadTarget(p, f)) return false;
    out = {f.targetPlace, 0};
    if (f.target == FastStatement::kField) return true;
    // An element number is never text: no arena.
    Scalar number{};
    if (!LoadStatementScalar(p, f.elementNumber, f.elementCode, number, nullptr) ||
        number.type == kTypeAlpha)
        return false;
    const int32_t n = ScalarInt(number);
    if (n < 0 || n > f.targetElemCount) return false;  // the general way reports it
    const int64_t at =
        int64_t{f.targetPlace.data} + int64_t{std::max(n, 1) - 1} * int64_t{f.targetStorageSize};
    if (at > std::numeric_limits<uint32_t>::max()) return false;
    out.data = static_cast<VAddr>(at);
    out.elemIndex = n;
    return true;
}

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
uint8_t* BytesOf(const FastPlace& dest)
{
    return ProgramMemory().view().bytes(dest.data,
                                        static_cast<std::size_t>(StorageWidth(dest.type, 0)));
}

[[gnu::always_inline]] inline void StoreInto(const FastPlace& dest, const Scalar& v)
{
    StoreAt(BytesOf(dest), dest, v);
}

// AssignAlphaToAlpha's rules: the text up to its first NUL, cut or blank padded to the
// field's width.
void StoreText(const FastPlace& dest, const Scalar& v)
{
    const auto width = static_cast<std::size_t>(std::max(dest.dispLen, 0));
    if (width == 0) return;
    // Both ranges lie in live blocks, as the general way checks before a byte moves.
    if (v.integer != 0 && v.dispLen > 0)
        ProgramMemory().checkBlock(static_cast<VAddr>(v.integer),
                                   static_cast<std::size_t>(v.dispLen));
    ProgramMemory().checkBlock(dest.data, width);
    uint8_t* out = ProgramMemory().view().bytes(dest.data, width);
    const auto* end = std::find(v.text, v.text + v.dispLen, uint8_t{0});
    const auto n = std::min(static_cast<std::size_t>(end - v.text), width);
    scalar_detail::MoveBytes(out, v.text, n);  // the text may be the field's own
    std::fill(out + n, out + width, static_cast<uint8_t>(' '));
}

// The field whose display an assignment's store may change: the array of an element.
char RefreshedKind(const FastStatement& f)
{
    return f.target == FastStatement::kElement ? f.element.array.type : f.targetOperand.type;
}
uint32_t RefreshedRef(const FastStatement& f)
{
    return f.target == FastStatement::kElement ? f.element.array.ref : f.targetOperand.ref;
}

// What follows a statement that stores into a field the hooks show: the redisplay they only
// mark (text_ends.h: a mark reads and writes no field), of the field or the element stored,
// or of every field after INC and DEC.
[[gnu::noinline]] void Redisplay(TPrgData& p, const FastStatement& f)
{
    AssignmentHooks& hooks = *Services().assignmentHooks;
    if (f.kind == FastStatement::kStep)
        hooks.RefreshScreenFields(p);
    else if (f.target == FastStatement::kElement)
        hooks.RefreshScreenField(p, f.element.array.type, f.element.array.ref, f.storedElement);
    else
        hooks.RefreshScreenField(p, f.targetOperand.type, f.targetOperand.ref, 0);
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

// An assignment's value that calls a user-defined function, the call run in place.
bool CallValue(TPrgData& p, const FastStatement& f, QuietPolls& polls, Scalar& value)
{
    return InPlace(p, polls,
                   [&](CallRun& run) { return CodeWithCall(p, run, *f.valueCode, f.plan, value); });
}

// Any scalar value into any plain target, by the general rules; `dest` where it went.
bool StoreAnyWay(TPrgData& p, const FastStatement& f, QuietPolls* polls, Place& dest)
{
    if (!ResolveTarget(p, f, dest)) return false;
    // Texts, and anything through an entry that moves, may reach a field whose end is kept.
    if (dest.type == kTypeAlpha || f.targetMoves) ForgetTextEnds(p);
    Scalar value;
    if (f.valueCode != nullptr && f.valueCode->plan->callRecord >= 0) {
        // A number into text converts: the general way does that.
        if (dest.type == kTypeAlpha || !CallValue(p, f, *polls, value)) return false;
    } else {
        TextArena texts;  // holds the value while it is stored
        if (!LoadValue(p, f, value, texts)) return false;
        // Text into a number or a number into text converts: the general way does that.
        if ((dest.type == kTypeAlpha) != (value.type == kTypeAlpha)) return false;
        if (dest.type == kTypeAlpha) {
            StoreText(dest, value);
            return true;
        }
    }
    StoreInto(dest, value);
    return true;
}

[[gnu::noinline]] bool AssignAnyWay(TPrgData& p, const FastStatement& f, QuietPolls* polls)
{
    Place dest{};
    if (!StoreAnyWay(p, f, polls, dest)) return false;
    if (f.target == FastStatement::kElement) {
        LastElement(p) = f.element;
        f.storedElement = dest.elemIndex;
    }
    return true;
}

// A field that takes a number's kernels' value as their registers hold it.
bool TakesAsItIs(char field, char value)
{
    return field == value && (field == kTypeReal || field == kTypeLong || field == kTypeUnsigned);
}

// An assignment that joins texts by kernels into a plain text field. A text joined onto the
// end of its own field grows in place, however long it is; anything else the general way's
// rules.
[[gnu::noinline]] bool AssignTexts(TPrgData& p, const FastStatement& f, QuietPolls* polls)
{
    if (!PlainTexts(p)) return AssignAnyWay(p, f, polls);
    const FastPlace& dest = f.targetPlace;
    const auto width = static_cast<std::size_t>(std::max(dest.dispLen, 0));
    TextEnds& ends = AccelOf(p).textEnds;
    if (width > 0) {
        ProgramMemory().checkBlock(dest.data, width);
        std::size_t known = f.keepsEnd ? ends.Known(f.targetIndex) : kUnknownTextEnd;
        if (scalar_detail::AppendTextSteps(f.valueCode->plan->kernels,
                                           ProgramMemory().view().bytes(dest.data, width), width,
                                           known)) {
            if (f.keepsEnd) ends.Keep(f.targetIndex, known);
            return true;
        }
    }
    ends.Forget();
    TextArena texts;  // holds the value while it is stored
    Scalar value;
    if (!scalar_detail::RunTextSteps(f.valueCode->plan->kernels, value, texts))
        return AssignAnyWay(p, f, polls);
    StoreText(dest, value);
    return true;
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

// An assignment that calls a user-defined function into a plain number field, the call run
// in place.
[[gnu::noinline]] bool AssignCalled(TPrgData& p, const FastStatement& f, QuietPolls* polls)
{
    Scalar value;
    if (!CallValue(p, f, *polls, value)) return false;
    if (TakesAsItIs(f.targetPlace.type, value.type))
        StoreStraight(f, {value.real, value.integer, true});
    else
        StoreAt(f.targetAt, f.targetPlace, value);
    return true;
}

// An assignment into an element of a number array that lies in the committed part whole
// (element 0 being the first).
FastStatement::Form ElementForm(const FastStatement& f)
{
    const FastPlace& dest = f.targetPlace;
    const uint64_t span =
        uint64_t(std::max(f.targetElemCount, 1) - 1) * uint64_t(std::max(f.targetStorageSize, 0)) +
        uint64_t(StorageWidth(dest.type, 0));
    if (f.targetStorageSize < StorageWidth(dest.type, 0) || span > UINT32_MAX ||
        !ProgramMemory().valid(dest.data, static_cast<std::size_t>(span)))
        return FastStatement::kAnyWay;
    f.targetAt = ProgramMemory().view().bytes(dest.data, static_cast<std::size_t>(span));
    return FastStatement::kIntoElement;
}

// The form of an assignment into a target found, whose store the hooks do not refresh and
// whose value calls no function: decided by its value's kernels, once they are compiled (an
// element given a plain operand needs none).
FastStatement::Form AssignForm(TPrgData& p, const FastStatement& f)
{
    if (f.targetMoves) return FastStatement::kAnyWay;
    if (f.valueCode == nullptr)
        return f.target == FastStatement::kElement && f.targetPlace.type != kTypeAlpha
                   ? ElementForm(f)
                   : FastStatement::kAnyWay;
    const KernelProgram& k = f.valueCode->plan->kernels;
    if (k.version != p.fieldsVersion) return FastStatement::kFirst;
    if (!k.ready) return FastStatement::kAnyWay;
    const FastPlace& dest = f.targetPlace;
    const bool field = f.target == FastStatement::kField;
    if (k.texts) {
        if (!field || k.type != kTypeAlpha || dest.type != kTypeAlpha) return FastStatement::kAnyWay;
        f.keepsEnd = KeepsTextEnd(p, f.targetIndex);
        if (f.keepsEnd) AccelOf(p).textEnds.Reserve(f.targetIndex);
        return FastStatement::kJoined;
    }
    if (!TakesAsItIs(dest.type, k.type)) return FastStatement::kAnyWay;
    if (field) {
        f.targetAt = BytesOf(dest);
        return FastStatement::kStraight;
    }
    return ElementForm(f);
}

// The form of WHILE's or IF's condition, decided the same way.
FastStatement::Form TestForm(const TPrgData& p, const FastStatement& f)
{
    if (f.valueCode == nullptr) return FastStatement::kAnyTest;
    const KernelProgram& k = f.valueCode->plan->kernels;
    if (k.version != p.fieldsVersion) return FastStatement::kFirst;
    if (!k.ready || k.type == kTypeAlpha) return FastStatement::kAnyTest;
    return k.texts ? FastStatement::kTextTest : FastStatement::kNumberTest;
}

// A condition's value, or that the fast way cannot give it. (Returned rather than written
// through a reference, it stays in a register.)
enum class Truth : uint8_t { kUnknown, kFalse, kTrue };

Truth TruthOf(bool value)
{
    return value ? Truth::kTrue : Truth::kFalse;
}

// Kernels on texts whose value is a number (a comparison or a search), in an arena of
// their own.
[[gnu::noinline]] Truth TextTruth(const TPrgData& p, KernelProgram& k)
{
    if (!PlainTexts(p)) return Truth::kUnknown;
    TextArena texts;
    Scalar value;
    if (!scalar_detail::RunTextSteps(k, value, texts)) return Truth::kUnknown;
    return TruthOf(scalar_detail::NumberBool(k, value.integer));
}

[[gnu::noinline]] Truth AnyTruth(const TPrgData& p, const FastStatement& f)
{
    Scalar c;
    TextArena texts;
    if (!LoadValue(p, f, c, texts) || c.type == kTypeAlpha) return Truth::kUnknown;
    return TruthOf(ScalarBool(c));
}

[[gnu::always_inline]] inline Truth NumberTruth(KernelProgram& k)
{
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
        out = ProgramMemory().view().read<int32_t>(op.data);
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
        if (!LoadStatementScalar(p, f.value, nullptr, value, nullptr) ||
            value.type == kTypeAlpha)
            return false;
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

int32_t AddWrapping(int32_t a, int32_t b)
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

// Temporary memory nearly used up, or resolutions nested nearly as deep as they may go: the
// general way reports it where it runs short. No fast statement takes any, resolves anything
// or opens a trace.
bool FastStatementsMayRun(const TPrgData& p)
{
    return !TraceOn() && FastPathsEnabled() && p.tempSize - p.tempUsed >= kFastTempReserve &&
           ResolveDepth() + kResolvesInBody <= kMaxResolveDepth;
}

// Makes a statement the current one, with its line, as loading it would.
void MakeCurrent(TPrgData& p, const FastStatement& f)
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

// The most CASEs a SELECT goes past at once.
constexpr std::size_t kMaxChainedCases = 64;

// The CASEs after SELECT, as each one that does not match jumps to the next: false when the
// chain does not start right after it, leads back, or leaves the code.
bool ChainCases(TPrgData& p, FastStatementCache& cache, const FastStatement& select)
{
    const int32_t count = p.InstructionCount();
    select.cases.clear();
    int32_t at = static_cast<int32_t>(&select - cache.statements.data()) + 1;
    while (select.cases.size() < kMaxChainedCases && at < count) {
        const FastStatement& c = FormAt(p, cache, at);
        if (c.kind != FastStatement::kCase) {
            select.noCase = at;
            return !select.cases.empty();
        }
        if (c.jump <= at || c.jump >= count) return false;
        select.cases.push_back({c.caseValue, at});
        at = c.jump;
    }
    return false;
}

// How an assignment stores, the hooks aside.
FastStatement::Form StoreForm(TPrgData& p, const FastStatement& f)
{
    if (!f.calls) return AssignForm(p, f);
    if (f.targetMoves || f.target != FastStatement::kField || f.targetPlace.type == kTypeAlpha)
        return FastStatement::kAnyWay;
    f.targetAt = BytesOf(f.targetPlace);
    return FastStatement::kCalled;
}

// The form of a statement for the field table and the hooks as they are: the one place that
// decides how it runs. Every answer it asks the hooks for holds until their version moves.
FastStatement::Form FormFor(TPrgData& p, FastStatementCache& cache, AssignmentHooks& hooks,
                            const FastStatement& f)
{
    switch (f.kind) {
    case FastStatement::kAssign:
        if (!FindTarget(p, f)) return FastStatement::kAsGeneral;
        // A redisplay that may do more than mark the field is left to the general way.
        f.shown = hooks.NeedsRefresh(p, RefreshedKind(f), RefreshedRef(f));
        if (f.shown && !hooks.RedisplayOnlyMarks(p, RefreshedKind(f), RefreshedRef(f)))
            return FastStatement::kAsGeneral;
        return StoreForm(p, f);
    case FastStatement::kWhile:
    case FastStatement::kIf:
        return TestForm(p, f);
    case FastStatement::kSelect:
        f.targetAt = nullptr;
        if (f.targetIndex >= 0 && FindTarget(p, f) && !f.targetMoves &&
            f.targetPlace.type == kTypeLong)
            f.targetAt = BytesOf(f.targetPlace);
        return ChainCases(p, cache, f) ? FastStatement::kChosen : FastStatement::kByKind;
    case FastStatement::kFor:
    case FastStatement::kNext:
    case FastStatement::kStep: {
        const bool counter = f.kind != FastStatement::kStep;
        // INC and DEC redisplay every field after.
        if (!counter && cache.refreshAll == FastStatementCache::kNotAsked)
            cache.refreshAll = !hooks.NeedsRefreshAll(p)        ? FastStatementCache::kNoRefresh
                               : hooks.RedisplayAllOnlyMarks(p) ? FastStatementCache::kMarks
                                                                : FastStatementCache::kRefresh;
        if (!FindTarget(p, f)) return FastStatement::kAsGeneral;
        if (!f.targetMoves) {
            const char type = f.targetPlace.type;
            if (counter ? type != kTypeLong
                        : type != kTypeByte && type != kTypeShort && type != kTypeLong)
                return FastStatement::kAsGeneral;
            f.targetAt = BytesOf(f.targetPlace);
        }
        if (counter) return FastStatement::kCounter;
        f.shown = cache.refreshAll == FastStatementCache::kMarks;
        return cache.refreshAll == FastStatementCache::kRefresh ? FastStatement::kAsGeneral
                                                                : FastStatement::kStepped;
    }
    case FastStatement::kUnknown:
    case FastStatement::kGeneral:
    case FastStatement::kRet:
        return FastStatement::kAsGeneral;
    default:
        return FastStatement::kByKind;
    }
}

[[gnu::noinline]] void Decide(TPrgData& p, FastStatementCache& cache, AssignmentHooks& hooks,
                              const FastStatement& f)
{
    // The field table may have changed under the run: what it told of kept ends goes.
    ForgetTextEnds(p);
    f.form = FormFor(p, cache, hooks, f);
    f.shape = p.fieldsVersion;
}

[[gnu::noinline]] void ForgetForms(FastStatementCache& cache, uint32_t version)
{
    for (const FastStatement& f : cache.statements) f.shape = 0;
    cache.refreshAll = FastStatementCache::kNotAsked;
    cache.refreshVersion = version;
}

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

// The run-state flags (no short cuts: they are plain loads).
bool FlagsUp(const TPrgData& p)
{
    return p.qel32 | p.run.stopFlag | p.run.breakFlag | p.run.trapPending | p.run.chainPending |
           p.run.nestedReturn | p.run.eventReturn;
}

// The runner: one handler per form.
FastRun RunFrom(TPrgData& p, QuietPolls& quietPolls)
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
    RunEnd run(p);
    for (;;) {
        const int32_t position = run.position;
        if (static_cast<uint32_t>(position) >= static_cast<uint32_t>(count)) break;
        const FastStatement& f = FormAt(p, cache, position);
        if (f.shape != p.fieldsVersion) [[unlikely]]
            Decide(p, cache, hooks, f);
        run.current = &f;
        int32_t next = position + 1;
        bool ran = false;
        // The commonest forms first, ahead of the table.
        if (f.form == FastStatement::kStraight) [[likely]]
            ran = AssignStraight(f);
        else if (f.form == FastStatement::kNumberTest)
            ran = Branch(p, f, NumberTruth(f.valueCode->plan->kernels), count, next);
        else if (f.form == FastStatement::kCalled) {
            // A call run in place leaves its RET's line, as the nested run does: its statement
            // is made current before it runs.
            MakeCurrent(p, f);
            run.made = &f;
            ran = AssignCalled(p, f, polls);
        } else
            switch (f.form) {
            case FastStatement::kJoined:
                ran = AssignTexts(p, f, polls);
                break;
            case FastStatement::kIntoElement:
                ran = AssignElement(p, f);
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
                if (f.form == FastStatement::kFirst) f.form = AssignForm(p, f);
                ran = f.form == FastStatement::kStraight      ? AssignStraight(f)
                      : f.form == FastStatement::kIntoElement ? AssignElement(p, f)
                      : f.form == FastStatement::kJoined      ? AssignTexts(p, f, polls)
                                                              : AssignAnyWay(p, f, polls);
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
            Redisplay(p, f);
            // Hooks whose answers the redisplay changed decide the forms again.
            if (cache.refreshVersion != hooks.RefreshVersion()) return FastRun::kPollDue;
        }
        if (polls == nullptr || !polls->Quiet()) return FastRun::kPollDue;
    }
    return run.ran ? FastRun::kPolled : FastRun::kNone;
}

}  // namespace

FastRun RunFastStatements(TPrgData& p, QuietPolls& polls)
{
    if (FlagsUp(p) || !FastStatementsMayRun(p)) return FastRun::kNone;
    return RunFrom(p, polls);
}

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
