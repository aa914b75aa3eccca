// Library function calls (TLLFC): the caller's values passed to a library label, the label run
// as an event of the library program, and its return value given back to the caller.
#include "core/vm/function_args_library.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/program/fld_desc.h"
#include "core/program/program.h"
#include "core/program/run_errors.h"
#include "core/values/values.h"
#include "core/vm/event_runs.h"
#include "core/vm/function_args.h"
#include "core/vm/operands.h"
#include "platform/address_space.h"

namespace qel {

namespace {

// No value a label returns is larger; anything beyond is a broken descriptor.
constexpr int32_t kMaxReturnSize = 1 << 20;

// What the library program carries for the length of one call: the passed values, one more
// level of event nesting, the caller as its parent, and the from-screen flag. All of it is put
// back at the end; the library is touched then only if its handle still names it, since the
// label may have unloaded it.
class LibraryRun {
public:
    LibraryRun(TPrgData& caller, TPrgData& library, int32_t handle, std::vector<TFldDesc> values)
        : library_(library),
          handle_(handle),
          serial_(library.serialNumber),
          parent_(library.parent),
          fromScreen_(LibraryCallFromScreen()),
          passing_(library, std::move(values))
    {
        ++library.run.eventNesting;
        library.parent = &caller;
        LibraryCallFromScreen() = !caller.formProgram;
    }
    ~LibraryRun()
    {
        LibraryCallFromScreen() = fromScreen_;
        if (TPrgData* library = Alive()) {
            --library->run.eventNesting;
            library->parent = parent_;
        }
    }
    LibraryRun(const LibraryRun&) = delete;
    LibraryRun& operator=(const LibraryRun&) = delete;

    TPrgData* Alive() const
    {
        TPrgData* p = FindProgramByHandle(handle_);
        return p == &library_ && p->serialNumber == serial_ ? p : nullptr;
    }

private:
    TPrgData& library_;
    int32_t handle_;
    int32_t serial_;
    TPrgData* parent_;
    bool fromScreen_;
    ArgumentPassing passing_;
};

// The label's return value, taken while the library still holds it.
struct Returned {
    enum class Kind { Failed, None, Bytes, TableField } kind = Kind::Failed;
    TFldDesc desc{};
    std::vector<uint8_t> bytes;
};

Returned TakeReturnValue(const TPrgData& library)
{
    const TFldDesc& rv = library.expr.returnValue;
    Returned r;
    r.desc = rv;
    if (rv.type == kTypeNone) {
        r.kind = Returned::Kind::None;
    } else if (rv.type == kTypeTableField) {
        // A table field's value is read by its own type when it is stored.
        r.kind = Returned::Kind::TableField;
    } else if (rv.data != kNil && rv.size > 0 && rv.size <= kMaxReturnSize) {
        r.kind = Returned::Kind::Bytes;
        r.bytes.resize(static_cast<std::size_t>(rv.size));
        ProgramMemory().readBytes(rv.data, r.bytes);
    }
    return r;
}

// The values of arguments 3, 4, ... up to the first one not given, resolved in the caller:
// the descriptors point at the caller's data.
std::vector<TFldDesc> CopyCallArguments(TPrgData& caller)
{
    std::vector<TFldDesc> values;
    for (int i = 3; i < 3 + kMaxPassedArguments; ++i) {
        const Operand op = FunctionArg(caller, i);
        if (op.type == 0) break;
        values.push_back(Resolve(caller, op));
    }
    return values;
}

std::string LabelNameArgument(TPrgData& caller)
{
    const Operand op = FunctionArg(caller, 2);
    if (op.type == 0) return {};
    std::string name = ValueToText(Resolve(caller, op));
    name.erase(0, std::min(name.find_first_not_of(' '), name.size()));
    while (!name.empty() && (name.back() == ' ' || name.back() == '\0')) name.pop_back();
    return name;
}

// Sets no last result: RETVAL after TLLFC gives the result of the function called before.
void StoreReturned(TPrgData& caller, int32_t resultRef, const Returned& r)
{
    switch (r.kind) {
    case Returned::Kind::Failed: {
        const std::array<uint8_t, 1> no{0};
        StoreResultBytes(caller, resultRef, kTypeLogical, 3, 0, no);
        return;
    }
    case Returned::Kind::None:
        StoreNoValue(caller, resultRef);
        return;
    case Returned::Kind::Bytes:
        StoreResultBytes(caller, resultRef, r.desc.type, r.desc.dispLen, r.desc.decimals, r.bytes);
        return;
    case Returned::Kind::TableField:
        StoreToOperand(caller, 'F', static_cast<uint32_t>(resultRef), r.desc);
        return;
    }
}

}  // namespace

bool& LibraryCallFromScreen()
{
    static bool fromScreen = false;
    return fromScreen;
}

void FnTLLFC(TPrgData& caller)
{
    const int32_t resultRef = FunctionResultRef(caller);
    const Operand handleArg = FunctionArg(caller, 1);
    const int32_t handle = handleArg.type == 0 ? 0 : ValueInt(caller, handleArg);
    if (handle == 0) {
        RunWarning("The TLL handle was 0 so the routine was not loaded correctly");
        StoreReturned(caller, resultRef, {});
        return;
    }
    TPrgData* library = FindProgramByHandle(handle);
    if (library == nullptr) {
        StoreReturned(caller, resultRef, {});
        return;
    }
    const std::string label = LabelNameArgument(caller);
    std::vector<TFldDesc> values = CopyCallArguments(caller);
    // An argument whose resolution failed has ended the caller's evaluation already.
    if (caller.run.stopFlag) return;

    Returned returned;
    {
        // The caller is current again on every way out, a fault included.
        const CurrentProgramScope scope(library, &caller);
        const int32_t location = library->FindLabel(label);
        if (location >= 0 && location < library->InstructionCount()) {
            LibraryRun run(caller, *library, handle, std::move(values));
            library->expr.returnValue = TFldDesc{};
            const bool ranToItsReturn = RunEventLabel(location).has_value();
            if (TPrgData* alive = run.Alive(); alive != nullptr && ranToItsReturn)
                returned = TakeReturnValue(*alive);
        }
    }
    // A call of the caller's own label may have reused the caller's argument area.
    SetFunctionResultRef(caller, resultRef);
    StoreReturned(caller, resultRef, returned);
}

}  // namespace qel
