// Labels, field definition and binding, linked fields, forms and sequential-file slots.
#include <gtest/gtest.h>

#include <tuple>

#include "core/program/program.h"
#include "core/program/program_lists.h"
#include "core/shared/runtime_settings.h"
#include "tests/support/fake_program_services.h"
#include "tests/support/program_images.h"
#include "tests/support/scripted_dialogs.h"

namespace qel {
namespace {

using test::BuildImage;
using test::FileField;
using test::ProgramImage;

class ProgramTablesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Settings() is shared by the whole process, so the old values are kept and put back in
        // TearDown. With autoAddFlds at 2, a loaded program gets two spare field entries after its
        // own, which the field counts below depend on.
        saved_ = Settings();
        Settings().autoAddFlds = 2;
    }
    void TearDown() override
    {
        // The programs are locals of the test bodies and are gone by now, so the current-program
        // pointer must be cleared before the next test.
        SetCurrentProgram(nullptr);
        Settings() = saved_;
    }
    // Takes the image by value because it changes the header; a test can therefore load the same
    // const image twice, as the linked-field tests do.
    std::unique_ptr<TPrgData> Load(ProgramImage img, std::string name = "TEST.RUN")
    {
        img.header.tempSize = 64;
        return TPrgData::CreateFromImage(BuildImage(img), {name, false, nullptr});
    }
    ScopedDialogs dialogs_;
    test::FakeProgramServices services_;
    RuntimeSettings saved_;
};

TEST_F(ProgramTablesTest, LabelsFollowTheirAliases)
{
    ProgramImage img;
    img.header.labelNames = 1;
    img.code.resize(50);
    // The fourth number is the code position and the fifth a zero-based alias index, with 0 for no
    // alias. Label numbers are one-based, so label 2 is the entry at index 1.
    img.labels = {{"START", 0, 0, 10, 0, 0}, {"OLD", 0, 0, 20, 3, 0}, {"LOOP", 0, 0, 30, 0, 0},
                  {"OLD", 0, 0, 40, 2, 0},   {"A", 0, 0, 1, 5, 0},    {"B", 0, 0, 2, 4, 0}};
    auto p = Load(img);
    ASSERT_TRUE(p->loaded);
    struct Case {
        int32_t number;
        std::optional<int32_t> target;
    };
    // Label 2 stands for index 3, which stands for index 2: the newest definition wins.
    for (const Case& c : {Case{1, 10}, Case{2, 30}, Case{4, 30}, Case{3, 30}, Case{0, {}},
                          Case{7, {}}, Case{5, {}} /* 4 -> 5 -> 4: a cycle */})
        EXPECT_EQ(p->LabelTarget(c.number), c.target) << c.number;
    EXPECT_EQ(p->FindLabel("loop"), 30);
    // Both lookups by name follow the aliases too: OLD ends at LOOP, so its position is 30 and its
    // number 3, not 2 or 4.
    EXPECT_EQ(p->FindLabel("old"), 30);
    EXPECT_EQ(p->LabelNumber("old"), 3);
    // The two lookups report a miss differently: FindLabel gives -1, since 0 could be a position,
    // while LabelNumber gives 0, since numbers start at 1.
    EXPECT_EQ(p->FindLabel("NONE"), -1);
    EXPECT_EQ(p->LabelName(3), "LOOP");
    EXPECT_EQ(p->LabelName(9), "");
    // Trap n has its entry at (n - 1) * kTrapEntrySize, and the label number fills the first four
    // bytes in little-endian order.
    storeLE<int32_t>(p->trapTable.data() + 10 * kTrapEntrySize, 3);  // trap 11 -> label 3
    EXPECT_EQ(p->TrapLabelName(11), "LOOP");
    EXPECT_EQ(p->TrapLabelName(130), "");
    // A form program's gosub trap holds the code position instead.
    p->formProgram = true;
    // The same four bytes now hold position 30, which has to be turned back into a name by finding
    // the label at that position. The byte after them selects this reading.
    storeLE<int32_t>(p->trapTable.data() + 10 * kTrapEntrySize, 30);
    p->trapTable[10 * kTrapEntrySize + 4] = 2;
    EXPECT_EQ(p->TrapLabelName(11), "LOOP");
    p->formProgram = false;

    SetCurrentProgram(p.get());
    JumpToLabel(*p, 2);
    EXPECT_EQ(p->run.programCounter, 30);
    dialogs_->answer(IDOK);
    // Label 5 is in the alias cycle and has no target, so the jump leaves the program counter at
    // 30, shows one message and stops the program. The dialog's answer has to be queued before the
    // jump.
    JumpToLabel(*p, 5);
    EXPECT_EQ(p->run.programCounter, 30);
    EXPECT_TRUE(p->run.stopFlag);
    EXPECT_EQ(dialogs_->boxes().size(), 1u);

    // AddLabel returns the zero-based index, one less than the label's number: the second NEW is
    // at index 7 and has number 8. Header count and size grow along, at 53 bytes an entry.
    EXPECT_EQ(p->AddLabel({"NEW", 0, 0, 45, 0, 0}), 6);
    EXPECT_EQ(p->header.labelCount, 7u);
    EXPECT_EQ(p->header.labelSize, 7u * 53);
    EXPECT_EQ(p->FindLabel("NEW"), 45);
    // Defined again: found by name as the compiler calls it, the newest definition.
    EXPECT_EQ(p->AddLabel({"NEW", 0, 0, 46, 0, 7}), 7);
    EXPECT_EQ(p->FindLabel("new"), 46);
    EXPECT_EQ(p->LabelNumber("NEW"), 8);
}

