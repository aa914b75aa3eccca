// The program tool: compiles a source file into a saved program file.
//   qelcomp SOURCE OUTPUT [--settings FILE] [--main-form NAME] [--max-source-size BYTES]
// OUTPUT ending in ".RUN" gives a character-screen program, ".RWN" a form program, enciphered
// with the program key. Errors are printed to standard error, each naming the source file and
// line; any compile error leaves no output file and exits with 1, a bad command line with 2.
// A source must be a text file (no NUL byte) of at most --max-source-size bytes (64 MiB by
// default); it is refused before more than that is read. A --main-form must exist where the
// runtime will look for it (beside OUTPUT, or in the file-manager table).
//
// The settings are the runtime's: --settings FILE, else "QELPRO.INI" in the source's folder,
// read with the runtime's own keys, so that the dictionary a compile sees is the one the
// program will run under (DataDictPath, BtrieveDictionary, DefaultPath as a runtime started
// in that folder takes them) and the [Compiler Settings] are the runtime compiler's. Without a
// settings file the source compiles with the default compiler settings and no dictionary. A
// settings file that cannot be read, or a dictionary it names that cannot be opened, ends the
// compile before it starts: compiled without its dictionary, every dictionary field would be
// reported as undefined. The compile runs in the data folder those settings give (without
// settings, the source's folder), where it finds the forms, reports and includes the source
// names without a folder, whatever folder qelcomp was started in.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/dictionary_services.h"
#include "app/report_field_reader.h"
#include "compiler/rt_compiler.h"
#include "core/program/program.h"
#include "core/program/program_services.h"
#include "core/program/program_writer.h"
#include "core/program/run_errors.h"
#include "core/runtime/cipher.h"
#include "core/runtime/startup.h"
#include "core/runtime/startup_settings.h"
#include "core/shared/runtime_services.h"
#include "core/shared/runtime_settings.h"
#include "platform/address_space.h"
#include "platform/child_process.h"
#include "platform/codepage.h"
#include "platform/dialogs.h"
#include "platform/ini_file.h"
#include "platform/input_file.h"
#include "platform/paths.h"

namespace {

int Usage()
{
    std::fprintf(stderr, "usage: qelcomp SOURCE OUTPUT(.RUN|.RWN) [--settings FILE] "
                         "[--main-form NAME] [--max-source-size BYTES]\n");
    return 2;
}

std::optional<uint64_t> ByteCount(std::string_view text)
{
    uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || value == 0) return std::nullopt;
    return value;
}

// The source's lines, read as the compiler reads an include file, or nothing after saying why
// it cannot be compiled.
std::optional<std::vector<std::string>> ReadSource(const std::filesystem::path& path,
                                                   uint64_t limit, std::size_t maxLines)
{
    const std::string name = qel::EchoedText(path.string());
    std::string why;
    const std::optional<std::vector<uint8_t>> bytes = qel::ReadInputFile(path, limit, why);
    if (!bytes) {
        std::fprintf(stderr, "qelcomp: cannot read %s: %s%s\n", name.c_str(), why.c_str(),
                     why.starts_with("it is larger") ? " (see --max-source-size)" : "");
        return std::nullopt;
    }
    std::vector<std::string> lines = qel::SourceFileLines(
        std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].find('\0') != std::string::npos) {
            // A program file or other binary given by mistake: its lines would compile to noise.
            std::fprintf(stderr, "qelcomp: %s is not a source text: line %zu holds a NUL byte\n",
                         name.c_str(), i + 1);
            return std::nullopt;
        }
    }
    if (lines.size() > maxLines) {
        std::fprintf(stderr, "qelcomp: cannot read %s: it has more than %zu lines\n", name.c_str(),
                     maxLines);
        return std::nullopt;
    }
    return lines;
}

