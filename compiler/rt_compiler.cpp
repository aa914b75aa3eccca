// Stub: replaced by the compiler object and its passes.
#include "compiler/rt_compiler.h"

#include "platform/ini_file.h"

namespace qel {

namespace {
TRTCompilerFull* gCompiler = nullptr;
}

CompilerSettings ReadCompilerSettings(const IniFile&) { return {}; }
CompilerSettings ReadCompilerSettings() { return {}; }
TRTCompilerFull::TRTCompilerFull(CompilerSettings settings) : settings_(std::move(settings)) { }
CompilerDictionary& TRTCompilerFull::dictionary()
{
    static CompilerDictionary none;
    return dictionary_ != nullptr ? *dictionary_ : none;
}
bool TRTCompilerFull::Compile(std::string_view) { return false; }
void TRTCompilerFull::RunPasses(std::string_view) { }
void TRTCompilerFull::Reset() { }
void TRTCompilerFull::IncludePass() { }
void TRTCompilerFull::ResolveLabels() { }
bool TRTCompilerFull::CompileLibraryRoutine(std::string_view) { return false; }
void TRTCompilerFull::ReportError(std::string_view, std::string_view, int, bool) { }
void TRTCompilerFull::CompileDirective(std::string_view) { }
TRTCompilerFull* RuntimeCompiler() { return gCompiler; }
void SetRuntimeCompiler(TRTCompilerFull* compiler) { gCompiler = compiler; }

}  // namespace qel
