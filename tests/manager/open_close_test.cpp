// Opening and closing files under the dictionary through compiled programs: the open rules,
// fields bound into the record, shared buffers, ROPEN and a program's end.
#include <fstream>
#include <iterator>

#include "tests/manager/manager_fixture.h"

namespace qel::test {
namespace {

using ManagerOpen = ManagerFixture;

TEST_F(ManagerOpen, OpensATableAndAFileWithFieldsBoundToTheRecord)
{
    ASSERT_TRUE(RunLines({"DEFINE HC,HV TYPE R", "OPENV \"CUSTOMER.C\" FNUM HC",
                          "OPENV \"VENDOR.B\" FNUM HV",
                          "DEFINE T1,T2 TYPE A SIZE 20", "T1 = CNAME", "T2 = VNAME"}))
        << ::testing::PrintToString(Boxes());
    EXPECT_EQ(program().files.lastOpenResult, 0) << ::testing::PrintToString(Boxes());
    const int32_t hc = Int("HC"), hv = Int("HV");
    ASSERT_NE(manager().Slot(hc), nullptr);
    ASSERT_NE(manager().Slot(hv), nullptr);
    EXPECT_EQ(manager().FileKind(hc), 'C');
    EXPECT_EQ(manager().FileKind(hv), 'B');
    ReadFirst(hc);
    ReadFirst(hv);
    EXPECT_EQ(Text("CNAME"), "Ada Lovelace        ");
    EXPECT_EQ(Text("VNAME"), "Grace Hopper        ");
}

// One OPENV line, the settings it runs under, and what it must give: the open's result, the
// slot's mode and path (when it opened), or a box that names the file.
struct OpenCase {
    const char* line;
    bool multiUser;
    bool useCodeBase;
    int result;
    char mode;
    const char* inBox;
};

TEST_F(ManagerOpen, AnElementOfATableArrayIsTheTableFieldAtItsPosition)
{
    ASSERT_TRUE(RunLines({"DEFINE HC,I,Q TYPE R", "OPENV \"CUSTOMER.C\" FNUM HC", "Q = QTY[1]"}));
    ReadFirst(Int("HC"));
    ASSERT_TRUE(RunLines({"Q = QTY[2]"}));
    EXPECT_EQ(Int("Q"), 20);
    ASSERT_TRUE(RunLines({"I = 3", "QTY[I] = 7", "Q = QTY[3] + QTY[1]"}));
    EXPECT_EQ(Int("Q"), 17);
    EXPECT_EQ(f4long(d4field(manager().CodeBaseHandle(Int("HC")), "QTY3")), 7);
    EXPECT_FALSE(Shown("field is nil"));

    // UPDTA adds to and clears the fields of the table.
    ASSERT_TRUE(RunLines({"UPDTA QTY ADD VAL 5", "UPDTA QTY[2] CLR NUM 1"}));
    const Data4 table = manager().CodeBaseHandle(Int("HC"));
    EXPECT_EQ(f4long(d4field(table, "QTY1")), 15);
    EXPECT_EQ(f4long(d4field(table, "QTY2")), 0);
    EXPECT_EQ(f4long(d4field(table, "QTY3")), 12);
}

TEST_F(ManagerOpen, XferReachesTheBytesOfTableFieldsAndFileRecords)
{
    ASSERT_TRUE(RunLines({"DEFINE HC,HV TYPE R", "DEFINE T TYPE A SIZE 20",
                          "OPENV \"CUSTOMER.C\" FNUM HC", "OPENV \"VENDOR.B\" FNUM HV",
                          "T = CNAME", "T = VNAME", "T = \"\""}));
    ReadFirst(Int("HC"));
    ReadFirst(Int("HV"));
    ASSERT_TRUE(RunLines({"XFER CNAME TO T NCHR 3", "XFER VNAME TO CNAME NCHR 5"}));
    EXPECT_EQ(Text("T"), "Ada                 ");
    EXPECT_EQ(Text("CNAME"), "Graceovelace        ");
    const std::optional<RecordBufferView> record = hooks_.RecordBuffer(Int("HV"));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->size, 26u);
    EXPECT_EQ(record->address, manager().RecordBuffer(Int("HV")));
    EXPECT_FALSE(hooks_.RecordBuffer(200));
}

TEST_F(ManagerOpen, SystemOpensLookInTheDictionaryFolder)
{
    int32_t handle = 0;
    // This dictionary is in the table form: there is no FILELOC.B.
    EXPECT_EQ(manager().OpenFile(handle, files::SystemFile::FileLoc), files::kOpenFailed);
    EXPECT_EQ(handle, 0);
    EXPECT_TRUE(Shown("Cannot find the FILELOC.B file."));
    EXPECT_EQ(manager().LastStatus(), 12);

    // A record-manager file put there under the name of a system file opens without a buffer.
    std::filesystem::copy_file(folder() / "VENDOR.B", folder() / "USERS.B");
    EXPECT_EQ(manager().OpenFile(handle, files::SystemFile::Users), files::kOpenDone);
    ASSERT_NE(manager().Slot(handle), nullptr);
    EXPECT_EQ(manager().RecordBuffer(handle), kNil);
    EXPECT_EQ(manager().Slot(handle)->client, files::SystemClient());
    manager().CloseFile(handle, true, false);
}

TEST(ManagerStart, AManagerWithoutATableEngineRefusesToStart)
{
    ScopedDialogs dialogs;
    dialogs->answer(IDOK);
    dict::DataDictionary dictionary(0);
    files::TBtrv manager(0, dictionary);
    EXPECT_FALSE(manager.Create());
    ASSERT_EQ(dialogs->boxes().size(), 1u);
    EXPECT_EQ(dialogs->boxes()[0].text, files::kEngineFailedText);
}

TEST_F(ManagerOpen, OpenRulesFollowTheSettingsAndTheDictionary)
{
    const std::string longName(161, 'A');
    const OpenCase cases[] = {
        // No extension: B or C and the company code.
        {"OPENV \"CUSTOMER\" FNUM H", true, false, 1, 0, "CUSTOMER.B01"},
        {"OPENV \"CUSTOMER\" FNUM H", true, true, 1, 0, "CUSTOMER.C01"},
        // Every mode but X is N in a single-user runtime.
        {"OPENV \"VENDOR.B\" LOCK R FNUM H", false, false, 0, 'N', nullptr},
        {"OPENV \"VENDOR.B\" LOCK R FNUM H", true, false, 0, 'R', nullptr},
        {"OPENV \"VENDOR.B\" LOCK X FNUM H", false, false, 0, 'X', nullptr},
        // A name the dictionary does not know.
        {"OPENV \"NOSUCH.B\" FNUM H", true, false, 1, 0, "NOSUCH.B"},
        // A dictionary entry whose file is not there.
        {"OPENV \"MISSING.B\" FNUM H", true, false, 2, 0, "MISSING.B"},
    };
    for (const OpenCase& c : cases) {
        SCOPED_TRACE(c.line);
        Fresh();
        Settings().multiUser = c.multiUser;
        Settings().useCodeBase = c.useCodeBase;
        const std::size_t boxesBefore = Boxes().size();
        ASSERT_TRUE(RunLines({"DEFINE H TYPE R", c.line}));
        EXPECT_EQ(program().files.lastOpenResult, c.result);
        if (c.mode != 0) {
            const files::TFileControl* slot = manager().Slot(Int("H"));
            ASSERT_NE(slot, nullptr);
            EXPECT_EQ(slot->openMode, c.mode);
        }
        if (c.inBox != nullptr) {
            ASSERT_GT(Boxes().size(), boxesBefore);
            EXPECT_NE(Boxes().back().find(c.inBox), std::string::npos) << Boxes().back();
        }
    }

    // A name too long for a full name is refused, never cut.
    Fresh();
    ASSERT_TRUE(RunLines({"DEFINE H TYPE R", "OPENV \"" + longName + ".B\" FD VEND FNUM H"}));
    EXPECT_EQ(program().files.lastOpenResult, 2);
    EXPECT_EQ(Int("H"), 0);
}

// A box shown while a file opens lets a person act before the open statement ends: the box
// about fields that do not fit the record comes once the file's slot is whole, and closing
// the file (the field bound to another slot of its buffer) says it no more.
TEST_F(ManagerOpen, TheWarningAboutFieldsPastTheRecordComesAfterTheOpen)
{
    // Answers as the fixture's dialogs do, noting whether the slot of the file was whole.
    class NotingDialogs final : public ScriptedDialogs {
    public:
        explicit NotingDialogs(files::TBtrv& manager) : manager_(manager) { }
        int messageBox(const BoxRequest& request) override
        {
            if (!request.text.starts_with("Fields of file VEND lie past the end of its record"))
                return ScriptedDialogs::messageBox(request);
            for (int32_t h = 1; h <= files::kMaxHandle; ++h)
                if (const files::TFileControl* slot = manager_.Slot(h);
                    slot != nullptr && slot->path == "C:\\short.txt")
                    wholeSlots.push_back(slot->compareCopy != kNil);
            return ScriptedDialogs::messageBox(request);
        }
        std::vector<bool> wholeSlots;

    private:
        files::TBtrv& manager_;
    };
    std::ofstream(folder() / "short.txt", std::ios::binary) << "V1        \r\n";
    auto owned = std::make_unique<NotingDialogs>(manager());
    NotingDialogs& dialogs = *owned;
    for (int i = 0; i < 4; ++i) dialogs.answer(IDOK);
    std::unique_ptr<DialogService> previous = ReplaceDialogs(std::move(owned));
    const bool ran = RunLines({"DEFINE H1,H2 TYPE R", "DEFINE T TYPE A SIZE 20",
                               "OPENV \"C:\\short.txt\" TYPE F FD \"VEND\" SIZE 10 FNUM H1",
                               "OPENV \"C:\\short.txt\" TYPE F FD \"VEND\" SIZE 10 FNUM H2",
                               "T = VNAME"});
    const std::vector<BoxRequest> atOpen = dialogs.boxes();
    if (ran) manager().CloseFile(Int("H1"), false, false);
    const std::size_t afterClose = dialogs.boxes().size();
    const std::vector<bool> whole = dialogs.wholeSlots;
    ReplaceDialogs(std::move(previous));
    ASSERT_TRUE(ran);
    // One box for each open whose fields did not fit (the slots of both whole), none at the
    // close; then the statement that reads the field that was not bound.
    std::string texts;
    for (const BoxRequest& b : atOpen) texts += b.text + "\n";
    ASSERT_EQ(atOpen.size(), 3u) << texts;
    EXPECT_EQ(atOpen[2].text, "This field has not been defined: VNAME");
    EXPECT_EQ(afterClose, atOpen.size());
    EXPECT_EQ(whole, (std::vector<bool>{true, true, true}));
}

TEST_F(ManagerOpen, ALiteralTextFileIsCreatedUnderItsOwnName)
{
    ASSERT_TRUE(RunLines({"DEFINE H TYPE R",
                          "OPENV \"C:\\notes.txt\" TYPE X FD VEND SIZE 26 FNUM H"}));
    EXPECT_EQ(program().files.lastOpenResult, 0) << ::testing::PrintToString(Boxes());
    const files::TFileControl* slot = manager().Slot(Int("H"));
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->kind, 'X');
    EXPECT_EQ(slot->path, "C:\\notes.txt");
    EXPECT_TRUE(std::filesystem::exists(folder() / "notes.txt"));
    // Its first record is at position 1.
    manager().Slot(Int("H"))->current = true;
    EXPECT_EQ(manager().RecordPosition(Int("H")), 1);
}

