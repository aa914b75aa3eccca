// The accelerator's state of one program: everything it has decoded, planned or compiled
// for the program's statements and expressions, held by the program object behind one
// pointer (TPrgData::accel) that only core/accel/ looks behind.
//
// Invariants:
//  - Made when the accelerator first runs a statement of the program, freed with it.
//  - Nothing here is the program's state: dropping it all at any moment between
//    statements changes nothing a program can see, only how fast the next ones run.
#pragma once

#include "core/accel/fast_statements.h"
#include "core/accel/text_ends.h"
#include "core/program/program.h"

namespace qel {

struct AccelState {
    FastStatementCache statements;
    TextEnds textEnds;
};

inline AccelState& AccelOf(TPrgData& program)
{
    if (!program.accel) program.accel.reset(new AccelState);
    return *program.accel;
}

}  // namespace qel
