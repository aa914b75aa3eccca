// Directives, include files and libraries: the mode switches, where include and library
// files are found and how they are read (plain, enciphered, from the file-manager table),
// how a routine is cut out of a library, and the failures on the way.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "compiler/rt_compiler.h"
#include "core/program/program.h"
#include "core/runtime/cipher.h"
#include "core/runtime/cipher_keys.h"
#include "core/shared/runtime_settings.h"
#include "core/values/values.h"
#include "core/vm/expr_compiler.h"
#include "core/vm/operands.h"
#include "platform/bytes.h"
#include "platform/paths.h"
#include "tests/compiler/folder_compile_fixture.h"
#include "tests/support/fake_program_services.h"
#include "tests/support/scoped_environment.h"

namespace qel {
namespace {

namespace fs = std::filesystem;

using DirectivesTest = test::FolderCompileFixture;
using test::Bytes;

// Tests here write files to a folder, compile lines whose directives name them, then judge the
// result by the boxes shown, the slot names, the instruction count and, after a run, the values of
// fields. Most failures only show a box and let the compile go on, so a true answer from Compile()
// does not mean that all went well; the boxes must be read too. Compile() notes the count before
// it starts, so InstructionCount() - start() is what that compile added. Boxes pile up over a
// whole test, even across NewProgram(), so tests with several rounds compare only those after a
// saved count.
TEST_F(DirectivesTest, DirectivesSetTheirSwitchesAndEmitNothing)
{
    // The compile answers true although the last three directives each show a box: a missing form,
    // a missing report and an unknown directive do not end it.
    ASSERT_TRUE(Compile({"#UDC", "#UDF", "#FORCERWN", "#MAINMENU", "#FMT", "#ALL_LOC",
                         "#TDATA 42", "#ADD_FLDS", "#FORMSENCRYPTED Phrase",
                         "#WINFORM CUSTEDIT", "#WINREPORT SALES", "#BOGUS"}));
    EXPECT_EQ(program().InstructionCount(), start());
    // The reference stays good for the second compile below because Compile() reuses the same
    // compiler object. A NewProgram() in between would destroy that object and leave the reference
    // dangling.
    const TRTCompilerFull& c = compiler();
    EXPECT_TRUE(c.udx && c.udc && c.udf && c.forcerwn && c.mainMenu && c.fmt && c.allLocal);
    EXPECT_EQ(c.tdata, 42);
    EXPECT_TRUE(c.formsEncrypted);
    // The phrase is kept in upper case, however the source spells it.
    EXPECT_EQ(c.formsPhrase, "PHRASE");
    // Neither file is there.
    EXPECT_EQ(Boxes(),
              (std::vector<std::string>{"Unable to load form: CUSTEDIT.DCY",
                                        "The Report File Name could not be found: SALES.RTM",
                                        "Invalid Compiler Directive: BOGUS"}));

    // The next compile starts with every switch off again, UDX on.
    ASSERT_TRUE(Compile({"CLRSCR"}));
    EXPECT_TRUE(c.udx);
    EXPECT_FALSE(c.udc || c.udf || c.forcerwn || c.mainMenu || c.fmt || c.allLocal ||
                 c.formsEncrypted);
    EXPECT_EQ(c.tdata, 0);
    EXPECT_TRUE(c.formsPhrase.empty());
}

TEST_F(DirectivesTest, TdataThatIsNoNumberEndsTheCompile)
{
    // Unlike an unknown directive, a bad number here ends the compile, so the answer is false and
    // the fatal box is the only one.
    EXPECT_FALSE(Compile({"#TDATA MANY"}));
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Fatal error during compilation process."});
}

TEST_F(DirectivesTest, IncludeIsReadWithItsKindsExtensionInAnyCase)
{
    // On disk in lower case with CR LF lines; the source names it in upper case.
    WriteBytes("util.src", std::vector<uint8_t>{'S', 'E', 'T', 'U', ':', '\r', '\n', 'U', ' ', '=',
                                           ' ', '5', '\r', '\n', 'R', 'E', 'T', '\r', '\n'});
    struct Case {
        std::string_view directive;
        std::string_view entryName;
    };
    // The only file on disk is util.src, so UTIL.TXT can succeed only because the include kind's
    // own extension is used for reading. The entry still keeps the extension the source gave, and
    // gets SRC only when there was none.
    for (const Case& c : {Case{"#INC UTIL", "UTIL.SRC"}, Case{"#INC UTIL.TXT", "UTIL.TXT"},
                          Case{"#INC util", "UTIL.SRC"}}) {
        SCOPED_TRACE(c.directive);
        NewProgram();
        // SETU is defined in the include, whose code comes after the main source. QUIT keeps the
        // run from falling into that code a second time once the GOSUB has returned.
        ASSERT_TRUE(CompileAndRun({c.directive, "DEFINE U TYPE R", "GOSUB SETU", "QUIT"}));
        EXPECT_TRUE(Boxes().empty());
        // Slot 0 belongs to the main source, so the first file named by a directive is found at 1.
        EXPECT_EQ(compiler().slotNames.at(1), c.entryName);
        EXPECT_EQ(ValueOf("U"), "5");
    }
}

TEST_F(DirectivesTest, FilesAreLookedForHereThenInTheLibraryFolder)
{
    // The library folder as a settings file names it: a drive and backslashes.
    ASSERT_TRUE(SetDriveRoot('C', folder_.path));
    // UTIL.LIB exists in both places with different values: U = 1 in the library folder and U = 3
    // here. Reading 3 below proves that the nearer file wins, while V = 2 can only come from the
    // library folder.
    Write("LIBS/UTIL.LIB", {":SETU", "U = 1", "RET"});
    Write("LIBS/ONLY.LIB", {":SETV", "V = 2", "RET"});
    Write("UTIL.LIB", {":SETU", "U = 3", "RET"});
    WithLibraryFolder("C:\\LIBS\\");
    ASSERT_TRUE(CompileAndRun({"#LIB UTIL", "#LIB ONLY", "DEFINE U,V TYPE R", "GOSUB SETU",
                               "GOSUB SETV", "QUIT"}));
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(ValueOf("U"), "3");
    EXPECT_EQ(ValueOf("V"), "2");

    // A name with a folder is read from there; a dot in the folder is no extension.
    Write("SUB.DIR/PART.SRC", {"W = 4"});
    NewProgram();
    // The include stands after QUIT, so W = 4 is compiled but never run. The test asks only
    // whether the file was found and under which name it was entered.
    ASSERT_TRUE(CompileAndRun({"DEFINE W TYPE R", "QUIT", "#INC SUB.DIR\\PART"}));
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(compiler().slotNames.at(1), "SUB.DIR\\PART.SRC");
}

TEST_F(DirectivesTest, IncludesNamedInIncludesAreCompiledToo)
{
    Write("A.SRC", {"#INC B", "A = 1"});
    Write("B.SRC", {"B = 2", "#INC C"});
    Write("C.SRC", {"C = 3"});
    // None of the files holds a RET. The GOSUB jumps over QUIT to SETALL, and the run goes on
    // through the included statements until the program ends.
    ASSERT_TRUE(CompileAndRun({"DEFINE A,B,C TYPE R", "GOSUB SETALL", "QUIT", "SETALL:",
                               "#INC A"}));
    EXPECT_TRUE(Boxes().empty());
    // Slots are given in the order the files are come upon: A from the main source, B while A is
    // compiled, C while B is compiled.
    EXPECT_EQ(compiler().slotNames, (std::vector<std::string>{"TEST", "A.SRC", "B.SRC", "C.SRC"}));
    // The main source's routine runs on through the includes, which follow it in order.
    EXPECT_EQ(ValueOf("A") + ValueOf("B") + ValueOf("C"), "123");

}

TEST_F(DirectivesTest, IncludesThatIncludeEachOtherAreRefusedOnce)
{
    // Through a chain, directly, and under another spelling of the same file; a file that
    // two others include is no cycle.
    Write("A.SRC", {"#INC B", "A = 1"});
    // D is named here and again, in lower case, by C. It is loaded both times, since neither of
    // the two files is included from within D itself.
    Write("B.SRC", {"B = 2", "#INC C", "#INC D"});
    Write("C.SRC", {"C = 3", "#INC d", "#INC .\\A"});
    Write("D.SRC", {"D = D + 1"});
    Write("SELF.SRC", {"#INC SELF", "S = 5"});
    ASSERT_TRUE(CompileAndRun({"DEFINE A,B,C,D,S TYPE R", "GOSUB SETALL", "QUIT", "SETALL:",
                               "#INC A", "#INC SELF"}));
    // SELF is refused before A although A is named first. Files wait their turn: the main source
    // enters A and SELF, so SELF is compiled right after A, while C, which names A again, is
    // entered only when B is compiled.
    EXPECT_EQ(Boxes(),
              (std::vector<std::string>{
                  "The include file includes itself through the files it includes and is not "
                  "included again: SELF.SRC",
                  "The include file includes itself through the files it includes and is not "
                  "included again: .\\A.SRC"}));
    // Each refusal counts as one error, and the refused file still keeps an entry. Six loaded
    // files (A, SELF, B, C and D twice) and two refused ones make the eight entries checked next.
    EXPECT_EQ(compiler().ErrorCount(), 2);
    // GOSUB and QUIT, then one statement of each of A, B, C, SELF and of D twice; the second
    // SELF and A were refused.
    EXPECT_EQ(compiler().libraries.size(), 8u);
    EXPECT_EQ(program().InstructionCount() - start(), 8);
}

TEST_F(DirectivesTest, IncludedFilesShareTheSourceLimits)
{
    // The main source takes 31 bytes and 3 lines of each limit; BIG would fit alone.
    Write("SMALL.SRC", {"NOP"});                    // 4 bytes, 1 line
    // Each line counts its length plus one for the line end, so four times NOP is 4 * 4 = 16
    // bytes.
    Write("BIG.SRC", {"NOP", "NOP", "NOP", "NOP"});  // 16 bytes, 4 lines
    Write("TOOLS.LIB", {":T", "NOP", "RET"});       // 11 bytes, 3 lines
    struct Case {
        uint64_t bytes;
        std::size_t lines;
        std::vector<std::string> refused;
    };
    const std::string tooLarge = "The source with the files it includes is larger than ";
    // After the main source and SMALL, 35 bytes and 4 lines are used. With 40 bytes, BIG would
    // reach 51 and TOOLS 46, so both are refused; with 6 lines they would reach 8 and 7. With 9
    // lines BIG fits at 8, and TOOLS would then make 11. TOOLS counts in full although no GOSUB
    // asks for its routine.
    for (const Case& c : {Case{100, 100, {}}, Case{40, 100, {"BIG.SRC", "TOOLS.LIB"}},
                          Case{100, 6, {"BIG.SRC", "TOOLS.LIB"}},
                          Case{100, 9, {"TOOLS.LIB"}}}) {
        SCOPED_TRACE(c.bytes);
        SCOPED_TRACE(c.lines);
        CompilerSettings settings;
        settings.maxSourceSize = c.bytes;
        settings.maxSourceLines = c.lines;
        NewProgram();
        // NewProgram() has just made a compiler with default settings, so the one with this case's
        // limits has to replace it afterwards, not before.
        compiler_ = std::make_unique<TRTCompilerFull>(settings);
        const std::size_t before = Boxes().size();
        Compile({"#INC SMALL", "#INC BIG", "#LIB TOOLS"});
        std::vector<std::string> expected;
        for (const std::string& name : c.refused)
            expected.push_back(tooLarge + std::to_string(c.bytes) + " bytes or " +
                               std::to_string(c.lines) + " lines; not loaded: " + name);
        const std::vector<std::string> all = Boxes();
        EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<long>(before), all.end()),
                  expected);
    }
}

