// Library programs: loading, running labels of and freeing the programs LOAD_PRG loads.
#include "core/runtime/library_programs.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "core/program/program.h"
#include "core/program/program_lists.h"
#include "core/program/run_errors.h"
#include "core/runtime/start_program.h"
#include "core/vm/event_runs.h"
#include "platform/handles.h"
#include "platform/paths.h"

namespace qel {

namespace {

// Owns one loaded program together with its id in Handles(). Growing or erasing from the vector
// moves only the pointer, so a TPrgData reference taken earlier stays good until FreeOne destroys
// that program.
struct LibraryProgram {
    std::unique_ptr<TPrgData> program;
    uint32_t handle = 0;
};

// In load order, as LoadedPrograms() lists them.
std::vector<LibraryProgram>& Libraries()
{
    static std::vector<LibraryProgram> libraries;
    return libraries;
}

// Far more than any chain of called programs; only a broken chain of parents is longer.
constexpr int kMaxParentChain = 4096;

// The walk starts at the current program itself, so that one counts as its own ancestor. The step
// limit ends a chain that loops back on itself, and the answer is then false.
bool IsAncestorOfCurrent(const TPrgData& program)
{
    const TPrgData* p = CurrentProgram();
    for (int i = 0; p != nullptr && i < kMaxParentChain; ++i, p = p->parent)
        if (p == &program) return true;
    return false;
}

// Runs the label at `location` of `library`, made current for the run.
void RunAsEvent(TPrgData& caller, TPrgData& library, int32_t location)
{
    // The guard's destructor makes the caller current again even when the label's run ends in an
    // exception. It holds only the caller's pointer, so it needs nothing of the library at the
    // end.
    const CurrentProgramScope scope(&library, &caller);
    RunEventLabel(location);
}

// Everything that can look the program up (the vector, the handle table, LoadedPrograms()) lets go
// of it before Destroy() starts, so code run by Destroy() can't find or free it a second time.
void FreeOne(std::size_t index)
{
    std::vector<LibraryProgram>& libraries = Libraries();
    LibraryProgram entry = std::move(libraries[index]);
    libraries.erase(libraries.begin() + static_cast<std::ptrdiff_t>(index));
    Handles().release(entry.handle);
    LoadedPrograms().Remove(entry.program.get());
    TPrgData* const program = entry.program.get();
    TPrgData* const before = CurrentProgram();
    SetCurrentProgram(program);
    program->Destroy();
    entry.program.reset();
    // When the freed program was itself current, its old pointer would dangle, so no program is
    // left current.
    SetCurrentProgram(before == program ? nullptr : before);
}

// The sign is tested before the cast, since -1 would otherwise be compared as 4294967295.
std::ptrdiff_t IndexOf(int32_t handle)
{
    const std::vector<LibraryProgram>& libraries = Libraries();
    const auto it = std::find_if(libraries.begin(), libraries.end(), [&](const LibraryProgram& l) {
        return handle > 0 && l.handle == static_cast<uint32_t>(handle);
    });
    return it == libraries.end() ? -1 : it - libraries.begin();
}

void WarnRunning(const TPrgData& library)
{
    RunWarning("The library program " + library.fileName + " is running and cannot be removed now");
}

}  // namespace

// `back` is given by the caller rather than read from CurrentProgram(), so the program restored at
// the end need not be the one current at the start.
CurrentProgramScope::CurrentProgramScope(TPrgData* program, TPrgData* back) : back_(back)
{
    SetCurrentProgram(program);
}

CurrentProgramScope::~CurrentProgramScope()
{
    SetCurrentProgram(back_);
}

TPrgData* FindProgramByHandle(int32_t handle)
{
    if (handle <= 0) return nullptr;
    auto* p =
        static_cast<TPrgData*>(Handles().find(static_cast<uint32_t>(handle), HandleKind::Program));
    if (p == nullptr || p->signature != kProgramSignature || !p->loaded) return nullptr;
    return p;
}

int32_t LibraryProgramHandle(const TPrgData* program)
{
    for (const LibraryProgram& l : Libraries())
        if (l.program.get() == program) return static_cast<int32_t>(l.handle);
    return 0;
}

std::string LibraryProgramFileName(std::string_view name)
{
    return ChangeFileExt(TrimTrailingBlanks(name), ".RWN");
}

// Until push_back the local pointer owns the program, so each early return frees it. The handle
// exists before START runs, which lets the last line tell whether START's run removed the library.
int32_t LoadLibraryProgram(TPrgData& caller, std::string_view given)
{
    if (TrimTrailingBlanks(given).empty()) return 0;
    const std::string name = LibraryProgramFileName(given);
    if (!FMgrExists(name)) return 0;
    std::unique_ptr<TPrgData> program = TPrgData::Create({name, true, nullptr});
    if (!program->loaded) return 0;
    program->libraryProgram = true;
    program->screen.currentForm = 0;
    const uint32_t handle = Handles().add(HandleKind::Program, program.get());
    if (handle == 0) return 0;
    // The reference is taken before the move below empties `program`.
    TPrgData& library = *program;
    Libraries().push_back({std::move(program), handle});
    LoadedPrograms().Add(&library, 1, library.fileName);

    // START may unload nothing of its own (it runs), but it may load and free others, so the
    // library is found again by its handle afterwards.
    const int32_t start = library.FindLabel("START");
    if (start >= 0 && start < library.InstructionCount()) RunAsEvent(caller, library, start);
    return FindProgramByHandle(static_cast<int32_t>(handle)) != nullptr
               ? static_cast<int32_t>(handle)
               : 0;
}

TPrgData* FindLoadedProgram(std::string_view name)
{
    return LoadedPrograms().FindByBaseName(ProgramBaseName(TrimTrailingBlanks(name)));
}

bool RunLibraryLabel(TPrgData& caller, TPrgData& library, std::string_view label)
{
    const int32_t location = library.FindLabel(label);
    if (location < 0 || location >= library.InstructionCount()) return false;
    RunAsEvent(caller, library, location);
    return true;
}

// Each test covers a case the others miss. If a label of A runs a label of B, B is current and A
// is not its parent, so only A's event nesting shows that A is still in use.
bool LibraryProgramRunning(const TPrgData& library)
{
    return CurrentProgram() == &library || library.run.eventNesting > 0 ||
           IsAncestorOfCurrent(library);
}

LibraryRemoval RemoveLibraryProgram(int32_t handle)
{
    std::vector<LibraryProgram>& libraries = Libraries();
    if (handle == 0) {
        // All are checked before the first is freed: with three loaded and the second running,
        // none is removed.
        for (const LibraryProgram& l : libraries) {
            if (LibraryProgramRunning(*l.program)) {
                WarnRunning(*l.program);
                return LibraryRemoval::Running;
            }
        }
        while (!libraries.empty()) FreeOne(libraries.size() - 1);
        return LibraryRemoval::Removed;
    }
    const std::ptrdiff_t index = IndexOf(handle);
    if (index < 0) return LibraryRemoval::NotLoaded;
    const TPrgData& library = *libraries[static_cast<std::size_t>(index)].program;
    if (LibraryProgramRunning(library)) {
        WarnRunning(library);
        return LibraryRemoval::Running;
    }
    FreeOne(static_cast<std::size_t>(index));
    return LibraryRemoval::Removed;
}

// No running check is made here, so no library label may still be running when this is called.
void FreeLibraryPrograms()
{
    while (!Libraries().empty()) FreeOne(0);
    LoadedPrograms().Clear();
}

}  // namespace qel