TEST_F(ManagerOpen, TheOpenAfterEverySlotIsTakenGivesWarning128)
{
    files::SlotRequest filler;
    filler.programOpen = false;
    filler.recordLength = 1;
    for (int i = 0; i < files::kMaxHandle; ++i) ASSERT_NE(manager().AllocSlot(filler), 0);
    ASSERT_TRUE(RunLines({"DEFINE H TYPE R", "OPENV \"VENDOR.B\" FNUM H"}));
    EXPECT_EQ(program().files.lastOpenResult, 3);
    EXPECT_TRUE(Shown("VENDOR.B")) << ::testing::PrintToString(Boxes());
    EXPECT_EQ(rm::TheRecordManager().openCount(), 0u);  // the file did not stay open
    for (int32_t h = 1; h <= files::kMaxHandle; ++h) manager().FreeSlot(h);
}

// The fields ADDALLFLDS adds lie inside the file's record: one that the definition puts
// past it is refused with the box of a refused field, and the fields before it stay.
bool HasField(const TPrgData& p, std::string name)
{
    name.resize(kFieldNameSize, ' ');
    return p.FindFieldIndex(name) >= 0;
}

class ManagerDamagedDictionary : public ManagerFixture {
protected:
    // VNAME's offset reads 20 in its FILEDICT record: its 20 bytes run past VENDOR.B's
    // 26-byte record (the tag still files it under 6, so the listing still meets it).
    void ChangeDictionary() override
    {
        const std::filesystem::path path = folder() / "FILEDICT.DBF";
        std::ifstream in(path, std::ios::binary);
        std::string bytes{std::istreambuf_iterator<char>(in), {}};
        in.close();
        const std::size_t at = bytes.find("VNAME          ");
        ASSERT_NE(at, std::string::npos);
        ASSERT_EQ(bytes.substr(at + kFieldNameSize, 5), "    6");
        bytes.replace(at + kFieldNameSize, 5, "   20");
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    }
};

