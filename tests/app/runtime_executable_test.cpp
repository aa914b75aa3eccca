// The runtime executable driven from outside, headless (tests/support/runtime_process.h): a
// start without a settings file, a second start on one data folder, a start after a killed
// run, SIGTERM, a child instance started by CHAIN ... NEWRUNTIME with its parameters, and the
// data dictionary: a start without one, and a default program kept in its file-manager
// table; and both tools' answers to bad input (settings files, program files, sources), each
// with its exit status and message and within bounds of time and memory.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/program/program_file.h"
#include "core/runtime/instance_table.h"
#include "core/runtime/startup.h"
#include "tests/support/dictionary_fixture.h"
#include "tests/support/runtime_process.h"
#include "platform/codepage.h"
#include "platform/ini_file.h"
#include "platform/shared_memory.h"

namespace qel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using namespace test;

// Adds nothing to the folder fixture but a suite name of its own, and serves as the base of
// BadInputTest below.
class RuntimeExecutableTest : public RuntimeFolderTest {};

TEST_F(RuntimeExecutableTest, MissingSettingsFileWarnsAndExitsWithFailure)
{
    // No folder is given on the command line and no settings file has been written, so both places
    // the message speaks of come up empty.
    Runtime runtime(data_, {}, {system_, keys_});
    EXPECT_EQ(runtime.Wait(), 1);
    EXPECT_NE(runtime.Stderr().find(
                  "The file QELPRO.INI doesn't exist in either your default or system directory."
                  "  This program will exit, please run QL7SETUP and create the file before "
                  "continuing."),
              std::string::npos)
        << runtime.Stderr();
}

TEST_F(RuntimeExecutableTest, SettingsFileInSystemFolderIsUsed)
{
    // No settings file in the folder given: the system folder's names the default program.
    WriteText(folder_ / "system" / "QELPRO.INI", "[Setup]\nDfltRunPrg=MISSING.RUN\n");
    // The data folder is passed by its full path and holds no settings file. MISSING.RUN is named
    // in the system folder's file alone, so its appearance in the error proves which file was
    // read.
    Runtime runtime(data_, {data_.string()}, {system_, keys_});
    EXPECT_EQ(runtime.Wait(), kExitProgramNotStarted);
    EXPECT_NE(runtime.Stderr().find("MISSING.RUN does not exist"), std::string::npos)
        << runtime.Stderr();
}

// An editor that saves "UTF-8 with BOM" puts its mark before the first section: [Setup] is
// still [Setup], and its default program runs.
TEST_F(RuntimeExecutableTest, SettingsFileSavedWithAByteOrderMarkKeepsItsFirstSection)
{
    WriteText(data_ / "P.QEL", "TRACE START 'P.TXT'\nTRACE WRITE 'ran'\nTRACE STOP\nQUIT\n");
    Compile("P.QEL", "P.RUN");
    // Were the three mark bytes taken as part of the section name, DfltRunPrg would not be found
    // under [Setup] and the program would not run. The lines also end in CR LF, which must not
    // become part of P.RUN.
    WriteText(data_ / "QELPRO.INI", "\xEF\xBB\xBF[Setup]\r\nDfltRunPrg=P.RUN\r\nMainMenu=0\r\n");
    Runtime runtime(data_, {"."}, {system_, keys_});
    EXPECT_EQ(runtime.Wait(10s), 0) << runtime.Stderr();
    // The leading newline asks for "ran" at the start of a trace line, not somewhere inside
    // another one.
    EXPECT_NE(Written("P.TXT").find("\nran"), std::string::npos) << runtime.Stderr();
}

