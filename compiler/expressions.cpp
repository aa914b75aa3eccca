// Stub: replaced by expressions and operands.
#include "compiler/rt_compiler.h"

namespace qel {

Operand TRTCompilerFull::CompileExpr(std::string_view, bool) { return {}; }
Operand TRTCompilerFull::CompileFieldRef(std::string_view, bool) { return {}; }
Operand TRTCompilerFull::CompileLiteral(std::string_view) { return {}; }
std::vector<std::string> TRTCompilerFull::SplitList(std::string_view, char, std::size_t)
{
    return {};
}

}  // namespace qel