// Here labelNames stays unset, so the label is loaded but lookups by name miss and its name reads
// as empty, even though the image gave it one.
TEST_F(ProgramTablesTest, LabelNamesAbsentFindNothing)
{
    ProgramImage img;
    img.labels = {{"START", 0, 0, 1, 0, 0}};
    auto p = Load(img);
    EXPECT_EQ(p->FindLabel("START"), -1);
    EXPECT_EQ(p->LabelNumber("START"), 0);
    EXPECT_EQ(p->LabelName(1), "");
}

TEST_F(ProgramTablesTest, SpareFieldsAndDefinition)
{
    ProgramImage img;
    img.fields = {FileField("NAME", 'A', 10)};
    img.header.dataSize = 10;
    auto p = Load(img);
    // One field from the image plus the two spares of autoAddFlds; the spares count in fieldCount
    // as well as in spareCount.
    ASSERT_EQ(p->Fields().size(), 3u);
    EXPECT_EQ(p->header.fieldCount, 3u);
    EXPECT_EQ(p->header.spareCount, 2u);
    EXPECT_EQ(p->OwnFieldCount(), 3);
    const auto& spare = p->Fields()[1].name;
    EXPECT_EQ(spare[0], kSpareMark);
    // The length 14 is passed explicitly so that the closing NUL is compared too; without it the
    // string would end before that byte.
    EXPECT_EQ(std::string(spare.begin() + 1, spare.end()), std::string("  ADDED1     \0", 14));

    // A defined field in a QWINB program keeps its index and entry.
    TFieldEntry wider = FileField("NAME", 'A', 20);
    EXPECT_EQ(p->DefineField(wider), 0);
    EXPECT_EQ(p->Fields()[0].dispLen, 10);
    // New fields take the spares, then fresh spares are added.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(p->DefineField(FileField("F" + std::to_string(i), 'B', 3)), 1 + i);
    EXPECT_EQ(p->Fields().size(), 5u);
    EXPECT_EQ(p->FindFieldIndex("F2"), 3);

    Settings().autoAddFlds = 0;
    SetCurrentProgram(p.get());
    // The setting only governs adding fresh spares: the one left at index 4 is still used, and the
    // next definition fails.
    EXPECT_EQ(p->DefineField(FileField("F3", 'B', 3)), 4);
    dialogs_->answer(IDOK);
    EXPECT_EQ(p->DefineField(FileField("F4", 'B', 3)), -1);  // fatal 43
    EXPECT_TRUE(p->run.stopFlag);
}

