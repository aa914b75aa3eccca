// The system information and settings functions: free disk space and memory, the operating
// system's and the runtime's versions, environment variables, the company code, the program's
// own INI file or settings-store key, window skins, the about box, waiting EXECs, the quit
// request and the accounting of temporary memory.
//
// Invariants:
//  - Memory sizes are 64-bit counts shown as R values: above 2147483647 they read as that.
//    No division by 0: AVAIL by 0 warns and answers 0.
//  - The program's store is the one TQELIni of its program control: nothing open, reads
//    answer 0, false or the empty text and writes do nothing.
//  - CLR_TEMP_MEMORY never empties the temporary memory while the statement that asked runs:
//    the clear waits for the end of the statement (TPrgData::ReleaseStatementTemp), so the
//    temporaries the statement still uses, this call's result among them, stay good.
//  - A skin is applied only when its file is a style sheet (functions/skin_file.h); any other
//    file leaves the look as it is and answers false.
#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>

#include "core/output/control_services.h"
#include "core/program/program.h"
#include "core/program/run_errors.h"
#include "core/runtime/data_engine_info.h"
#include "core/runtime/program_control_state.h"
#include "core/runtime/shell_execute.h"
#include "core/shared/runtime_services.h"
#include "core/shared/runtime_settings.h"
#include "core/values/values.h"
#include "functions/arguments.h"
#include "functions/families.h"
#include "functions/skin_file.h"
#include "functions/system_texts.h"
#include "platform/codepage.h"
#include "platform/input_file.h"
#include "platform/paths.h"

namespace qel {

namespace {

constexpr int64_t kLargestR = std::numeric_limits<int32_t>::max();

int32_t ClampedR(int64_t value)
{
    return static_cast<int32_t>(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), kLargestR));
}

