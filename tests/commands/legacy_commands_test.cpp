// The statements kept for programs of the older character-mode product, through compiled
// programs: the sequential files (SSPCF, OPNO, PUT_FLD, CLSO, RDREC), the extra memory areas
// (FILLMEM, SORT3, EQU_MID's source), saved screens, EQU_MID, EQU_DAY and EQU_XMT.
#include <sys/file.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "core/runtime/program_control_state.h"
#include "core/shared/runtime_services.h"
#include "tests/manager/find_fixture.h"
#include "tests/support/fake_control_services.h"

namespace qel::test {
namespace {

using files::TrimRight;

// Extra memory areas 1 and 2 of 100 bytes each, filled with dots; 3 and 4 do not exist.
class HundredByteAreas final : public ExtraAreas {
public:
    // Areas start out as dots, so a test sees both what a statement wrote and which bytes it left
    // alone.
    HundredByteAreas()
    {
        for (VAddr& a : blocks) {
            a = ProgramMemory().allocate(kSize);
            ProgramMemory().fill(a, kSize, '.');
        }
    }
    ~HundredByteAreas() override
    {
        for (VAddr a : blocks) ProgramMemory().free(a);
    }
    // Areas are numbered from 1, so area n lives in blocks[n - 1]. An empty result stands for an
    // area that does not exist, which the tests reach with area 3.
    std::optional<ExtraAreaView> Area(int n) override
    {
        if (n < 1 || n > 2) return std::nullopt;
        return ExtraAreaView{blocks[static_cast<std::size_t>(n - 1)], kSize};
    }
    // Copies the first count bytes of area n out of program memory. Neither argument is checked: n
    // must be 1 or 2, and count at most kSize.
    std::string Text(int n, std::size_t count = kSize) const
    {
        std::string text(count, '\0');
        ProgramMemory().readBytes(blocks[static_cast<std::size_t>(n - 1)],
                                  std::span(reinterpret_cast<uint8_t*>(text.data()), count));
        return text;
    }

