// A record changed and then left without SAVE, through compiled programs on both engines:
// no find, scan, clear, record lock, unlock, close, transaction end or program end writes
// it, so the files on disk keep their bytes and a find of the unique key the buffer was
// given finds the record that has it; a delete writes only its mark.
#include <fstream>
#include <sstream>

#include "tests/commands/commands_fixture.h"

namespace qel::test {
namespace {

struct Leaving {
    const char* what;
    std::vector<std::string> before;  // before the find
    std::vector<std::string> leave;   // after the change
    bool endsProgram = false;
    const char* lock = "R";  // the open's lock mode
};

const Leaving kLeavings[] = {
    {"FIND M on the key the buffer holds", {}, {"FINDV M FNUM H"}},
    {"FIND N", {}, {"FINDV N FNUM H"}},
    {"FIND P", {}, {"FINDV P FNUM H"}},
    {"FIND F", {}, {"FINDV F FNUM H"}},
    {"SCAN", {}, {"SCAN @H KEY @1", "N = N + 1", "ENDS", "N = 0"}},
    {"CLR", {}, {"CLR @H"}},
    {"REC_LOCK", {}, {"N = IIF(REC_LOCK(H, 0), 1, 2)"}, false, "O"},
    {"ULKALL", {}, {"ULKALL"}},
    {"CLOSE", {}, {"CLOSE @H"}},
    {"TRANSX C", {"TRANSX B"}, {"TRANSX C"}},
    {"TRANSX R", {"TRANSX B"}, {"TRANSX R"}},
    {"the program's end", {}, {}, true},
};

class UnsavedChanges : public CommandsFixture,
                       public ::testing::WithParamInterface<FileNames> {
protected:
    // As the dictionary makes them: a deleted record leaves the tags.
    std::string TagFilter() const override { return ".NOT. DELETED()"; }
    std::string FileBytes(const std::string& name)
    {
        std::ifstream in(folder() / name, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Every file the engine keeps the records and keys in.
    std::vector<std::string> OnDisk()
    {
        if (GetParam().engine.file == std::string_view(kRecman.file)) return {FileBytes("STOCK.B")};
        return {FileBytes("PARTS.DBF"), FileBytes("PARTS.MDX")};
    }
    // Opens the file under a record lock, reads P00002 and gives it P00004's unique key
    // and another name, without saving.
    bool ChangeP00002(const std::vector<std::string>& before, std::string_view lock = "R")
    {
        const FileNames& f = GetParam();
        std::vector<std::string> lines = {
            "DEFINE H,N TYPE R",
            "OPENV \"" + std::string(f.engine.file) + "\" LOCK " + std::string(lock) + " FNUM H ADDALLFLDS"};
        lines.insert(lines.end(), before.begin(), before.end());
        lines.insert(lines.end(), {"FINDV M KEY @1 VAL \"P00002\" FNUM H",
                                   std::string(f.engine.id) + " = \"P00004\"",
                                   std::string(f.name) + " = \"changed\""});
        return RunFile(lines);
    }
    // The name of the record of that id, read by a fresh program; "" when none has it.
    std::string NameOf(std::string_view id)
    {
        Fresh();
        EXPECT_TRUE(RunFile({"DEFINE H TYPE R",
                             "OPENV \"" + std::string(GetParam().engine.file) +
                                 "\" FNUM H ADDALLFLDS"}));
        if (!Seek(GetParam(), id)) return {};
        return TrimRight(Text(GetParam().name));
    }
};

TEST_P(UnsavedChanges, LeavingTheRecordWritesNothing)
{
    const FileNames& f = GetParam();
    const std::vector<std::string> before = OnDisk();
    for (const Leaving& c : kLeavings) {
        SCOPED_TRACE(c.what);
        Fresh();
        ASSERT_TRUE(ChangeP00002(c.before, c.lock));
        ASSERT_EQ(manager().GetFileStatus(Int("H")), 0);
        if (!c.leave.empty()) {
            ASSERT_TRUE(RunFile(c.leave));
        }
        if (c.endsProgram) {
            program().loaded = true;
            program().Destroy();
        } else if (manager().SlotInUse(Int("H"))) {
            // The unique key the buffer was given is another record's, and finds it.
            ASSERT_TRUE(RunFile({"FINDV M KEY @1 VAL \"P00004\" FNUM H"}));
            EXPECT_EQ(manager().GetFileStatus(Int("H")), 0);
            EXPECT_EQ(TrimRight(Text(f.name)), "Washer");
        }
        EXPECT_TRUE(Boxes().empty()) << ::testing::PrintToString(Boxes());
        program_.reset();
        EXPECT_TRUE(OnDisk() == before) << "a file changed on disk";
        EXPECT_EQ(NameOf("P00002"), "Nut");
        EXPECT_EQ(NameOf("P00004"), "Washer");
    }
}

TEST_P(UnsavedChanges, ADeleteWritesOnlyItsMark)
{
    const FileNames& f = GetParam();
    Fresh();
    ASSERT_TRUE(ChangeP00002({}));
    ASSERT_TRUE(RunFile({"DEL @H NOCNF"}));
    EXPECT_EQ(manager().GetFileStatus(Int("H")), 0);
    EXPECT_TRUE(Boxes().empty()) << ::testing::PrintToString(Boxes());
    EXPECT_EQ(NameOf("P00002"), "");
    EXPECT_EQ(NameOf("P00004"), "Washer");
    if (f.engine.file == std::string_view(kTable.file)) {
        // The deleted record keeps what it held.
        program_.reset();
        const std::string dbf = FileBytes("PARTS.DBF");
        const std::size_t header = loadLE<uint16_t>(reinterpret_cast<const uint8_t*>(dbf.data()) + 8);
        const std::size_t width = loadLE<uint16_t>(reinterpret_cast<const uint8_t*>(dbf.data()) + 10);
        ASSERT_GE(dbf.size(), header + 2 * width);
        EXPECT_EQ(dbf.substr(header + width, 19), "*P00002Nut         ");
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, UnsavedChanges, ::testing::Values(kTableNames, kRecmanNames),
                         [](const auto& info) { return std::string(info.param.engine.name); });

}  // namespace
}  // namespace qel::test
