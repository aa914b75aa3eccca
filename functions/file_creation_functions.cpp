// The file-creation functions: an empty table or record-manager file made from its
// dictionary definition, record-manager data converted into a table, and a table rebuilt
// after its definition changed.
//
// Invariants:
//  - Each sets one logical result and, except RESTRUCTURE_DBF (whose table creation sets
//    it), the program's last open result, which OPEN() reads.
//  - The work is data/manager/create_files.h's; here only the arguments are read, the
//    FILELOC lookup made and the conversion's progress form shown.
#include <string>

#include "core/program/program.h"
#include "core/shared/runtime_services.h"
#include "data/manager/create_files.h"
#include "data/manager/data_manager.h"
#include "functions/arguments.h"
#include "functions/families.h"
#include "functions/progress_form.h"
#include "platform/codepage.h"

namespace qel {

namespace {

using files::FileDefinition;

void SetBool(TPrgData& p, bool value)
{
    SetLogicalResult(p, value ? 1 : 0, ResultRef(p));
}

// The extension as CREATE_BTRV and CREATE_DBF take it: upper case, padded to 3.
std::string PaddedExtension(TPrgData& p, int i)
{
    std::string extension = UpperCase1252(ArgTrimmed(p, i));
    if (extension.size() < 3) extension.resize(3, ' ');
    return extension;
}

// The FILELOC lookup of the common start: the definition, or false (the result set).
bool StartCreation(TPrgData& p, std::string_view extension, std::string_view lookupExtension,
                   FileDefinition& d)
{
    files::TBtrv* manager = Services().dataManager;
    if (manager == nullptr) {
        SetBool(p, false);
        return false;
    }
    const int32_t status =
        files::LookupDefinition(*manager, UpperCase1252(ArgTrimmed(p, 1)), lookupExtension, d);
    p.files.lastOpenResult = status;
    d.extension = std::string(extension);
    if (status != 0) SetBool(p, false);
    return status == 0;
}

std::string LookupExtension(const std::string& padded, std::string_view blank)
{
    return padded == "   " ? std::string(blank) : padded;
}

void FnCREATE_DBF(TPrgData& p)
{
    const std::string extension = PaddedExtension(p, 2);
    FileDefinition d;
    if (!StartCreation(p, extension, LookupExtension(extension, "C"), d)) return;
    int32_t status = 0;
    const Data4 table =
        files::CreateDbfFromDefinition(*Services().dataManager, d, ArgBool(p, 3), status);
    p.files.lastOpenResult = status;
    if (table != 0) d4close(table);
    SetBool(p, table != 0);
}

void FnCREATE_BTRV(TPrgData& p)
{
    const std::string extension = PaddedExtension(p, 2);
    FileDefinition d;
    if (!StartCreation(p, extension, LookupExtension(extension, "B"), d)) return;
    const int32_t status =
        files::CreateBtrieveFromDefinition(*Services().dataManager, d, ArgBool(p, 3));
    p.files.lastOpenResult = status;
    SetBool(p, status == 0);
}

void FnCONVERT_TO_DBF(TPrgData& p)
{
    std::string extension = UpperCase1252(ArgTrimmed(p, 2));
    if (extension.empty()) extension.push_back('B');
    FileDefinition d;
    if (!StartCreation(p, extension, extension, d)) return;
    TCnvtForm form("Btrieve to DBF Conversion");
    int32_t status = 0;
    const bool ok = files::ConvertToDbf(*Services().dataManager, d, ArgBool(p, 3), ArgBool(p, 4),
                                        status, form.Progress());
    p.files.lastOpenResult = status;
    SetBool(p, ok);
}

void FnRESTRUCTURE_DBF(TPrgData& p)
{
    files::TBtrv* manager = Services().dataManager;
    if (manager == nullptr) {
        SetBool(p, false);
        return;
    }
    std::string extension = UpperCase1252(ArgTrimmed(p, 2));
    TCnvtForm form("Restructure DBF File");
    int32_t status = p.files.lastOpenResult;
    const bool ok = files::RestructureDbf(*manager, UpperCase1252(ArgTrimmed(p, 1)), extension,
                                          status, form.Progress());
    p.files.lastOpenResult = status;
    SetBool(p, ok);
}

const FunctionEntry kFileCreationFunctions[] = {
    {"CREATE_DBF", FnCREATE_DBF},
    {"CONVERT_TO_DBF", FnCONVERT_TO_DBF},
    {"RESTRUCTURE_DBF", FnRESTRUCTURE_DBF},
    {"CREATE_BTRV", FnCREATE_BTRV},
};

}  // namespace

std::span<const FunctionEntry> FileCreationFunctions()
{
    return kFileCreationFunctions;
}

}  // namespace qel
