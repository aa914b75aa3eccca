// The compile functions: an expression text compiled into the running program and handed
// back as a field reference to evaluate later, and source text (given, or read from a file)
// compiled into the running program by the runtime's compiler, its labels and fields joining
// the program's.
//
// Invariants:
//  - Both answer failure when the compile reported an error: an empty operand from
//    COMPILE_EXPR (the expression compiler has said why), false from COMPILE_SRC, whose
//    errors the compiler shows under the compile's name.
//  - A source file that cannot be read gives a warning that names it and says why, and
//    false; it never ends the statement that asked.
//  - The compile's name goes into message captions cut and with its control bytes escaped,
//    so a source text given as its own name cannot flood a caption.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "compiler/rt_compiler.h"
#include "core/program/program.h"
#include "core/program/run_errors.h"
#include "core/shared/runtime_services.h"
#include "core/values/values.h"
#include "core/vm/expr_compiler.h"
#include "functions/arguments.h"
#include "functions/families.h"
#include "platform/input_file.h"
#include "platform/paths.h"

namespace qel {

namespace {

constexpr int32_t kModeSourceFile = 1;
constexpr int32_t kModeNamedText = 2;

std::string ArgTrimmedText(TPrgData& p, int i)
{
    return TrimTrailingBlanks(ValueToText(ArgDesc(p, i)));
}

// A text that is a single operand comes back as that operand; any other expression as an X
// operand over its stored code.
void FnCOMPILE_EXPR(TPrgData& p)
{
    const std::string text = ArgTrimmedText(p, 1);
    const Operand compiled = text.empty() ? Operand{} : CompileExpression(p, text);
    SetFieldRefResult(p, compiled, ResultRef(p));
}

// The lines of the source file, read as every outside file is; nothing after the warning.
std::optional<std::vector<std::string>> ReadSourceFile(const std::string& name,
                                                       const CompilerSettings& settings)
{
    std::string why = "it does not exist";
    const std::optional<std::filesystem::path> path = ResolvePath(name);
    std::optional<std::vector<uint8_t>> bytes;
    if (path) bytes = ReadInputFile(*path, settings.maxSourceSize, why);
    if (!bytes) {
        RunWarning("COMPILE_SRC: the source file " + EchoedText(name) + " cannot be read: " + why);
        return std::nullopt;
    }
    return SourceFileLines(
        std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
}

// Argument 1 the mode: 1 a source file named by argument 2, 2 the source text of argument 2
// under the name of argument 3, any other the source text of argument 2 under its own name.
void FnCOMPILE_SRC(TPrgData& p)
{
    const int32_t mode = ArgInt(p, 1);
    TRTCompilerFull* compiler = Services().compiler;
    if (compiler == nullptr) {
        RunWarning("COMPILE_SRC: there is no run-time compiler.");
        SetLogicalResult(p, 0, ResultRef(p));
        return;
    }
    std::vector<std::string> lines;
    std::string name;
    if (mode == kModeSourceFile) {
        name = ArgTrimmedText(p, 2);
        std::optional<std::vector<std::string>> read = ReadSourceFile(name, compiler->settings());
        if (!read) {
            SetLogicalResult(p, 0, ResultRef(p));
            return;
        }
        lines = std::move(*read);
    } else {
        const std::string source = ValueToText(ArgDesc(p, 2));
        lines = SplitSourceLines(source);
        name = mode == kModeNamedText ? ArgTrimmedText(p, 3) : TrimTrailingBlanks(source);
    }
    compiler->SourceList = std::move(lines);
    const bool compiled = compiler->Compile(EchoedText(name)) && compiler->ErrorCount() == 0;
    SetLogicalResult(p, compiled ? 1 : 0, ResultRef(p));
}

constexpr FunctionEntry kCompileFunctions[] = {
    {"COMPILE_EXPR", FnCOMPILE_EXPR},
    {"COMPILE_SRC", FnCOMPILE_SRC},
};

}  // namespace

std::span<const FunctionEntry> CompileFunctions()
{
    return kCompileFunctions;
}

}  // namespace qel