// Unlike the QWINB case above, redefining a field in a qel32 program does widen the entry. The
// format constant created for it carries the old width: its last bytes spell S10, three
// characters, matching the 3 before them.
TEST_F(ProgramTablesTest, Qel32WideningKeepsTheOldWidthAsFormat)
{
    ProgramImage img;
    img.qel32 = true;
    img.fields = {FileField("NAME", 'A', 10)};
    img.header.dataSize = 10;
    auto p = Load(img);
    ASSERT_TRUE(p->loaded);
    EXPECT_EQ(p->DefineField(FileField("NAME", 'A', 20)), 0);
    const TFieldEntry& f = p->Fields()[0];
    EXPECT_EQ(f.dispLen, 20);
    EXPECT_EQ(f.fmtKind, 'C');
    std::vector<uint8_t> c(7);
    p->ReadConst(f.fmtRef, c);
    EXPECT_EQ(c, (std::vector<uint8_t>{'A', 0, 3, 0, 'S', '1', '0'}));
}

TEST_F(ProgramTablesTest, BindingRoundTripAndSpareReuse)
{
    ProgramImage img;
    std::copy_n("CUST    ", 8, img.fileTable[0].name.begin());
    TFieldEntry a = FileField("CNAME", 'A', 10);
    a.fileBound = 1;
    a.data = 4;  // offset in the record
    a.SetFdName("CUST");
    TFieldEntry spareBound = a;
    spareBound.SetName("EXTRA");
    spareBound.data = 14;
    img.fields = {a};
    auto p = Load(img);
    // A file field defined at run time takes a spare entry.
    const int32_t extra = p->DefineField(spareBound);
    EXPECT_EQ(extra, 1);

    const VAddr buf1 = 0x100000, buf2 = 0x200000;
    // Binding turns a record offset into an address by adding the buffer's start, and stores the
    // owner's handle. EXTRA just fits: offset 14 plus 10 bytes is exactly the record length of 24.
    // An empty string means there is nothing to warn about.
    EXPECT_EQ(p->BindFileRecord(1, buf1, 24, 7), "");
    EXPECT_EQ(p->Fields()[0].data, buf1 + 4);
    EXPECT_EQ(p->Fields()[0].ownerHandle, 7);
    EXPECT_EQ(p->Fields()[1].data, buf1 + 14);
    EXPECT_EQ(p->BindFileRecord(1, buf1, 24, 7), "");  // bound fields are not bound twice
    EXPECT_EQ(p->Fields()[0].data, buf1 + 4);

    // Unbinding needs the same buffer address that binding used, since the offset 4 is regained by
    // subtracting it. The field defined at run time is dropped and its entry becomes spare, while
    // the one from the image stays ready to be bound again.
    p->UnbindFileFields(7, buf1);
    EXPECT_EQ(p->Fields()[0].data, 4u);
    EXPECT_EQ(p->Fields()[0].defined, 0);
    EXPECT_TRUE(p->Fields()[1].IsSpare());  // given back to the spares
    EXPECT_FALSE(p->Fields()[0].IsSpare());
    EXPECT_EQ(p->BindFileRecord(1, buf2, 24, 8), "");
    EXPECT_EQ(p->Fields()[0].data, buf2 + 4);
    EXPECT_EQ(p->DefineField(FileField("OTHER", 'B', 3)), 1);

    // Under a record too short for them (another dictionary's file), the fields stay
    // unbound and one warning names them, for the caller to show.
    p->UnbindFileFields(8, buf2);
    // CNAME needs 4 + 10 = 14 bytes, so 13 is one too few and 14, tried below, is just enough. The
    // warning is returned and no dialog is opened.
    EXPECT_EQ(p->BindFileRecord(1, buf2, 13, 8),
              "Fields of file CUST lie past the end of its record of 13 bytes and are not bound "
              "(1, the first CNAME): the program was compiled against another dictionary.");
    EXPECT_EQ(p->Fields()[0].defined, 0);
    EXPECT_EQ(p->Fields()[0].data, 4u);
    EXPECT_TRUE(dialogs_->boxes().empty());
    EXPECT_EQ(p->BindFileRecord(1, buf2, 14, 8), "");
    EXPECT_EQ(p->Fields()[0].data, buf2 + 4);

    p->BindFileFields("CUST", 9, true);
    EXPECT_EQ(p->Fields()[0].ownerHandle, 9);
    // The callback turns table id and field position into a field id: 55 * 100 + 3 gives 5503. A
    // field whose position is 0 is left undefined, even though it was bound just before.
    p->BindFileFieldsCB("CUST", 55, true, 10,
                        [](uint32_t table, uint16_t pos) { return table * 100 + pos; });
    EXPECT_EQ(p->Fields()[0].defined, 0);  // no table position
    TFieldEntry e = p->Fields()[0];
    e.tableFieldPos = 3;
    p->PutFieldEntryAt(0, e);
    p->BindFileFieldsCB("CUST", 55, true, 10,
                        [](uint32_t table, uint16_t pos) { return table * 100 + pos; });
    EXPECT_EQ(p->Fields()[0].tableField, 5503u);
    EXPECT_EQ(p->Fields()[0].tableId, 55u);
    EXPECT_EQ(p->Fields()[0].ownerHandle, 10);
}

