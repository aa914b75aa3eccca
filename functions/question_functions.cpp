// The answers the question statements leave: ASK gives the answer of the last ASK statement
// (false until one was answered yes or OK). It reads the program's state and changes nothing.
#include "core/program/program.h"
#include "functions/arguments.h"
#include "functions/families.h"

namespace qel {

namespace {

void FnASK(TPrgData& p)
{
    SetLogicalResult(p, p.screen.askAnswer ? 1 : 0, ResultRef(p));
}

const FunctionEntry kQuestionFunctions[] = {
    {"ASK", FnASK},
};

}  // namespace

std::span<const FunctionEntry> QuestionFunctions()
{
    return kQuestionFunctions;
}

}  // namespace qel
