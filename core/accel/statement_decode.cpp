// Statements decoded once per position: their kind, their operands planned, their jumps and
// their source line, read from the spec code as the loop would load them.
#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <span>

#include "core/accel/accel_state.h"
#include "core/accel/fast_statement.h"
#include "core/accel/scalar_eval.h"
#include "core/program/program.h"
#include "core/program/statement_layouts.h"
#include "core/vm/evaluator.h"
#include "core/vm/execute_loop.h"
#include "core/vm/operands.h"
#include "platform/bytes.h"

namespace qel::accel {

namespace {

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

// A condition or value: a plain operand, or a scalar-only code, or with `call` a code whose
// calls of user-defined functions run as frames (CodePlan::withCalls). False when it is none
// of them.
bool PlanValue(TPrgData& p, Operand op, PlannedOperand& out, const DecodedExprCode*& code,
               bool call = false)
{
    code = nullptr;
    if (op.type == 'X') {
        code = DecodedCode(p, op.ref);
        if (code != nullptr && !code->plan) PlanCode(p, *code);
        return code != nullptr && (code->plan->scalarOnly || (call && code->plan->withCalls));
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

// The field a text statement edits: a field operand, no element.
bool PlanTextTarget(TPrgData& p, Operand target, FastStatement& f)
{
    return target.type == 'F' && PlanAssignTarget(p, target, f);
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

}  // namespace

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
            f.calls = f.valueCode != nullptr && f.valueCode->plan->withCalls;
            f.oneCall = f.calls && f.valueCode->plan->callRecord >= 0;
            f.valueOffset = spec.OperandAt(AssignRecord::kValue).ref;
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
        // A field, a literal, a constant, or a code, whose value the call copies in the
        // value's own shape.
        if (!PlanValue(p, value, f.value, f.valueCode, true)) break;
        f.targetOperand = value;
        f.calls = f.valueCode != nullptr && f.valueCode->plan->withCalls;
        f.valueOffset = value.ref;
        kind = FastStatement::kRet;
        break;
    }
    case kOpcodeUP:
    case kOpcodeJUST:
    case kOpcodeTRIM:
        if (spec.Has(0, FieldActionRecord::kSize) &&
            PlanTextTarget(p, spec.OperandAt(FieldActionRecord::kField), f)) {
            f.action = spec.Byte(FieldActionRecord::kAction);
            kind = FastStatement::kTextEdit;
        }
        break;
    case kOpcodeDELC:
        if (spec.Has(0, DelcRecord::kSize) && spec.OperandAt(DelcRecord::kArea).type == 0 &&
            PlanTextTarget(p, spec.OperandAt(DelcRecord::kField), f) &&
            PlanValue(p, spec.OperandAt(DelcRecord::kStart), f.value, f.valueCode) &&
            PlanValue(p, spec.OperandAt(DelcRecord::kCount), f.step, f.stepCode))
            kind = FastStatement::kTextEdit;
        break;
    case kOpcodeMID: {
        if (!spec.Has(0, MidRecord::kSize) || spec.OperandAt(MidRecord::kArea).type != 0 ||
            !PlanTextTarget(p, spec.OperandAt(MidRecord::kField), f) ||
            !PlanValue(p, spec.OperandAt(MidRecord::kStart), f.value, f.valueCode))
            break;
        // No length takes the whole source.
        const Operand length = spec.OperandAt(MidRecord::kLength);
        if (length.type != 0 && !PlanValue(p, length, f.step, f.stepCode)) break;
        const Operand source = spec.OperandAt(MidRecord::kFrom);
        f.source = PlanOperand(p, source.type, source.ref);
        if (f.source.source != PlannedOperand::kField && f.source.source != PlannedOperand::kConst)
            break;
        f.action = spec.Byte(MidRecord::kNoShift);
        kind = FastStatement::kTextEdit;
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

void RefreshCache(TPrgData& p)
{
    FastStatementCache& cache = AccelOf(p).statements;
    if (FramesOf(p)) {
        // A caller in progress stands on its statement: the statements stay where they are,
        // and the cache goes on with a copy of them while the spec code stands.
        cache.retired.push_back(std::move(cache.statements));
        cache.statements.clear();
        if (cache.specVersion == p.specVersion) cache.statements = cache.retired.back();
    } else {
        cache.retired.clear();
        if (cache.specVersion != p.specVersion) cache.statements.clear();
    }
    cache.specVersion = p.specVersion;
    ++cache.formsVersion;
    cache.statements.resize(static_cast<std::size_t>(p.InstructionCount()));
}

void BuildAt(TPrgData& p, FastStatement& f, int32_t position)
{
    f = Build(p, position);
    ++AccelOf(p).statements.formsVersion;
}

}  // namespace qel::accel