TEST_F(ManagerDamagedDictionary, AFieldPastTheRecordIsRefusedAndTheFileStaysOpen)
{
    ASSERT_TRUE(RunLines({"DEFINE H TYPE R", "OPENV \"VENDOR.B\" FNUM H ADDALLFLDS"}));
    EXPECT_EQ(program().files.lastOpenResult, 0);
    EXPECT_TRUE(Shown("Add Fld returned 0")) << ::testing::PrintToString(Boxes());
    EXPECT_FALSE(HasField(program(), "VNAME"));
    ReadFirst(Int("H"));
    EXPECT_EQ(Text("VENDNO"), "V00001");
}

// A SIZE and buffer of the program's own shorter than the definition: the field that would
// run past them into the next field's storage is refused.
TEST_F(ManagerOpen, AddedFieldsStayInsideAShorterBufferOfTheProgram)
{
    ASSERT_TRUE(
        RunLines({"DEFINE H TYPE R", "DEFINE B TYPE A SIZE 10", "DEFINE AFTER TYPE A SIZE 20",
                  "AFTER = 'untouched'",
                  "OPENV \"NOTES.TXT\" TYPE D SIZE 10 BUFF B FD \"VEND\" FNUM H ADDALLFLDS"}));
    EXPECT_EQ(program().files.lastOpenResult, 0) << ::testing::PrintToString(Boxes());
    EXPECT_TRUE(Shown("Add Fld returned 0")) << ::testing::PrintToString(Boxes());
    EXPECT_TRUE(HasField(program(), "VENDNO"));
    EXPECT_FALSE(HasField(program(), "VNAME"));
    EXPECT_EQ(Text("AFTER"), "untouched           ");
}

