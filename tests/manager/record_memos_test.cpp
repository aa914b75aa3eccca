// Memos through save, find, delete and clear on both engines: the record manager's memo file
// (its segments, numbers, time stamps and counter, and a failed save that leaves the old
// memo standing) and the table engine's own memos.
#include <limits>

#include "core/values/values.h"
#include "core/vm/operands.h"
#include "tests/manager/find_fixture.h"

namespace qel::test {
namespace {

using files::MemoSegment;

inline constexpr const char* kMemoDictionary = R"(FILE NOTES
  NAME NOTES
  EXTENSION B
  KIND B
  LOCATION C:\
  FIELD NOTEID A 6
  FIELD NOTE   M 40
  KEY NOTEKEY 1 NOTEID
END
FILE TNOTES
  NAME TNOTES
  EXTENSION C
  KIND C
  LOCATION C:\
  FIELD TNOTEID A 6
  FIELD TNOTE   M 10
  KEY TNOTEKEY 1 TNOTEID
END
FILE MEMOS
  NAME WBTRVMEMO
  EXTENSION B
  KIND B
  LOCATION C:\
  FIELD MEMONO  R 10
  FIELD MEMOLEN R 10
  FIELD MEMOSEG R 10
  FIELD MEMOTS  R 10
  FIELD MEMOTXT A 512
  KEY MEMOKEY 1 MEMONO MEMOSEG
END
)";

struct MemoEngine {
    const char* name;
    const char* file;
    const char* id;
    const char* memo;
};
inline void PrintTo(const MemoEngine& e, std::ostream* os) { *os << e.name; }
inline constexpr MemoEngine kRecmanMemo{"recman", "NOTES.B", "NOTEID", "NOTE"};
inline constexpr MemoEngine kTableMemo{"table", "TNOTES.C", "TNOTEID", "TNOTE"};

class MemoFixture : public FindFixture {
protected:
    std::string DictionaryText() const override
    {
        return FindFixture::DictionaryText() + kMemoDictionary;
    }
    void SetUp() override
    {
        FindFixture::SetUp();
        if (HasFatalFailure()) return;
        Settings().useBtrvMemos = true;
        CreateRecordFile("NOTES.B", 22, {{1, 6, 0}});
        // Key 0: memo number, then segment number.
        const uint16_t integer = rm::kFlagExtended;
        CreateRecordFile("WBTRVMEMO.B", static_cast<uint16_t>(files::kMemoSegmentSize),
                         {{1, 4, static_cast<uint16_t>(integer | rm::kFlagSegmented)}, {9, 4, integer}});
        const Data4 t = d4create(context(), (folder() / "TNOTES.DBF").string(),
                                 {{"TNOTEID", 'C', 6, 0}, {"TNOTE", 'M', 10, 0}},
                                 {Tag4Info{"TNOTEKEY", "TNOTEID", "", false, false}});
        ASSERT_NE(t, 0u);
        d4close(t);
        memo_.client = files::SystemClient();
        memo_.client[0] = 'T';
        const std::string path = (folder() / "WBTRVMEMO.B").string();
        std::copy(path.begin(), path.end(), memo_.keyBuffer.begin());
        uint8_t owner = 0;
        uint32_t n = 1;
        ASSERT_EQ(manager().BtrieveCall(rm::kOpOpen, memo_, &owner, n, 0), 0);
    }
    void TearDown() override
    {
        uint32_t n = 0;
        manager().BtrieveCall(rm::kOpClose, memo_, nullptr, n, 0);
        FindFixture::TearDown();
    }

