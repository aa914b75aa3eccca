// The handlers of the forms that are rare or long: targets resolved now, stores by the
// general rules, texts joined, conditions on texts or any scalar.
#include "core/accel/form_handlers.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "core/accel/accel_state.h"
#include "core/accel/text_ends.h"
#include "core/program/program.h"

namespace qel::accel {

// A store that may reach the bytes of a field whose text's end is kept makes every kept end
// void (text_ends.h).
void ForgetTextEnds(TPrgData& p)
{
    AccelOf(p).textEnds.Forget();
}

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

// AssignAlphaToAlpha's rules: the text up to its first NUL, cut or blank padded to the
// field's width.
void StoreText(const FastPlace& dest, const Scalar& v)
{
    const auto width = static_cast<std::size_t>(std::max(dest.dispLen, 0));
    if (width == 0) return;
    // Both ranges lie in live blocks, as the general way checks before a byte moves.
    if (v.integer != 0 && v.dispLen > 0)
        scalar_detail::Memory().checkBlock(static_cast<VAddr>(v.integer),
                                   static_cast<std::size_t>(v.dispLen));
    scalar_detail::Memory().checkBlock(dest.data, width);
    uint8_t* out = scalar_detail::Memory().view().bytes(dest.data, width);
    const auto* end = std::find(v.text, v.text + v.dispLen, uint8_t{0});
    const auto n = std::min(static_cast<std::size_t>(end - v.text), width);
    scalar_detail::MoveBytes(out, v.text, n);  // the text may be the field's own
    std::fill(out + n, out + width, static_cast<uint8_t>(' '));
}

// Any scalar value into any plain target, by the general rules; `dest` where it went.
bool StoreAnyWay(TPrgData& p, const FastStatement& f, Place& dest)
{
    if (!ResolveTarget(p, f, dest)) return false;
    // Texts, and anything through an entry that moves, may reach a field whose end is kept.
    if (dest.type == kTypeAlpha || f.targetMoves) ForgetTextEnds(p);
    Scalar value;
    TextArena texts;  // holds the value while it is stored
    if (!LoadValue(p, f, value, texts)) return false;
    // Text into a number or a number into text converts: the general way does that.
    if ((dest.type == kTypeAlpha) != (value.type == kTypeAlpha)) return false;
    if (dest.type == kTypeAlpha) {
        StoreText(dest, value);
        return true;
    }
    StoreInto(dest, value);
    return true;
}

bool AssignAnyWay(TPrgData& p, const FastStatement& f)
{
    Place dest{};
    if (!StoreAnyWay(p, f, dest)) return false;
    if (f.target == FastStatement::kElement) {
        LastElement(p) = f.element;
        f.storedElement = dest.elemIndex;
    }
    return true;
}

// An assignment that joins texts by kernels into a plain text field. A text joined onto the
// end of its own field grows in place, however long it is; anything else the general way's
// rules.
bool AssignTexts(TPrgData& p, const FastStatement& f)
{
    if (!PlainTexts(p)) return AssignAnyWay(p, f);
    const FastPlace& dest = f.targetPlace;
    const auto width = static_cast<std::size_t>(std::max(dest.dispLen, 0));
    TextEnds& ends = AccelOf(p).textEnds;
    if (width > 0 && f.appends) {
        scalar_detail::Memory().checkBlock(dest.data, width);
        std::size_t known = f.keepsEnd ? ends.Known(f.targetIndex) : kUnknownTextEnd;
        if (scalar_detail::AppendTextSteps(f.valueCode->plan->kernels,
                                           scalar_detail::Memory().view().bytes(dest.data, width), width,
                                           known)) {
            if (f.keepsEnd) ends.Keep(f.targetIndex, known);
            return true;
        }
    }
    ends.Forget();
    TextArena texts;  // holds the value while it is stored
    Scalar value;
    if (!scalar_detail::RunTextSteps(f.valueCode->plan->kernels, value, texts))
        return AssignAnyWay(p, f);
    StoreText(dest, value);
    return true;
}

// Kernels on texts whose value is a number (a comparison or a search), in an arena of
// their own.
Truth TextTruth(const TPrgData& p, KernelProgram& k)
{
    if (!PlainTexts(p)) return Truth::kUnknown;
    TextArena texts;
    Scalar value;
    if (!scalar_detail::RunTextSteps(k, value, texts)) return Truth::kUnknown;
    return TruthOf(scalar_detail::NumberBool(k, value.integer));
}

Truth AnyTruth(const TPrgData& p, const FastStatement& f)
{
    Scalar c;
    TextArena texts;
    if (!LoadValue(p, f, c, texts) || c.type == kTypeAlpha) return Truth::kUnknown;
    return TruthOf(ScalarBool(c));
}

}  // namespace qel::accel
