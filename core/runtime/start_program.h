// Starting a character-screen program: load it, link it to the program that asked for it,
// give it the character screen and its base window, run it, and hand control back when it
// ends, including the wait while it has chained to a form program.
//
// Invariants:
//  - StartProgram returns only when the program it started has ended (and been freed) or the
//    runtime is closing; the program to go back to is current again then.
//  - The program-start flag is set exactly while a program is being prepared.
//  - No wait spins: every wait pumps through the screen service, and ends when the runtime
//    closes.
#pragma once

#include <string>
#include <string_view>

namespace qel {

class TPrgData;

inline constexpr std::string_view kOverlayFailedText = "Unable to create code to open OVLOOKUP";

// The program name StartProgram opens: ".RUN" appended (trailing blanks cut) unless the name
// already ends in it, in any case.
std::string CharacterProgramFileName(std::string_view name);
// Whether the program exists (in the file-manager table while it is in use, else on disk).
bool FMgrExists(std::string_view name);

// False when the program could not start (missing, refused by the loader, its start code
// failed) or the runtime is closing; true once it has run.
bool StartProgram(std::string_view name);

// Set while StartProgram prepares a program.
bool& ProgramStarting();

// The overlay's open-files code: the two OPENV statements of ovlookup and ovnotes, run in
// the program with their operand records built directly. False when the program lacks a
// field they need.
bool RunOverlayStartCode(TPrgData& program);

}  // namespace qel
