// RUN: one program replaces the running one. The statement loads the new program and hands it
// to whoever owns the running program (StartProgram, a program slot's run), which frees the
// old one and runs the new one from its start in its place.
//
// Invariants:
//  - A program that did not load replaces nothing: the running program goes on.
//  - The new program is current, and holds the old one's stand-alone mark, its parent and
//    the program waiting for it, before the old one is freed, so freeing the old one neither
//    ends the runtime nor hands control to the program waiting for it.
//  - A replacement belongs to the run of its program: a program whose owner does not take
//    replacements (a form program's event, a library call) starts the program as CHAIN does
//    and goes on when it ends.
#pragma once

#include <memory>

namespace qel {

class TPrgData;

void CmdRUN(TPrgData& program);  // 166

// Runs the current program, `program`, and then every program that RUN put in its place,
// each from its start; `program` holds the last of them afterwards.
void RunReplaceable(std::unique_ptr<TPrgData>& program);

}  // namespace qel
