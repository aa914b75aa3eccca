// The program, label and trap functions: what the running program can learn about itself,
// its file and source names, the instruction and source line being run, its labels, what
// its key traps do and how its last EXEC went. Every answer is read from the program object.
//
// Invariants:
//  - Nothing here changes the program: each function reads and sets its one result.
//  - Source lines come back as I values, so a line above 32767 reads back negative.
//  - A trap number outside 1..129 is an unset trap; every kind has a word, the two kinds of
//    the record-lock trap taking the words of their TRAP options.
#include <array>
#include <string>
#include <string_view>

#include "core/program/program.h"
#include "core/vm/traps.h"
#include "functions/arguments.h"
#include "functions/families.h"

namespace qel {

namespace {

constexpr std::size_t kMaxSourceNameResult = 70;

void FnCLNUM(TPrgData& p)
{
    SetLongResult(p, p.run.programCounter - 1, ResultRef(p));
}

void FnEXEC(TPrgData& p)
{
    SetLogicalResult(p, p.run.execResult ? 1 : 0, ResultRef(p));
}

void FnNUMLBLS(TPrgData& p)
{
    SetIntResult(p, static_cast<int32_t>(p.Labels().size()), ResultRef(p));
}

void FnLBLNME(TPrgData& p)
{
    SetAlphaResult(p, p.LabelName(ArgInt(p, 1)), ResultRef(p));
}

void FnLBL_LNE(TPrgData& p)
{
    SetLongResult(p, ArgInt(p, 1), ResultRef(p));
}

void FnPRGNME(TPrgData& p)
{
    const std::string name = p.SourceName();
    SetAlphaResult(p, std::string_view(name).substr(0, kMaxSourceNameResult), ResultRef(p));
}

void FnPRGLNE(TPrgData& p)
{
    SetIntResult(p, p.SourceLine(), ResultRef(p));
}

void FnTRAP_LABEL(TPrgData& p)
{
    SetAlphaResult(p, p.TrapLabelName(ArgInt(p, 1)), ResultRef(p));
}

void FnTRAP_DO(TPrgData& p)
{
    static constexpr std::array<std::string_view, 6> kWords = {"DEFAULT", "GOTO",      "GOSUB",
                                                               "IGNORE",  "RET_FALSE", "RET_TRUE"};
    const uint8_t kind = GetTrap(p, ArgInt(p, 1)).kind;
    SetAlphaResult(p, kind < kWords.size() ? kWords[kind] : kWords[0], ResultRef(p));
}

void FnCUR_PRG(TPrgData& p)
{
    SetAlphaResult(p, p.fileName, ResultRef(p));
}

// Overlays are part of the program once it is loaded: only the argument is looked at.
void FnLOAD_OVL(TPrgData& p)
{
    (void)ArgDesc(p, 1);
    SetLogicalResult(p, 1, ResultRef(p));
}

constexpr FunctionHandler FnPROGLINE = FnPRGLNE;

constexpr FunctionEntry kProgramFunctions[] = {
    {"CLNUM", FnCLNUM},     {"EXEC", FnEXEC},         {"NUMLBLS", FnNUMLBLS},
    {"LBLNME", FnLBLNME},   {"LBL_LNE", FnLBL_LNE},   {"PRGNME", FnPRGNME},
    {"PRGLNE", FnPRGLNE},   {"PROGLINE", FnPROGLINE}, {"TRAP_LABEL", FnTRAP_LABEL},
    {"TRAP_DO", FnTRAP_DO}, {"CUR_PRG", FnCUR_PRG},   {"LOAD_OVL", FnLOAD_OVL},
};

}  // namespace

std::span<const FunctionEntry> ProgramFunctions()
{
    return kProgramFunctions;
}

}  // namespace qel
