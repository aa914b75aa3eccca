// The evaluator's plans of expression codes: where each operand comes from and which results
// stay in registers, worked out once when a code is decoded.
#include <array>
#include <optional>
#include <span>
#include <utility>
#include <variant>
#include <vector>

#include "core/accel/scalar_detail.h"
#include "core/accel/scalar_eval.h"
#include "core/program/program.h"
#include "core/vm/operands.h"
#include "platform/bytes.h"

namespace qel {

using namespace scalar_detail;

int32_t scalar_detail::FieldIndexOf(const TPrgData& p, uint32_t ref)
{
    const auto size = static_cast<uint32_t>(p.fieldEntrySize);
    if (size == 0 || static_cast<int32_t>(ref) < 0 || ref % size != 0) return -1;
    return static_cast<int32_t>(ref / size);
}

namespace {

// A numeric constant's head, read once: constants are appended to the pool and never moved
// or retyped. Its value is read when used.
bool PlanConst(const TPrgData& p, uint32_t ref, PlannedOperand& out)
{
    const std::optional<ConstShape> shape = ConstShapeAt(p, ref);
    if (!shape || !IsScalarType(shape->type)) return false;
    out.data = p.ConstAddress(ref + shape->headSize);
    if (out.data == kNil) return false;
    out.source = PlannedOperand::kConst;
    out.type = shape->type;
    out.dispLen = shape->dispLen;
    out.decimals = shape->decimals;
    return true;
}

}  // namespace

PlannedOperand PlanOperand(const TPrgData& p, char type, uint32_t ref)
{
    PlannedOperand out;
    if (type == 0) return out;
    out.source = PlannedOperand::kGeneral;
    if (type == 'F') {
        out.index = FieldIndexOf(p, ref);
        if (out.index >= 0) out.source = PlannedOperand::kField;
    } else if (type == 'C') {
        if (!PlanConst(p, ref, out)) out.source = PlannedOperand::kGeneral;
    } else if (type == 'N') {
        out.source = PlannedOperand::kLiteral;
        out.literal = p.qel32 ? static_cast<int32_t>(ref & 0xFFFF) : static_cast<int32_t>(ref);
    }
    return out;
}

void PlanCode(const TPrgData& p, const DecodedExprCode& decoded)
{
    decoded.plan.reset(new CodePlan);
    CodePlan& code = *decoded.plan;
    if (!FastPathsEnabled() || decoded.broken || p.fieldEntrySize <= 0) return;
    const std::size_t n = decoded.records.size();
    std::vector<PlannedRecord> plan(n);
    std::vector<std::pair<int32_t, int>> writes;  // (temporary, record), in order
    const auto writerOf = [&](int32_t ref) -> int {
        for (auto it = writes.rbegin(); it != writes.rend(); ++it)
            if (it->first == ref) return it->second;
        return -1;
    };
    // An operand that reads a temporary an earlier record wrote names that record.
    const auto planOperand = [&](const Operand& op) {
        PlannedOperand out = PlanOperand(p, op.type, op.ref);
        if (op.type == 'F') out.writer = writerOf(static_cast<int32_t>(op.ref));
        return out;
    };

    // Only a code whose results are all temporaries may leave them unwritten: a result that
    // names an own field stores into it, and a bad reference is reported.
    const auto isTemporary = [&](int32_t ref) {
        const int32_t index = FieldIndexOf(p, static_cast<uint32_t>(ref));
        return index >= 0 && static_cast<uint32_t>(index) < p.header.firstOwnField &&
               static_cast<std::size_t>(index) < p.Fields().size() &&
               p.Fields()[static_cast<std::size_t>(index)].IsTemporary();
    };
    bool scalarOnly = n <= kMaxRegisters;
    int last = -1;
    // What decides whether a code is scalar-only but for one call of a user-defined function.
    int userCall = -1;
    int userCalls = 0;
    bool builtinCall = false;
    bool temporaryArgument = false;
    for (std::size_t i = 0; i < n; ++i) {
        const ExprRecord& record = decoded.records[i];
        PlannedRecord& r = plan[i];
        int32_t result = 0;
        // A header after a result names the code's value itself: leave such code alone.
        if (const auto* skip = std::get_if<SkipRecord>(&record);
            skip != nullptr && skip->first == kRecordHeader && last >= 0)
            return;
        if (const auto* bin = std::get_if<BinaryRecord>(&record)) {
            r.kind = PlannedRecord::kBinary;
            r.op = bin->op;
            r.negateLeft = bin->negateLeft;
            r.negateRight = bin->negateRight;
            r.left = planOperand(bin->left);
            r.right = planOperand(bin->right);
            result = bin->result;
        } else if (const auto* array = std::get_if<ArrayRecord>(&record)) {
            r.kind = PlannedRecord::kArray;
            r.left = planOperand(array->index);
            r.array = array->kind == 0 ? FieldIndexOf(p, static_cast<uint32_t>(array->array)) : -1;
            if (r.array < 0) scalarOnly = false;
            result = array->result;
        } else if (const auto* call = std::get_if<BuiltinCallRecord>(&record)) {
            builtinCall = true;
            result = call->result;
        } else if (const auto* user = std::get_if<UserCallRecord>(&record)) {
            if (userCalls++ == 0) {
                userCall = static_cast<int>(i);
                code.recordsBeforeCall = last >= 0;
            }
            code.callWriters.clear();
            for (const Operand& arg : user->args) {
                const int writer = arg.type == 'F' ? writerOf(static_cast<int32_t>(arg.ref)) : -1;
                if (arg.type == 'F' && writer < 0 && isTemporary(static_cast<int32_t>(arg.ref)))
                    temporaryArgument = true;
                code.callWriters.push_back(writer);
            }
            code.calls.push_back({static_cast<int32_t>(i), code.callWriters});
            result = user->result;
        } else {
            if (std::holds_alternative<EndRecord>(record)) r.kind = PlannedRecord::kEnd;
            continue;
        }
        writes.emplace_back(result, static_cast<int>(i));
        if (!isTemporary(result)) scalarOnly = false;
        last = static_cast<int>(i);
    }

    // Any other operand letter is resolved the general way, which may reach temporaries.
    for (const PlannedRecord& r : plan)
        for (const PlannedOperand* o : {&r.left, &r.right})
            if (o->source == PlannedOperand::kGeneral) scalarOnly = false;
    scalarOnly = scalarOnly && !builtinCall && last >= 0;
    code.scalarOnly = scalarOnly && userCalls == 0;
    // The records before the call compute its arguments, in temporaries the call reads
    // right after them; any other temporary argument may have been overwritten by then
    // (resolving an assignment's element, for one), and the general way reads it where it
    // lies.
    code.callRecord =
        scalarOnly && userCalls == 1 && userCall >= 0 && !temporaryArgument ? userCall : -1;
    // Elements and further calls are read record by record, around the calls.
    code.withCalls = scalarOnly && userCalls > 0 && !temporaryArgument;
    if (!code.withCalls) code.calls.clear();
    code.last = last;
    code.records = std::move(plan);
}

}  // namespace qel