// Argument i as text without its trailing blanks: the names a field holds are padded.
std::string ArgName(TPrgData& p, int i)
{
    std::string text = ValueText(p, Arg(p, i));
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

int64_t AvailableMemory()
{
    const long pages = sysconf(_SC_AVPHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages < 0 || pageSize < 0) return 0;
    return static_cast<int64_t>(pages) * pageSize;
}

void FnDSPCE(TPrgData& p)
{
    struct statvfs fs { };
    const double free = statvfs(".", &fs) == 0
                            ? static_cast<double>(fs.f_bavail) * static_cast<double>(fs.f_frsize)
                            : 0.0;
    SetNumResult(p, ResultRef(p), free);
}

void FnCO(TPrgData& p)
{
    std::string code = Settings().companyCode;
    code.resize(2, ' ');
    SetAlphaResult(p, code, ResultRef(p));
}

void FnAVAIL(TPrgData& p)
{
    const int64_t divisor = ArgInt(p, 1);
    if (divisor == 0) {
        RunWarning("AVAIL by 0; the result is 0");
        SetLongResult(p, 0, ResultRef(p));
        return;
    }
    SetLongResult(p, ClampedR(AvailableMemory() / divisor), ResultRef(p));
}

void FnMEM(TPrgData& p)
{
    SetLongResult(p, ClampedR(AvailableMemory()), ResultRef(p));
}

void FnOS(TPrgData& p)
{
    struct utsname names { };
    const bool known = uname(&names) == 0;
    const bool dos = UpperCase1252(ArgName(p, 1)) == "D";
    SetAlphaResult(p, OsVersionText(known ? names.release : "", known ? names.version : "", dos),
                   ResultRef(p));
}

void FnVER(TPrgData& p)
{
    const std::string letter = UpperCase1252(ArgName(p, 1));
    DataEngineInfo& engines = *Services().dataEngines;
    std::string text = "QEL Professional For Windows";
    if (letter == "N")
        text = VersionBuildText(Settings().fileVersion);
    else if (letter == "B" || letter == "L" || letter == "R" || letter == "S")
        text = EngineVersionText(engines.RecordManagerVersion(), letter[0]);
    else if (letter == "C")
        text = TableEngineVersionText(engines.TableEngineVersion());
    else if (letter == "D")
        text = Settings().useCodeBase ? "CodeBase" : "Btrieve";
    SetAlphaResult(p, text, ResultRef(p));
}

// An empty name answers a text in older programs; a "QEL32" program gets the empty text.
void FnGETENV(TPrgData& p)
{
    const std::string name = ArgName(p, 1);
    if (name.empty()) {
        SetAlphaResult(p, p.qel32 ? "" : "No Value Provided", ResultRef(p));
        return;
    }
    const char* value = std::getenv(name.c_str());
    SetAlphaResult(p, value != nullptr ? value : "", ResultRef(p));
}

void FnWINDOWS(TPrgData& p)
{
    SetLogicalResult(p, 1, ResultRef(p));
}

void FnREGEDIT(TPrgData& p)
{
    TQELIni& ini = ControlState(p).ini;
    const int32_t operation = ArgInt(p, 1);
    const std::string section = ArgName(p, 2);
    const std::string key = ArgName(p, 3);
    switch (operation) {
    case 0: {
        const bool opened = !section.empty() && (ArgInt(p, 3) != 0 ? ini.OpenIniFile(section)
                                                                   : ini.OpenRegistry(section));
        SetLogicalResult(p, opened ? 1 : 0, ResultRef(p));
        return;
    }
    case 1:
        SetLongResult(p, ini.ReadInteger(section, key, 0), ResultRef(p));
        return;
    case 2:
        SetAlphaResult(p, ini.ReadString(section, key, ""), ResultRef(p));
        return;
    case 3:
        SetLogicalResult(p, ini.ReadBool(section, key, false) ? 1 : 0, ResultRef(p));
        return;
    case 4:
        ini.WriteInteger(section, key, ArgInt(p, 4));
        break;
    case 5:
        ini.WriteString(section, key, ArgName(p, 4));
        break;
    case 6:
        ini.WriteBool(section, key, ArgBool(p, 4));
        break;
    case 7:
        ini.EraseSection(section);
        break;
    case 8:
        ini.CloseStore();
        break;
    default:
        SetLogicalResult(p, 0, ResultRef(p));
        return;
    }
    SetLogicalResult(p, 1, ResultRef(p));
}

void FnWQUIT(TPrgData& p)
{
    SetLogicalResult(p, Settings().quitRequested ? 1 : 0, ResultRef(p));
}

void FnCHANGE_SKIN(TPrgData& p)
{
    const std::string name = ArgName(p, 1);
    ScreenServices& screen = *Services().screen;
    if (name.empty()) {
        SetLogicalResult(p, screen.ApplySkin("") ? 1 : 0, ResultRef(p));
        return;
    }
    bool applied = false;
    if (const auto path = ResolvePath(ChangeFileExt(name, ".skn"))) {
        std::string why;
        const auto bytes = ReadInputFile(*path, kMaxSkinFile, why);
        if (bytes) {
            const std::string text(bytes->begin(), bytes->end());
            applied = IsStyleSheet(text) && screen.ApplySkin(text);
        }
    }
    SetLogicalResult(p, applied ? 1 : 0, ResultRef(p));
}

void FnWAIT_CHECK(TPrgData& p)
{
    SetIntResult(p, WaitingExecCount(), ResultRef(p));
}

void FnABOUT(TPrgData& p)
{
    Services().screen->ShowAbout();
    SetLogicalResult(p, 1, ResultRef(p));
}

void FnCLR_TEMP_MEMORY(TPrgData& p)
{
    const std::string request = UpperCase1252(ValueText(p, Arg(p, 1)).substr(0, 10));
    const std::string_view word =
        std::string_view(request).substr(0, request.find_last_not_of(' ') + 1);
    int32_t answer = 0;
    if (word == "STATUS")
        answer = p.TempMemory(1);
    else if (word == "AVAIL")
        answer = p.TempMemory(2);
    else if (word == "USED")
        answer = p.TempMemory(3);
    else
        p.tempClearPending = true;
    SetLongResult(p, answer, ResultRef(p));
}

constexpr FunctionEntry kSystemFunctions[] = {
    {"DSPCE", FnDSPCE},
    {"CO", FnCO},
    {"AVAIL", FnAVAIL},
    {"OS", FnOS},
    {"VER", FnVER},
    {"GETENV", FnGETENV},
    {"MEM", FnMEM},
    {"WINDOWS", FnWINDOWS},
    {"REGEDIT", FnREGEDIT},
    {"WQUIT", FnWQUIT},
    {"CHANGE_SKIN", FnCHANGE_SKIN},
    {"WAIT_CHECK", FnWAIT_CHECK},
    {"ABOUT", FnABOUT},
    {"CLR_TEMP_MEMORY", FnCLR_TEMP_MEMORY},
};

}  // namespace

std::span<const FunctionEntry> SystemFunctions()
{
    return kSystemFunctions;
}

}  // namespace qel