    static constexpr uint32_t kSize = 100;
    // Public, because tests write to the areas directly: they refill them between cases and plant
    // values for a statement to read.
    std::array<VAddr, 2> blocks{};
};

// Closes a replaced sequential file through the manager, as the runtime's services do.
class SequentialProgramServices final : public NullProgramServices {
public:
    std::string CloseProgramFiles(TPrgData& program) override
    {
        return Services().dataManager->CloseProgramFiles(program);
    }
    void CloseFile(int32_t handle) override
    {
        Services().dataManager->CloseFile(handle, true, false);
    }
};

// Runs each test with the two areas and the closing services installed. Services() keeps plain
// pointers to the members below, so the fixture must detach the areas before those members are
// destroyed.
class LegacyCommands : public FindFixture {
protected:
    void SetUp() override
    {
        FindFixture::SetUp();
        // A fatal assertion in the base SetUp leaves only that function, so without this check the
        // set-up would carry on with a half-built fixture.
        if (HasFatalFailure()) return;
        Services().programs = &services_;
        Services().extraAreas = &areas_;
    }
    void TearDown() override
    {
        // Detached first, so that nothing run by the base TearDown or later reaches areas_ through
        // the services.
        Services().extraAreas = nullptr;
        FindFixture::TearDown();
    }
    // The boxes shown while the lines ran in a fresh program.
    std::vector<std::string> BoxesOf(std::vector<std::string> lines)
    {
        Fresh();
        // Counted after Fresh, so boxes from earlier programs, or from replacing the last one, are
        // not taken for boxes of these lines.
        const std::size_t shown = Boxes().size();
        // EXPECT and not ASSERT: a fatal assertion can only be used in a function that returns
        // void.
        EXPECT_TRUE(RunFile(std::move(lines)));
        const std::vector<std::string> all = Boxes();
        return {all.begin() + static_cast<std::ptrdiff_t>(shown), all.end()};
    }
    // Compiles and runs the lines in the current program without calling Fresh, so a test can run
    // several pieces one after another against the same program. When the lines do not compile,
    // nothing runs and the result is false.
    bool RunFile(std::vector<std::string> lines)
    {
        if (!Compile(std::move(lines))) return false;
        Run();
        return true;
    }
    // Reads in binary mode, so the CR LF line ends can be compared. A missing file gives an empty
    // string just as an empty file does, so a test that a file is gone has to ask exists instead.
    std::string FileBytes(const std::string& name)
    {
        std::ifstream in(folder() / name, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

    HundredByteAreas areas_;
    SequentialProgramServices services_;
};

using Boxes_ = std::vector<std::string>;
const std::string kNoFile = "There is no open file or record buffer for this operation.";
const std::string kBadPosition = "The sequential file position must be 1, 2 or 3.";
const std::string kOutsideArea = "The range lies outside the extra memory area.";
const std::string kBadArea = "The extra memory area must be 1 to 4, and it must exist.";

TEST_F(LegacyCommands, SequentialFilesAreOpenedChosenWrittenAndClosed)
{
    std::ofstream(folder() / "first.txt", std::ios::binary) << "";
    std::ofstream(folder() / "second.txt", std::ios::binary) << "";
    Fresh();
    const std::size_t shown = Boxes().size();
    ASSERT_TRUE(RunFile({
        "DEFINE REC TYPE A SIZE 40", "DEFINE N TYPE A SIZE 10", "DEFINE Q TYPE R",
        "SSPCF 4",                     // refused: position 1 stays chosen
        "PUT_FLD N",                   // nothing open there yet
        "OPNO \"C:\\first.txt\" TYPE X SIZE 40 BUFF REC",
        "SSPCF 2",
        "OPNO \"C:\\second.txt\" TYPE X SIZE 40 BUFF REC",
        "SSPCF 0",                     // position 1 again
        "N = \"Ada\"", "Q = 7", "PUT_FLD N", "PUT_FLD Q", "SAVE FIRST NOCNF",
        "CLSO",
        "SSPCF 2", "PUT_FLD Q", "SAVE SECOND NOCNF",
        "CLSO Y",
        "CLSO",                        // the position is empty now
    }));
    const std::vector<std::string> all = Boxes();
    // The three boxes come from SSPCF 4, from the PUT_FLD before the first OPNO, and from the last
    // CLSO. All the statements between them run without a box.
    EXPECT_EQ(Boxes_(all.begin() + static_cast<std::ptrdiff_t>(shown), all.end()),
              (Boxes_{kBadPosition, kNoFile, kNoFile}));
    // The alpha value is quoted without the blanks that pad N to 10, the number stands bare, and
    // the line ends after the 7 instead of filling the 40-byte record.
    EXPECT_EQ(FileBytes("first.txt"), "\"Ada\",7\r\n");
    // CLSO Y deletes the file it closes, even though a record had just been saved to it.
    EXPECT_FALSE(std::filesystem::exists(folder() / "second.txt"));
}

TEST_F(LegacyCommands, OpnoHoldsItsFileAndRefusesWhatItCannotOpenSafely)
{
    std::ofstream(folder() / "held.txt", std::ios::binary) << "x\r\n";
    // A flock lock belongs to the open file description, so this second open conflicts with OPNO's
    // own although both are in one process.
    const int other = ::open((folder() / "held.txt").c_str(), O_RDWR);
    ASSERT_GE(other, 0);
    // LOCK_NB makes a lock that cannot be had fail the test at once instead of hanging it.
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    const std::string longName(120, 'L');
    struct Case {
        const char* why;
        std::string line;
        std::string name;
    } cases[] = {
        {"held by another", "OPNO \"C:\\held.txt\" SIZE 10 BUFF REC", "C:\\held.txt"},
        {"missing", "OPNO \"C:\\none.txt\" SIZE 10 BUFF REC", "C:\\none.txt"},
        // A record longer than its buffer would be read past the field.
        {"short buffer", "OPNO \"C:\\free.txt\" SIZE 41 BUFF REC", "C:\\free.txt"},
        // Never cut to a shorter name that another file may have.
        {"long name", "OPNO \"C:\\" + longName + ".txt\" SIZE 10 BUFF REC",
         "C:\\" + longName + ".txt"},
    };
    // The file exists and is free, so the short-buffer case can only be refused for its size: 41
    // bytes against REC's 40.
    std::ofstream(folder() / "free.txt", std::ios::binary) << "";
    // The file a name cut to 80 characters would open: the drive, a backslash and 77 letters.
    std::ofstream(folder() / longName.substr(0, 77), std::ios::binary) << "";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // The second box comes from CLSO and shows that the refused OPNO left nothing open at the
        // position.
        EXPECT_EQ(BoxesOf({"DEFINE REC TYPE A SIZE 40", c.line, "CLSO"}),
                  (Boxes_{"The text file could not be opened: " + c.name, kNoFile}));
    }
    ::close(other);

    // Once it is free, a second OPNO of the same file, from another position, is refused.
    EXPECT_EQ(BoxesOf({"DEFINE REC TYPE A SIZE 40", "OPNO \"C:\\held.txt\" SIZE 10 BUFF REC",
                       "SSPCF 3", "OPNO \"C:\\held.txt\" SIZE 10 BUFF REC"}),
              (Boxes_{"The text file could not be opened: C:\\held.txt"}));
}

// Position 1 still remembers a handle that now belongs to second.txt. PUT_FLD and CLSO Y there
// must both be refused: going by the handle number alone, CLSO Y would delete position 2's file.
TEST_F(LegacyCommands, APositionWhoseFileWasClosedElsewhereNamesNoOtherFile)
{
    std::ofstream(folder() / "first.txt", std::ios::binary) << "";
    std::ofstream(folder() / "second.txt", std::ios::binary) << "kept\r\n";
    // CLOSE frees the handle position 1 holds, and the next OPNO is given that handle.
    EXPECT_EQ(BoxesOf({"DEFINE REC TYPE A SIZE 40", "OPNO \"C:\\first.txt\" SIZE 10 BUFF REC",
                       "CLOSE FIRST", "SSPCF 2", "OPNO \"C:\\second.txt\" SIZE 10 BUFF REC",
                       "SSPCF 1", "PUT_FLD REC", "CLSO Y"}),
              (Boxes_{kNoFile, kNoFile}));
    // A deleted file would read as empty here, so this shows both that second.txt still exists and
    // that its line is unchanged.
    EXPECT_EQ(FileBytes("second.txt"), "kept\r\n");
}

TEST_F(LegacyCommands, ASequentialFileLetsGoOfItsBufferWhenTheProgramFreesIt)
{
    // REC's storage goes back and X is given it: the file neither writes into X nor from it.
    std::ofstream(folder() / "seq.txt", std::ios::binary) << "";
    std::ofstream(folder() / "out.txt", std::ios::binary) << "";
    const Boxes_ boxes = BoxesOf({
        "DEFINE REC,X TYPE A SIZE 10", "DEFINE N TYPE A SIZE 10", "DEFINE Y TYPE A SIZE 40",
        "ALLOC REC TYPE A LEN 40", "OPNO \"C:\\seq.txt\" TYPE X SIZE 40 BUFF REC",
        "DEALOC REC", "ALLOC X TYPE A LEN 40", "X = \"keep\"", "N = \"Ada\"",
        "PUT_FLD N", "CLSO",
        "SSPCF 2", "OPNO \"C:\\out.txt\" TYPE X SIZE 40 BUFF Y", "PUT_FLD X",
        "SAVE OUT NOCNF", "CLSO"});
    // The one box is from PUT_FLD N, which has no record buffer left to write to. The CLSO after
    // it shows none, so the file itself was still open and closed normally.
    EXPECT_EQ(boxes, (Boxes_{kNoFile}));
    EXPECT_EQ(FileBytes("seq.txt"), "");
    // X went to the second file after the refused PUT_FLD N, so its value here proves that Ada was
    // not written into the storage X took over.
    EXPECT_EQ(FileBytes("out.txt"), "\"keep\"\r\n");

    // Saving the record it no longer has ends the program, as for any file without one.
    EXPECT_EQ(BoxesOf({"DEFINE REC TYPE A SIZE 10", "ALLOC REC TYPE A LEN 40",
                       "OPNO \"C:\\seq.txt\" TYPE X SIZE 40 BUFF REC", "DEALOC REC",
                       "SAVE SEQ NOCNF"}),
              (Boxes_{kNoFile}));
    EXPECT_EQ(FileBytes("seq.txt"), "");
}

TEST_F(LegacyCommands, RdrecAndWtrecSayOnceThatTheyMoveNoRecord)
{
    std::ofstream(folder() / "seq.txt", std::ios::binary) << "";
    // With no file open, the usual refusal comes before any word about support.
    EXPECT_EQ(BoxesOf({"RDREC"}), (Boxes_{kNoFile}));
    // Three record statements run here but only the first shows a box; the WTREC and the second
    // RDREC stay silent.
    EXPECT_EQ(BoxesOf({"DEFINE REC TYPE A SIZE 40", "OPNO \"C:\\seq.txt\" SIZE 10 BUFF REC",
                       "RDREC", "WTREC", "RDREC"}),
              (Boxes_{"RDREC is not supported: no record is moved."}));
}

TEST_F(LegacyCommands, FillmemFillsWithinTheAreaOnly)
{
    struct Case {
        const char* options;
        std::vector<std::string> boxes;
        std::string head, tail;  // bytes 1..2 and 89..100 of area 1 afterwards
    } cases[] = {
        {"1 START 91 NCHR 10", {}, "..", "..**********"},
        {"1 START 91 NCHR 11", {kOutsideArea}, "..", "............"},
        {"1 START 0 NCHR 2", {}, "**", "............"},  // 0 counts as 1
        {"1 START 91 NCHR 0", {}, "..", "............"},
        {"1 START 91 NCHR M", {kOutsideArea}, "..", "............"},
        {"1 START M NCHR 2", {kOutsideArea}, "..", "............"},
        {"3 START 1 NCHR 1", {kOutsideArea}, "..", "............"},  // not created
        {"5 START 1 NCHR 1", {kBadArea}, "..", "............"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        // BoxesOf renews the program but not the areas, so the stars of the case before must be
        // wiped here.
        ProgramMemory().fill(areas_.blocks[0], HundredByteAreas::kSize, '.');
        // START 91 with NCHR 10 ends on byte 91 + 10 - 1 = 100, the last one. NCHR 11 would end on
        // 101 and is refused whole, with no part of it filled. A start of 0 is accepted, but the
        // negative M is refused both as a start and as a count.
        EXPECT_EQ(BoxesOf({"DEFINE M TYPE R", "M = -5",
                           std::string("FILLMEM ") + c.options + " CHR \"*\""}),
                  c.boxes);
        EXPECT_EQ(areas_.Text(1, 2), c.head);
        // Offset 88 is byte 89, so the expected tail is bytes 89 and 90 followed by the ten bytes
        // from 91 on.
        EXPECT_EQ(areas_.Text(1).substr(88), c.tail);
    }
}

TEST_F(LegacyCommands, Sort3KeepsRecordsInOrderAndEqualOnesAfter)
{
    // DO 0 sets up the field and length, and each DO 1 inserts K's value of that moment. The area
    // goes from B1 to A1B1, then A1B1C1, and last B2 moves C1 up to give A1B1B2C1.
    EXPECT_EQ(BoxesOf({"DEFINE K TYPE A SIZE 2", "SORT3 1 FLD K SIZE 2 DO 0", "K = \"B1\"",
                       "SORT3 1 FLD K SIZE 2 DO 1", "K = \"A1\"", "SORT3 1 DO 1", "K = \"C1\"",
                       "SORT3 1 DO 1", "K = \"B2\"", "SORT3 1 DO 1"}),
              Boxes_{});
    EXPECT_EQ(areas_.Text(1, 10), "A1B1B2C1..");
}

TEST_F(LegacyCommands, Sort3ReadsItsFieldWhereItLivesNowAndWithinItsLength)
{
    // K gets new storage after the set-up, and its old block goes to X.
    EXPECT_EQ(BoxesOf({"DEFINE K,X TYPE A SIZE 1", "ALLOC K TYPE A LEN 1",
                       "SORT3 1 FLD K SIZE 1 DO 0", "DEALOC K",
                       "ALLOC X TYPE A LEN 1", "ALLOC K TYPE A LEN 1", "X = \"Z\"", "K = \"B\"",
                       "SORT3 1 DO 1", "K = \"A\"", "SORT3 1 DO 1"}),
              Boxes_{});
    // Had SORT3 kept the address K had at the set-up, it would have read X's Z instead of B and A.
    EXPECT_EQ(areas_.Text(1, 3), "AB.");

    // A length beyond the field is cut to it, and said so.
    ProgramMemory().fill(areas_.blocks[1], HundredByteAreas::kSize, '.');
    EXPECT_EQ(BoxesOf({"DEFINE K TYPE A SIZE 2", "K = \"QQ\"", "SORT3 2 FLD K SIZE 50 DO 0",
                       "SORT3 2 DO 1"}),
              (Boxes_{"SORT3: the record length 50 is longer than its field; the field's 2 "
                      "bytes are used."}));
    // K already held QQ at the set-up, yet it appears once: DO 0 stores no record. The dot after
    // it shows that no byte past the field's two was copied.
    EXPECT_EQ(areas_.Text(2, 3), "QQ.");

    // The first box is for area 3, which does not exist. The second is for area 1, which does
    // exist but was not set up in this program; the set-up made by the earlier program does not
    // carry over. Neither box ends the program.
    EXPECT_EQ(BoxesOf({"DEFINE K TYPE A SIZE 2", "SORT3 3 FLD K SIZE 2 DO 0", "SORT3 1 DO 1"}),
              (Boxes_{kBadArea, kBadArea}));
}

TEST_F(LegacyCommands, Sort3OnAFullAreaLosesTheLastRecordAndRefusesPastTheEnd)
{
    // Fifty 2-byte records fill the area exactly.
    std::vector<std::string> lines = {"DEFINE K TYPE A SIZE 2", "DEFINE I TYPE R",
                                      "SORT3 2 FLD K SIZE 2 DO 0", "K = \"M0\"", "I = 0",
                                      "WHILE I < 50", "SORT3 2 DO 1", "I = I + 1", "ENDW",
                                      "K = \"Z9\"", "SORT3 2 DO 1", "K = \"A0\"", "SORT3 2 DO 1"};
    // Only Z9 is refused: it sorts after all fifty records, so its place would begin at byte 101.
    // A0 goes in at the front without a box, and the last M0 drops off the end.
    EXPECT_EQ(BoxesOf(lines), (Boxes_{kOutsideArea}));
    const std::string area = areas_.Text(2);
    EXPECT_EQ(area.substr(0, 4), "A0M0");
    // Offset 96 is where the 49th record begins, so these are the last two records; the shift kept
    // them whole and on their 2-byte bounds.
    EXPECT_EQ(area.substr(96), "M0M0");
}

TEST_F(LegacyCommands, EquMidCopiesPartOfAValueIntoAnAlphaOrPackedTarget)
{
    // Only bytes 1 to 5 become x, so the four bytes from 4 on read as two x and two dots. That
    // tells the area's bytes from those of S, which the same case also names.
    ProgramMemory().fill(areas_.blocks[0], 5, 'x');
    struct Case {
        const char* options;
        const char* expected;
    } cases[] = {
        {"FLD S START 3 NCHR 10", "CDEFG     "},
        {"FLD S START 0 NCHR 2", "AB        "},
        {"FLD S START 9 NCHR 2", "          "},  // past the end: nothing copied
        {"FLD S START 2 NCHR 0", "          "},
        {"FLD W START 1 NCHR 10", "03/15/24  "},
        {"FLD Q START 1 NCHR 3", "          "},  // a number is no source
        {"FLD S MEM_AREA 1 START 4 NCHR 4", "xx..      "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        // T begins full of question marks, so a result of blanks proves that EQU_MID clears the
        // target even when it copies nothing.
        EXPECT_EQ(BoxesOf({"DEFINE T TYPE A SIZE 10", "DEFINE S TYPE A SIZE 7",
                           "DEFINE W TYPE D", "DEFINE Q TYPE R", "S = \"ABCDEFG\"",
                           "W = CTOD(\"03/15/2024\")", "Q = 5", "T = \"??????????\"",
                           std::string("EQU_MID T ") + c.options}),
                  Boxes_{});
        // Compared untrimmed, as the blank padding is part of the result. From position 3 the
        // 7-byte S has only five characters left, so asking for 10 gives CDEFG and five blanks.
        EXPECT_EQ(Text("T"), c.expected);
    }
}

TEST_F(LegacyCommands, EquDayAndEquXmtGiveNamesToAlphaTargetsAndNumbersToOthers)
{
    EXPECT_EQ(BoxesOf({"DEFINE W TYPE D", "DEFINE DN,MN TYPE A SIZE 12", "DEFINE DI,MI TYPE I",
                       "W = CTOD(\"03/15/2024\")", "EQU_DAY DN FLD W", "EQU_DAY DI FLD W",
                       "EQU_XMT MN FLD W", "EQU_XMT MI FLD W"}),
              Boxes_{});
    EXPECT_EQ(TrimRight(Text("DN")), "Friday");
    // Days count from Sunday as 1, so Friday is 6.
    EXPECT_EQ(Int("DI"), 6);
    EXPECT_EQ(TrimRight(Text("MN")), "March");
    EXPECT_EQ(Int("MI"), 3);
}

TEST_F(LegacyCommands, SavedScreensComeBackByNumberOrFromAnArea)
{
    // Called once here, because RunFile keeps the current program: the saved slots and the window
    // stack must last through all the runs below.
    Fresh();
    // The fake windows hold a pointer to this log, and the lines they add when freed are checked
    // at the end.
    std::vector<std::string> log;
    TVisualControl& windows = *Windows(program());
    windows.SetBaseWindow(std::make_unique<FakeWindow>("base", &log));
    // Both saves are made before the two windows are added. Slot 1 is kept by the runtime, while
    // slot 21 puts its number into area 1.
    ASSERT_TRUE(RunFile({"SAVES3 1", "SAVES3 21"}));
    windows.AddWindow(std::make_unique<FakeWindow>("one", &log));
    windows.AddWindow(std::make_unique<FakeWindow>("two", &log));
    ASSERT_EQ(windows.Count(), 4);
    // The saved number is the height of the stack at the time of the save: 2 now, against 4 after
    // the two windows were added.
    EXPECT_EQ(ProgramMemory().readU32(areas_.blocks[0]), 2u);
    // Slot 2 is saved with all four places filled, so the restore that follows has no window to
    // free.
    ASSERT_TRUE(RunFile({"SAVES3 2", "REDSP3 0"}));
    EXPECT_EQ(windows.Count(), 4);
    // Another runtime may have written anything into the area: a place the stack does not
    // have restores nothing.
    ProgramMemory().writeU16(areas_.blocks[0], 30000);
    ASSERT_TRUE(RunFile({"REDSP3 21"}));
    EXPECT_EQ(windows.Count(), 4);
    // Place 3 is on the stack, so restoring from the area frees only what lies above it, the
    // window two.
    ProgramMemory().writeU16(areas_.blocks[0], 3);
    ASSERT_TRUE(RunFile({"REDSP3 21"}));
    EXPECT_EQ(windows.Count(), 3);
    // Slot 1 still holds the height of 2 it was given at the start, whatever was written into the
    // area since, so the window one goes as well.
    ASSERT_TRUE(RunFile({"REDSP3 1"}));
    EXPECT_EQ(windows.Count(), 2);
    // The log also holds other lines; with only the freed ones kept, their order shows that the
    // top window went first.
    std::erase_if(log, [](const std::string& line) { return !line.ends_with("freed"); });
    EXPECT_EQ(log, (std::vector<std::string>{"two freed", "one freed"}));

    ASSERT_TRUE(RunFile({"FORCE3 Y"}));
    EXPECT_TRUE(windows.fullScreen);
    // Without an argument FORCE3 turns full screen off again.
    ASSERT_TRUE(RunFile({"FORCE3"}));
    EXPECT_FALSE(windows.fullScreen);
    windows.Destroy();  // while the log the windows write to lives
}

TEST_F(LegacyCommands, ASaveSlotWithoutItsAreaIsFatal)
{
    const std::vector<std::string> fatal{kBadArea};
    for (const char* line : {"SAVES3 23", "REDSP3 44", "SAVES3 11", "REDSP3 30"}) {
        SCOPED_TRACE(line);
        // SSPCF 9 would add a box about its position if the program went on, so a single box
        // proves that it ended.
        EXPECT_EQ(BoxesOf({line, "SSPCF 9"}), fatal);  // the program ends at the first
    }
    // Slot 21 works while area 1 exists; with no provider of areas at all it must fail in the same
    // way as an area that is missing.
    Services().extraAreas = nullptr;
    EXPECT_EQ(BoxesOf({"SAVES3 21"}), fatal);
}

}  // namespace
}  // namespace qel::test
