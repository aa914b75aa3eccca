// The redisplay of what a quickened statement stores into a field the hooks show: a property
// of its form (FastStatement::shown), decided with it; the hooks only mark, and the marks
// wait (WaitingMarks, form_handlers.h).
#include <algorithm>
#include <utility>

#include "core/accel/form_handlers.h"
#include "core/shared/runtime_services.h"
#include "core/vm/assignment_commands.h"

namespace qel::accel {

// The field whose display an assignment's store may change: the array of an element.
char RefreshedKind(const FastStatement& f)
{
    return f.target == FastStatement::kElement ? f.element.array.type : f.targetOperand.type;
}

uint32_t RefreshedRef(const FastStatement& f)
{
    return f.target == FastStatement::kElement ? f.element.array.ref : f.targetOperand.ref;
}

namespace {

bool EveryField(const WaitingMarks& waiting)
{
    for (std::size_t i = 0; i < waiting.count; ++i)
        if (waiting.marks[i].kind == 0) return true;
    return false;
}

}  // namespace

void DecideWrites(const FastStatement& f)
{
    f.writes = FastStatement::kWritesAnything;
    // What its calls run is not known here.
    if (f.calls) return;
    switch (f.form) {
    case FastStatement::kNumberTest:
    case FastStatement::kTextTest:
    case FastStatement::kAnyTest:
    case FastStatement::kChosen:
        f.writes = FastStatement::kWritesNothing;
        return;
    case FastStatement::kByKind:
        // But FUNC, they jump or keep a place on the stack.
        if (f.kind != FastStatement::kFunc) f.writes = FastStatement::kWritesNothing;
        return;
    case FastStatement::kAnyWay:
    case FastStatement::kFirst:
        if (f.kind != FastStatement::kAssign) {
            f.writes = FastStatement::kWritesNothing;
            return;
        }
        break;
    case FastStatement::kStraight:
    case FastStatement::kSummed:
    case FastStatement::kJoined:
    case FastStatement::kIntoElement:
    case FastStatement::kCopied:
    case FastStatement::kCounter:
    case FastStatement::kStepped:
    case FastStatement::kEdited:
        break;
    default:
        return;  // a call, a binding, the general way: anything
    }
    // INC, DEC and MID whose redisplay marks every field mark every field again after their
    // store.
    if (RedisplaysEveryField(f) && f.shown) {
        f.writes = FastStatement::kWritesNothing;
        return;
    }
    if (f.targetMoves) return;
    // Its field's bytes, or its array's.
    const FastPlace& dest = f.targetPlace;
    const auto width = static_cast<uint64_t>(
        std::max(StorageWidth(dest.type, dest.dispLen), std::max(f.targetStorageSize, 0)));
    f.storedLow = dest.data;
    f.storedHigh = f.target == FastStatement::kElement
                       ? f.storedLow + uint64_t(std::max(f.targetElemCount, 1) - 1) *
                                           uint64_t(std::max(f.targetStorageSize, 0)) +
                             width
                       : f.storedLow + width;
    f.writes = FastStatement::kWritesTarget;
}

void MakeMarks(TPrgData& p, WaitingMarks& waiting)
{
    AssignmentHooks& hooks = *Services().assignmentHooks;
    const std::size_t n = std::exchange(waiting.count, 0);
    for (std::size_t i = 0; i < n; ++i) {
        const WaitingMarks::Mark& m = waiting.marks[i];
        if (m.kind == 0)
            hooks.RefreshScreenFields(p);
        else
            hooks.RefreshScreenField(p, m.kind, m.ref, m.element);
    }
}

bool Overlaps(const FastStatement& f, const WaitingMarks& waiting)
{
    // A shown field stored again is marked again after the store, which keeps its place.
    const bool again = f.shown && f.target == FastStatement::kField;
    for (std::size_t i = 0; i < waiting.count; ++i) {
        const WaitingMarks::Mark& m = waiting.marks[i];
        if (again && m.kind == f.targetOperand.type && m.ref == f.targetOperand.ref) continue;
        if (m.kind == 0 || (f.storedLow < m.high && m.low < f.storedHigh)) return true;
    }
    return false;
}

// The redisplay of the field or the element stored, or of every field after INC and DEC.
void Redisplay(TPrgData& p, const FastStatement& f, WaitingMarks& waiting)
{
    WaitingMarks::Mark mark;
    if (RedisplaysEveryField(f)) {
        if (EveryField(waiting)) return;  // every field is marked after every other mark
    } else {
        mark.kind = RefreshedKind(f);
        mark.ref = RefreshedRef(f);
        mark.element = f.target == FastStatement::kElement ? f.storedElement : 0;
        mark.low = f.storedLow;
        mark.high = f.storedHigh;
        if (f.writes != FastStatement::kWritesTarget) {
            MakeMarks(p, waiting);
            Services().assignmentHooks->RefreshScreenField(p, mark.kind, mark.ref, mark.element);
            return;
        }
    }
    Wait(p, mark, waiting);
}

void Wait(TPrgData& p, const WaitingMarks::Mark& mark, WaitingMarks& waiting)
{
    if (mark.kind != 0)
        for (std::size_t i = 0; i < waiting.count; ++i) {
            const WaitingMarks::Mark& m = waiting.marks[i];
            // Marked again, it keeps its place and shows the later bytes.
            if (m.kind == mark.kind && m.ref == mark.ref && m.element == mark.element) return;
        }
    if (waiting.count == WaitingMarks::kMost) MakeMarks(p, waiting);
    waiting.marks[waiting.count++] = mark;
}

bool Reaches(const WaitingMarks& waiting, uint64_t low, uint64_t high, char kind, uint32_t ref)
{
    for (std::size_t i = 0; i < waiting.count; ++i) {
        const WaitingMarks::Mark& m = waiting.marks[i];
        if (kind != 0 && m.kind == kind && m.ref == ref) continue;
        if (m.kind == 0 || (low < m.high && m.low < high)) return true;
    }
    return false;
}

}  // namespace qel::accel
