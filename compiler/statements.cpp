// Stub: replaced by statements, options and instruction emission.
#include "compiler/rt_compiler.h"

namespace qel {

void TRTCompilerFull::CompileStatement() { }
bool TRTCompilerFull::FindCommandKeyword() { return false; }
void TRTCompilerFull::CompileOptions() { }
void TRTCompilerFull::CompileOption(const OptionSpec&) { }
void TRTCompilerFull::EmitInstruction() { }
void TRTCompilerFull::PutSpec(std::size_t, Operand) { }
void TRTCompilerFull::PutSpecDword(std::size_t, int32_t) { }

}  // namespace qel
