// Where a program's character output goes (screen, printer, disk file, the "List to Screen"
// spool), the output position on it, the end of a page, and the wait for a key.
//
// Invariants:
//  - The destination is always one of S, P, D, W, X; any other letter given means S.
//  - Switching closes what was running first: a printer document is ended, a spool file is
//    shown once and deleted. A printer that cannot start leaves the program's printing
//    cancelled, never a document half begun.
//  - SwitchOutput and RestoreOutput only change the letter and the full-screen flag; they
//    open and close nothing.
//  - WaitForKey ends as soon as its program is gone or stopped, or the runtime is closing.
#pragma once

#include <cstdint>
#include <string_view>

namespace qel {

class TPrgData;

inline constexpr std::string_view kContinueReportText = "Continue Report?";
inline constexpr int kTrapInterrupt = 12;

void SetPrintDestination(TPrgData& program, char letter);
void HomeOutput(TPrgData& program);
int32_t OutputRowCount(TPrgData& program);
int32_t OutputColCount(TPrgData& program);
int32_t OutputLine(TPrgData& program);
void SetOutputLine(TPrgData& program, int32_t line);
int32_t OutputColumn(TPrgData& program);
void SetOutputColumn(TPrgData& program, int32_t column);
void EndOutputPage(TPrgData& program);
inline constexpr int kTrapPageBreak = 34;
// A page end as the program's PG_BRK trap has it: a gosub trap runs its label after the page
// end; an ignored one ends no page, and on the screen scrolls the window a line instead.
void PrintPageBreak(TPrgData& program);
void SwitchOutput(TPrgData& program, char letter, bool fullScreen);
void RestoreOutput(TPrgData& program, bool fullScreen);
void WaitForKey(TPrgData& program);

}  // namespace qel
