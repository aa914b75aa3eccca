// The program's print file: a disk file (D) or the "List to Screen" spool (W), written as
// the program's own bytes with CR LF line ends.
//
// Invariants:
//  - A program has at most one print file; opening one closes the one before.
//  - The spool is made by mkstemp in the user's temporary folder: a name nobody can guess
//    or plant in advance, readable by its owner only.
//  - Every write is flushed, so a viewer or another program reading the file sees it whole.
//    A write that fails (a full disk) is warned of once and left in the print status.
#pragma once

#include <string>
#include <string_view>

namespace qel {

class TPrgData;

inline constexpr std::size_t kMaxSpoolName = 145;
inline constexpr std::string_view kPrintLineEnd = "\r\n";
inline constexpr std::string_view kSpoolControlMark = "\x90\x90";

// Creates (or empties) the named file as the program's print file. False when it cannot.
bool OpenPrintFile(TPrgData& program, std::string_view name);
// Creates a new spool file; its name goes into the program's spool name. False when it
// cannot.
bool OpenSpoolFile(TPrgData& program);
bool PrintFileOpen(const TPrgData& program);
void WritePrintFile(TPrgData& program, std::string_view bytes);
// A pitch change recorded in the spool for the viewer's printing, never shown.
void WriteSpoolControlLine(TPrgData& program, std::string_view code);
void ClosePrintFile(TPrgData& program);

}  // namespace qel