TEST_F(DirectivesTest, LibraryRoutineRunsFromItsHeaderToTheNextHeader)
{
    // The first header has a trailing blank and is not taken for SETX, or X would end as 100. The
    // bare colon does not end the routine either: X = 1 and then X = X + 1 give 2.
    Write("TOOLS.LIB", {"* Tools.", ":SETX ", "X = 100", "RET", ":SETX", "X = 1", ":",
                        "X = X + 1", "RET", ":OTHER", "X = 50", "RET"});
    ASSERT_TRUE(CompileAndRun({"#LIB TOOLS", "DEFINE X TYPE R", "GOSUB SETX", "QUIT"}));
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(ValueOf("X"), "2");
    // GOSUB and QUIT, then the routine's three statements; OTHER was not asked for.
    EXPECT_EQ(program().InstructionCount() - start(), 5);
    LabelEntry label;
    ASSERT_TRUE(program().GetLabel(compiler().firstNewLabel, label));
    EXPECT_EQ(label.name, "SETX");
    EXPECT_EQ(label.position, start() + 2);
    // Its line bytes name the library and the line in it.
    const Instruction first = program().RunCode()[static_cast<std::size_t>(label.position)];
    // The line bytes follow the statement's operand bytes directly: two bytes for the line number,
    // then two for the index of the file's name in the program's name table.
    const uint8_t* line = program().SpecCode().data() + first.specOffset + first.operandLength;
    EXPECT_EQ(loadLE<uint16_t>(line), 6);
    EXPECT_EQ(program().ProgramNames().at(loadLE<uint16_t>(line + 2)), "TOOLS.LIB");
}