TEST_F(ProgramTablesTest, FieldReferencesAreChecked)
{
    ProgramImage img;
    img.fields = {FileField("A", 'B', 3), FileField("B", 'I', 5)};
    img.header.dataSize = 3;
    auto p = Load(img);
    TFieldEntry e;
    // A field reference is a byte offset into the table, not an index: entries here take 77 bytes,
    // so 77 is the second field. Negative references and those past the end are refused.
    EXPECT_TRUE(p->GetFieldEntry(77, e));
    EXPECT_EQ(e.Name(), "B");
    EXPECT_EQ(p->lastFieldRef, 77);
    EXPECT_FALSE(p->GetFieldEntry(-77, e));
    EXPECT_FALSE(p->PeekFieldEntry(77 * 100, e));
    EXPECT_TRUE(p->SetFieldInfo(0, 'R', 0x12345, 10, 4, 0));
    EXPECT_EQ(p->Fields()[0].type, 'R');

    auto saved = p->SaveFieldTable();
    EXPECT_TRUE(saved->entries.empty());  // no temporaries in this program
}

TEST_F(ProgramTablesTest, TemporariesAreSavedAndRestored)
{
    ProgramImage img;
    TFieldEntry t = FileField("T0", 'R', 10);
    // The mark in the first name byte makes an entry a temporary. Three of them stand before the
    // program's own fields, which is why firstOwnField is 3.
    t.name[0] = kTemporaryMark;
    img.fields = {t, t, t, FileField("OWN", 'B', 3)};
    img.header.firstOwnField = 3;
    img.header.dataSize = 1;
    auto p = Load(img);
    const int32_t size = p->FieldEntrySize();
    // Nothing written yet: nothing to copy, and a restore still undoes what the callee wrote.
    auto held = p->SaveFieldTable();
    EXPECT_TRUE(held->entries.empty());
    p->SetFieldInfo(0, 'A', 0, 5, 5, 0);
    p->RestoreFieldTable(std::move(held));
    EXPECT_EQ(p->Fields()[0].type, 'R');
    EXPECT_EQ(p->Fields()[0].dispLen, 10);

    // The caller's own value comes back; temporaries only the callees wrote get their loaded
    // entries back, through nested calls too.
    p->SetFieldInfo(0, 'N', 0, 7, 7, 2);
    // The outer save holds N/7 for entry 0; the inner one holds A/1 and A/2 for entries 0 and 1.
    // Restoring the inner save returns entry 1 to A/2 and entry 2 to its loaded R/10. Restoring
    // the outer one returns entry 0 to N/7 and entry 1 to R/10. Saves must be restored in reverse
    // order.
    auto outer = p->SaveFieldTable();
    p->SetFieldInfo(0, 'A', 0, 1, 1, 0);
    p->SetFieldInfo(size, 'A', 0, 2, 2, 0);
    auto inner = p->SaveFieldTable();
    p->SetFieldInfo(size, 'B', 0, 3, 3, 0);
    p->SetFieldInfo(2 * size, 'B', 0, 4, 4, 0);
    p->RestoreFieldTable(std::move(inner));
    EXPECT_EQ(p->Fields()[1].type, 'A');
    EXPECT_EQ(p->Fields()[2].type, 'R');
    p->RestoreFieldTable(std::move(outer));
    for (const auto& [index, type, dispLen] :
         {std::tuple{0, 'N', 7}, std::tuple{1, 'R', 10}, std::tuple{2, 'R', 10}}) {
        EXPECT_EQ(p->Fields()[index].type, type) << index;
        EXPECT_EQ(p->Fields()[index].dispLen, dispLen) << index;
    }
    EXPECT_EQ(p->Fields()[3].Name(), "OWN");
    // OWN and the two spares; the temporaries are not counted.
    EXPECT_EQ(p->OwnFieldCount(), 3);
}