    struct Segment {
        uint16_t position, length, flags;
    };
    void CreateRecordFile(const std::string& name, uint16_t recordLength,
                          std::initializer_list<Segment> segments)
    {
        std::vector<uint8_t> spec(rm::spec::kHeaderSize + segments.size() * rm::spec::kSegmentSize);
        std::span<uint8_t> s(spec);
        pokeLE<uint16_t>(s, rm::spec::kRecordLength, recordLength);
        pokeLE<uint16_t>(s, rm::spec::kPageSize, 1024);
        pokeLE<uint16_t>(s, rm::spec::kKeyCount, 1);
        std::size_t at = rm::spec::kHeaderSize;
        for (const Segment& g : segments) {
            pokeLE<uint16_t>(s, at + rm::spec::kSegPosition, g.position);
            pokeLE<uint16_t>(s, at + rm::spec::kSegLength, g.length);
            pokeLE<uint16_t>(s, at + rm::spec::kSegFlags, g.flags);
            if (g.flags & rm::kFlagExtended)
                s[at + rm::spec::kSegExtendedType] = static_cast<uint8_t>(rm::KeyType::Integer);
            at += rm::spec::kSegmentSize;
        }
        files::TFileControl file;
        file.client = files::SystemClient();
        const std::string path = (folder() / name).string();
        std::copy(path.begin(), path.end(), file.keyBuffer.begin());
        uint32_t n = static_cast<uint32_t>(spec.size());
        ASSERT_EQ(manager().BtrieveCall(rm::kOpCreate, file, spec.data(), n, 0), 0);
    }