TEST_F(DirectivesTest, RoutineThatLeavesAStructureOpenIsReported)
{
    Write("TOOLS.LIB", {":OPENS", "IF X = 1 DO", "RET", ":NEXTONE", "RET"});
    // OPENS is cut off at the next header with its IF still open. That costs one box but not the
    // compile, and NEXTONE then starts with no structure open, so it adds no box of its own.
    ASSERT_TRUE(Compile({"#LIB TOOLS", "DEFINE X TYPE R", "GOSUB OPENS", "GOSUB NEXTONE"}));
    EXPECT_EQ(Boxes(), std::vector<std::string>{
                           "You have reached the end of the source file and a structure is "
                           "still open.  You have forgoten a(n): ENDIF"});
    EXPECT_TRUE(compiler().structures.empty());
}

TEST_F(DirectivesTest, DontCompileEndsOnlyTheMainSource)
{
    Write("INC.SRC", {"#DONTCOMPILE", "SETA:", "A = 1", "GOSUB SETB", "RET"});
    Write("LIB.LIB", {":SETB", "#DONTCOMPILE", "B = 2", "RET"});
    // The last line would show a box if it were compiled, so the empty list proves that the main
    // source stopped before it. SETB is asked for only by the included file, which shows that a
    // GOSUB there draws on the libraries as well.
    ASSERT_TRUE(CompileAndRun({"#INC INC", "#LIB LIB", "DEFINE A,B TYPE R", "GOSUB SETA", "QUIT",
                               "#DONTCOMPILE", "NO SUCH STATEMENT"}));
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(ValueOf("A"), "1");
    EXPECT_EQ(ValueOf("B"), "2");
}

