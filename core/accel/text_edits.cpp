// UP, JUST, TRIM, DELC and MID on a plain text field, quickened: the field's bytes edited in
// place by the same edits the statements make on their copy of the text
// (core/vm/assignment_commands.h), which keep its length, so the bytes written are those the
// statement writes back.
//
// Invariants:
//  - Every operand is read, and every check made, before the first byte moves; an operand
//    that is not a number had for certain (a text read by its digits), a source that is no
//    text or overlaps the field, and a MID that writes nothing leave the statement to the
//    general way.
//  - The field's bytes and MID's source lie in live blocks, checked as the general way
//    checks them before it reads; a kept text end of the field goes (text_ends.h).
#include <algorithm>
#include <cstdint>
#include <span>

#include "core/accel/accel_state.h"
#include "core/accel/form_handlers.h"
#include "core/values/text_utils.h"
#include "core/vm/assignment_commands.h"

namespace qel::accel {

namespace {

// A statement's number operand as OperandInt reads it; none reads as 0.
bool NumberOf(const TPrgData& p, const PlannedOperand& op, const DecodedExprCode* code,
              int32_t& out)
{
    if (code == nullptr && op.source == PlannedOperand::kAbsent) {
        out = 0;
        return true;
    }
    return WholeOf(p, op, code, out);
}

}  // namespace

bool RunTextEdit(TPrgData& p, const FastStatement& f)
{
    const auto width = static_cast<std::size_t>(f.targetPlace.dispLen);
    const std::span<uint8_t> text(f.targetAt, width);
    switch (f.instruction.opcode) {
    case kOpcodeUP:
        scalar_detail::Memory().checkBlock(f.targetPlace.data, width);
        ForgetTextEnds(p);
        UpperCaseField(text, f.action == 'Y');
        return true;
    case kOpcodeJUST:
        scalar_detail::Memory().checkBlock(f.targetPlace.data, width);
        ForgetTextEnds(p);
        JustifyText(text, static_cast<char>(f.action));
        return true;
    case kOpcodeTRIM:
        scalar_detail::Memory().checkBlock(f.targetPlace.data, width);
        ForgetTextEnds(p);
        TrimText(text, static_cast<char>(f.action), p.print.all);
        return true;
    case kOpcodeDELC: {
        int32_t count = 0, start = 0;
        if (!NumberOf(p, f.step, f.stepCode, count)) return false;
        if (count == 0) return true;  // the field is not even read
        if (!NumberOf(p, f.value, f.valueCode, start)) return false;
        scalar_detail::Memory().checkBlock(f.targetPlace.data, width);
        ForgetTextEnds(p);
        DeleteChars(text, start, count, ' ');
        return true;
    }
    case kOpcodeMID: {
        int32_t start = 0, length = 0;
        Scalar source;
        if (!NumberOf(p, f.value, f.valueCode, start) || start < 0 ||
            std::max(start, 1) > f.targetPlace.dispLen ||
            !LoadStatementScalar(p, f.source, nullptr, source, nullptr) ||
            source.type != kTypeAlpha || !NumberOf(p, f.step, f.stepCode, length))
            return false;
        const auto from = static_cast<std::size_t>(std::max(source.dispLen, 0));
        if (source.text < f.targetAt + width && f.targetAt < source.text + from) return false;
        scalar_detail::Memory().checkBlock(f.targetPlace.data, width);
        if (from > 0)
            scalar_detail::Memory().checkBlock(static_cast<VAddr>(source.integer), from);
        ForgetTextEnds(p);
        return MidText(text, start, std::span(source.text, from), length, f.action != 'Y');
    }
    default:
        return false;
    }
}

}  // namespace qel::accel
