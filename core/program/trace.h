// The trace log: one runtime-wide text file that, while switched on, gets a header, a line for
// every statement run, interrupts, run-time error reports and whatever a program writes to it.
//
// Invariants: tracing is on exactly while a trace file is open; every Trace* call is a no-op
// while it is off, and TraceOn() is a plain flag read, so callers that must build a costly text
// test it first and pay nothing when tracing is off. Lines end in CR LF, as every text file
// the runtime writes, and each line is flushed as it is written, so the log is whole up to the
// last statement when the runtime dies. Texts are cp1252 bytes, written unchanged. The file
// is opened close-on-exec, so no program the runtime starts can write into it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qel {

bool TraceOn() noexcept;

// Opens the trace file (a program's Windows-style name, taken against the current folder)
// and writes the header: "QELPRo verion " with the runtime's version and "Trace log Started
// at " with the date and time. An open trace file is closed first. With `append` an existing
// file is continued, otherwise it is created anew. False when the file cannot be opened:
// tracing is then off, and the caller reports the name.
bool OpenTrace(std::string_view fileName, bool append);
// Closes the file; tracing is off. Harmless when it is off already.
void CloseTrace();

// A line as given.
void TraceLine(std::string_view text);
// The line of one statement: see TraceStatementText.
void TraceStatement(std::string_view keyword, uint16_t sourceLine, std::string_view sourceName);
// The line of an Esc that raised the INT trap.
void TraceInterrupt(uint16_t sourceLine, std::string_view sourceName);
// The line of a run-time warning or fatal error.
void TraceError(std::string_view text);

// ---- The line texts, without their line end ---------------------------------------------

// A blank, the keyword (at most 21 characters) and " PrgLineNum: ", the three cut to at most
// 34 characters together, then the source line, a blank and the source name.
std::string TraceStatementText(std::string_view keyword, uint16_t sourceLine,
                               std::string_view sourceName);
// " INT Trap @ PrgLineNum: " + line + " " + name.
std::string TraceInterruptText(uint16_t sourceLine, std::string_view sourceName);
// " *** ERROR *** " + text.
std::string TraceErrorText(std::string_view text);
// The version as the header shows it: a trailing ".0" cut, then the part before the second
// dot, " Build " and the rest ("6.2.0.123" gives "6.2 Build 0.123", "6.2.123.0" gives
// "6.2 Build 123"). A version with fewer than two dots is shown as it is.
std::string TraceVersionText(std::string_view fileVersion);

}  // namespace qel
