// How each statement runs, decided in one place (FormFor) once for each version of the field
// table and of the assignment hooks' answers.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/accel/accel_state.h"
#include "core/accel/form_handlers.h"
#include "core/accel/text_ends.h"
#include "core/shared/runtime_services.h"
#include "core/vm/assignment_commands.h"

namespace qel::accel {

namespace {

// An assignment into an element of a number array that lies in the committed part whole
// (element 0 being the first).
FastStatement::Form ElementForm(const FastStatement& f)
{
    const FastPlace& dest = f.targetPlace;
    const uint64_t span =
        uint64_t(std::max(f.targetElemCount, 1) - 1) * uint64_t(std::max(f.targetStorageSize, 0)) +
        uint64_t(StorageWidth(dest.type, 0));
    if (f.targetStorageSize < StorageWidth(dest.type, 0) || span > UINT32_MAX ||
        !scalar_detail::Memory().valid(dest.data, static_cast<std::size_t>(span)))
        return FastStatement::kAnyWay;
    f.targetAt = scalar_detail::Memory().view().bytes(dest.data, static_cast<std::size_t>(span));
    return FastStatement::kIntoElement;
}

// An element form given a plain operand: a whole number copied as it lies into an element
// of its own type, numbered by a 32-bit whole number, needs no reading by type.
FastStatement::Form ElementGivenOperand(const TPrgData& p, const FastStatement& f)
{
    const FastStatement::Form form = ElementForm(f);
    if (form != FastStatement::kIntoElement || f.elementCode != nullptr) return form;
    f.numberAt = WholeBytesInPlace(p, f.elementNumber);
    f.valueAt = WholeBytesInPlace(p, f.value);
    const bool copies = f.numberAt != nullptr && f.elementNumber.type == kTypeLong &&
                        f.valueAt != nullptr && f.value.type == f.targetPlace.type;
    return copies ? FastStatement::kCopied : form;
}

}  // namespace

// The form of an assignment into a target found, whose store the hooks do not refresh and
// whose value calls no function: decided by its value's kernels, once they are compiled (an
// element given a plain operand needs none).
FastStatement::Form AssignForm(TPrgData& p, const FastStatement& f)
{
    if (f.targetMoves) return FastStatement::kAnyWay;
    if (f.valueCode == nullptr)
        return f.target == FastStatement::kElement && f.targetPlace.type != kTypeAlpha
                   ? ElementGivenOperand(p, f)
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
        f.appends = dest.dispLen > 0 &&
                    scalar_detail::Memory().valid(dest.data, static_cast<std::size_t>(dest.dispLen)) &&
                    scalar_detail::MayAppendTo(
                        k, scalar_detail::Memory().view().bytes(dest.data,
                                                        static_cast<std::size_t>(dest.dispLen)));
        return FastStatement::kJoined;
    }
    if (!TakesAsItIs(dest.type, k.type)) return FastStatement::kAnyWay;
    if (field) {
        f.targetAt = BytesOf(dest);
        // The commonest counter's step (I = I + 1) runs with no kernels' loop.
        f.sum = k.inPlace;
        return dest.type == kTypeLong && (k.inPlace.kind == WholeInPlace::kAdd ||
                                          k.inPlace.kind == WholeInPlace::kSubtract)
                   ? FastStatement::kSummed
                   : FastStatement::kStraight;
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

namespace {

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

// The hooks' answer for a redisplay of every field (INC, DEC and MID ask for one), asked once
// for each version of their answers.
void AskRefreshAll(TPrgData& p, FastStatementCache& cache, AssignmentHooks& hooks)
{
    if (cache.refreshAll == FastStatementCache::kNotAsked)
        cache.refreshAll = !hooks.NeedsRefreshAll(p)        ? FastStatementCache::kNoRefresh
                           : hooks.RedisplayAllOnlyMarks(p) ? FastStatementCache::kMarks
                                                            : FastStatementCache::kRefresh;
}

// How an assignment stores, the hooks aside. One whose value's calls run as frames stores a
// number into a field or an element of a number array, wherever it lies in the committed
// part; anything else takes the general way, calls and all.
FastStatement::Form StoreForm(TPrgData& p, const FastStatement& f)
{
    if (!f.calls) return AssignForm(p, f);
    f.sites.assign(f.valueCode->plan->calls.size(), SitePlan{});
    if (f.targetMoves || f.targetPlace.type == kTypeAlpha) return FastStatement::kAsGeneral;
    if (f.target == FastStatement::kElement)
        return ElementForm(f) == FastStatement::kIntoElement ? FastStatement::kCalled
                                                             : FastStatement::kAsGeneral;
    if (!scalar_detail::Memory().valid(f.targetPlace.data,
                               static_cast<std::size_t>(StorageWidth(f.targetPlace.type, 0))))
        return FastStatement::kAsGeneral;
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
        if (!counter) AskRefreshAll(p, cache, hooks);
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
    case FastStatement::kTextEdit: {
        const bool mid = RedisplaysEveryField(f);
        if (mid) AskRefreshAll(p, cache, hooks);
        if (!FindTarget(p, f) || f.targetMoves || f.targetPlace.type != kTypeAlpha ||
            f.targetPlace.dispLen <= 0 ||
            !scalar_detail::Memory().valid(f.targetPlace.data,
                                           static_cast<std::size_t>(f.targetPlace.dispLen)) ||
            (mid && cache.refreshAll == FastStatementCache::kRefresh))
            return FastStatement::kAsGeneral;
        f.targetAt = scalar_detail::Memory().view().bytes(
            f.targetPlace.data, static_cast<std::size_t>(f.targetPlace.dispLen));
        f.shown = mid && cache.refreshAll == FastStatementCache::kMarks;
        return FastStatement::kEdited;
    }
    case FastStatement::kRet:
        if (f.calls) f.sites.assign(f.valueCode->plan->calls.size(), SitePlan{});
        return FastStatement::kReturns;
    case FastStatement::kUnknown:
    case FastStatement::kGeneral:
        return FastStatement::kAsGeneral;
    default:
        return FastStatement::kByKind;
    }
}

}  // namespace

void Decide(TPrgData& p, FastStatementCache& cache, AssignmentHooks& hooks,
            const FastStatement& f)
{
    // The field table may have changed under the run: what it told of kept ends goes.
    ForgetTextEnds(p);
    f.form = FormFor(p, cache, hooks, f);
    DecideWrites(f);
    f.shape = p.fieldsVersion;
    ++cache.formsVersion;
}

void ForgetForms(FastStatementCache& cache, uint32_t version)
{
    for (const FastStatement& f : cache.statements) f.shape = 0;
    ++cache.formsVersion;
    cache.refreshAll = FastStatementCache::kNotAsked;
    cache.refreshVersion = version;
}

}  // namespace qel::accel
