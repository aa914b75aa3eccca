// The disk-file and folder functions: file sizes, dates and times, renaming, deleting and
// copying files, wildcard listings, attributes, making folders, and the runtime's folders.
//
// Invariants:
//  - Every file operation goes through platform/disk_files.h, so names are found without
//    regard to case or separator; names from fields lose their trailing blanks first.
//  - A failed file operation answers false or the empty value and shows nothing.
//  - A program's FFILE listing lives in its program control state: "F" reads the matches
//    once, "N" hands them out in order and then the text of length 0 for as long as asked.
//  - The folder functions store the folder back with its trailing backslash, so later
//    readers of the setting see the same text.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "core/program/program.h"
#include "core/program/run_error_numbers.h"
#include "core/program/run_errors.h"
#include "core/runtime/path_utils.h"
#include "core/runtime/program_control_state.h"
#include "core/runtime/sys_data.h"
#include "core/shared/runtime_settings.h"
#include "core/values/values.h"
#include "functions/arguments.h"
#include "functions/families.h"
#include "platform/calendar.h"
#include "platform/codepage.h"
#include "platform/disk_files.h"

namespace qel {

namespace {

constexpr std::size_t kMaxLongPath = 255;

// The folder with its trailing backslash, stored back into the setting it came from.
void SetFolderResult(TPrgData& p, std::string& folder)
{
    folder = AddBackslash(folder);
    SetAlphaResult(p, folder, ResultRef(p));
}

void FnFLSZE(TPrgData& p)
{
    const std::optional<std::uintmax_t> size = FirstMatchSize(ArgTrimmed(p, 1));
    const std::uintmax_t largest = std::numeric_limits<int32_t>::max();
    SetLongResult(p, static_cast<int32_t>(std::min(size.value_or(0), largest)), ResultRef(p));
}

void FnCPATH(TPrgData& p)
{
    SetAlphaResult(p, AddBackslash(Settings().workingFolder), ResultRef(p));
}

void FnLPATH(TPrgData& p)
{
    const std::string folder = AddBackslash(Settings().workingFolder);
    SetAlphaResult(p, folder.substr(0, kMaxLongPath), ResultRef(p));
}

void FnTPATH(TPrgData& p)
{
    if (!SysDataExists()) {
        SetAlphaResult(p, "", ResultRef(p));
        return;
    }
    SetFolderResult(p, SysData().tPath);
}

void FnDPATH(TPrgData& p)
{
    SetFolderResult(p, Settings().dataDictPath);
}

void FnRENF(TPrgData& p)
{
    SetLogicalResult(p, RenameDiskFile(ArgTrimmed(p, 1), ArgTrimmed(p, 2)) ? 1 : 0, ResultRef(p));
}

void FnDELF(TPrgData& p)
{
    SetLogicalResult(p, DeleteDiskFile(ArgTrimmed(p, 1)) ? 1 : 0, ResultRef(p));
}

void FnCOPY_FILE(TPrgData& p)
{
    SetLogicalResult(p, CopyDiskFile(ArgTrimmed(p, 1), ArgTrimmed(p, 2)) ? 1 : 0, ResultRef(p));
}

void FnFFILE(TPrgData& p)
{
    const std::string letter = UpperCase1252(ArgTrimmed(p, 2));
    const bool first = letter.empty() || letter[0] == 'F';
    ProgramControlState& state = ControlState(p);
    if (!first && !state.fileListingOpen) {
        RunWarningNo(kErrFileListingNotOpen);
        SetEmptyResult(p, ResultRef(p));
        return;
    }
    // A true third argument only asks the listing to stand still: nothing is read or set.
    if (ArgBool(p, 3)) return;
    if (first) {
        state.fileListing = MatchingFiles(ArgTrimmed(p, 1));
        state.fileListingNext = 0;
        state.fileListingOpen = true;
    }
    std::string name;
    if (state.fileListingNext < state.fileListing.size())
        name = state.fileListing[state.fileListingNext++];
    SetAlphaResult(p, name, ResultRef(p));
}

void FnFLDATE(TPrgData& p)
{
    const double when = FileDateTime(ArgTrimmed(p, 1));
    SetDateResult(p, when == kNoFileDateTime ? kEmptyDate : DateTimeToPackedDate(when),
                  ResultRef(p));
}

void FnFLTIME(TPrgData& p)
{
    const double when = FileDateTime(ArgTrimmed(p, 1));
    SetTimeResult(p, when == kNoFileDateTime ? PackedTime{} : DateTimeToPackedTime(when),
                  ResultRef(p));
}

void FnMAKE_DIR(TPrgData& p)
{
    SetLogicalResult(p, MakeFolder(ArgTrimmed(p, 1), ArgBool(p, 2)) ? 1 : 0, ResultRef(p));
}

// "+R-H": an attribute is set when its letter's first occurrence follows a "+".
FileAttributeSet AttributesFromLetters(std::string_view letters)
{
    const auto marked = [&](char letter) {
        const std::size_t at = letters.find(letter);
        return at != std::string_view::npos && at > 0 && letters[at - 1] == '+';
    };
    FileAttributeSet set;
    set.readOnly = marked('R');
    set.hidden = marked('H');
    set.system = marked('S');
    set.folder = marked('D');
    set.archive = marked('A');
    return set;
}

void FnFILE_ATTRIB(TPrgData& p)
{
    const std::string name = ArgTrimmed(p, 2);
    if (ArgInt(p, 1) == 0) {
        // A missing file has no attributes at all, rather than every one of them.
        const std::optional<FileAttributeSet> now = FileAttributes(name);
        SetAlphaResult(p, now ? AttributeLetters(*now) : std::string(), ResultRef(p));
        return;
    }
    const FileAttributeSet wanted = AttributesFromLetters(UpperCase1252(ValueText(p, Arg(p, 3))));
    SetLogicalResult(p, SetFileAttributes(name, wanted) ? 1 : 0, ResultRef(p));
}

const FunctionEntry kDiskFunctions[] = {
    {"FLSZE", FnFLSZE},
    {"CPATH", FnCPATH},
    {"LPATH", FnLPATH},
    {"TPATH", FnTPATH},
    {"DPATH", FnDPATH},
    {"RENF", FnRENF},
    {"DELF", FnDELF},
    {"COPY_FILE", FnCOPY_FILE},
    {"FFILE", FnFFILE},
    {"FLDATE", FnFLDATE},
    {"FLTIME", FnFLTIME},
    {"MAKE_DIR", FnMAKE_DIR},
    {"FILE_ATTRIB", FnFILE_ATTRIB},
};

}  // namespace

std::span<const FunctionEntry> DiskFunctions()
{
    return kDiskFunctions;
}

}  // namespace qel
