// Stub: replaced by the control structures.
#include "compiler/rt_compiler.h"

namespace qel {

void TRTCompilerFull::CompileSpecial() { }

}  // namespace qel