TEST_F(DirectivesTest, ProceduresAreNumberedByTheProgramAcrossCompiles)
{
    // X is defined twice, once outside and once as a local of the procedure, and the two do not
    // clash: no box is shown.
    ASSERT_TRUE(Compile({"DEFINE X TYPE R", "#PROC", "DEFINE X TYPE A SIZE 3 LOCAL", "#ENDP"}));
    EXPECT_EQ(program().header.procCounter, 1u);
    EXPECT_FALSE(compiler().procLocal);
    // This compiles into the same program without NewProgram(), so numbering goes on from 1 and
    // the two procedures become 2 and 3. The last one has no #ENDP, which draws no box.
    ASSERT_TRUE(Compile({"#PROC", "#ENDP", "#PROC", "DEFINE Y TYPE R LOCAL"}));
    EXPECT_EQ(program().header.procCounter, 3u);
    EXPECT_EQ(compiler().procedureNumber, 3);
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(DirectivesTest, ThirtyFilesFitAndTheThirtyFirstEndsTheCompile)
{
    Write("UTIL.SRC", {"NOP"});
    // Naming the same file again takes a new entry each time, so one small file is enough to reach
    // the limit.
    std::vector<std::string> source(kMaxLibraryFiles, "#INC UTIL");
    ASSERT_TRUE(Compile(source));
    EXPECT_EQ(program().InstructionCount() - start(), 30);
    EXPECT_TRUE(Boxes().empty());

    // EXTRA does not exist on disk, yet the box is about the number of files and none says it was
    // not found.
    source.push_back("#INC EXTRA");
    NewProgram();
    EXPECT_FALSE(Compile(source));
    EXPECT_EQ(Boxes(), (std::vector<std::string>{"Too many library/Include files: EXTRA",
                                                 "Fatal error during compilation process."}));
}

TEST_F(DirectivesTest, FilesThatCannotBeReadAreSkipped)
{
    WriteBytes("EMPTY.SRC", std::vector<uint8_t>{});
    Write("PLAIN.SCY", {"NOP"});  // named as enciphered, but it is not
    Write("GOOD.SRC", {"NOP"});
    ASSERT_TRUE(Compile({"#INC MISSING", "#INC EMPTY", "#INCX PLAIN", "#INC GOOD"}));
    EXPECT_EQ(Boxes(),
              (std::vector<std::string>{
                  "The file: MISSING.SRC could not be found in either the Source Path or in the "
                  "Library Path.",
                  "The source file did not have any lines:EMPTY.SRC",
                  "Error while trying to load source file (you may have run out of memory or "
                  "resources):PLAIN.SCY"}));
    // The entries stay; only the file that loaded is compiled, in its own slot.
    EXPECT_EQ(compiler().libraries.size(), 4u);
    EXPECT_EQ(program().InstructionCount() - start(), 1);
    // Files that failed keep their slots: MISSING is 1, EMPTY 2 and PLAIN 3, which leaves 4 for
    // GOOD.
    EXPECT_EQ(compiler().slotNames.at(4), "GOOD.SRC");
}

TEST_F(DirectivesTest, EncipheredIncludesAndLibrariesAreDeciphered)
{
    const auto include = EncipherSourceImage(Bytes({"SETA:", "A = 7", "RET"}));
    const auto library = EncipherSourceImage(Bytes({":SETB", "B = 8", "RET"}));
    // Enciphering can fail and then gives no value, so both results are checked before they are
    // dereferenced below.
    ASSERT_TRUE(include && library);
    WriteBytes("SECRET.SCY", *include);
    WriteBytes("SECRET.LCY", *library);
    const std::initializer_list<std::string_view> source = {
        "#INCX SECRET", "#LIBX SECRET", "DEFINE A,B TYPE R", "GOSUB SETA", "GOSUB SETB", "QUIT"};
    ASSERT_TRUE(CompileAndRun(source));
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(ValueOf("A"), "7");
    EXPECT_EQ(ValueOf("B"), "8");

    // Under another key file they are refused, and so they are without one.
    for (const char* keyFile : {"other-keys", "none"}) {
        SCOPED_TRACE(keyFile);
        Settings().cipherKeyFile = (folder_.path / keyFile).string();
        // Only the first name gets a key file. The second is left naming a file that was never
        // made.
        if (std::string(keyFile) == "other-keys") {
            ASSERT_TRUE(EnsureCipherKeyFile(Settings().cipherKeyFile));
        }
        const std::size_t before = Boxes().size();
        NewProgram();
        Compile(source);
        const std::vector<std::string> all = Boxes();
        const std::vector<std::string> shown(all.begin() + static_cast<long>(before), all.end());
        auto said = [&](std::string_view part) {
            return std::any_of(shown.begin(), shown.end(), [&](const std::string& box) {
                return box.find(part) != std::string::npos;
            });
        };
        EXPECT_TRUE(said("Error while trying to load source file (you may have run out of "
                         "memory or resources):SECRET.SCY"));
        EXPECT_TRUE(said("resources):SECRET.LCY"));
        EXPECT_TRUE(said("Label not found within code: SETA"));
        // Only a missing key file is mentioned in a box. A wrong key shows up just as the load
        // failure checked above.
        EXPECT_EQ(said("key"), std::string(keyFile) == "none");
    }
}

// The limits count the text an enciphered file holds, not its check block: one that just
// fits loads, one byte more does not.
TEST_F(DirectivesTest, AnEncipheredIncludeCountsItsTextAgainstTheLimits)
{
    const std::vector<uint8_t> plain = Bytes({"SETA:", "A = 7", "RET"});
    const auto include = EncipherSourceImage(plain);
    ASSERT_TRUE(include);
    WriteBytes("SECRET.SCY", *include);
    const std::initializer_list<std::string_view> source = {"#INCX SECRET", "DEFINE A TYPE R",
                                                            "GOSUB SETA", "QUIT"};
    uint64_t mainBytes = 0;
    for (const std::string_view line : source) mainBytes += line.size() + 1;
    for (const uint64_t spare : {uint64_t{0}, uint64_t{1}}) {
        SCOPED_TRACE(spare);
        CompilerSettings settings;
        // One byte short when spare is 0 and an exact fit when it is 1. Were the larger enciphered
        // file counted instead of its text, the second round would be refused too.
        settings.maxSourceSize = mainBytes + plain.size() - 1 + spare;
        NewProgram();
        compiler_ = std::make_unique<TRTCompilerFull>(settings);
        const std::size_t before = Boxes().size();
        const bool compiled = CompileAndRun(source);
        const std::vector<std::string> all = Boxes();
        const std::vector<std::string> shown(all.begin() + static_cast<long>(before), all.end());
        if (spare == 1) {
            EXPECT_TRUE(compiled);
            // The streamed text is evaluated only when the check fails, so front() is not called
            // on an empty list.
            EXPECT_TRUE(shown.empty()) << shown.front();
            EXPECT_EQ(ValueOf("A"), "7");
        } else {
            // The list must not be empty for front() below, so this check has to end the test.
            // Only the first box is compared, as the missing routine may cause others.
            ASSERT_FALSE(shown.empty());
            EXPECT_EQ(shown.front().find("The source with the files it includes is larger than "),
                      0u)
                << shown.front();
        }
    }
}

TEST_F(DirectivesTest, FileManagerModeReadsTheTableInsteadOfTheDisk)
{
    test::FakeProgramServices table;
    Settings().fileMgrInUse = true;
    Write("UTIL.SRC", {"SETA:", "A = 1", "RET"});  // not looked at
    table.streams["UTIL.SRC"] = {Bytes({"SETA:", "A = 2", "RET"}), "SRC"};
    const auto library = EncipherSourceImage(Bytes({":SETB", "B = 3", "RET"}));
    ASSERT_TRUE(library);
    table.streams["TOOLS.LCY"] = {*library, "LCY"};
    // The names are looked up in upper case, with the extension added, so util finds UTIL.SRC in
    // the table. A = 2 proves that the copy on disk, which sets 1, was passed over; B = 3 shows
    // that enciphered entries are deciphered here as well. GONE costs a box and nothing more.
    ASSERT_TRUE(CompileAndRun({"#INC util", "#LIBX TOOLS", "#INC GONE", "DEFINE A,B TYPE R",
                               "GOSUB SETA", "GOSUB SETB", "QUIT"}));
    EXPECT_EQ(Boxes(), std::vector<std::string>{"The file: GONE.SRC could not be found in WQELFMGR"});
    EXPECT_EQ(ValueOf("A"), "2");
    EXPECT_EQ(ValueOf("B"), "3");
}

}  // namespace
}  // namespace qel