// Include files and libraries come from the file-manager table when the settings use it, as
// a runtime's compile takes them.
class FileManagerSources final : public qel::NullProgramServices {
public:
    explicit FileManagerSources(qel::DictionaryServices& dictionary) : dictionary_(dictionary) { }
    std::optional<qel::ProgramStream> FindProgramStream(std::string_view name) override
    {
        return dictionary_.FindProgramStream(name);
    }

private:
    qel::DictionaryServices& dictionary_;
};

// The settings file of this compile: `given` when there is one, else "QELPRO.INI" in the
// source's folder (found as the runtime finds it, in any case); nothing when there is none.
std::optional<std::filesystem::path> SettingsFileFor(const std::filesystem::path& source,
                                                     const std::optional<std::string>& given)
{
    if (given) return std::filesystem::path(*given);
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::absolute(source, error).parent_path();
    return qel::ResolvePath(qel::kSettingsFileName, folder);
}

// Reads the settings file into the runtime settings as start-up does, with its folder as the
// folder a runtime would start in, and opens the dictionary they name. The compiler settings
// come back; nothing after saying why the settings or the dictionary cannot serve.
std::optional<qel::CompilerSettings> ReadSettings(const std::filesystem::path& file,
                                                  qel::DictionaryServices& dictionary)
{
    const auto refuse = [&file](std::string_view why) {
        const std::filesystem::path named = qel::EchoedText(file.string());
        std::fprintf(stderr, "qelcomp: %s\n", qel::SettingsFileProblemText(named, why).c_str());
        return std::nullopt;
    };
    std::string why;
    if (!qel::InputFile::Open(file, why)) return refuse(why);
    const qel::IniFile ini(file);
    if (ini.loadFailed()) return refuse(ini.loadProblem());

    std::error_code error;
    const std::string folder = std::filesystem::absolute(file, error).parent_path().string();
    const std::filesystem::path exe = qel::RuntimeExecutable();
    qel::RuntimeSettings& s = qel::Settings();
    s.exeFolder = qel::IncludeTrailingBackslash(exe.parent_path().string());
    s.dataPath = folder;
    s.workingFolder = folder;
    s.iniFolder = folder;
    qel::ReadStartupSettings(ini, s);
    if (const std::optional<std::string> failed = dictionary.Open()) {
        std::fprintf(stderr, "qelcomp: %s (settings %s)\n",
                     qel::EchoedText(qel::DictionaryNotOpenedText(*failed)).c_str(),
                     qel::EchoedText(file.string()).c_str());
        return std::nullopt;
    }
    return qel::ReadCompilerSettings(ini);
}

// The main form as the runtime will look for it: in the file-manager table when the settings
// use it, else beside the program file; named .DFM (.DCY when forms are enciphered).
bool MainFormFound(const std::string& form, const std::filesystem::path& output, bool enciphered,
                   qel::DictionaryServices* dictionary)
{
    const std::string ext = enciphered ? ".DCY" : ".DFM";
    if (qel::Settings().fileMgrInUse && dictionary != nullptr)
        return dictionary->FindProgramStream(qel::ChangeFileExt(form, ext)).has_value();
    return qel::ResolvePath(qel::ChangeFileExt(form, ext), output.parent_path()).has_value();
}

// The compile's names without a folder (the forms of #WINFORM, reports, includes) are the
// data folder's, as in a runtime started in the source's folder: the folder its settings
// name, else the source's own, whatever folder qelcomp was started in.
bool EnterDataFolder(const std::filesystem::path& source, bool settingsRead)
{
    const std::string folder =
        settingsRead ? qel::Settings().dataPath : source.parent_path().string();
    std::error_code error;
    const std::optional<std::filesystem::path> path = qel::ResolvePath(folder);
    if (path) std::filesystem::current_path(*path, error);
    if (!path || error) {
        std::fprintf(stderr, "qelcomp: %s\n", qel::EchoedText(qel::InvalidDataPathText(folder)).c_str());
        return false;
    }
    return true;
}

