// The compiler object: its settings, one compile from start to end, label resolution and how
// errors and warnings reach the user.
#include "compiler/rt_compiler.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "core/shared/runtime_settings.h"
#include "platform/ini_file.h"
#include "tests/compiler/compile_fixture.h"

namespace qel {
namespace {

namespace fs = std::filesystem;

// A folder of its own for the test, removed at the end.
class TempFolder {
public:
    // The process id keeps parallel test runs apart and the counter keeps folders within one
    // process apart: process 123 gets qel_compiler_123_0, then qel_compiler_123_1.
    TempFolder()
        : path_(fs::temp_directory_path() /
                ("qel_compiler_" + std::to_string(::getpid()) + "_" + std::to_string(next_++)))
    {
        fs::create_directories(path_);
    }
    // Removes the folder with all its content, also when a failed ASSERT leaves the test early, so
    // tests need not delete their files one by one.
    ~TempFolder() { fs::remove_all(path_); }
    const fs::path& path() const { return path_; }
    void Write(const std::string& name, const std::string& text) const
    {
        // The stream is a temporary that closes at the end of the statement, so the file is
        // complete when Write returns. Binary mode keeps the line ends exactly as given.
        std::ofstream(path_ / name, std::ios::binary) << text;
    }

private:
    static inline int next_ = 0;
    fs::path path_;
};

using CompilerTest = test::CompileFixture;

TEST(CompilerSettingsTest, ReadFromTheIniSectionWithDefaults)
{
    TempFolder folder;
    // Only some keys are present, so the checks below cover both values read from the file and
    // defaults for the keys left out, such as 99 for runCodeSize.
    folder.Write("QELPRO.INI", "[Compiler Settings]\r\nScreen Buff Lines=800\r\n"
                               "Include Warning Errors=0\r\nCompile in Debug Mode=1\r\n"
                               "Lib Directory=C:\\LIBS\r\nNumber of Labels=1000\r\n");
    const CompilerSettings s = ReadCompilerSettings(IniFile(folder.path() / "QELPRO.INI"));
    EXPECT_EQ(s.screenBuffLines, 800);
    EXPECT_FALSE(s.includeWarningErrors);
    EXPECT_TRUE(s.debugMode);
    // A closing backslash is added to the folder. An empty folder stays empty, as the last check
    // of this test shows, and does not become a lone backslash.
    EXPECT_EQ(s.libDirectory, "C:\\LIBS\\");
    EXPECT_EQ(s.numberOfLabels, 1000);
    EXPECT_EQ(s.runCodeSize, 99);
    EXPECT_EQ(s.numberOfFields, 600);

    // NONE.INI was never written; a missing file gives the defaults and is no error.
    const CompilerSettings none = ReadCompilerSettings(IniFile(folder.path() / "NONE.INI"));
    EXPECT_EQ(none.screenBuffLines, 500);
    EXPECT_TRUE(none.includeWarningErrors);
    EXPECT_FALSE(none.debugMode);
    EXPECT_EQ(none.libDirectory, "");
}

TEST_F(CompilerTest, EmptySourceIsRefusedWithTheName)
{
    // The program need not be empty before the compile, so its sizes are noted here and compared
    // afterwards to show that a refused source adds nothing.
    const int32_t code = program().InstructionCount();
    const std::size_t spec = program().SpecCode().size();
    EXPECT_FALSE(Compile(std::vector<std::string>{}, "MYFORM"));
    EXPECT_EQ(Boxes(), std::vector<std::string>{
                           "Source code to be compiled could not be found.  Form: MYFORM"});
    EXPECT_EQ(program().InstructionCount(), code);
    EXPECT_EQ(program().SpecCode().size(), spec);
}

TEST_F(CompilerTest, Qel32ProgramIsRefused)
{
    // The flag belongs to the target program, not to the source, so even a correct statement is
    // refused and adds no code.
    program().qel32 = true;
    const int32_t code = program().InstructionCount();
    EXPECT_FALSE(Compile({"CLRSCR"}));
    EXPECT_EQ(program().InstructionCount(), code);
    EXPECT_EQ(compiler().ErrorCount(), 1);
    EXPECT_TRUE(Shown("QEL32"));
}

TEST_F(CompilerTest, ErrorsStopTheProgramAndWarningsDoNot)
{
    // An error is shown, counted and stops the program whatever the setting says. A warning never
    // stops it, and with includeWarnings off it is dropped altogether: no box, no count, and
    // errorReported stays false.
    const struct {
        bool includeWarnings;
        bool warning;
        bool shown;
        int errors, warnings;
        bool stopped;
    } cases[] = {
        {true, false, true, 1, 0, true},
        {true, true, true, 0, 1, false},
        {false, true, false, 0, 0, false},
        {false, false, true, 1, 0, true},
    };
    for (const auto& c : cases) {
        CompilerSettings settings;
        settings.includeWarningErrors = c.includeWarnings;
        TRTCompilerFull compiler(settings);
        // Each row has a fresh compiler with counts of 0, but the stop flag lives in the shared
        // program. Without this line the first row's true would still be there in the second,
        // which expects false.
        program().run.stopFlag = false;
        const std::size_t before = Boxes().size();
        // The 3 limits the detail to its first three characters, so DETAIL appears as DET.
        compiler.ReportError("Bad thing: ", "DETAIL", 3, c.warning);
        EXPECT_EQ(Boxes().size(), before + (c.shown ? 1 : 0));
        if (c.shown) {
            EXPECT_EQ(Boxes().back(), "Bad thing: DET");
        }
        EXPECT_EQ(compiler.ErrorCount(), c.errors);
        EXPECT_EQ(compiler.WarningCount(), c.warnings);
        EXPECT_EQ(compiler.errorReported, c.shown);
        EXPECT_EQ(program().run.stopFlag, c.stopped);
    }
}

TEST_F(CompilerTest, ErrorsDoNotChangeTheResult)
{
    // The result is true although the second line is wrong, so it says that the compile ran, not
    // that it succeeded; callers have to look at ErrorCount as well.
    EXPECT_TRUE(Compile({"CLRSCR", "X = (1", "CLRSCR"}));
    EXPECT_GE(compiler().ErrorCount(), 1);
    EXPECT_EQ(Boxes().size(), static_cast<std::size_t>(compiler().ErrorCount()));
    EXPECT_TRUE(program().run.stopFlag);
    // Three lines give three instructions, so the line in error still leaves one behind.
    EXPECT_EQ(program().InstructionCount() - start(), 3);
    // The counts belong to one compile.
    EXPECT_TRUE(Compile({"CLRSCR"}));
    EXPECT_EQ(compiler().ErrorCount(), 0);
}

TEST_F(CompilerTest, ResetFollowsTheTargetProgram)
{
    // Reset reads its values from the target program, so the program has to be set first.
    compiler().program = &program();
    compiler().Reset();
    EXPECT_TRUE(compiler().debugMode);
    EXPECT_EQ(compiler().fieldEntrySize, program().FieldEntrySize());
    // Label numbers start at 1: with 4 labels already in the program, the first new one is 5.
    EXPECT_EQ(compiler().firstNewLabel, static_cast<int32_t>(program().Labels().size()) + 1);

    // The debug mode follows the program's line information and is taken over at Reset, hence the
    // second call.
    program().header.lineInfo = 0;
    compiler().Reset();
    EXPECT_FALSE(compiler().debugMode);
}

// Labels made the way a reference leaves them: a name and the position -1.
int32_t Reference(TPrgData& p, const std::string& name, int32_t position = -1)
{
    LabelEntry l;
    l.name = name;
    l.position = position;
    // Any value but 0 would do: it lets the test see whether ResolveLabels cleared the alias or
    // left the label alone.
    l.alias = 3;
    // AddLabel returns an index from 0, while GetLabel and labelFirstUse take label numbers from
    // 1.
    return p.AddLabel(l) + 1;
}

TEST_F(CompilerTest, UnresolvedLabelsAreReportedOnceAndStayUnplaced)
{
    // OLD has to be added before Reset, which sets firstNewLabel; that is what makes it a label of
    // an earlier compile.
    const int32_t old = Reference(program(), "OLD");
    compiler().program = &program();
    compiler().Reset();
    const int32_t missing = Reference(program(), "MISSING");
    const int32_t call = Reference(program(), "DOIT(A)");
    const int32_t placed = Reference(program(), "PLACED", 0);
    // Only MISSING has a first use on record, so only its message ends in a source and line.
    // DOIT(A) gets the other message because of the parentheses in its name.
    compiler().labelFirstUse = {{missing, {"TEST", 7}}};

    compiler().ResolveLabels();

    EXPECT_EQ(Boxes(), (std::vector<std::string>{
                           "Label not found within code: MISSING  (TEST line 7)",
                           "Label not found with code, it may be due to putting parentheses around "
                           "values that are passed in a CMD: DOIT(A)"}));
    EXPECT_EQ(compiler().ErrorCount(), 2);
    LabelEntry e;
    // Both keep the position -1, so they still count as unplaced, and their alias goes from 3 to
    // 0.
    for (const int32_t n : {missing, call}) {
        ASSERT_TRUE(program().GetLabel(n, e));
        EXPECT_EQ(e.position, -1) << e.name;
        EXPECT_EQ(e.alias, 0) << e.name;
    }
    // Labels of an earlier compile are left alone.
    ASSERT_TRUE(program().GetLabel(old, e));
    EXPECT_EQ(e.alias, 3);
    ASSERT_TRUE(program().GetLabel(placed, e));
    // Position 0 is a real place in the code; only -1 means that a label was not placed.
    EXPECT_EQ(e.position, 0);
}

TEST_F(CompilerTest, NothingIsResolvedAfterAnAbort)
{
    compiler().program = &program();
    compiler().Reset();
    Reference(program(), "MISSING");
    // Set after Reset, so that Reset cannot undo it. Without the abort, MISSING would be reported
    // as in the test above.
    compiler().abort = true;
    compiler().ResolveLabels();
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(CompilerTest, ConstantsFileOfTheRuntimeFolderIsUsedForOneCompile)
{
    TempFolder folder;
    // The settings are global and this fixture is not the one that restores them, so the old
    // folder is kept here and put back on the last line.
    const std::string saved = Settings().exeFolder;
    Settings().exeFolder = folder.path().string() + "/";
    // The first line holds no pair and is skipped without a box. The second replaces WIPE by
    // CLRSCR, and the source's lower case "wipe" matches it too.
    folder.Write("compilerconstants.txt", "; no pair here\r\nWIPE = CLRSCR\r\n");

    ASSERT_TRUE(Compile({"wipe"}));
    ASSERT_EQ(program().InstructionCount() - start(), 1);
    EXPECT_EQ(program().RunCode()[static_cast<std::size_t>(start())].opcode, 2);
    // The constants are gone once the compile is over, so the next one depends on the file as it
    // is then.
    EXPECT_TRUE(compiler().constants.empty());
    EXPECT_TRUE(Boxes().empty());

    // Without the file nothing is replaced and nothing is said about it.
    fs::remove(folder.path() / "compilerconstants.txt");
    NewProgram();
    ASSERT_TRUE(Compile({"CLRSCR"}));
    EXPECT_TRUE(Boxes().empty());
    Settings().exeFolder = saved;
}

TEST_F(CompilerTest, IncludePassCompilesIncludesInOrderAndOnce)
{
    // IncludePass is called on its own here, so the state it works on is set up by hand.
    compiler().program = &program();
    compiler().Reset();
    start_ = program().InstructionCount();
    compiler().formatLines.assign(10, {});
    compiler().slotNames = {"TEST"};
    // Library i has its lines in slot i + 1, because slot 0 is the main source: A.SRC goes with
    // slot 1, B.LIB with slot 2 and C.SRC with slot 3.
    compiler().libraries = {{"A.SRC", 'I', 0, {}}, {"B.LIB", 'L', 0, {}}, {"C.SRC", 'i', 0, {}}};
    compiler().slotLines = {{}, {"CLRSCR"}, {"NOP"}, {"CLRSCR", "CLRSCR"}};
    compiler().IncludePass();
    // One CLRSCR from A.SRC and two from C.SRC make 3. B.LIB has the kind 'L' and is left out,
    // while 'I' and 'i' both count as includes.
    EXPECT_EQ(program().InstructionCount() - start(), 3);
    // The name of a compiled include is blanked, while the library that was passed over keeps its
    // name.
    EXPECT_EQ(compiler().libraries[0].fileName, "");
    EXPECT_EQ(compiler().libraries[1].fileName, "B.LIB");
    EXPECT_EQ(compiler().libraries[2].fileName, "");
    // slotNames began with the main source alone, so the pass has to extend it as far as slot 3.
    EXPECT_EQ(compiler().slotNames[3], "C.SRC");
    EXPECT_EQ(compiler().currentSlot, 0);
}

}  // namespace
}  // namespace qel

namespace qel {
namespace {

TEST_F(CompilerTest, UnresolvedLabelOfARealCompileNamesItsLine)
{
    EXPECT_TRUE(Compile({"CLRSCR", "GOSUB MISSING", "GOSUB MISSING"}, "MYSRC"));
    EXPECT_EQ(Boxes(),
              std::vector<std::string>{"Label not found within code: MISSING  (MYSRC line 2)"});
    EXPECT_EQ(program().LabelTarget(program().LabelNumber("MISSING")), -1);
}

TEST_F(CompilerTest, EveryReportNamesItsSourceAndLine)
{
    CompilerSettings settings;
    settings.maxLineLength = 60;
    compiler_ = std::make_unique<TRTCompilerFull>(settings);
    EXPECT_TRUE(Compile({"CLRSCR",                               // 1
                         "",                                     // 2
                         "X = (1",                               // 3
                         "IF X > 1 \\",                          // 4
                         "  FOO",                                // 5: ends the statement
                         "ENDIF",                                // 6
                         "GOSUB NOWHERE",                        // 7: reported at the end
                         "Y = '" + std::string(300, 'y') + "'",  // 8
                         "DEFINE Z TYPE N SIZE 99999999",        // 9
                         "DEFINE W SIZE 5",                      // 10: a warning
                         "UNDEF = X",                            // 11: reported at the end
                         "#INC NOFILE",                          // 12: a warning
                         "DEFINE X,Y TYPE R", "QUIT"},
                        "MYSRC"));
    const struct {
        const char* caption;
        std::string text;
    } expected[] = {
        {"FATAL ERR - File: MYSRC Line: 3",
         "The parentheses are unbalanced in this expression: (1"},
        {"FATAL ERR - File: MYSRC Line: 5", "An unknown command modifier was found: FOO"},
        {"FATAL ERR - File: MYSRC Line: 6", "ENDIF command without an active IF command"},
        {"FATAL ERR - File: MYSRC Line: 8",
         "This line is longer than 60 characters and is not compiled: Y = '" +
             std::string(200 - 5, 'y') + "..."},
        {"FATAL ERR - File: MYSRC Line: 9", "Size error: 99999999"},
        {"WARN ERR - File: MYSRC Line: 10",
         "A DEFINE without TYPE makes an N field of size 20 with 2 decimals; its SIZE and DEC "
         "are not used: W"},
        {"WARN ERR - File: MYSRC Line: 12",
         "The file: NOFILE.SRC could not be found in either the Source Path or in the Library "
         "Path."},
        {"FATAL ERR - File: MYSRC Line: 7", "Label not found within code: NOWHERE  (MYSRC line 7)"},
        {"FATAL ERR - File: MYSRC Line: 11",
         "This field was used in the program.  It must be either DEFINEd or in the Data "
         "Dictionary: UNDEF            (MYSRC line 11)"},
    };
    const std::vector<BoxRequest> boxes = dialogs_->boxes();
    // The sizes must agree before the loop, which indexes both lists with the same number.
    ASSERT_EQ(boxes.size(), std::size(expected));
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        EXPECT_EQ(boxes[i].caption, expected[i].caption) << i;
        EXPECT_EQ(boxes[i].text, expected[i].text) << i;
    }
}

TEST_F(CompilerTest, SourceTextInReportsIsCutAndItsControlBytesEscaped)
{
    // The literal is split after \x07 because a hex escape takes in every hex digit that follows,
    // and B would become part of it.
    EXPECT_TRUE(Compile({"X = 'A\x1B[2J\x07"
                         "B",
                         "X = " + std::string(60000, '(')}));
    const std::vector<std::string> boxes = Boxes();
    ASSERT_GE(boxes.size(), 2u);
    EXPECT_EQ(boxes[0], "The quote marks are unbalanced in this expression: X = 'A\\x1B[2J\\x07B");
    // The bound holds for the whole text of each box, although the second source line is 60004
    // characters long.
    for (const std::string& text : boxes) {
        EXPECT_LE(text.size(), 600u);
        EXPECT_EQ(text.find_first_of("\x07\x1B"), std::string::npos) << text;
    }
}

TEST_F(CompilerTest, ASourceOverItsLimitIsRefusedWhole)
{
    for (const bool lines : {false, true}) {
        CompilerSettings settings;
        // Each round lets just one limit fail. The source is 4 lines and at least 24 bytes, so it
        // breaks the limit of 20 bytes in the first round and that of 2 lines in the second.
        settings.maxSourceSize = lines ? 1000 : 20;
        settings.maxSourceLines = lines ? 2 : 1000;
        compiler_ = std::make_unique<TRTCompilerFull>(settings);
        const int32_t code = program().InstructionCount();
        const std::size_t before = Boxes().size();
        EXPECT_FALSE(Compile({"CLRSCR", "CLRSCR", "CLRSCR", "CLRSCR"}, "BIG"));
        EXPECT_EQ(program().InstructionCount(), code);
        ASSERT_EQ(Boxes().size(), before + 1);
        EXPECT_EQ(dialogs_->boxes().back().caption, "FATAL ERR - File: BIG Line: 0");
        // One message serves both cases and names both limits, whichever was exceeded.
        EXPECT_EQ(Boxes().back(), "The source is larger than " +
                                      std::to_string(settings.maxSourceSize) + " bytes or " +
                                      std::to_string(settings.maxSourceLines) +
                                      " lines and is not compiled: BIG");
    }
}

TEST_F(CompilerTest, ManyLabelsAreFoundByName)
{
    // Each label used before and after its definition, so every lookup meets a full table.
    // How the time grows with the count is bench/compiler_bench's to show.
    constexpr int kLabels = 10000;
    std::vector<std::string> lines;
    // Even labels are used before they are defined and odd ones, further down, after. That gives
    // 5000 GOTO statements on each side of the definitions.
    for (int i = 0; i < kLabels; i += 2) lines.push_back("GOTO L" + std::to_string(i));
    for (int i = 0; i < kLabels; ++i) lines.push_back("L" + std::to_string(i) + ": CLRSCR");
    for (int i = 1; i < kLabels; i += 2) lines.push_back("GOTO L" + std::to_string(i));
    lines.push_back("QUIT");
    EXPECT_TRUE(Compile(lines));
    EXPECT_EQ(compiler().ErrorCount(), 0) << testing::PrintToString(Boxes());
    // A use and a definition of the same name share one entry, whichever comes first.
    EXPECT_EQ(program().Labels().size(), std::size_t{kLabels});
    // The 5000 forward GOTO statements come first, so label i stands at start_ + 5000 + i; L9999
    // is at start_ + 14999.
    for (const int i : {0, 1, kLabels / 2, kLabels - 1})
        EXPECT_EQ(program().LabelTarget(program().LabelNumber("L" + std::to_string(i))),
                  start_ + kLabels / 2 + i);
}

TEST_F(CompilerTest, SecondCompileResolvesOnlyItsOwnLabels)
{
    // NOWHERE stays in the program's label table without a place, which is what the second compile
    // has to pass over.
    EXPECT_TRUE(Compile({"GOSUB NOWHERE"}));
    EXPECT_EQ(compiler().ErrorCount(), 1);
    const auto labels = static_cast<int32_t>(program().Labels().size());

    EXPECT_TRUE(Compile({"GOSUB SUB", "QUIT", "SUB: CLRSCR", "RET"}));
    EXPECT_EQ(compiler().ErrorCount(), 0) << testing::PrintToString(Boxes());
    // The new labels begin right behind those of the first compile, so NOWHERE is not resolved
    // again.
    EXPECT_EQ(compiler().firstNewLabel, labels + 1);
    // The one box is still that of the first compile; boxes are not cleared between compiles.
    EXPECT_EQ(Boxes().size(), 1u);
}

}  // namespace
}  // namespace qel
