// The running-program and loaded-program lists, as plain data.
//
// The main window shows the running programs as a menu and the function library keeps
// library programs loaded by LOAD_PRG; both only need these lists to find a program by its
// file's base name and to know what runs. The lists never own a program: whoever frees a
// program removes it first (Destroy does for the running list).
//
// Invariant: a program appears at most once in each list.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qel {

class TPrgData;

struct RunningProgramEntry {
    TPrgData* program = nullptr;
    int kind = 0;  // 0 character-screen, 1 form program
    std::string caption;
};

class ProgramList {
public:
    // Appends; a program already listed keeps its place.
    void Add(TPrgData* program, int kind, std::string_view caption);
    bool Remove(TPrgData* program);
    bool Contains(const TPrgData* program) const;
    // The first program whose file's base name (no folder, no extension) equals `baseName`
    // without regard to case; nullptr when none.
    TPrgData* FindByBaseName(std::string_view baseName) const;
    const std::vector<RunningProgramEntry>& Entries() const { return entries_; }
    std::size_t Size() const { return entries_.size(); }
    void Clear() { entries_.clear(); }

private:
    std::vector<RunningProgramEntry> entries_;
};

ProgramList& RunningPrograms();
ProgramList& LoadedPrograms();

// The base name of a program file name: "C:\APP\PAY.RUN" gives "PAY".
std::string ProgramBaseName(std::string_view fileName);

}  // namespace qel