// A program whose field TOTAL lies at offset 0 of file 1's record, and OWN in its own storage.
ProgramImage RecordImage()
{
    ProgramImage img;
    std::copy_n("CUST    ", 8, img.fileTable[0].name.begin());
    TFieldEntry total = FileField("TOTAL", 'R', 10);
    total.fileBound = 1;
    total.data = 0;
    total.SetFdName("CUST");
    img.fields = {total, FileField("OWN", 'R', 10)};
    img.header.dataSize = 8;
    return img;
}

TEST_F(ProgramTablesTest, LinkFieldFromSharesARecordsStorageOnly)
{
    const ProgramImage img = RecordImage();
    auto lib = Load(img, "C:\\APP\\LIBPRG.RUN");
    auto p = Load(img);
    // The lender is found among the running programs by its file name without path and extension,
    // in either case, so it must be registered before linking.
    RunningPrograms().Add(lib.get(), 0, "LIB");
    EXPECT_FALSE(p->LinkFieldFrom("libprg", "total")) << "no record bound yet";
    const VAddr record = ProgramMemory().allocate(16);
    EXPECT_EQ(lib->BindFileRecord(1, record, 16, 7), "");
    EXPECT_FALSE(p->LinkFieldFrom("NOPRG", "TOTAL"));
    EXPECT_FALSE(p->LinkFieldFrom("libprg", "MISSING"));
    const VAddr own = p->Fields()[1].data;
    EXPECT_FALSE(p->LinkFieldFrom("libprg", "OWN")) << "outside any record";
    EXPECT_EQ(p->Fields()[1].data, own);
    ASSERT_TRUE(p->LinkFieldFrom("libprg", "total"));
    // Written through the lender and read through the borrower, which proves that both fields use
    // the same storage and not a copy.
    ProgramMemory().writeI32(lib->Fields()[0].data, 1234);
    EXPECT_EQ(ProgramMemory().readI32(p->Fields()[0].data), 1234);

    // The file slot closes: the linked field keeps the value in storage of its own.
    lib->UnbindFileFields(7, record);
    ProgramMemory().free(record);
    const VAddr kept = p->Fields()[0].data;
    EXPECT_NE(kept, record);
    EXPECT_TRUE(ProgramMemory().validBlock(kept, 4));
    EXPECT_EQ(ProgramMemory().readI32(kept), 1234);
    RunningPrograms().Remove(lib.get());
    lib.reset();  // knows no borrower any more
    p.reset();
}