// The box of a refused added field, like the one about fields past the record, comes once
// the open is whole: adding the fields hands it back, and the open shows it after the
// binding's own.
TEST_F(ManagerOpen, TheBoxOfARefusedAddedFieldComesAfterTheOpen)
{
    std::ofstream(folder() / "short.txt", std::ios::binary) << "V1        \r\n";
    ASSERT_TRUE(RunLines({"DEFINE H TYPE R", "DEFINE T TYPE A SIZE 20",
                          "OPENV \"C:\\short.txt\" TYPE F FD \"VEND\" SIZE 10 FNUM H ADDALLFLDS",
                          "T = VNAME"}));
    EXPECT_EQ(program().files.lastOpenResult, 0);
    const std::vector<std::string> boxes = Boxes();
    // The third is the statement after it meeting the unbound field.
    ASSERT_EQ(boxes.size(), 3u) << ::testing::PrintToString(boxes);
    EXPECT_TRUE(boxes[0].starts_with("Fields of file VEND lie past the end of its record"));
    EXPECT_EQ(boxes[1], "Add Fld returned 0");
    EXPECT_TRUE(HasField(program(), "VENDNO"));
    EXPECT_EQ(manager().AddFileFieldsToProgram(Int("H"), false), "Add Fld returned 0");
    EXPECT_EQ(Boxes().size(), boxes.size());
}

