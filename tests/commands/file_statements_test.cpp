// The file statements that choose files, ask about them and manage whole files: SRCH, SETACT,
// ULKALL, RCN, IFDUP, IFNA, DELF, RENF, CDPATH and INIFLE.
#include <fstream>

#include "core/shared/runtime_settings.h"
#include "data/dictionary/dict_builder.h"
#include "data/dictionary/dictionary.h"
#include "tests/commands/commands_fixture.h"

namespace qel::test {
namespace {

// Each TEST_P of this class runs once with kTableNames and once with kRecmanNames. The parameter
// supplies the engine to open and the spellings of file, key and slot that the statement text is
// built from, so one body holds both engines to the same results. The TEST_F cases below run once,
// on the plain fixture.
class FileStatements : public CommandsFixture, public ::testing::WithParamInterface<FileNames> { };

TEST_P(FileStatements, SrchSetsTheDefaultSearchFileAndKeyAndClearsThem)
{
    const FileNames& f = GetParam();
    const int32_t h = Open(f.engine);
    ASSERT_TRUE(RunFile({std::string("SRCH ") + f.fd + " KEY " + f.qtyKey}));
    EXPECT_EQ(program().files.searchFile, h);
    // The statement names the key by f.qtyKey, and it must arrive as key number 2. A bare SRCH
    // then sets both search fields back to 0.
    EXPECT_EQ(program().files.searchKey, 2);
    EXPECT_EQ(program().files.lastFile, h);
    ASSERT_TRUE(RunFile({"SRCH"}));
    EXPECT_EQ(program().files.searchFile, 0);
    EXPECT_EQ(program().files.searchKey, 0);
}

TEST_P(FileStatements, RcnGivesTheRecordPositionAndFindsByIt)
{
    const FileNames& f = GetParam();
    const int32_t h = Open(f.engine);
    ASSERT_TRUE(Seek(f, "P00003"));
    ASSERT_TRUE(RunFile({"DEFINE P TYPE R", std::string("RCN ") + f.fd + " RCN P"}));
    EXPECT_EQ(Int("P"), manager().RecordPosition(h));
    // Moving to P00001 first matters: the file would otherwise still stand on P00003, and the
    // final check would pass even if RCN with SET did nothing. Without SET the statement fills P;
    // with SET it reads P and finds by it.
    ASSERT_TRUE(Seek(f, "P00001"));
    ASSERT_TRUE(RunFile({std::string("RCN ") + f.fd + " RCN P SET"}));
    EXPECT_EQ(manager().LastStatus(), 0);
    EXPECT_EQ(TrimRight(Id(f.engine)), "P00003");
}

TEST_P(FileStatements, UlkallReleasesTheProgramsLocks)
{
    const FileNames& f = GetParam();
    // Opened with record locks, so the find itself leaves P00002 held. The FileState(3) assertion
    // before ULKALL proves there is a lock to release.
    const int32_t h = Open(f.engine, "R");
    ASSERT_TRUE(Seek(f, "P00002"));
    ASSERT_TRUE(manager().FileState(3, h));
    ASSERT_TRUE(RunFile({"ULKALL"}));
    EXPECT_FALSE(manager().FileState(3, h));
}

// IFDUP asks whether another record holds the current record's value of a key; IFNA
// whether no record is current.
TEST_P(FileStatements, IfdupAndIfnaBranch)
{
    const FileNames& f = GetParam();
    Open(f.engine);
    struct Case {
        const char* id;
        bool duplicate;
    } cases[] = {{"P00002", true}, {"P00003", true}, {"P00001", false}, {"P00004", false}};
    for (const Case& c : cases) {
        ASSERT_TRUE(Seek(f, c.id));
        ASSERT_TRUE(RunFile({"DEFINE R TYPE R", "R = 0", std::string("IFDUP ") + f.qtyKey + " DO",
                             "R = 1", "ENDIF"}));
        EXPECT_EQ(Int("R"), c.duplicate ? 1 : 0) << c.id;
        EXPECT_EQ(TrimRight(Id(f.engine)), c.id) << "the record stays";
    }
    // Uses the field R that the loop above defined, and sets it to 0 on each call so that a 1 can
    // only come from the IFNA branch just run.
    const auto ifna = [&] {
        EXPECT_TRUE(RunFile({"R = 0", std::string("IFNA ") + f.slot + " DO", "R = 1", "ENDIF"}));
        return Int("R") == 1;
    };
    EXPECT_FALSE(ifna());
    // No record has the id P00009, so the failed find leaves no record current and IFNA changes
    // its answer.
    ASSERT_TRUE(RunLines({"FINDV M FNUM H KEY @1 VAL \"P00009\""}));
    EXPECT_TRUE(ifna());
}

// SETACT makes a file the active one of a shared buffer; without FILE it forgets the
// program's current file.
TEST_F(CommandsFixture, SetactChoosesTheActiveFileOfASharedBuffer)
{
    const int32_t first = Open(kRecman);
    ASSERT_TRUE(RunLines({"DEFINE H2 TYPE R", "OPENV \"STOCK.B\" FNUM H2"}));
    const int32_t second = Int("H2");
    ASSERT_NE(second, 0);
    // Two opens of the same file have separate handles but one shared-buffer entry. Entry numbers
    // count from 1, hence the entry - 1 when fileTable is indexed below.
    const int32_t entry = manager().Slot(first)->entryIndex;
    ASSERT_EQ(manager().Slot(second)->entryIndex, entry);
    ASSERT_TRUE(Compile({"SETACT " + std::to_string(entry) + " FILE STOCK"}));
    // The compiled FILE operand is overwritten with the field H2 before the run, so the statement
    // receives the second open's handle. This must fall between Compile and Run, and it relies on
    // SETACT being the instruction at start().
    const Instruction in = *program().FetchInstruction(start());
    program().WriteSpec(in.specOffset + SetactRecord::kFile, Field("H2").Bytes());
    Run();
    EXPECT_EQ(program().files.fileTable[static_cast<std::size_t>(entry - 1)].activeHandle,
              static_cast<uint32_t>(second));
    EXPECT_EQ(program().files.lastFile, second);

    // A nonzero key is planted so that the 0 expected afterwards shows it was cleared; lastFile is
    // already nonzero from the step above.
    program().files.lastKey = 3;
    ASSERT_TRUE(RunFile({"SETACT 1"}));
    EXPECT_EQ(program().files.lastFile, 0);
    EXPECT_EQ(program().files.lastKey, 0);
}

INSTANTIATE_TEST_SUITE_P(BothEngines, FileStatements, ::testing::Values(kTableNames, kRecmanNames),
                         [](const auto& info) { return std::string(info.param.engine.name); });

// DELF and RENF say how they did only through the last status, never with a box.
TEST_F(CommandsFixture, DelfAndRenfSetTheLastStatus)
{
    const auto make = [&](const char* name, const char* text) {
        std::ofstream(folder() / name) << text;
    };
    make("GONE.TXT", "x");
    make("OLD.TXT", "moved");
    make("TAKEN.TXT", "mine");
    make("OTHER.TXT", "theirs");
    std::filesystem::create_directory(folder() / "SUB");
    // The rows run in order and build on each other: the first deletes GONE.TXT, so the same line
    // gives 12 the second time. A folder gives 1, a rename onto an existing file 59, and a rename
    // of a missing file 12.
    struct Case {
        const char* line;
        int32_t status;
    } cases[] = {
        {"DELF \"C:\\GONE.TXT\"", 0},
        {"DELF \"C:\\GONE.TXT\"", 12},
        {"DELF \"C:\\SUB\"", 1},
        {"RENF \"C:\\OLD.TXT\" TO \"C:\\NEW.TXT\"", 0},
        {"RENF \"C:\\OTHER.TXT\" TO \"C:\\TAKEN.TXT\"", 59},
        {"RENF \"C:\\NONE.TXT\" TO \"C:\\X.TXT\"", 12},
    };
    const std::size_t boxes = Boxes().size();
    for (const Case& c : cases) {
        // No row expects -1, so a statement that failed to set a status could not pass on the
        // value left by the row before.
        manager().SetLastStatus(-1);
        ASSERT_TRUE(RunFile({c.line}));
        EXPECT_EQ(manager().LastStatus(), c.status) << c.line;
    }
    EXPECT_EQ(Boxes().size(), boxes);
    const auto read = [&](const char* name) {
        std::ifstream in(folder() / name);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    // The files on disk must agree with the statuses. TAKEN.TXT and OTHER.TXT began with different
    // text, so the refused rename is seen to have changed neither.
    EXPECT_FALSE(std::filesystem::exists(folder() / "GONE.TXT"));
    EXPECT_TRUE(std::filesystem::is_directory(folder() / "SUB"));
    EXPECT_FALSE(std::filesystem::exists(folder() / "OLD.TXT"));
    EXPECT_EQ(read("NEW.TXT"), "moved");
    EXPECT_EQ(read("TAKEN.TXT"), "mine");
    EXPECT_EQ(read("OTHER.TXT"), "theirs");
}

// CDPATH reopens the dictionary's tables from the new folder and leaves the program's files
// open; a folder that cannot serve them is fatal and the tables stay where they were.
TEST_F(CommandsFixture, CdpathMovesTheDictionaryAndLeavesTheProgramsFiles)
{
    const std::filesystem::path moved = folder() / "NEWDICT";
    std::filesystem::create_directory(moved);
    std::string error;
    std::string text = DictionaryText();
    // The 23 is the exact length of the text searched for. Message 600 now differs between the two
    // dictionaries, so reading it later tells which one is open.
    text.replace(text.find("MESSAGE 600 Save @ now?"), 23, "MESSAGE 600 Moved @ now");
    const auto description = dict::ParseDictionaryDescription(text, moved, error);
    ASSERT_TRUE(description) << error;
    ASSERT_TRUE(dict::WriteDictionary(*description, moved, dict::DictForm::DBase, error)) << error;

    const int32_t h = Open(kRecman);
    ASSERT_EQ(h, 1) << "the program's file sits in slot 1";
    // Cleared first so that the check after the statement reports this CDPATH and nothing earlier.
    Settings().fatalErrorReported = false;
    ASSERT_TRUE(RunFile({"CDPATH \"C:\\NEWDICT\""}));
    EXPECT_FALSE(Settings().fatalErrorReported);
    // The folder was given without a final backslash; both copies of the path hold it with one.
    EXPECT_EQ(manager().dictionary().settings().dataDictPath, "C:\\NEWDICT\\");
    EXPECT_EQ(Settings().dataDictPath, "C:\\NEWDICT\\");
    EXPECT_EQ(manager().dictionary().ErrorMessage(600).value_or(""), "Moved @ now");
    EXPECT_TRUE(manager().SlotInUse(h));
    EXPECT_EQ(manager().LookupLocation("STOCK", "B"), 0);

    ASSERT_TRUE(RunFile({"CDPATH \"C:\\NOWHERE\""}));
    EXPECT_TRUE(Settings().fatalErrorReported);
    EXPECT_TRUE(Shown("could not be opened in the new dictionary folder"));
    // The folder that stays is NEWDICT, where the first CDPATH led, so the path and message 600
    // must still be the moved ones.
    EXPECT_EQ(manager().dictionary().settings().dataDictPath, "C:\\NEWDICT\\");
    EXPECT_EQ(manager().dictionary().ErrorMessage(600).value_or(""), "Moved @ now");
    EXPECT_TRUE(manager().SlotInUse(h));
}

// INIFLE makes a record-manager file from the specification's bytes; a file it cannot make
// is warning 135 with the file's name.
TEST_F(CommandsFixture, InifleCreatesARecordManagerFileFromItsSpecification)
{
    ASSERT_TRUE(RunLines({"DEFINE S TYPE A SIZE 32"}));
    // The buffer is as long as the field S, so writing it fills S exactly; a longer one would run
    // past the field. The values poked in describe 20-byte records, 1024-byte pages and one key,
    // whose 4-byte segment follows the header.
    std::vector<uint8_t> spec(32, 0);
    std::span<uint8_t> s(spec);
    pokeLE<uint16_t>(s, rm::spec::kRecordLength, 20);
    pokeLE<uint16_t>(s, rm::spec::kPageSize, 1024);
    pokeLE<uint16_t>(s, rm::spec::kKeyCount, 1);
    pokeLE<uint16_t>(s, rm::spec::kHeaderSize + rm::spec::kSegPosition, 1);
    pokeLE<uint16_t>(s, rm::spec::kHeaderSize + rm::spec::kSegLength, 4);
    ProgramMemory().writeBytes(Resolve(program(), Field("S")).data, spec);

    ASSERT_TRUE(RunFile({"INIFLE \"C:\\MADE.B\" SPECS S"}));
    EXPECT_EQ(manager().LastStatus(), 0);
    EXPECT_TRUE(std::filesystem::exists(folder() / "MADE.B"));

    // NOFOLDER is never created, so the same specification that worked above now fails because of
    // the path alone.
    ASSERT_TRUE(RunFile({"INIFLE \"C:\\NOFOLDER\\MADE.B\" SPECS S"}));
    EXPECT_NE(manager().LastStatus(), 0);
    EXPECT_TRUE(Shown("The file could not be created: C:\\NOFOLDER\\MADE.B"));
}

}  // namespace
}  // namespace qel::test
