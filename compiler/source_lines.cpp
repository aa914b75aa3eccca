// Stub: replaced by the line pass and the tokenizer.
#include "compiler/rt_compiler.h"

namespace qel {

void TRTCompilerFull::CompileSource(const std::vector<std::string>&, bool) { }
std::size_t TRTCompilerFull::ReadFormatSection(const std::vector<std::string>&, std::size_t at)
{
    return at + 1;
}
void TRTCompilerFull::CompileLine(std::string_view) { }
void TRTCompilerFull::Tokenize(std::string_view) { }
std::string TRTCompilerFull::ReplaceConstant(std::string_view token) const
{
    return std::string(token);
}
const std::string& TRTCompilerFull::Token(int k) const
{
    static const std::string empty;
    const std::size_t at = static_cast<std::size_t>(labelOffset + k - 1);
    return k >= 1 && at < tokens.size() ? tokens[at] : empty;
}
int TRTCompilerFull::TokenCount() const
{
    return static_cast<int>(tokens.size()) - labelOffset;
}

}  // namespace qel
