// The functions that read the program's running list window: the highlighted line (LROW),
// the entry type of the routine it runs (ETYP) and the search text typed (LISTF_CHRS).
//
// Invariants: they only read the active list; without one they answer 0, a blank and an
// empty text.
#include <string>

#include "core/output/active_list.h"
#include "core/program/program.h"
#include "functions/arguments.h"
#include "functions/families.h"

namespace qel {

namespace {

constexpr std::size_t kMaxSearchText = 80;

void FnLROW(TPrgData& p)
{
    const ActiveList* list = p.screen.activeList;
    SetIntResult(p, list != nullptr ? list->ListCurrentRow() : 0, ResultRef(p));
}

void FnETYP(TPrgData& p)
{
    const ActiveList* list = p.screen.activeList;
    SetAlphaResult(p, std::string(1, list != nullptr ? list->ListEntryType() : ' '), ResultRef(p));
}

void FnLISTF_CHRS(TPrgData& p)
{
    const ActiveList* list = p.screen.activeList;
    std::string text = list != nullptr ? list->ListSearchText() : std::string();
    if (text.size() > kMaxSearchText) text.resize(kMaxSearchText);
    SetAlphaResult(p, text, ResultRef(p));
}

constexpr FunctionEntry kListFunctions[] = {
    {"LROW", FnLROW},
    {"ETYP", FnETYP},
    {"LISTF_CHRS", FnLISTF_CHRS},
};

}  // namespace

std::span<const FunctionEntry> ListFunctions()
{
    return kListFunctions;
}

}  // namespace qel
