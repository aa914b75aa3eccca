// EXEC's start of another program or document: straight to the executable with an argument
// vector, never through a shell, so that no file name or parameter a program passes can
// change what runs.
//
// Invariants: a started process is always waited for or reaped later, never left as a
// zombie for the life of the runtime; a start that fails answers -1, never a success; the
// started process inherits no descriptor but standard input, output and error.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qel {

// A parameter text split as Windows programs split their command line: blanks separate,
// double quotes group, backslashes escape a quote only in front of one, "" inside quotes is
// one quote.
std::vector<std::string> SplitWindowsArguments(std::string_view text);

// Starts `file` (a program's Windows-style name; a name without a folder is looked for in the
// folder, then on the PATH) with the parameter text, in `folder`. A document that is no
// executable is opened with the desktop's opener. Without `wait` the answer is 0 once started;
// with it the exit code, waiting in steps of 100 ms and letting the application handle its
// messages between them; -1 when the start (or reading the exit code) fails, or when the
// runtime closes during the wait, which leaves the process running. `verb` is the
// "OPEN" of the original and changes nothing.
int32_t ShellExecuteWait(std::string_view verb, std::string_view file, std::string_view params,
                         std::string_view folder, bool wait);

// How many EXEC statements are waiting for their process now (the WAIT_CHECK function).
int& WaitingExecCount();

}  // namespace qel
