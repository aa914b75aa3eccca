// Run-time warnings and fatal errors: how a statement handler reports a failure. A warning
// shows its box and the program goes on; a fatal error shows its box and ends the current
// character-screen program (stop flag) or the running event of a form program (event-return
// flag). Numbered reports take their texts from the ERRMSG table (core/program/error_messages.h),
// their numbers by name from core/program/run_error_numbers.h.
//
// Invariants: these routines never throw and never fail; a missing numbered text becomes a
// warning that says so. Every box and beep goes through the dialog service, and every box
// shown is traced while tracing is on. Nothing here ends a program by itself: the flags are
// set and the loop that runs the program acts on them. Every fatal report is noted in the
// runtime settings, so that the process's exit status can tell the run did not end cleanly.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qel {

struct BoxRequest;

void RunWarning(std::string_view text);
void RunWarningNo(int number);
// errorLabel -1: nothing at all; above 0: no box, the current program jumps to that label
// (the statement's ERR option); otherwise the numbered warning with `name` put in.
void RunWarningNamed(int32_t errorLabel, int number, std::string_view name, int nameLength,
                     int extra);
void RunFatal(std::string_view text);
void RunFatalNo(int number);
void RunFatalNamed(int number, std::string_view name, int nameLength, int extra);

// A place in a source: where the current program stands (when it carries line information),
// or the line a compile is at.
struct SourcePosition {
    std::string sourceName;
    uint32_t sourceLine = 0;
};

// As RunWarning and RunFatal, with the caption naming `where` instead of the statement the
// current program runs: the compiler's reports point at the source line they are about.
void RunWarningAt(std::string_view text, const SourcePosition& where);
void RunFatalAt(std::string_view text, const SourcePosition& where);

// The box of all six: the warning sound, then a modal box with one OK button and the warning
// or error icon, kept on top; an empty caption becomes "Warning", a blank text shows the
// caption instead. While tracing, the shown text goes to the trace as an error line.
void ShowRunMessage(std::string_view text, std::string_view caption, bool warning);
// Gives a message box the user's enlargement ([User Options] "Msg Size Chg") and one character
// cell between its buttons, as every message dialog of the runtime has them.
void EnlargeMessageBox(BoxRequest& box);

// ---- The texts, as pure functions ---------------------------------------------------------

enum class RunErrorKind { Warning, Fatal };

// "Warning Error" / "Fatal Error", or with a position "WARN ERR - File: " / "FATAL ERR -
// File: " + name + " Line: " + line.
std::string RunErrorCaption(RunErrorKind kind, const std::optional<SourcePosition>& where);

// Puts `name` (cut to nameLength and trimmed; " - " + extra appended when extra is not 0)
// into the first "@" of `text`. A warning's "@" takes the character after it with it (the
// stored texts are written for that); a fatal error's takes only itself. Trailing blanks of
// the result are removed. A text without "@" is only trimmed.
std::string PutNameInText(std::string_view text, std::string_view name, int nameLength, int extra,
                          RunErrorKind kind);

// The warning shown in place of a numbered text that the table does not hold; the number is
// shown as the 16-bit record key it is looked up by.
std::string MissingErrorMessageText(int number);

std::string TrimTrailingBlanks(std::string_view text);

// A text from outside (a source line, a name read from a file) as a message shows it: every
// control byte as "\x" and two hex digits, cut after `limit` characters with "..." added, so
// that no message carries a terminal's control codes or megabytes of input.
inline constexpr std::size_t kEchoLimit = 200;
std::string EchoedText(std::string_view text, std::size_t limit = kEchoLimit);

}  // namespace qel