// Whichever program ends first, no field is left pointing into freed storage.
TEST_F(ProgramTablesTest, LinkedFieldOutlivesTheProgramItCameFrom)
{
    const ProgramImage img = RecordImage();
    const VAddr record = ProgramMemory().allocate(16);
    auto lib = Load(img, "C:\\APP\\LIBPRG.RUN");
    auto p = Load(img);
    RunningPrograms().Add(lib.get(), 0, "LIB");
    EXPECT_EQ(lib->BindFileRecord(1, record, 16, 7), "");
    ASSERT_TRUE(p->LinkFieldFrom("LIBPRG", "TOTAL"));
    const VAddr shared = lib->Fields()[0].data;
    ProgramMemory().writeI32(shared, 77);
    RunningPrograms().Remove(lib.get());
    // The lender ends with its record still bound, so ending it must itself move the borrower's
    // field to storage of its own, with the value 77 copied over.
    lib->Destroy();

    const VAddr own = p->Fields()[0].data;
    EXPECT_NE(own, shared);
    EXPECT_TRUE(ProgramMemory().validBlock(own, 4));
    EXPECT_EQ(ProgramMemory().readI32(own), 77);
    p->Destroy();  // frees the storage it was given
    EXPECT_FALSE(ProgramMemory().validBlock(own, 4));

    // The borrower ends first: the lender's end touches nothing of it.
    auto lender = Load(img, "C:\\APP\\LIBPRG.RUN");
    auto borrower = Load(img);
    RunningPrograms().Add(lender.get(), 0, "LIB");
    EXPECT_EQ(lender->BindFileRecord(1, record, 16, 7), "");
    ASSERT_TRUE(borrower->LinkFieldFrom("LIBPRG", "TOTAL"));
    // With the borrower gone first, the lender must have dropped its note of the link, or its own
    // end would write to a destroyed program.
    borrower.reset();
    RunningPrograms().Remove(lender.get());
    lender.reset();
    ProgramMemory().free(record);
}

TEST_F(ProgramTablesTest, FormList)
{
    auto p = TPrgData::CreateFromImage(BuildImage(ProgramImage{}), {"F.RWN", true, nullptr});
    services_.formNames = {{1, "Main"}, {2, "Detail"}};
    p->AddForm(1);
    p->AddForm(2);
    EXPECT_EQ(p->FormIndex("DETAIL"), 1);
    EXPECT_EQ(p->FormIndex("none"), -1);
    p->ActivateForm(1);
    // ActivateForm takes the index in the form list, but currentForm holds the form's id: index 1
    // is form 2.
    EXPECT_EQ(p->screen.currentForm, 2u);
    EXPECT_TRUE(services_.Called("ShowForm 2"));
    services_.calls.clear();
    p->FormsToFront();
    // The forms are raised in list order and the current one once more at the end, so that it
    // finishes on top. Releasing below runs in reverse order, last added first.
    EXPECT_EQ(services_.calls, (std::vector<std::string>{"Front 1", "Front 2", "Front 2"}));
    services_.calls.clear();
    p->ReleaseAllForms();
    EXPECT_EQ(services_.calls, (std::vector<std::string>{"ReleaseForm 2", "ReleaseForm 1"}));
    EXPECT_TRUE(p->Forms().empty());
}

TEST_F(ProgramTablesTest, SequentialFileSlots)
{
    auto p = Load(ProgramImage{});
    SetCurrentProgram(p.get());
    dialogs_->answer(IDOK);
    // With no file set, the slot reads as 0 and one warning is shown.
    EXPECT_EQ(p->SequentialFile(), 0);  // warning 62
    EXPECT_EQ(dialogs_->boxes().size(), 1u);
    p->SetSequentialFile(5);
    // Setting a new file closes the one held before, so 5 is closed and 6 stays.
    p->SetSequentialFile(6);
    EXPECT_TRUE(services_.Called("CloseFile 5"));
    EXPECT_EQ(p->SequentialFile(), 6);
}

}  // namespace
}  // namespace qel