// A runtime killed midway leaves its extra memory areas and their lock files behind; the
// next start on the folder takes them over, as fresh areas, never the dead run's bytes.
TEST_F(RuntimeExecutableTest, AreasAKilledRuntimeLeftBehindStartAfresh)
{
    // Fills the first four bytes of area 1 with stars, reports that in the trace and then loops
    // forever, so that it can end only by being killed.
    WriteText(data_ / "F.QEL", "DEFINE I TYPE R\nFILLMEM 1 START 1 NCHR 4 CHR \"*\"\n"
                               "TRACE START 'F.TXT'\nTRACE WRITE 'filled'\nTRACE STOP\n"
                               "WHILE I = 0\nENDW\nQUIT\n");
    // Lays T over the same four bytes of area 1 and traces them between brackets, so stars left by
    // the first program would show as [****].
    WriteText(data_ / "G.QEL", "DEFINE T,S TYPE A SIZE 4\nS = 'none'\nT = S\n"
                               "EQU_MID T FLD S MEM_AREA 1 START 1 NCHR 4\n"
                               "TRACE START 'G.TXT'\nTRACE WRITE '[' + T + ']'\nTRACE STOP\n"
                               "QUIT\n");
    Compile("F.QEL", "F.RUN");
    Compile("G.QEL", "G.RUN");
    // Both programs run with the same area size, so the second start asks for the same area as the
    // killed one.
    const auto settings = [&](const char* program) {
        WriteText(data_ / "QELPRO.INI", std::string("[Setup]\nDfltRunPrg=") + program +
                                            "\nMainMenu=0\n[QEL50]\nExtra Mem Area Size=1\n");
    };
    settings("F.RUN");
    {
        Runtime killed(data_, {"."}, {system_, keys_});
        // The trace line is written after FILLMEM, so once it can be read the stars are in the
        // area. Killing the runtime earlier would leave nothing to find.
        const auto end = std::chrono::steady_clock::now() + 20s;
        while (Written("F.TXT").find("filled") == std::string::npos &&
               std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(20ms);
        ASSERT_NE(Written("F.TXT").find("filled"), std::string::npos) << killed.Stderr();
    }  // killed here, its areas still mapped
    settings("G.RUN");
    Runtime again(data_, {"."}, {system_, keys_});
    ASSERT_EQ(again.Wait(10s), 0) << again.Stderr();
    const std::string written = Written("G.TXT");
    // The bracket shows that the second program reached its trace. Without this check an empty
    // file would pass the test for missing stars.
    EXPECT_NE(written.find("["), std::string::npos) << written;
    EXPECT_EQ(written.find("****"), std::string::npos) << written;
}

TEST_F(RuntimeExecutableTest, SecondPlainStartOnOneDataFolderIsRefusedAndSigtermCloses)
{
    // No default program: the main window shows and the runtime waits, as only a runtime with
    // a screen does (headless, it would have nothing to wait for).
    WriteText(data_ / "QELPRO.INI", "[Setup]\nCaption=Waiting\n");
    Runtime first(data_, {"."}, {system_, keys_, "QELPRO_HEADLESS=0"});
    // The key is made from the canonical folder path, upper-cased in code page 1252. The test has
    // to derive it just as the runtime does, or it would wait for a segment that does not appear.
    const std::string key = CentralStorageKey(UpperCase1252(fs::canonical(data_).string()));
    // The second start must wait until the first has claimed the folder, otherwise either of them
    // could win. The segment's existence is the sign of that claim.
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (!SharedSegmentExists(key) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(SharedSegmentExists(key)) << first.Stderr();

    Runtime second(data_, {"."}, {system_, keys_});
    // Status 2 sets this refusal apart from the status 1 of a start that fails over its settings
    // file.
    EXPECT_EQ(second.Wait(), 2) << second.Stderr();
    EXPECT_NE(second.Stderr().find("qelrun: You already have an instance of QEL Pro Runtime for "
                                   "this particular path: "),
              std::string::npos)
        << second.Stderr();
    // Wait gives -1 when the time runs out with the process still running, so here -1 is the
    // wanted result.
    EXPECT_EQ(first.Wait(200ms), -1) << "the first runtime must keep running";

    kill(first.pid(), SIGTERM);
    EXPECT_EQ(first.Wait(), 0) << first.Stderr();
    // A normal close removes the segment as well, so the folder is no longer marked as in use.
    EXPECT_FALSE(SharedSegmentExists(key));
}

TEST_F(RuntimeExecutableTest, RunFormIsRefused)
{
    WriteText(data_ / "QELPRO.INI", "[Setup]\n");
    // The program form is one single argument after the folder. The settings file is present, so
    // the failure cannot come from a missing one.
    Runtime runtime(data_, {".", "RUN PAYROLL"}, {system_, keys_});
    EXPECT_EQ(runtime.Wait(), 1);
    EXPECT_NE(runtime.Stderr().find("does not start a program named on its command line"),
              std::string::npos);
}

TEST_F(RuntimeExecutableTest, ChildInstanceRunsChainedProgramWithItsParameters)
{
    // keys_ is a NAME=value setting, which the shell applies to this one command when it stands in
    // front of it. The quotes keep a build path with blanks in one piece.
    const std::string ensure =
        keys_ + " '" + (BuildFolder() / "app" / "qelrun").string() + "' --ensure-keys >/dev/null";
    ASSERT_EQ(std::system(ensure.c_str()), 0);
    // The two values are passed by position: A arrives in X and B in Y, so the child's PARAM
    // fields must keep the order and the types of the parent's list.
    WriteText(data_ / "PARENT.QEL",
              "DEFINE A TYPE A SIZE 10\nDEFINE B TYPE R\nA = 'HELLO'\nB = 42\n"
              "CHAIN 'CHILD.RUN' WITH A,B NEWRUNTIME\nQUIT\n");
    WriteText(data_ / "CHILD.QEL",
              "DEFINE X TYPE A SIZE 10\nDEFINE Y TYPE R\nDEFINE LINE TYPE A SIZE 40\n"
              "DEFINE NUM TYPE A SIZE 12\nPARAM X,Y\nTRACE START 'CHILD.TXT'\nNUM = Y\n"
              "LINE = 'Child got ' - X - ' and ' - NUM\nTRACE WRITE LINE\nTRACE STOP\nQUIT\n");
    WriteText(data_ / "QELPRO.INI", "[Setup]\nDfltRunPrg=PARENT.RUN\n");
    Compile("PARENT.QEL", "PARENT.RUN");
    Compile("CHILD.QEL", "CHILD.RUN");

    Runtime parent(data_, {"."}, {system_, keys_});
    EXPECT_EQ(parent.Wait(), 0) << parent.Stderr();
    // The child outlives its parent; it ends with its program.
    const auto end = std::chrono::steady_clock::now() + 20s;
    // Waiting for the parent says nothing about the child, whose process the test does not hold.
    // The text is polled rather than the file's existence, since the file may appear before its
    // line is written.
    std::string written;
    while (std::chrono::steady_clock::now() < end) {
        written = Written("CHILD.TXT");
        if (written.find("Child got") != std::string::npos) break;
        std::this_thread::sleep_for(50ms);
    }
    // The minus sign joins after dropping the blanks at the end of its left side, so "Child got "
    // loses its last blank before HELLO, and HELLO loses its padding. The number 42 comes
    // right-aligned in ten columns, that is, eight blanks and two digits.
    EXPECT_NE(written.find("Child gotHELLO and        42"), std::string::npos) << written;
}

TEST_F(RuntimeExecutableTest, StartWithoutDictionaryEndsWithItsFatalBox)
{
    // The nodict folder is not created, so the very first table opened fails. The expected message
    // joins the folder and the table name with a backslash, even though the folder itself has
    // slashes.
    WriteText(data_ / "QELPRO.INI", "[Setup]\nDataDictPath=" + (folder_ / "nodict").string() + "\n");
    Runtime runtime(data_, {"."}, {system_, keys_});
    EXPECT_EQ(runtime.Wait(), 1);
    EXPECT_NE(runtime.Stderr().find("Data dictionary file could not be opened: " +
                                    (folder_ / "nodict").string() + "\\FILELOC.DBF"),
              std::string::npos)
        << runtime.Stderr();
    EXPECT_NE(runtime.Stderr().find("Fatal Error"), std::string::npos);
}

TEST_F(RuntimeExecutableTest, OldStyleLocationTableIsNamedAsSuch)
{
    const fs::path dict = folder_ / "dict";
    // An empty description still yields a whole set of tables. The location table is then
    // overwritten, so it must be written after the build and is the one thing wrong with this
    // dictionary.
    WriteText(data_ / "EMPTY.TXT", "");
    BuildDictionary("EMPTY.TXT", dict);
    test::WriteLocationTable(dict, 216);
    // The dictionary switch is on here, and the expected message asks for the conversion to be run
    // with it off.
    WriteText(data_ / "QELPRO.INI",
              "[Setup]\nBtrieveDictionary=1\nDataDictPath=" + dict.string() + "\n");
    Runtime runtime(data_, {"."}, {system_, keys_});
    EXPECT_EQ(runtime.Wait(), 1);
    EXPECT_NE(runtime.Stderr().find("FileLoc is incorrect (Old Style) Please run WQelBTRVcnvt "
                                    "with Btrieve Dictionary Switch off"),
              std::string::npos)
        << runtime.Stderr();
}

TEST_F(RuntimeExecutableTest, DefaultProgramRunsFromTheFileManager)
{
    WriteText(data_ / "STORED.QEL", "TRACE START 'STORED.TXT'\nTRACE WRITE 'Read from the file "
                                    "manager'\nTRACE STOP\nQUIT\n");
    Compile("STORED.QEL", "STORED.RUN");
    // STORE reads the compiled program while the dictionary is built, so the program must be
    // compiled before the build and may be deleted only after it.
    WriteText(data_ / "DICT.TXT", "STORE STORED.RUN\n");
    const fs::path dict = folder_ / "dict";
    BuildDictionary("DICT.TXT", dict);
    fs::remove(data_ / "STORED.RUN");  // only the table has it now
    // UseFileMgr=1 makes the runtime look in the file-manager table. The data folder no longer has
    // STORED.RUN, so the trace can come from nowhere else.
    WriteText(data_ / "QELPRO.INI", "[Setup]\nDfltRunPrg=STORED.RUN\nDataDictPath=" +
                                        dict.string() + "\n[FileManager]\nUseFileMgr=1\n");
    Runtime runtime(data_, {"."}, {system_, keys_});
    EXPECT_EQ(runtime.Wait(), 0) << runtime.Stderr();
    EXPECT_NE(Written("STORED.TXT").find("Read from the file manager\n"), std::string::npos)
        << runtime.Stderr();
}

// ---- Bad input: every case ends in time, with its exit status and a message that says why --

// A compiled program's field entry, changed in place: `change` gets the 77 bytes of the entry
// of the field named `field`.
void ChangeFieldEntry(const fs::path& file, const std::string& field,
                      const std::function<void(std::span<uint8_t>)>& change)
{
    std::string bytes = ReadAll(file);
    // The span looks into the storage of bytes, so whatever the callback changes is in bytes when
    // it is written back. The string must not be resized while the span is in use.
    std::span<uint8_t> image(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size());
    const std::optional<RunFileHeader> h = DecodeRunFileHeader(image);
    // A failed assertion leaves this helper but not the test that called it, which then goes on
    // with the unchanged program.
    ASSERT_TRUE(h && h->IsQwinb());
    // The field entries follow the code, constants, specs and labels. The names lie in between
    // only when the program has line information, so their size counts only then.
    std::size_t at = kRunCodeOffset + h->codeSize + h->constSize + h->specSize + h->labelSize +
                     (h->lineInfo ? h->nameSize : 0);
    // Names are stored at a fixed width, padded with blanks. Padding the wanted name as well makes
    // the comparison exact: AMOUNT does not match a longer name that begins with it.
    std::string name = field;
    name.resize(kFieldNameSize, ' ');
    // The walk ends when a whole entry no longer fits, so a search for an absent name cannot read
    // past the end of the file.
    for (; at + kFieldEntrySize <= image.size(); at += kFieldEntrySize) {
        if (std::memcmp(image.data() + at, name.data(), kFieldNameSize) != 0) continue;
        change(image.subspan(at, kFieldEntrySize));
        WriteText(file, bytes);
        return;
    }
    FAIL() << "no field " << field;
}

// Declared ahead because BadInput's setUp takes the fixture by reference, while the fixture's
// RunCases takes a list of BadInput.
class BadInputTest;

// One row of a table of cases: setUp lays out the files, then the runtime must end with status and
// have message somewhere in its stderr. An empty message is found in any text, so it checks
// nothing.
struct BadInput {
    const char* what;
    std::function<void(BadInputTest&)> setUp;
    int status;
    std::string message;
};

// Runs tables of bad inputs through the runtime. The helpers are public because the cases call
// them through a BadInputTest reference, and C++ does not let the derived test classes reach
// protected members that way.
class BadInputTest : public RuntimeExecutableTest {
public:
    const fs::path& Data() const { return data_; }
    void SettingsFile(const std::string& text) { WriteText(data_ / "QELPRO.INI", text); }
    // Writes both the settings and the compiled program, so a case that wants a damaged program
    // calls this first and changes P.RUN afterwards.
    void DefaultProgram(const std::string& source)
    {
        SettingsFile("[Setup]\nDfltRunPrg=P.RUN\n");
        WriteText(data_ / "P.QEL", source);
        Compile("P.QEL", "P.RUN");
    }

protected:
    // Runs the runtime on the data folder for each case; returns the most memory each took.
    std::vector<long> RunCases(const std::vector<BadInput>& cases)
    {
        // The figures are kept in the order of the cases, so a caller can pick them by index.
        std::vector<long> rss;
        for (const BadInput& c : cases) {
            SCOPED_TRACE(c.what);
            // The folder is emptied before each case, so a settings file or program of an earlier
            // case cannot decide the result of a later one. Anything a test puts there before
            // RunCases is lost.
            fs::remove_all(data_);
            fs::create_directories(data_);
            c.setUp(*this);
            Runtime runtime(data_, {"."}, {system_, keys_});
            // The ten seconds are part of the check: a runtime that hangs on its input gives -1
            // here instead of its exit status.
            EXPECT_EQ(runtime.Wait(10s), c.status) << runtime.Stderr();
            EXPECT_NE(runtime.Stderr().find(c.message), std::string::npos) << runtime.Stderr();
            rss.push_back(runtime.MaxRssKb());
        }
        return rss;
    }
};

TEST_F(BadInputTest, SettingsFileThatIsThereButCannotServe)
{
    // Each case must fail with its own reason rather than be taken for a missing file. The FIFO
    // has no writer, so a plain blocking open for reading would hang until the wait ran out.
    RunCases({
        {"not text",
         [](BadInputTest& t) {
             // The length is given because a string built from the bare literal would stop at the
             // NUL. It is 8 for the first line, 11 up to the equals sign, 3 control bytes and the
             // newline, 23 in all.
             t.SettingsFile(std::string("[Setup]\nDfltRunPrg=\0\x01\x02\n", 23));
         },
         kExitStartFailed,
         "QELPRO.INI cannot be read: it is not a text file (line 2 holds a NUL byte)."},
        {"larger than a settings file can be",
         [](BadInputTest& t) {
             t.SettingsFile("[Setup]\n");
             // One byte over the limit is the smallest size that must be refused. The message
             // gives the limit itself, 16777216, not the size of the file.
             fs::resize_file(t.Data() / "QELPRO.INI", IniFile::kMaxFileSize + 1);
         },
         kExitStartFailed, "QELPRO.INI cannot be read: it is larger than 16777216 bytes."},
        {"a folder", [](BadInputTest& t) { fs::create_directory(t.Data() / "QELPRO.INI"); },
         kExitStartFailed, "QELPRO.INI cannot be read: it is a folder."},
        {"a FIFO", [](BadInputTest& t) { ::mkfifo((t.Data() / "QELPRO.INI").c_str(), 0600); },
         kExitStartFailed, "QELPRO.INI cannot be read: it is not a regular file."},
        {"no default program, headless", [](BadInputTest& t) { t.SettingsFile("[Setup]\n"); },
         kExitNothingToRun, "There is nothing to run"},
    });
}

TEST_F(BadInputTest, DefaultProgramThatCannotStart)
{
    // The memory figures are kept because the check below compares two of these cases by their
    // position in the list.
    const std::vector<long> rss = RunCases({
        {"missing", [](BadInputTest& t) { t.SettingsFile("[Setup]\nDfltRunPrg=P.RUN\n"); },
         kExitProgramNotStarted, "The file name: P.RUN does not exist and can't be run."},
        {"missing, as the main menu, whose window stays hidden",
         [](BadInputTest& t) { t.SettingsFile("[Setup]\nDfltRunPrg=P.RUN\nMainMenu=1\n"); },
         kExitProgramNotStarted, "The file name: P.RUN does not exist and can't be run."},
        {"a folder",
         [](BadInputTest& t) {
             t.SettingsFile("[Setup]\nDfltRunPrg=P.RUN\n");
             fs::create_directory(t.Data() / "P.RUN");
         },
         kExitProgramNotStarted, "P.RUN cannot be read: it is a folder."},
        {"300 MB of something else, refused by its first bytes",
         [](BadInputTest& t) {
             t.SettingsFile("[Setup]\nDfltRunPrg=P.RUN\n");
             WriteText(t.Data() / "P.RUN", "PK\x03\x04");
             // Growing the file fills it with zeros after its four real bytes, up to 314572800
             // bytes, without the test having to write them.
             fs::resize_file(t.Data() / "P.RUN", std::uintmax_t{300} << 20);
         },
         kExitProgramNotStarted, "This is not a QEL Professional program."},
        {"larger than the address space can hold",
         [](BadInputTest& t) {
             t.SettingsFile("[Setup]\nDfltRunPrg=P.RUN\n");
             WriteText(t.Data() / "P.RUN", "");
             // This is 4294967296 bytes, the first size that 32 bits cannot hold. The expected
             // message stops before the limit, so the test does not depend on its value.
             fs::resize_file(t.Data() / "P.RUN", std::uintmax_t{1} << 32);
         },
         kExitProgramNotStarted, "P.RUN cannot be read: it is larger than"},
        {"a field of an unknown type",
         [](BadInputTest& t) {
             t.DefaultProgram("DEFINE AMOUNT TYPE R\nQUIT\n");
             // Only the type letter changes and the rest of the entry stays as compiled, so the
             // refusal must come from the type and must name the field.
             ChangeFieldEntry(t.Data() / "P.RUN", "AMOUNT",
                              [](std::span<uint8_t> e) { e[field_offset::kType] = 'Q'; });
         },
         kExitProgramNotStarted, "its field AMOUNT has the type letter Q"},
        {"a field wider than a number can be shown",
         [](BadInputTest& t) {
             t.DefaultProgram("DEFINE AMOUNT TYPE R\nQUIT\n");
             ChangeFieldEntry(t.Data() / "P.RUN", "AMOUNT", [](std::span<uint8_t> e) {
                 // The four bytes are read lowest first, so they make 0x7FFFFFFF, the 2147483647
                 // of the expected message and the largest signed 32-bit value.
                 std::memcpy(e.data() + field_offset::kDispLen, "\xFF\xFF\xFF\x7F", 4);
             });
         },
         kExitProgramNotStarted, "its field AMOUNT is 2147483647 characters wide"},
    });
    // The large file was never read whole: it cost no more memory than a missing one.
    ASSERT_EQ(rss.size(), 7u);
    // Index 0 is the missing program and index 3 the 300 MB one, so a new case placed before them
    // shifts both. The allowance of 100 * 1024 KB is 100 MB, well below what reading the whole
    // file would take.
    EXPECT_LT(rss[3], rss[0] + 100 * 1024);
}

TEST_F(BadInputTest, RunThatEndsOnAFatalError)
{
    // The bad position passes the compiler and fails only when GOTOL runs, so the start itself
    // succeeds. The clean run beside it shows that the same kind of program otherwise ends with 0.
    RunCases({
        {"a fatal error",
         [](BadInputTest& t) { t.DefaultProgram("DEFINE A TYPE R\nA = 1\nGOTOL 99999\nQUIT\n"); },
         kExitFatalError, "Invalid code position: 99999"},
        {"a clean run", [](BadInputTest& t) { t.DefaultProgram("DEFINE A TYPE R\nA = 1\nQUIT\n"); },
         0, ""},
    });
}

TEST_F(RuntimeExecutableTest, QelcompRefusesBadSourcesAndNamesTheLine)
{
    WriteText(data_ / "BAD.QEL", "CLRSCR\n\nX = (1\nQUIT\n");
    // The blank after \x07 is needed: B is a hex digit, so without it the compiler would read one
    // longer escape. The source holds real escape and bell characters, and the message must show
    // them as printable \x1B and \x07.
    WriteText(data_ / "ESC.QEL", "X = 'A\x1B[2J\x1B]0;title\x07 B\n");
    // The line holds 2097152 digits, far over the limit of 65536 characters. The same file serves
    // the case with a small --max-source-size, where its size is refused instead.
    WriteText(data_ / "LONG.QEL", "X = " + std::string(2u << 20, '1') + "\nQUIT\n");
    WriteText(data_ / "OK.QEL", "QUIT\n");
    Compile("OK.QEL", "OK.RUN");
    fs::create_directory(data_ / "DIR.QEL");
    // Opening /dev/full succeeds but writing to it fails for lack of space, so the compiler must
    // notice the failed write and not just a failed open.
    fs::create_symlink("/dev/full", data_ / "FULL.RUN");
    const struct {
        std::vector<std::string> args;
        int status;
        std::string message;
    } cases[] = {
        {{"BAD.QEL", "BAD.RUN"},
         1,
         "box \"FATAL ERR - File: BAD.QEL Line: 3\" 0x40010: \"The parentheses are unbalanced "
         "in this expression: (1\""},
        {{"ESC.QEL", "ESC.RUN"}, 1, "expression: X = 'A\\x1B[2J\\x1B]0;title\\x07 B\""},
        {{"LONG.QEL", "LONG.RUN"}, 1, "This line is longer than 65536 characters"},
        {{"DIR.QEL", "X.RUN"}, 1, "qelcomp: cannot read DIR.QEL: it is a folder"},
        {{"/dev/zero", "X.RUN"}, 1, "qelcomp: cannot read /dev/zero: it is not a regular file"},
        {{"LONG.QEL", "X.RUN", "--max-source-size", "1000"},
         1,
         "qelcomp: cannot read LONG.QEL: it is larger than 1000 bytes"},
        {{"OK.RUN", "X.RUN"}, 1, "qelcomp: OK.RUN is not a source text: line 1 holds a NUL byte"},
        {{"OK.QEL", "X.RUN", "--max-source-size", "many"}, 2, "usage: qelcomp"},
        // A disk that takes no more bytes: the program is not written, however small.
        {{"OK.QEL", "FULL.RUN"}, 1, "qelcomp: cannot write FULL.RUN"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0]);
        // The compiler runs in the data folder, so the relative names in the cases, and the names
        // in its messages, are those of the files written above.
        Runtime qelcomp(data_, c.args, {keys_}, "qelcomp");
        EXPECT_EQ(qelcomp.Wait(10s), c.status);
        const std::string err = qelcomp.Stderr();
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        // No control code of the source reaches the terminal, and no megabytes of it.
        EXPECT_EQ(err.find_first_of("\x07\x1B"), std::string::npos);
        // The overlong line is over 2 MB, so a message that quoted it whole would break this
        // bound.
        EXPECT_LT(err.size(), 4096u);
        // X.RUN is the target of several cases and none of them may create it, so it is checked
        // after every case, whatever its target was.
        EXPECT_FALSE(fs::exists(data_ / "X.RUN"));
    }
}

// One mistake is one error: an unclosed parenthesis is found by both the line and the
// expression pass, and the person is told of it once, with the count to match; the same
// mistake on another line is told again.
TEST_F(RuntimeExecutableTest, QelcompTellsOfEachMistakeOnce)
{
    WriteText(data_ / "TWICE.QEL", "DEFINE X TYPE I\nX = (2 +\nQUIT\nX = (2 +\n");
    Runtime qelcomp(data_, {"TWICE.QEL", "TWICE.RUN"}, {keys_}, "qelcomp");
    EXPECT_EQ(qelcomp.Wait(10s), 1);
    const std::string err = qelcomp.Stderr();
    const auto count = [&err](const std::string& text) {
        size_t n = 0;
        for (size_t at = err.find(text); at != std::string::npos; at = err.find(text, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count("The parentheses are unbalanced in this expression: (2 +"), 2u) << err;
    EXPECT_EQ(count("File: TWICE.QEL Line: 2\""), 1u) << err;
    EXPECT_EQ(count("File: TWICE.QEL Line: 4\""), 1u) << err;
    EXPECT_NE(err.find("qelcomp: TWICE.QEL: 2 error(s)"), std::string::npos) << err;
}

// A description that cannot be read, or that breaks a rule, writes no dictionary: a folder
// named by mistake must not read as an empty description, which would replace the tables with
// default messages alone.
TEST_F(RuntimeExecutableTest, QeldictRefusesADescriptionItCannotRead)
{
    WriteText(data_ / "GOOD.TXT", "FILE CUST\n FIELD CUSTNO A 6\nEND\n");
    WriteText(data_ / "STORES.TXT", "FILE CUST\n FIELD CUSTNO A 6\nEND\nSTORE PROGS\n");
    // The third line gives 5 decimals for a size of 3. FULL.TXT tests the border, where decimals
    // equal to the size are refused as well.
    WriteText(data_ / "DECS.TXT", "FILE CUST\n FIELD CUSTNO A 6\n FIELD A N 3 5\nEND\n");
    WriteText(data_ / "FULL.TXT", "FILE CUST\n FIELD B N 3 3\nEND\n");
    fs::create_directory(data_ / "DIR.TXT");
    fs::create_directory(data_ / "PROGS");
    const struct {
        std::string description;
        int status;
        std::string message;
    } cases[] = {
        {"DIR.TXT", 1, "qeldict: cannot read DIR.TXT: it is a folder"},
        {"/dev/zero", 1, "qeldict: cannot read /dev/zero: it is not a regular file"},
        {"STORES.TXT", 1, "line 4: the file to store cannot be read: PROGS: it is a folder"},
        {"DECS.TXT", 1, "line 3: the decimals of A must be fewer than its size 3"},
        {"FULL.TXT", 1, "line 2: the decimals of B must be fewer than its size 3"},
        {"GOOD.TXT", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        // The loop variable is a reference into the array, so the subtraction gives the case's
        // index, from 0 to 5. With a folder of its own, no case can find tables that another one
        // wrote.
        const fs::path out = folder_ / ("dict-" + std::to_string(&c - cases));
        Runtime qeldict(data_, {out.string(), c.description}, {}, "qeldict");
        EXPECT_EQ(qeldict.Wait(10s), c.status);
        const std::string err = qeldict.Stderr();
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        // Works in both directions: a refused description must leave no FILEDICT.DBF, and the good
        // one must produce it.
        EXPECT_EQ(fs::exists(out / "FILEDICT.DBF"), c.status == 0);
    }
}

}  // namespace
}  // namespace qel
