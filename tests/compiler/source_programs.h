// Running a source test program: the file is compiled into an empty program, run, and held
// against the expectations written in it (tests/programs/README.md describes them). Shared by
// the runner of tests/programs/ and those of other suites' program folders.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/program/language_tables.h"
#include "core/program/program_writer.h"
#include "core/values/values.h"
#include "core/vm/expr_compiler.h"
#include "core/vm/operands.h"
#include "core/vm/traps.h"
#include "platform/dialogs.h"
#include "tests/compiler/compile_fixture.h"

namespace qel::test {

// The *.qel files of a folder, by name.
inline std::vector<std::string> SourceProgramFiles(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (entry.path().extension() == ".qel") names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A test name made of a program file's name.
inline std::string SourceProgramTestName(const ::testing::TestParamInfo<std::string>& info)
{
    std::string name = std::filesystem::path(info.param).stem().string();
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
}

inline std::string TrimBlanks(std::string_view s)
{
    const auto first = s.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    return std::string(s.substr(first, s.find_last_not_of(' ') - first + 1));
}

struct Expectation {
    std::string expression;
    std::string value;
};

struct ProgramFile {
    std::vector<std::string> lines;
    std::vector<Expectation> values;
    std::vector<std::string> errors;
    std::vector<std::string> raises;
    bool formProgram = false;
};

inline ProgramFile ReadProgram(const std::filesystem::path& path)
{
    ProgramFile file;
    std::ifstream in(path, std::ios::binary);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        file.lines.push_back(line);
        const std::string_view l = line;
        if (l.starts_with(";EXPECT-ERROR ")) {
            file.errors.push_back(TrimBlanks(l.substr(14)));
        } else if (l.starts_with(";EXPECT ")) {
            const std::string_view rest = l.substr(8);
            const auto eq = rest.find(" = ");
            if (eq == std::string_view::npos) {
                ADD_FAILURE() << "expectation without \" = \": " << line;
                continue;
            }
            file.values.push_back(
                {TrimBlanks(rest.substr(0, eq)), TrimBlanks(rest.substr(eq + 3))});
        } else if (l.starts_with(";RAISE ")) {
            file.raises.push_back(TrimBlanks(l.substr(7)));
        } else if (l.starts_with(";FORM-PROGRAM")) {
            file.formProgram = true;
        }
    }
    return file;
}

class SourceProgramTest : public CompileFixture {
protected:
    // The value of an expression over the program's fields, as text without outer blanks.
    // The run has stopped the program, and a stopped program evaluates nothing.
    std::string ValueOf(const std::string& expression)
    {
        SetCurrentProgram(&program());
        program().run.stopFlag = false;
        const Operand op = CompileExpression(program(), expression);
        return TrimBlanks(ValueToText(Resolve(program(), op)));
    }

    // The program saved as a program file and loaded back in its place: what qelcomp writes
    // must run exactly as the code compiled in place.
    void ReloadFromSavedImage(bool formProgram)
    {
        const std::optional<std::vector<uint8_t>> image = SaveProgramImage(program());
        ASSERT_TRUE(image.has_value());
        SetCurrentProgram(nullptr);
        std::unique_ptr<TPrgData> loaded =
            TPrgData::CreateFromImage(*image, {"TEST.RUN", formProgram, nullptr});
        ASSERT_TRUE(loaded->loaded);
        program_ = std::move(loaded);
        SetCurrentProgram(program_.get());
    }

    // Compiles, (with `saved`, saves and reloads,) runs and checks the program file; what it
    // read of the file.
    ProgramFile CompileRunAndCheck(const std::filesystem::path& path, bool saved)
    {
        const ProgramFile file = ReadProgram(path);
        if (file.formProgram) {
            EmptyProgramOptions options = DefaultOptions();
            options.formProgram = true;
            NewProgram(options);
        }
        // One box for each expected error; any other box fails the test.
        for (std::size_t i = 0; i < file.errors.size(); ++i) dialogs_->answer(IDOK);
        // Include files and libraries that the programs name are in the library folder.
        CompilerSettings settings;
        settings.libDirectory = (path.parent_path() / "library").string() + "/";
        compiler_ = std::make_unique<TRTCompilerFull>(settings);

        Compile(file.lines, path.stem().string());
        if (saved && compiler().ErrorCount() == 0) ReloadFromSavedImage(file.formProgram);
        if (compiler().ErrorCount() == 0) {
            Run();
            for (const std::string& name : file.raises) {
                const int trap = KeyTrapNumber(name);
                EXPECT_NE(trap, 0) << "no key trap named " << name;
                if (trap == 0) break;
                program().run.stopFlag = false;
                RaiseTrap(program(), trap);
                RunProgramLoop();
            }
        }

        const std::vector<std::string> shown = Boxes();
        for (const std::string& error : file.errors) {
            EXPECT_TRUE(std::any_of(
                shown.begin(), shown.end(),
                [&](const std::string& box) { return box.find(error) != std::string::npos; }))
                << "no box said: " << error;
        }
        for (const Expectation& e : file.values)
            EXPECT_EQ(ValueOf(e.expression), e.value) << "for " << e.expression;
        return file;
    }
};

}  // namespace qel::test