TEST_F(ManagerOpen, FilesOfOneDefinitionShareOneBuffer)
{
    ASSERT_TRUE(RunLines({"DEFINE H1,H2 TYPE R", "DEFINE T TYPE A SIZE 20",
                          "OPENV \"VENDOR.B\" FNUM H1", "OPENV \"VENDOR.B\" FNUM H2",
                          "T = VNAME"}));
    const int32_t h1 = Int("H1"), h2 = Int("H2");
    ASSERT_NE(h1, h2);
    const VAddr buffer = manager().RecordBuffer(h1);
    EXPECT_EQ(manager().RecordBuffer(h2), buffer);
    EXPECT_TRUE(manager().FileState(5, h1));   // the first owns it
    EXPECT_FALSE(manager().FileState(5, h2));
    EXPECT_EQ(manager().EffectiveHandle(h2), h1);

    // Closing the second leaves the first's buffer and fields.
    manager().CloseFile(h2, false, false);
    EXPECT_EQ(manager().RecordBuffer(h1), buffer);
    ReadFirst(h1);
    EXPECT_EQ(Text("VNAME"), "Grace Hopper        ");

    // Closing the first while another file of the definition reads the buffer hands the
    // buffer and the fields over instead of freeing them.
    ASSERT_TRUE(RunLines({"OPENV \"VENDOR.B\" FNUM H2"}));
    const int32_t h3 = Int("H2");
    EXPECT_EQ(manager().RecordBuffer(h3), buffer);
    manager().CloseFile(h1, false, false);
    EXPECT_EQ(manager().RecordBuffer(h3), buffer);
    EXPECT_TRUE(manager().FileState(5, h3));
    ReadFirst(h3);
    EXPECT_EQ(Text("VNAME"), "Grace Hopper        ");
}

TEST_F(ManagerOpen, ACalledProgramBorrowsAFileWithRopenAndGivesItBack)
{
    ASSERT_TRUE(RunLines({"DEFINE H TYPE R", "DEFINE T TYPE A SIZE 20",
                          "OPENV \"VENDOR.B\" FNUM H UPDATE H = 1", "T = VNAME"}));
    const int32_t h = Int("H");
    ReadFirst(h);
    const auto callerAutoSave = manager().Slot(h)->autoSave;
    ASSERT_TRUE(manager().Slot(h)->AutoSaveOn());

    std::unique_ptr<TPrgData> called = BuildEmptyProgram(DefaultOptions());
    called->parent = &program();
    const std::string handle = std::to_string(h);
    RunIn(*called, {"DEFINE T TYPE A SIZE 20", "ROPEN " + handle, "T = VNAME"});
    // The called program's fields see the caller's record.
    EXPECT_EQ(ValueText(*called, Operand{'F', static_cast<uint32_t>(
                                                  called->FindFieldIndex("T              ") *
                                                  called->FieldEntrySize())}),
              "Grace Hopper        ");
    ASSERT_EQ(manager().Slot(h)->borrowers.size(), 1u);
    EXPECT_FALSE(manager().Slot(h)->AutoSaveOn());

    // Its CLOSE gives the file back: still open, the caller's auto-save back.
    RunIn(*called, {"CLOSE VEND"});
    ASSERT_NE(manager().Slot(h), nullptr);
    EXPECT_TRUE(manager().Slot(h)->borrowers.empty());
    EXPECT_EQ(manager().Slot(h)->autoSave, callerAutoSave);

    // Its end does the same for a file it still borrows, and closes its own.
    RunIn(*called, {"ROPEN " + handle, "DEFINE HC TYPE R", "OPENV \"CUSTOMER.C\" FNUM HC"});
    const int32_t own = ValueInt(*called, Operand{'F', static_cast<uint32_t>(
                                                         called->FindFieldIndex("HC             ") *
                                                         called->FieldEntrySize())});
    ASSERT_NE(manager().Slot(own), nullptr);
    called.reset();
    SetCurrentProgram(&program());
    EXPECT_EQ(manager().Slot(own), nullptr);
    ASSERT_NE(manager().Slot(h), nullptr);
    EXPECT_TRUE(manager().Slot(h)->borrowers.empty());
    ReadFirst(h);
    EXPECT_EQ(Text("VNAME"), "Grace Hopper        ");

    // And the caller's own end closes it.
    program_.reset();
    EXPECT_EQ(manager().Slot(h), nullptr);
    EXPECT_EQ(rm::TheRecordManager().openCount(), 0u);
}

}  // namespace
}  // namespace qel::test