bool WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3 || argc % 2 == 0) return Usage();
    std::string mainForm;
    std::optional<std::string> settingsFile;
    std::optional<uint64_t> maxSourceSize;
    for (int i = 3; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--main-form") == 0) {
            mainForm = argv[i + 1];
        } else if (std::strcmp(argv[i], "--settings") == 0 && argv[i + 1][0] != 0) {
            settingsFile = argv[i + 1];
        } else if (std::strcmp(argv[i], "--max-source-size") == 0) {
            maxSourceSize = ByteCount(argv[i + 1]);
            if (!maxSourceSize) return Usage();
        } else {
            return Usage();
        }
    }
    const std::filesystem::path source = argv[1], output = argv[2];
    // Made absolute before the compile moves into the data folder; messages name what was
    // typed.
    std::error_code absolute;
    const std::filesystem::path sourcePath = std::filesystem::absolute(source, absolute),
                                outputPath = std::filesystem::absolute(output, absolute);
    const std::string kind = qel::UpperCase1252(output.extension().string());
    if (kind != ".RUN" && kind != ".RWN") return Usage();
    const bool formProgram = kind == ".RWN";

    qel::SetDialogs(std::make_unique<qel::StderrDialogs>());
    qel::ProgramMemory();
    // Declared before the program: the dictionary's tables close after it is freed.
    std::unique_ptr<qel::DictionaryServices> dictionary;
    std::unique_ptr<FileManagerSources> sources;
    qel::CompilerSettings settings;
    if (const std::optional<std::filesystem::path> file = SettingsFileFor(source, settingsFile)) {
        dictionary = std::make_unique<qel::DictionaryServices>();
        const std::optional<qel::CompilerSettings> read = ReadSettings(*file, *dictionary);
        if (!read) return 1;
        settings = *read;
        sources = std::make_unique<FileManagerSources>(*dictionary);
        qel::Services().programs = sources.get();
    }
    if (maxSourceSize) settings.maxSourceSize = *maxSourceSize;

    std::optional<std::vector<std::string>> lines =
        ReadSource(source, settings.maxSourceSize, settings.maxSourceLines);
    if (!lines) return 1;
    if (!EnterDataFolder(sourcePath, dictionary != nullptr)) return 1;

    qel::EmptyProgramOptions options;
    options.formProgram = formProgram;
    options.fileName = output.filename().string();
    options.sourceName = source.filename().string();
    std::unique_ptr<qel::TPrgData> program = qel::BuildEmptyProgram(options);
    qel::SetCurrentProgram(program.get());

    qel::TRTCompilerFull compiler(settings);
    compiler.SetDictionary(dictionary.get());
    qel::ReportFieldReader reportReader;
    compiler.SetReportReader(&reportReader);
    compiler.SourceList = std::move(*lines);
    const bool compiled = compiler.Compile(options.sourceName);
    if (!compiled || compiler.ErrorCount() > 0) {
        std::fprintf(stderr, "qelcomp: %s: %d error(s)\n", source.c_str(), compiler.ErrorCount());
        return 1;
    }
    if (!mainForm.empty()) {
        // Refused here, not first when the program starts and cannot show it.
        if (!MainFormFound(mainForm, outputPath, program->header.formsEnciphered != 0,
                           dictionary.get())) {
            std::fprintf(stderr, "qelcomp: Unable to load form: %s\n",
                         qel::EchoedText(mainForm).c_str());
            return 1;
        }
        const int32_t at = compiler.AddTextConstant(qel::UpperCase1252(mainForm));
        program->header.mainFormName = static_cast<uint32_t>(at);
    }

    std::optional<std::vector<uint8_t>> image = qel::SaveProgramImage(*program);
    if (image && formProgram) image = qel::EncipherProgramImage(*image);
    if (!image || !WriteFile(outputPath, *image)) {
        std::fprintf(stderr, "qelcomp: cannot write %s%s\n", output.c_str(),
                     formProgram ? " (are the cipher keys set up? qelrun --ensure-keys)" : "");
        return 1;
    }
    qel::SetCurrentProgram(nullptr);
    return 0;
}
