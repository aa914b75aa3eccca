// Library programs: compiled form programs that a running program loads next to itself
// (LOAD_PRG), runs labels of (CALL_PRG, TLLFC) and unloads again (REMOVE_PRG). They are kept
// in load order in LoadedPrograms(), never in the running-program list, and this layer owns
// them: it makes them, gives each its handle and frees them.
//
// A library program is named by a handle, its id in Handles() under HandleKind::Program,
// which programs keep in integer fields. The id is released before the program is freed, so
// a handle never reaches a freed program, and a forged one finds nothing.
//
// Invariants:
//  - Every program of LoadedPrograms() is owned here, carries the library flag and has a
//    live handle; nothing else is registered under HandleKind::Program.
//  - A library program is current only while one of the calls here (or TLLFC) runs it, and
//    the program that was current before is current again when they return, whatever way
//    the label's run ended.
//  - A library program is never freed while it runs: while it is current, while a label of
//    it is being run (its event nesting is above 0) or while it is the parent of the current
//    program; a REMOVE_PRG of it is refused with a warning.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qel {

class TPrgData;

// Makes `program` current for the guard's life, and `back` current again at its end.
class CurrentProgramScope {
public:
    CurrentProgramScope(TPrgData* program, TPrgData* back);
    ~CurrentProgramScope();
    CurrentProgramScope(const CurrentProgramScope&) = delete;
    CurrentProgramScope& operator=(const CurrentProgramScope&) = delete;

private:
    TPrgData* back_;
};

// The live library program a handle names; nullptr for 0, a released, forged or foreign id,
// or an object without the program mark.
TPrgData* FindProgramByHandle(int32_t handle);
// The handle of a loaded library program; 0 for any other program.
int32_t LibraryProgramHandle(const TPrgData* program);

// The name LOAD_PRG loads: its extension replaced by ".RWN" (added when it has none).
std::string LibraryProgramFileName(std::string_view name);
// LOAD_PRG: loads the program as a form program with no parent, appends it to the loaded
// programs and runs its START label as an event, `caller` current again afterwards. The new
// handle; 0 for an empty name, a program that does not exist or one the loader refused.
int32_t LoadLibraryProgram(TPrgData& caller, std::string_view name);
// The first loaded program whose file's base name equals the base name of `name` (folder and
// extension dropped) without regard to case; nullptr when none.
TPrgData* FindLoadedProgram(std::string_view name);

// Runs the label of the library program as an event (CALL_PRG), the library current for the
// run and `caller` current again afterwards. False when the label does not exist.
bool RunLibraryLabel(TPrgData& caller, TPrgData& library, std::string_view label);

// Whether the library program may not be freed now (see the invariants).
bool LibraryProgramRunning(const TPrgData& library);

enum class LibraryRemoval { Removed, NotLoaded, Running };
// REMOVE_PRG: frees the program the handle names (current while it is freed), or for 0
// every loaded program, the last first. Nothing is freed while one of them runs.
LibraryRemoval RemoveLibraryProgram(int32_t handle);

// At the runtime's close: frees every loaded program in load order, each current while it
// is freed. Nothing of theirs runs afterwards.
void FreeLibraryPrograms();

}  // namespace qel