    int32_t Open(const MemoEngine& e, std::string_view options = "")
    {
        Fresh();
        EXPECT_TRUE(RunLines({"DEFINE H,HIT,GO TYPE R",
                              "OPENV \"" + std::string(e.file) + "\" FNUM H ADDALLFLDS" +
                                  std::string(options)}));
        const int32_t h = Int("H");
        EXPECT_NE(h, 0);
        return h;
    }
    // A new record of that id and memo text, saved and cleared.
    void Insert(const MemoEngine& e, int32_t h, std::string_view id, const std::string& text)
    {
        manager().ClearRecord(h, false, true);
        SetFields(e, id, text);
        ASSERT_TRUE(manager().SaveRecord(h, false, false)) << manager().LastStatus();
    }
    void SetFields(const MemoEngine& e, std::string_view id, const std::string& text)
    {
        SetId(e, id);
        SetMemo(e, text);
    }
    void SetId(const MemoEngine& e, std::string_view id)
    {
        ASSERT_TRUE(RunLines({std::string(e.id) + " = \"" + std::string(id) + "\""}));
    }
    // Stores the text in the memo field as an assignment does.
    void SetMemo(const MemoEngine& e, const std::string& text)
    {
        const auto size = static_cast<int32_t>(std::max<std::size_t>(text.size(), 1));
        const VAddr at = TempAlloc(program(), size);
        ASSERT_NE(at, kNil);
        ProgramMemory().writeBytes(
            at, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
        const TFldDesc source = MakeFldDesc(kTypeAlpha, at, static_cast<int32_t>(text.size()),
                                            static_cast<int32_t>(text.size()), 0);
        TFldDesc dest{};
        ResolveOperand(program(), Field(e.memo), dest);
        StoreValue(dest, static_cast<int32_t>(Field(e.memo).ref), source);
    }
    // Finds the record of that id into the buffer; false when it is not there.
    bool FindId(const MemoEngine&, int32_t, std::string_view id)
    {
        return Find("M KEY @1 VAL \"" + std::string(id) + "\"") == 0;
    }
    std::string Memo(const MemoEngine& e) { return Text(e.memo); }

    // The segments the memo file holds: number, segment number, bytes.
    std::vector<std::array<int32_t, 3>> Segments()
    {
        std::vector<std::array<int32_t, 3>> out;
        MemoSegment r{};
        for (uint16_t op = rm::kOpGetFirst;; op = rm::kOpGetNext) {
            uint32_t n = static_cast<uint32_t>(r.size());
            if (manager().BtrieveCall(op, memo_, r.data(), n, 0) != 0) break;
            const std::span<const uint8_t> s(r);
            out.push_back({peekLE<int32_t>(s, 0), peekLE<int32_t>(s, 8), peekLE<int32_t>(s, 4)});
        }
        return out;
    }
    // The reference in the buffer of the memo field: number, length, time stamp.
    std::array<int32_t, 3> Reference(const MemoEngine& e)
    {
        TFldDesc d{};
        ResolveOperand(program(), Field(e.memo), d);
        const auto s = ProgramMemory().span(d.data, 12);
        return {peekLE<int32_t>(s, 0), peekLE<int32_t>(s, 4), peekLE<int32_t>(s, 8)};
    }

    files::TFileControl memo_;
};

class MemoRoundTrip : public MemoFixture, public ::testing::WithParamInterface<MemoEngine> {};

TEST_P(MemoRoundTrip, SaveFindUpdateDeleteAndClear)
{
    const MemoEngine& e = GetParam();
    const int32_t h = Open(e);
    files::TBtrv& m = manager();
    const std::string longText(1300, 'x');
    Insert(e, h, "N00001", "first note");
    Insert(e, h, "N00002", longText);
    EXPECT_EQ(Memo(e), "");  // cleared after the save

    ASSERT_TRUE(FindId(e, h, "N00001"));
    EXPECT_EQ(Memo(e), "first note");
    ASSERT_TRUE(FindId(e, h, "N00002"));
    EXPECT_EQ(Memo(e), longText);

    // An update, kept: the new text reads back at once and after another find.
    SetMemo(e, "second thoughts");
    ASSERT_TRUE(m.SaveRecord(h, true, false)) << m.LastStatus();
    EXPECT_EQ(Memo(e), "second thoughts");
    ASSERT_TRUE(FindId(e, h, "N00001"));
    EXPECT_EQ(Memo(e), "first note");
    ASSERT_TRUE(FindId(e, h, "N00002"));
    EXPECT_EQ(Memo(e), "second thoughts");

    // A text set and then cleared away is not saved.
    SetMemo(e, "never saved");
    m.ClearRecord(h, false, true);
    EXPECT_EQ(Memo(e), "");
    ASSERT_TRUE(FindId(e, h, "N00002"));
    EXPECT_EQ(Memo(e), "second thoughts");

    ASSERT_TRUE(m.DeleteRecord(h));
    EXPECT_EQ(Memo(e), "");
    if (std::string_view(e.name) == kRecmanMemo.name) {
        EXPECT_FALSE(FindId(e, h, "N00002"));
    }
    ASSERT_TRUE(FindId(e, h, "N00001"));
    EXPECT_EQ(Memo(e), "first note");
}

INSTANTIATE_TEST_SUITE_P(Engines, MemoRoundTrip, ::testing::Values(kRecmanMemo, kTableMemo),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MemoFixture, SegmentsNumbersAndTheCounter)
{
    const MemoEngine& e = kRecmanMemo;
    const int32_t h = Open(e);
    // The first number ever given is 2; 512 bytes are one full segment.
    Insert(e, h, "N00001", std::string(512, 'a'));
    using Rows = std::vector<std::array<int32_t, 3>>;
    EXPECT_EQ(Segments(), (Rows{{0, 0, 2}, {2, 1, 512}}));
    ASSERT_TRUE(FindId(e, h, "N00001"));
    EXPECT_EQ(Memo(e), std::string(512, 'a'));
    EXPECT_EQ(Reference(e)[0], 2);
    EXPECT_EQ(Reference(e)[1], 512);

    // Three segments, then one: the memo's new number holds one segment, and the three of
    // the old one are gone.
    SetMemo(e, std::string(1100, 'b'));
    ASSERT_TRUE(manager().SaveRecord(h, true, false));
    EXPECT_EQ(Segments(), (Rows{{0, 0, 3}, {3, 1, 512}, {3, 2, 512}, {3, 3, 76}}));
    SetMemo(e, "short");
    ASSERT_TRUE(manager().SaveRecord(h, true, false));
    EXPECT_EQ(Segments(), (Rows{{0, 0, 4}, {4, 1, 5}}));

    // A counter that has gone while memos remain is rebuilt above the highest number.
    MemoSegment r{};
    memo_.keyBuffer.fill(0);
    uint32_t n = static_cast<uint32_t>(r.size());
    ASSERT_EQ(manager().BtrieveCall(rm::kOpGetEqual, memo_, r.data(), n, 0), 0);
    n = 0;
    ASSERT_EQ(manager().BtrieveCall(rm::kOpDelete, memo_, nullptr, n, 0), 0);
    Insert(e, h, "N00002", "after the counter went");
    EXPECT_EQ(Segments(), (Rows{{0, 0, 5}, {4, 1, 5}, {5, 1, 22}}));
    ASSERT_TRUE(FindId(e, h, "N00001"));
    EXPECT_EQ(Memo(e), "short");
}

TEST_F(MemoFixture, AReferenceWithAStaleTimeStampIsNoMemo)
{
    const MemoEngine& e = kRecmanMemo;
    const int32_t h = Open(e);
    Insert(e, h, "N00001", "stamped");
    ASSERT_TRUE(FindId(e, h, "N00001"));
    ASSERT_EQ(Memo(e), "stamped");
    TFldDesc d{};
    ResolveOperand(program(), Field(e.memo), d);
    ProgramMemory().writeI32(d.data + 8, Reference(e)[2] + 1);
    EXPECT_EQ(Memo(e), "");
    // Saving a new text over it leaves the memo it does not own alone.
    SetMemo(e, "fresh");
    ASSERT_TRUE(manager().SaveRecord(h, false, false));
    ASSERT_TRUE(FindId(e, h, "N00001"));
    EXPECT_EQ(Memo(e), "fresh");
    EXPECT_EQ(Segments().size(), 3u);  // the counter, the stale memo, the new one
}

TEST_F(MemoFixture, AFailedSaveKeepsTheOldMemoAndWritesNone)
{
    const MemoEngine& e = kRecmanMemo;
    const int32_t h = Open(e);
    Insert(e, h, "N00001", "the original");
    const auto before = Segments();
    ASSERT_TRUE(FindId(e, h, "N00001"));
    SetMemo(e, "the copy's text");
    // Kept as a new record, it collides with the original on its unique key.
    manager().ClearRecord(h, true, true);
    const auto reference = Reference(e);
    EXPECT_FALSE(manager().SaveRecord(h, true, false));
    EXPECT_EQ(manager().LastStatus(), rm::kStatusDuplicateKey);
    EXPECT_EQ(Reference(e), reference);
    // Only the counter moved on: no segment of the copy stays behind.
    auto after = Segments();
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(std::vector(after.begin() + 1, after.end()), std::vector(before.begin() + 1, before.end()));
    // The memo still holds the text: saved under a free key, it goes in.
    SetId(e, "N00002");
    ASSERT_TRUE(manager().SaveRecord(h, false, false)) << manager().LastStatus();
    ASSERT_TRUE(FindId(e, h, "N00002"));
    EXPECT_EQ(Memo(e), "the copy's text");
    ASSERT_TRUE(FindId(e, h, "N00001"));
    EXPECT_EQ(Memo(e), "the original");
}

// A record whose only change is its memo is changed all the same: leaving it saves it.
TEST_F(MemoFixture, AChangedMemoAloneIsAutoSaved)
{
    const MemoEngine& e = kRecmanMemo;
    const int32_t h = Open(e, " UPDATE GO = 1");
    Insert(e, h, "N00001", "before");
    Insert(e, h, "N00002", "other");
    ASSERT_TRUE(RunLines({"GO = 1"}));
    ASSERT_TRUE(FindId(e, h, "N00001"));
    SetMemo(e, "after");
    ASSERT_EQ(Find("N"), 0);
    ASSERT_TRUE(FindId(e, h, "N00001"));
    EXPECT_EQ(Memo(e), "after");
}

// A called program that borrows the file writes the record through its opener's open, so
// its memo must go the same way: into the transaction the record's write falls in.
TEST_F(MemoFixture, ABorrowersMemoGoesBackWithTheRecordItWasSavedWith)
{
    const MemoEngine& e = kRecmanMemo;
    const int32_t h = Open(e);
    Insert(e, h, "N00001", "the original");
    const auto before = Segments();
    files::TBtrv& m = manager();
    ASSERT_EQ(m.BeginTransaction(), 0);

    std::unique_ptr<TPrgData> called = BuildEmptyProgram(DefaultOptions());
    called->parent = &program();
    const std::string handle = std::to_string(h);
    RunIn(*called, {"DEFINE HX TYPE R", "HX = " + handle, "ROPEN " + handle + " ADDALLFLDS",
                    "FINDV M KEY @1 VAL \"N00001\" FNUM HX", "NOTE = \"the borrower's\"",
                    "SAVE @HX NOCNF"});
    ASSERT_EQ(m.GetFileStatus(h), 0);
    called.reset();
    SetCurrentProgram(&program());

    ASSERT_EQ(m.RollbackTransaction(), 0);
    // The number the rolled-back memo took stays used; nothing else of it is left.
    auto after = Segments();
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(after[0][2], before[0][2] + 1);
    after[0] = before[0];
    EXPECT_EQ(after, before);
    ASSERT_TRUE(FindId(e, h, "N00001"));
    EXPECT_EQ(Memo(e), "the original");
}

// A memo saved inside one program's transaction holds the counter only while it takes its
// number: another program saves a memo meanwhile under a number of its own, and the
// rollback takes back only the first program's memo.
TEST_F(MemoFixture, AMemoInATransactionLeavesTheCounterToOthers)
{
    const MemoEngine& e = kRecmanMemo;
    const int32_t h = Open(e);
    files::TBtrv& m = manager();
    ASSERT_EQ(m.BeginTransaction(), 0);
    Insert(e, h, "N00001", "rolled back");

    std::unique_ptr<TPrgData> other = BuildEmptyProgram(DefaultOptions());
    RunIn(*other, {"DEFINE HO TYPE R", "OPENV \"NOTES.B\" FNUM HO ADDALLFLDS",
                   "NOTEID = \"N00002\"", "NOTE = \"the other's\"", "SAVE @HO NOCNF"});
    EXPECT_EQ(m.LastStatus(), 0);
    other.reset();
    SetCurrentProgram(&program());

    ASSERT_EQ(m.RollbackTransaction(), 0);
    EXPECT_FALSE(FindId(e, h, "N00001"));
    ASSERT_TRUE(FindId(e, h, "N00002"));
    EXPECT_EQ(Memo(e), "the other's");
    // The counter, then the other's one segment under the number after the rolled-back one.
    const auto segments = Segments();
    ASSERT_EQ(segments.size(), 2u);
    EXPECT_EQ(segments[1][0], segments[0][2]);
    EXPECT_EQ(Reference(e)[0], segments[0][2]);
}

// A counter at the last number there is gives no further number, and lets go of its lock,
// so that the file stays usable to every other client.
TEST_F(MemoFixture, ACounterAtItsLastNumberGivesNoneAndLetsGo)
{
    const MemoEngine& e = kRecmanMemo;
    const int32_t h = Open(e);
    Insert(e, h, "N00001", "first");
    MemoSegment r{};
    const auto counter = [&](uint16_t op) {
        memo_.keyBuffer.fill(0);
        uint32_t n = static_cast<uint32_t>(r.size());
        return manager().BtrieveCall(op, memo_, r.data(), n, 0);
    };
    ASSERT_EQ(counter(rm::kOpGetEqual), 0);
    pokeLE<int32_t>(std::span<uint8_t>(r), 4, std::numeric_limits<int32_t>::max());
    uint32_t n = static_cast<uint32_t>(r.size());
    ASSERT_EQ(manager().BtrieveCall(rm::kOpUpdate, memo_, r.data(), n, 0), 0);

    const std::size_t boxes = Boxes().size();
    manager().ClearRecord(h, false, true);
    SetFields(e, "N00002", "second");
    manager().SaveRecord(h, false, false);
    ASSERT_GT(Boxes().size(), boxes);
    EXPECT_NE(Boxes()[boxes].find("Unable to save new memo number"), std::string::npos);
    EXPECT_EQ(counter(rm::kOpGetEqual + rm::kBiasLockNoWait), 0);
    n = 0;
    manager().BtrieveCall(rm::kOpUnlock, memo_, nullptr, n, 0);
}

TEST_F(MemoFixture, WithoutTheMemoFileMemosAreOffWithOneWarning)
{
    uint32_t n = 0;
    manager().BtrieveCall(rm::kOpClose, memo_, nullptr, n, 0);
    std::filesystem::remove(folder() / "WBTRVMEMO.B");
    const MemoEngine& e = kRecmanMemo;
    const int32_t h = Open(e);
    const std::size_t boxes = Boxes().size();
    manager().ClearRecord(h, false, true);
    SetFields(e, "N00001", "lost");
    EXPECT_FALSE(Settings().useBtrvMemos);
    ASSERT_EQ(Boxes().size(), boxes + 2);  // the memo file's, then the store's own
    EXPECT_NE(Boxes()[boxes].find("WBTRVMEMO.B"), std::string::npos);
    EXPECT_EQ(Memo(e), "");
}

}  // namespace
}  // namespace qel::test
