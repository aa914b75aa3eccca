// The source test programs: every tests/programs/*.qel is compiled into an empty program, run,
// and held against the expectations written in the file itself (tests/programs/README.md
// describes them). One test per file, named after it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/program/language_tables.h"
#include "core/program/program_writer.h"
#include "core/values/values.h"
#include "core/vm/expr_compiler.h"
#include "core/vm/operands.h"
#include "core/vm/traps.h"
#include "platform/dialogs.h"
#include "tests/compiler/compile_fixture.h"

namespace qel {
namespace {

namespace fs = std::filesystem;

fs::path ProgramsFolder()
{
    return fs::path(__FILE__).parent_path().parent_path() / "programs";
}

std::vector<std::string> ProgramFiles()
{
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(ProgramsFolder(), error))
        if (entry.path().extension() == ".qel") names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string Trim(std::string_view s)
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

ProgramFile ReadProgram(const fs::path& path)
{
    ProgramFile file;
    std::ifstream in(path, std::ios::binary);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        file.lines.push_back(line);
        const std::string_view l = line;
        if (l.starts_with(";EXPECT-ERROR ")) {
            file.errors.push_back(Trim(l.substr(14)));
        } else if (l.starts_with(";EXPECT ")) {
            const std::string_view rest = l.substr(8);
            const auto eq = rest.find(" = ");
            if (eq == std::string_view::npos) {
                ADD_FAILURE() << "expectation without \" = \": " << line;
                continue;
            }
            file.values.push_back({Trim(rest.substr(0, eq)), Trim(rest.substr(eq + 3))});
        } else if (l.starts_with(";RAISE ")) {
            file.raises.push_back(Trim(l.substr(7)));
        } else if (l.starts_with(";FORM-PROGRAM")) {
            file.formProgram = true;
        }
    }
    return file;
}

class ProgramsTest : public test::CompileFixture,
                     public ::testing::WithParamInterface<std::string> {
protected:
    // The value of an expression over the program's fields, as text without outer blanks.
    // The run has stopped the program, and a stopped program evaluates nothing.
    std::string ValueOf(const std::string& expression)
    {
        SetCurrentProgram(&program());
        program().run.stopFlag = false;
        const Operand op = CompileExpression(program(), expression);
        return Trim(ValueToText(Resolve(program(), op)));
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

    void CompileRunAndCheck(bool saved)
    {
        const ProgramFile file = ReadProgram(ProgramsFolder() / GetParam());
        if (file.formProgram) {
            EmptyProgramOptions options = DefaultOptions();
            options.formProgram = true;
            NewProgram(options);
        }
        // One box for each expected error; any other box fails the test.
        for (std::size_t i = 0; i < file.errors.size(); ++i) dialogs_->answer(IDOK);
        // Include files and libraries that the programs name are in the library folder.
        CompilerSettings settings;
        settings.libDirectory = (ProgramsFolder() / "library").string() + "/";
        compiler_ = std::make_unique<TRTCompilerFull>(settings);

        Compile(file.lines, fs::path(GetParam()).stem().string());
        if (saved && compiler().ErrorCount() == 0) ReloadFromSavedImage(file.formProgram);
        if (compiler().ErrorCount() == 0) {
            Run();
            for (const std::string& name : file.raises) {
                const int trap = KeyTrapNumber(name);
                ASSERT_NE(trap, 0) << "no key trap named " << name;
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
    }
};

TEST_P(ProgramsTest, RunsAsExpected)
{
    CompileRunAndCheck(false);
}

TEST_P(ProgramsTest, RunsTheSameWhenSavedAndLoaded)
{
    CompileRunAndCheck(true);
}

std::string TestName(const ::testing::TestParamInfo<std::string>& info)
{
    std::string name = fs::path(info.param).stem().string();
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Source, ProgramsTest, ::testing::ValuesIn(ProgramFiles()), TestName);

}  // namespace
}  // namespace qel
