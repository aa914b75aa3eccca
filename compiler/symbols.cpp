// Stub: replaced by constants, labels, fields and DEFINE.
#include "compiler/rt_compiler.h"

namespace qel {

int32_t TRTCompilerFull::AddConstant(char, std::span<const uint8_t>, uint8_t, int32_t) { return 0; }
int32_t TRTCompilerFull::AddTextConstant(std::string_view) { return 0; }
int32_t TRTCompilerFull::DefineOrFindLabel(std::string_view, bool) { return 0; }
int32_t TRTCompilerFull::FieldNumber(std::string_view, int) { return 0; }
int32_t TRTCompilerFull::FindNewField(std::string_view, int) const { return -1; }
std::optional<CompilerDictionary::Key> TRTCompilerFull::IsDictKey(std::string_view, bool)
{
    return std::nullopt;
}
int TRTCompilerFull::FileNumber(std::string_view) { return 0; }
void TRTCompilerFull::CompileDefine() { }
void TRTCompilerFull::AllocateFields() { }

}  // namespace qel
