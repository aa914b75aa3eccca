// Text files as records: reads by letter over lines and fixed records, saves in place and at
// the end, READ and WRITE's raw bytes, and PUT_FLD's delimited records.
#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "core/shared/runtime_services.h"
#include "tests/manager/find_fixture.h"

namespace qel::test {
namespace {

class TextFiles : public FindFixture {
protected:
    // Writes the file into the drive's folder and opens it in a fresh program as `kind`
    // (X or F by their literal names; D goes through its location); the handle, in H.
    int32_t OpenText(const std::string& name, char kind, int size, const std::string& bytes)
    {
        std::ofstream(folder() / name, std::ios::binary) << bytes;
        Fresh();
        EXPECT_TRUE(RunLines({"DEFINE H TYPE R", "H = 0",
                              "OPENV \"C:\\" + name + "\" TYPE " + std::string(1, kind) +
                                  " FD \"VEND\" SIZE " + std::to_string(size) + " FNUM H ADDALLFLDS"}));
        const int32_t h = Int("H");
        EXPECT_NE(h, 0) << ::testing::PrintToString(Boxes());
        return h;
    }
    std::string FileBytes(const std::string& name)
    {
        std::ifstream in(folder() / name, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string Record(int32_t h)
    {
        const files::TFileControl* slot = manager().Slot(h);
        const auto bytes = ProgramMemory().span(slot->recordBuffer,
                                                static_cast<std::size_t>(slot->recordLength));
        return std::string(bytes.begin(), bytes.end());
    }
    void SetRecord(int32_t h, std::string text)
    {
        const files::TFileControl* slot = manager().Slot(h);
        text.resize(static_cast<std::size_t>(slot->recordLength), ' ');
        ProgramMemory().writeBytes(slot->recordBuffer,
                                   std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    }
    // One find by letter; the slot's status.
    int32_t Read(int32_t h, char mode, int32_t position = 0)
    {
        FindDirect(h, mode, 0, position);
        return manager().GetFileStatus(h);
    }
    static std::string Padded(std::string text, std::size_t width = 26)
    {
        text.resize(width, ' ');
        return text;
    }
};

constexpr const char* kThreeLines = "alpha\r\nbeta\r\ngamma\r\n";

TEST_F(TextFiles, LinesAreWalkedBothWaysButTheFirstIsNeverReachedBackwards)
{
    const int32_t h = OpenText("lines.txt", 'X', 26, kThreeLines);
    struct Step {
        char mode;
        int32_t status;
        const char* line;  // the record afterwards, cut at its CR
        int32_t position;  // RecordPosition afterwards (0: none current)
    } steps[] = {
        {'F', 0, "alpha", 1}, {'N', 0, "beta", 8},  {'N', 0, "gamma", 14}, {'N', 9, "", 0},
        {'L', 0, "gamma", 14}, {'P', 0, "beta", 8}, {'P', 9, "", 0},
        {'D', 0, "beta", 8},   // D by a 1-based offset
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(1, s.mode) + " then " + s.line);
        const int32_t position = s.mode == 'D' ? 8 : 0;
        EXPECT_EQ(Read(h, s.mode, position), s.status);
        EXPECT_EQ(manager().LastStatus(), s.status);
        if (s.status == 0) {
            EXPECT_EQ(Record(h), Padded(s.line));
        }
        EXPECT_EQ(manager().RecordPosition(h), s.position);
        const files::TFileControl* slot = manager().Slot(h);
        EXPECT_EQ(slot->atEnd, s.mode == 'N' && s.status == 9);
        EXPECT_EQ(slot->atBeginning, s.mode == 'P' && s.status == 9);
    }
    EXPECT_TRUE(Boxes().empty()) << ::testing::PrintToString(Boxes());
}

TEST_F(TextFiles, AWalkGoesOnByLinesUntilItsConditionHolds)
{
    const int32_t h = OpenText("walk.txt", 'X', 26, "V00001 one\r\nV00002 two\r\nV00003 three\r\n");
    EXPECT_EQ(Find("F FOR VENDNO = \"V00003\""), 0);
    EXPECT_EQ(Record(h), Padded("V00003 three"));
    EXPECT_EQ(Find("L FOR VENDNO = \"V00002\""), 0);
    EXPECT_EQ(Record(h), Padded("V00002 two"));
    EXPECT_EQ(Find("F WHILE VENDNO < \"V00002\" FOR VENDNO = \"V00003\""), 9);
}

TEST_F(TextFiles, BadLettersAndANextWithoutALineAreRefused)
{
    const int32_t h = OpenText("lines.txt", 'X', 26, kThreeLines);
    EXPECT_EQ(Read(h, 'N'), 403);  // nothing read yet: no line to go on from
    EXPECT_TRUE(Shown("no current line")) << ::testing::PrintToString(Boxes());
    EXPECT_EQ(Read(h, 'G'), 404);
    EXPECT_EQ(manager().LastStatus(), 404);
    EXPECT_TRUE(Shown("find mode cannot be used")) << ::testing::PrintToString(Boxes());
}

TEST_F(TextFiles, ALineLongerThanTheBufferIsReadOnByTheNextN)
{
    const std::string bytes = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ\r\nnext\r\n";
    const int32_t h = OpenText("long.txt", 'X', 26, bytes);
    ASSERT_EQ(Read(h, 'F'), 0);
    EXPECT_EQ(Record(h), "0123456789ABCDEFGHIJKLMNOP");
    // Saving the part read puts its bytes back and no line end inside the line.
    ASSERT_TRUE(manager().SaveRecord(h, true, false));
    EXPECT_EQ(FileBytes("long.txt"), bytes);
    ASSERT_EQ(Read(h, 'N'), 0);
    EXPECT_EQ(Record(h), Padded("QRSTUVWXYZ"));
    ASSERT_EQ(Read(h, 'N'), 0);
    EXPECT_EQ(Record(h), Padded("next"));
}

TEST_F(TextFiles, ALineEndingAtTheBuffersLastByteIsReadAndSavedWhole)
{
    // The CR is the record's last byte, its LF the file's next.
    const std::string bytes = std::string(25, 'x') + "\r\nnext\r\n";
    const int32_t h = OpenText("edge.txt", 'X', 26, bytes);
    ASSERT_EQ(Read(h, 'F'), 0);
    EXPECT_EQ(Record(h), std::string(25, 'x') + " ");
    ASSERT_TRUE(manager().SaveRecord(h, true, false));
    EXPECT_EQ(FileBytes("edge.txt"), bytes);
    ASSERT_EQ(Read(h, 'N'), 0);
    EXPECT_EQ(Record(h), Padded("next"));
}

TEST_F(TextFiles, ASavedLineKeepsItsPlaceAndLengthAndANewOneGoesAtTheEnd)
{
    const int32_t h = OpenText("lines.txt", 'X', 26, kThreeLines);
    files::TBtrv& m = manager();
    ASSERT_EQ(Read(h, 'F'), 0);
    ASSERT_EQ(Read(h, 'N'), 0);
    SetRecord(h, "BETAMAX");  // longer than the line: cut to the line's own length
    ASSERT_TRUE(m.SaveRecord(h, false, false));
    EXPECT_EQ(m.LastStatus(), 0);
    EXPECT_EQ(FileBytes("lines.txt"), "alpha\r\nBETA\r\ngamma\r\n");
    EXPECT_EQ(Record(h), std::string(26, '\0'));  // not kept: cleared

    // With no record current the line is trimmed and appended, whatever was read last.
    ASSERT_EQ(Read(h, 'F'), 0);
    m.ClearRecord(h, false, false);
    SetRecord(h, "delta");
    ASSERT_TRUE(m.SaveRecord(h, true, false));
    EXPECT_EQ(FileBytes("lines.txt"), "alpha\r\nBETA\r\ngamma\r\ndelta\r\n");
    // Kept, the appended line is current: saved again, it is rewritten where it went.
    EXPECT_EQ(m.RecordPosition(h), 21);
    SetRecord(h, "DELTA");
    ASSERT_TRUE(m.SaveRecord(h, true, false));
    EXPECT_EQ(FileBytes("lines.txt"), "alpha\r\nBETA\r\ngamma\r\nDELTA\r\n");
}

TEST_F(TextFiles, FixedRecordsReadTheirLineEndAsBlanksAndSaveItBack)
{
    const std::string one = std::string(78, 'a') + "\r\n";
    const std::string two = std::string(78, 'b') + "\r\n";
    const int32_t h = OpenText("fixed.txt", 'F', 80, one + two);
    ASSERT_EQ(Read(h, 'F'), 0);
    EXPECT_EQ(Record(h), std::string(78, 'a') + "  ");
    ASSERT_EQ(Read(h, 'N'), 0);
    EXPECT_EQ(Record(h), std::string(78, 'b') + "  ");
    EXPECT_EQ(manager().RecordPosition(h), 81);
    EXPECT_EQ(Read(h, 'N'), 9);
    ASSERT_EQ(Read(h, 'L'), 0);
    ASSERT_EQ(Read(h, 'P'), 0);
    EXPECT_EQ(Record(h), std::string(78, 'a') + "  ");
    EXPECT_EQ(Read(h, 'P'), 9);

    ASSERT_EQ(Read(h, 'F'), 0);
    SetRecord(h, std::string(80, 'c'));
    ASSERT_TRUE(manager().SaveRecord(h, false, false));
    EXPECT_EQ(FileBytes("fixed.txt"), std::string(78, 'c') + "\r\n" + two);
}

TEST_F(TextFiles, AFixedRecordWithoutLineEndsIsSavedBackAsItWasRead)
{
    const std::string bytes = std::string(26, 'd') + std::string(26, 'e');
    const int32_t h = OpenText("RECS.DAT", 'D', 26, bytes);
    ASSERT_EQ(manager().Slot(h)->kind, 'D');
    ASSERT_EQ(Read(h, 'L'), 0);
    EXPECT_EQ(Record(h), std::string(26, 'e'));
    ASSERT_TRUE(manager().SaveRecord(h, true, false));
    EXPECT_EQ(FileBytes("RECS.DAT"), bytes);
    ASSERT_EQ(Read(h, 'D', 27), 0);
    EXPECT_EQ(Read(h, 'D', 0), 9);
}

// A second file of one definition with longer records than the first cannot read into the
// first's buffer: it gets one of its own, and the first's record stays as it was.
TEST_F(TextFiles, ALongerFileOfTheSameDefinitionGetsABufferOfItsOwn)
{
    std::ofstream(folder() / "short.txt", std::ios::binary) << "shortrec\r\n";
    const std::string longLine = std::string(78, 'L') + "\r\n";
    std::ofstream(folder() / "long.txt", std::ios::binary) << longLine << longLine;
    Fresh();
    ASSERT_TRUE(RunLines({"DEFINE H1,H2 TYPE R",
                          "OPENV \"C:\\short.txt\" TYPE F FD \"VEND\" SIZE 10 FNUM H1",
                          "OPENV \"C:\\long.txt\" TYPE F FD \"VEND\" SIZE 80 FNUM H2"}));
    const int32_t h1 = Int("H1"), h2 = Int("H2");
    ASSERT_NE(h1, 0);
    ASSERT_NE(h2, 0);
    const VAddr first = manager().RecordBuffer(h1), second = manager().RecordBuffer(h2);
    EXPECT_NE(second, first);
    const std::optional<AddressSpace::Block> block = ProgramMemory().blockOf(second);
    ASSERT_TRUE(block.has_value());
    EXPECT_GE(block->end() - second, 80u);

    ASSERT_EQ(Read(h1, 'F'), 0);
    ASSERT_EQ(Read(h2, 'F'), 0);
    EXPECT_EQ(Record(h2), std::string(78, 'L') + "  ");
    EXPECT_EQ(Record(h1), "shortrec  ");

    // The shorter file still shares the definition's buffer with a later file that fits it.
    ASSERT_TRUE(RunLines({"DEFINE H3 TYPE R", "OPENV \"C:\\short.txt\" TYPE F FD \"VEND\" SIZE 10 FNUM H3"}));
    EXPECT_EQ(manager().RecordBuffer(Int("H3")), first);
    manager().CloseFile(h2, false, false);
    manager().CloseFile(h1, false, false);
    EXPECT_EQ(manager().RecordBuffer(Int("H3")), first);
}

// READ and WRITE as the statements give them their operands.
void TestRead(TPrgData&)
{
    Services().dataManager->RawReadWrite(true);
}
void TestWrite(TPrgData&)
{
    Services().dataManager->RawReadWrite(false);
}

TEST_F(TextFiles, RawReadsAndWritesMoveBytesAtAPositionAndNeverPastTheirTarget)
{
    CommandTable()[98] = TestRead;
    CommandTable()[99] = TestWrite;
    const int32_t h = OpenText("raw.txt", 'X', 26, "alpha\r\nbeta\r\ngamma\r\ndelta\r\n");
    files::TBtrv& m = manager();
    ASSERT_TRUE(RunLines({"DEFINE T TYPE A SIZE 4"}));
    struct Case {
        const char* statement;
        int32_t status;
        const char* record;  // the record buffer afterwards, or nullptr
        const char* value;   // T afterwards, or nullptr
        int32_t position;    // the text position afterwards (0-based)
    } cases[] = {
        // Position 1 and no count: one record length from the start into the record.
        {"READ H START 1 NCHR 0", 0, "alpha\r\nbeta\r\ngamma\r\ndelta\r", nullptr, 26},
        {"READ H START 8 NCHR 4 TO T", 0, nullptr, "beta", 11},
        // A count past the field's end is cut to it; the file goes on from there.
        {"READ H START 14 NCHR 10 TO T OFST 2", 0, nullptr, "bgam", 16},
        {"READ H NCHR 2 TO T", 0, nullptr, "maam", 18},
        // Fewer bytes than asked: at the end, and no record current.
        {"READ H START 27 NCHR 4 TO T", 9, nullptr, "\naam", 26},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        ASSERT_TRUE(RunLines({c.statement}));
        EXPECT_EQ(m.GetFileStatus(h), c.status);
        EXPECT_EQ(m.LastStatus(), c.status);
        if (c.record != nullptr) {
            EXPECT_EQ(Record(h), c.record);
        }
        if (c.value != nullptr) {
            EXPECT_EQ(Text("T"), c.value);
        }
        EXPECT_EQ(m.Slot(h)->textPosition, c.position);
        EXPECT_EQ(m.Slot(h)->atEnd, c.status == 9);
    }
    ASSERT_TRUE(RunLines({"T = \"ALFA\"", "WRITE H START 1 NCHR 4 FROM T"}));
    EXPECT_EQ(m.GetFileStatus(h), 0);
    EXPECT_EQ(FileBytes("raw.txt"), "ALFAa\r\nbeta\r\ngamma\r\ndelta\r\n");

    // A record-manager file has no bytes to read this way.
    ASSERT_TRUE(RunLines({"DEFINE HV TYPE R", "OPENV \"VENDOR.B\" FNUM HV", "READ HV START 1"}));
    EXPECT_EQ(m.LastStatus(), 125);
    EXPECT_TRUE(Shown("READ and WRITE cannot be used")) << ::testing::PrintToString(Boxes());
}

TEST_F(TextFiles, DelimitedFieldsAreAppendedWhileTheyFitWithTheirCommasAndQuotes)
{
    const int32_t h = OpenText("out.csv", 'X', 26, "");
    files::TBtrv& m = manager();
    ASSERT_TRUE(RunLines({"DEFINE NAME TYPE A SIZE 10", "DEFINE QTY TYPE R",
                          "NAME = \"Ada\"", "QTY = 42"}));
    const TFldDesc name = Resolve(program(), Field("NAME"));
    const TFldDesc qty = Resolve(program(), Field("QTY"));
    EXPECT_TRUE(m.PutDelimitedField(h, name));
    EXPECT_TRUE(m.PutDelimitedField(h, qty));
    EXPECT_EQ(m.Slot(h)->roomLeft, 26 - 8);
    ASSERT_TRUE(RunLines({"NAME = \"Lovelace12\""}));
    EXPECT_TRUE(m.PutDelimitedField(h, name));  // 13 bytes with comma and quotes: 5 left
    EXPECT_EQ(m.Slot(h)->roomLeft, 5);
    // ",\"Ada\"" would need 6: nothing is written, the record stays as it was.
    ASSERT_TRUE(RunLines({"NAME = \"Ada\""}));
    EXPECT_FALSE(m.PutDelimitedField(h, name));
    EXPECT_EQ(m.Slot(h)->roomLeft, 5);
    EXPECT_EQ(Record(h), std::string("\"Ada\",42,\"Lovelace12\"\0\0\0\0\0", 26));
    ASSERT_TRUE(m.SaveRecord(h, false, false));
    EXPECT_EQ(FileBytes("out.csv"), "\"Ada\",42,\"Lovelace12\"\r\n");
    // The clear after the save gives the next record its whole room.
    EXPECT_EQ(m.Slot(h)->roomLeft, 26);
}

TEST_F(TextFiles, ASaveWaitsForAnotherWritersLock)
{
    const int32_t h = OpenText("shared.txt", 'X', 26, "one\r\n");
    std::promise<void> locked;
    std::thread other([&locked, path = folder() / "shared.txt"] {
        const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        struct flock lock{};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        ::fcntl(fd, F_OFD_SETLKW, &lock);
        locked.set_value();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ::lseek(fd, 0, SEEK_END);
        EXPECT_EQ(::write(fd, "two\r\n", 5), 5);
        lock.l_type = F_UNLCK;
        ::fcntl(fd, F_OFD_SETLK, &lock);
        ::close(fd);
    });
    locked.get_future().wait();
    manager().ClearRecord(h, false, false);
    SetRecord(h, "three");
    const bool saved = manager().SaveRecord(h, false, false);
    other.join();
    EXPECT_TRUE(saved);
    EXPECT_EQ(FileBytes("shared.txt"), "one\r\ntwo\r\nthree\r\n");
}

}  // namespace
}  // namespace qel::test
