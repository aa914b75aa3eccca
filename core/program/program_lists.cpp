// The running-program and loaded-program lists.
#include "core/program/program_lists.h"

#include <algorithm>

#include "core/program/program.h"
#include "platform/codepage.h"
#include "platform/paths.h"

namespace qel {

void ProgramList::Add(TPrgData* program, int kind, std::string_view caption)
{
    // Adding a listed program again changes nothing, not even its kind or caption.
    if (program == nullptr || Contains(program)) return;
    entries_.push_back({program, kind, std::string(caption)});
}

bool ProgramList::Remove(TPrgData* program)
{
    // Only the pointer is compared, never followed, and the remaining entries keep their order.
    auto it = std::find_if(entries_.begin(), entries_.end(),
                           [&](const RunningProgramEntry& e) { return e.program == program; });
    if (it == entries_.end()) return false;
    entries_.erase(it);
    return true;
}

bool ProgramList::Contains(const TPrgData* program) const
{
    return std::any_of(entries_.begin(), entries_.end(),
                       [&](const RunningProgramEntry& e) { return e.program == program; });
}

TPrgData* ProgramList::FindByBaseName(std::string_view baseName) const
{
    // The wanted name is upper-cased but not stripped, so pass "PAY" and not "PAY.RUN". Each
    // entry's program is read here, so a freed one must not still be listed.
    const std::string wanted = UpperCase1252(baseName);
    for (const RunningProgramEntry& e : entries_)
        if (UpperCase1252(ProgramBaseName(e.program->fileName)) == wanted) return e.program;
    return nullptr;
}

ProgramList& RunningPrograms()
{
    // Built on the first call and shared by all callers; LoadedPrograms keeps a separate list.
    static ProgramList list;
    return list;
}

ProgramList& LoadedPrograms()
{
    static ProgramList list;
    return list;
}

std::string ProgramBaseName(std::string_view fileName)
{
    std::string name = ExtractFileName(fileName);
    const std::string ext = ExtractFileExt(name);
    // Blanks are trimmed after the extension is gone, so "PAY .RUN" also gives "PAY".
    name.resize(name.size() - ext.size());
    while (!name.empty() && name.back() == ' ') name.pop_back();
    return name;
}

}  // namespace qel
