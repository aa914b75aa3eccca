// The program tool: compiles a source file into a saved program file.
//   qelcomp SOURCE OUTPUT [--main-form NAME]
// OUTPUT ending in ".RUN" gives a character-screen program, ".RWN" a form program, enciphered
// with the program key. Errors are printed to standard error; any compile error leaves no
// output file and exits with 1.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "compiler/rt_compiler.h"
#include "core/program/program.h"
#include "core/program/program_writer.h"
#include "core/runtime/cipher.h"
#include "platform/address_space.h"
#include "platform/codepage.h"
#include "platform/dialogs.h"

namespace {

int Usage()
{
    std::fprintf(stderr, "usage: qelcomp SOURCE OUTPUT(.RUN|.RWN) [--main-form NAME]\n");
    return 2;
}

std::vector<std::string> ReadLines(const std::filesystem::path& path, bool& ok)
{
    std::ifstream in(path, std::ios::binary);
    ok = static_cast<bool>(in);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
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
    if (argc != 3 && argc != 5) return Usage();
    std::string mainForm;
    if (argc == 5) {
        if (std::strcmp(argv[3], "--main-form") != 0) return Usage();
        mainForm = argv[4];
    }
    const std::filesystem::path source = argv[1], output = argv[2];
    const std::string kind = qel::UpperCase1252(output.extension().string());
    if (kind != ".RUN" && kind != ".RWN") return Usage();
    const bool formProgram = kind == ".RWN";

    bool readable = false;
    std::vector<std::string> lines = ReadLines(source, readable);
    if (!readable) {
        std::fprintf(stderr, "qelcomp: cannot read %s\n", source.c_str());
        return 1;
    }

    qel::SetDialogs(std::make_unique<qel::StderrDialogs>());
    qel::ProgramMemory();
    qel::EmptyProgramOptions options;
    options.formProgram = formProgram;
    options.fileName = output.filename().string();
    options.sourceName = source.filename().string();
    std::unique_ptr<qel::TPrgData> program = qel::BuildEmptyProgram(options);
    qel::SetCurrentProgram(program.get());

    qel::TRTCompilerFull compiler;
    compiler.SourceList = std::move(lines);
    const bool compiled = compiler.Compile(options.sourceName);
    if (!compiled || compiler.ErrorCount() > 0) {
        std::fprintf(stderr, "qelcomp: %s: %d error(s)\n", source.c_str(), compiler.ErrorCount());
        return 1;
    }
    if (!mainForm.empty()) {
        const int32_t at = compiler.AddTextConstant(qel::UpperCase1252(mainForm));
        program->header.mainFormName = static_cast<uint32_t>(at);
    }

    std::optional<std::vector<uint8_t>> image = qel::SaveProgramImage(*program);
    if (image && formProgram) image = qel::EncipherProgramImage(*image);
    if (!image || !WriteFile(output, *image)) {
        std::fprintf(stderr, "qelcomp: cannot write %s%s\n", output.c_str(),
                     formProgram ? " (are the cipher keys set up? qelrun --ensure-keys)" : "");
        return 1;
    }
    qel::SetCurrentProgram(nullptr);
    return 0;
}
