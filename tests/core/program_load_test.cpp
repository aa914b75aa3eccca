// The loader over images built by the test image builder: both forms, the overlay, the
// storage layout, refused images, the section API, temporary memory and the end of a program.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "core/program/program.h"
#include "core/program/program_lists.h"
#include "core/shared/runtime_settings.h"
#include "tests/support/fake_program_services.h"
#include "tests/support/program_images.h"
#include "tests/support/scripted_dialogs.h"

namespace qel {
namespace {

using test::BuildImage;
using test::FakeProgramServices;
using test::FileField;
using test::ProgramImage;

// Loads images made in memory and checks the program that results. Programs are locals of the test
// bodies, so they end before TearDown restores the settings and before the fake services and
// dialogs go away.
class ProgramLoadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The settings are shared by the process; the whole set is saved, so a test may change any
        // of them without undoing it.
        saved_ = Settings();
        // The loader adds this many spare field entries, and the storage layout test counts on 4.
        Settings().autoAddFlds = 4;
    }
    void TearDown() override { Settings() = saved_; }

    // A failed load still gives back an object, so a test looks at its loaded flag. The name
    // TEST.RUN appears in the loader's messages, and a parent must outlive the program loaded
    // under it.
    std::unique_ptr<TPrgData> Load(const std::vector<uint8_t>& image, TPrgData* parent = nullptr)
    {
        return TPrgData::CreateFromImage(image, {"TEST.RUN", false, parent});
    }
    // A program loaded under a running parent and made current, for the tests of its end;
    // null when it did not load.
    std::unique_ptr<TPrgData> CurrentChildOf(TPrgData& parent);
    // The text of the only box shown, "" when none.
    std::string OnlyBoxText() const
    {
        // More than one box also gives "", so comparing this text with a message proves the number
        // of boxes too.
        auto boxes = dialogs_->boxes();
        return boxes.size() == 1 ? boxes[0].text : std::string();
    }

    ScopedDialogs dialogs_;
    FakeProgramServices services_;
    RuntimeSettings saved_;
};

// Declared ahead because CurrentChildOf uses it before its definition.
ProgramImage SmallQwinb(int instructions);

std::unique_ptr<TPrgData> ProgramLoadTest::CurrentChildOf(TPrgData& parent)
{
    // The parent was loaded but not run, so the test enters it in the running list itself and sets
    // the matching flag. The list holds a plain pointer: a test that calls this has to remove the
    // parent before it goes away.
    RunningPrograms().Add(&parent, 0, "PARENT");
    parent.inRunningList = true;
    auto child = Load(BuildImage(SmallQwinb(1)), &parent);
    if (!child->loaded) return nullptr;
    SetCurrentProgram(child.get());
    return child;
}

// The smallest useful image of the eight-byte form. All instructions share the same 4 operand
// bytes at offset 0. The first opcode is 14, one of the two that the other form exchanges, so a
// wrong exchange would show.
ProgramImage SmallQwinb(int instructions)
{
    ProgramImage img;
    // The temporary memory test counts on this size.
    img.header.tempSize = 256;
    img.spec.assign(4, 0);
    for (int i = 0; i < instructions; ++i)
        img.code.push_back({static_cast<uint16_t>(i == 0 ? 14 : 2), 0, 4, 0});
    return img;
}

TEST_F(ProgramLoadTest, QwinbLeavesAZeroInstructionAfterTheCode)
{
    // Ten instructions are loaded and an empty one is added, so index 10 reads as zeros, index 11
    // is refused and the size is 11. The spec grows in the same way from 4 to 5 bytes, and the
    // empty constant pool to 1.
    auto p = Load(BuildImage(SmallQwinb(10)));
    ASSERT_TRUE(p->loaded);
    EXPECT_EQ(p->header.codeSize, 11u);
    EXPECT_EQ(p->FetchInstruction(10), Instruction{});
    EXPECT_EQ(p->FetchInstruction(0)->opcode, 14);  // no exchange in this form
    EXPECT_FALSE(p->FetchInstruction(11));
    EXPECT_EQ(p->header.specSize, 5u);
    EXPECT_EQ(p->header.constSize, 1u);
    EXPECT_EQ(p->signature, kProgramSignature);
    // A new instruction goes behind the empty one, at index 11, which leaves the zero instruction
    // after the loaded code in place.
    ASSERT_TRUE(p->AddInstruction({7, 0, 0, 0}));
    EXPECT_EQ(p->FetchInstruction(11)->opcode, 7);
    EXPECT_EQ(p->header.codeSize, 12u);
}

TEST_F(ProgramLoadTest, Qel32ExchangesOpcodesDividesLabelsAndExpandsEntries)
{
    ProgramImage img;
    img.qel32 = true;
    img.header.tempSize = 64;
    img.header.labelNames = 1;
    // 14 and 33 must come out exchanged, while 15 shows that other opcodes are left alone.
    img.code = {{14, 0, 0, 0}, {33, 0, 0, 0}, {15, 0, 0, 0}};
    img.spec.assign(1, 0);
    // Label positions in this form are byte offsets, and an instruction takes 7 bytes: 14 / 7
    // makes instruction 2 the target of the second label. Labels are numbered from 1.
    img.qel32LabelPositions = {0, 14};
    img.qel32LabelNames = {"START", "LOOP"};
    TFieldEntry f = FileField("CUST", 'A', 8);
    f.fileBound = 1;
    // The compact entry keeps this handle at another offset than the full one, so reading it back
    // shows that the entry was expanded, not just copied.
    f.ownerHandle = 0x0102;
    f.fileNumber = 10;
    img.fields = {f};
    auto p = Load(BuildImage(img));
    ASSERT_TRUE(p->loaded);
    EXPECT_EQ(p->FetchInstruction(0)->opcode, 33);
    EXPECT_EQ(p->FetchInstruction(1)->opcode, 14);
    EXPECT_EQ(p->FetchInstruction(2)->opcode, 15);
    EXPECT_EQ(p->LabelTarget(2), 2);
    EXPECT_EQ(p->Qel32LabelNames(), (std::vector<std::string>{"START", "LOOP"}));
    // Each of the two labels takes 4 bytes for its position and 18 for its name, 44 in all.
    EXPECT_EQ(p->header.labelSize, 2u * 4 + 2u * 18);
    EXPECT_EQ(p->FindLabel("START"), -1);  // the names are kept apart and not searched
    EXPECT_EQ(p->Fields()[0].ownerHandle, 0x0102);
    EXPECT_EQ(p->Fields()[0].fileNumber, 10);
    EXPECT_EQ(p->FieldEntrySize(), 48);
}

TEST_F(ProgramLoadTest, Qel32MovesTheMainMenuByte)
{
    ProgramImage img;
    img.qel32 = true;
    img.header.mainMenu = 1;
    auto p = Load(BuildImage(img));
    ASSERT_TRUE(p->loaded);
    // In this form the byte read as mainMenu belongs to screenFormatExtra. If it stayed where it
    // was, the program would count as a main-menu program and close the runtime at its end.
    EXPECT_EQ(p->header.mainMenu, 0);
    EXPECT_EQ(p->header.screenFormatExtra, 1);
    EXPECT_EQ(p->header.overlayMerged, 0);
}

// The "QEL32" logon marker goes only into storage the loader laid out: a LOGON.CHR bound to a
// table still carries the image's address and must be left alone.
TEST_F(ProgramLoadTest, Qel32LogonMarkerSkipsTableFields)
{
    ProgramImage img;
    img.qel32 = true;
    TFieldEntry logon = FileField("LOGON.CHR", 'A', 3);
    logon.defined = 1;
    // Bound to a file, the field gets no storage from the loader, so its address is still the one
    // written in the image.
    logon.fileBound = 1;
    logon.data = 0x20202020;
    img.fields = {logon};
    auto p = Load(BuildImage(img));
    EXPECT_TRUE(p->loaded);
}

TEST_F(ProgramLoadTest, StorageLayout)
{
    ProgramImage img;
    img.header.tempSize = 64;
    // A 'V' field without storage becomes type 'A' and takes no room, so it has the same address
    // as the field after it.
    TFieldEntry v = FileField("V1", 'V', 6);
    v.storageSize = 0;
    TFieldEntry a = FileField("A1", 'A', 5);
    TFieldEntry init = FileField("INIT", 'A', 3);
    init.hasInit = 1;
    // Seven characters for a field of three, to show that the loader cuts the value.
    init.data = img.AddConst(AlphaConst("ABCDEFG"));
    TFieldEntry arr = FileField("ARR", 'R', 10, 3);
    TFieldEntry after = FileField("AFTER", 'I', 5);
    TFieldEntry alloc = FileField("ALLOC", 'B', 3);
    alloc.runTimeAlloc = 1;
    img.fields = {v, a, init, arr, after, alloc};
    // A1 takes 5 bytes, INIT 3, the three elements of ARR 4 each, AFTER 2 and ALLOC 1, so the
    // buffer has no byte to spare.
    img.header.dataSize = 5 + 3 + 12 + 2 + 1;
    auto p = Load(BuildImage(img));
    ASSERT_TRUE(p->loaded);
    const auto& f = p->Fields();
    const VAddr base = p->DataBuffer();
    struct Expect {
        std::size_t index;
        VAddr data;
        char type;
        int32_t storage;
    };
    // Each address is the sum of the sizes before it: 0 and 5 for the text fields, 8 for the
    // array, 8 + 12 = 20 for AFTER and 22 for ALLOC. The storage size of an array is that of one
    // element.
    for (const Expect& e : {Expect{0, base, 'A', 0}, Expect{1, base, 'A', 5},
                            Expect{2, base + 5, 'A', 3}, Expect{3, base + 8, 'R', 4},
                            Expect{4, base + 20, 'I', 2}, Expect{5, base + 22, 'B', 1}}) {
        EXPECT_EQ(f[e.index].data, e.data) << e.index;
        EXPECT_EQ(f[e.index].type, e.type) << e.index;
        EXPECT_EQ(f[e.index].storageSize, e.storage) << e.index;
        EXPECT_EQ(f[e.index].defined, 1) << e.index;
    }
    EXPECT_EQ(f[5].runTimeAlloc, 0);  // placed in the buffer, so never freed alone
    // The initial value is cut to the field's storage.
    std::array<uint8_t, 4> value{};
    // Reads one byte more than the field has. The fourth byte is the first of the array and must
    // still be 0, so "D" was not written past the end.
    ProgramMemory().readBytes(f[2].data, value);
    EXPECT_EQ(std::string(value.begin(), value.end()), std::string("ABC\0", 4));
    // The spares the loader added have no storage.
    EXPECT_EQ(f.size(), 6u + 4u);
    EXPECT_TRUE(f[6].IsSpare());
    EXPECT_EQ(f[6].defined, 0);
    EXPECT_EQ(f[6].data, 0u);
}

TEST_F(ProgramLoadTest, SharedFieldTakesTheParentsEntry)
{
    // The parent is declared before the child and so is destroyed after it, which the shared
    // address needs.
    ProgramImage parentImg;
    TFieldEntry pf = FileField("TOTAL", 'R', 10);
    parentImg.fields = {pf};
    parentImg.header.dataSize = 4;
    auto parent = Load(BuildImage(parentImg));
    ASSERT_TRUE(parent->loaded);

    ProgramImage childImg;
    TFieldEntry cf = FileField("TOTAL", 'R', 10);
    cf.shared = 1;
    // The flag must come out cleared: the storage belongs to the parent, and a child that freed it
    // at its end would take it away from a program still running.
    cf.runTimeAlloc = 1;
    childImg.fields = {cf};
    childImg.header.dataSize = 4;
    auto child = Load(BuildImage(childImg), parent.get());
    ASSERT_TRUE(child->loaded);
    EXPECT_EQ(child->Fields()[0].data, parent->Fields()[0].data);
    EXPECT_EQ(child->Fields()[0].runTimeAlloc, 0);
}

// One way to spoil an image. "change" edits the description before the image is built, so sizes
// and offsets still agree; "damage" edits the finished bytes, for faults that the builder would
// not produce. An empty function is skipped.
struct BadImage {
    const char* what;
    std::function<void(ProgramImage&)> change;
    std::function<void(std::vector<uint8_t>&)> damage;
    const char* message;
};

TEST_F(ProgramLoadTest, BadImagesAreRefusedAndNothingIsKept)
{
    // The cases hold plain character pointers into these two strings, so the strings must outlive
    // the table.
    const std::string notProgram = "This is not a QEL Professional program.";
    const std::string failed =
        "Out of memory during program load, or unable to load the program: TEST.RUN";
    const BadImage cases[] = {
        {"other magic", {}, [](auto& b) { b[53] = 'X'; }, notProgram.c_str()},
        {"shorter than a header", {}, [](auto& b) { b.resize(60); }, notProgram.c_str()},
        {"cut in the field table", {}, [](auto& b) { b.pop_back(); }, failed.c_str()},
        {"cut in the file table", {}, [](auto& b) { b.resize(200); }, failed.c_str()},
        {"operands outside the spec",
         [](auto& i) { i.code[0].specOffset = 3; },
         {},
         failed.c_str()},
        {"operands too long for the buffer",
         [](auto& i) {
             // With 300 bytes of spec the operands lie inside it, so this image is refused for
             // their length alone: 255 bytes, with the line information to be read behind them.
             i.spec.assign(300, 0);
             i.code[0].operandLength = 255;
             i.header.lineInfo = 1;
         },
         {},
         failed.c_str()},
        {"label size against count", {}, [](auto& b) { b[12] = 1; }, failed.c_str()},
        {"whole-entries flag clear", {}, [](auto& b) { b[62] = 0; }, failed.c_str()},
        {"array storage too small",
         [](auto& i) { i.fields[0].storageSize = 8; },
         {},
         failed.c_str()},
        {"field past the data buffer",
         [](auto& i) {
             // The buffer is given no size and the field 400 bytes of storage, so the field cannot
             // fit.
             i.header.dataSize = 0;
             i.fields[0].storageSize = 400;
         },
         {},
         failed.c_str()},
        {"initial value outside the pool",
         [](auto& i) {
             // As an initial value, data is an offset into the constant pool, and 999 lies far
             // beyond the pool of this small image.
             i.fields[0].hasInit = 1;
             i.fields[0].data = 999;
         },
         {},
         failed.c_str()},
        {"first own field past the table",
         [](auto& i) { i.header.firstOwnField = 5; },
         {},
         failed.c_str()},
        {"field of an unknown type letter",
         [](auto& i) { i.fields[0].type = 'Q'; },
         {},
         "its field ARR has the type letter Q, which this runtime does not know."},
        {"field wider than any value is shown",
         [](auto& i) {
             i.fields[0].type = 'N';
             i.fields[0].dispLen = 0x7FFFFFFF;
         },
         {},
         "its field ARR is 2147483647 characters wide"},
    };
    // Counted before the first case and compared after each one, so a block left behind by a
    // refused image is found in the case that caused it.
    const std::size_t blocks = ProgramMemory().blockCount();
    for (const BadImage& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from the same valid image, two instructions and an array of 3 * 4 = 12
        // bytes, so what the case changes is the sole reason for the refusal.
        ProgramImage img = SmallQwinb(2);
        img.fields = {FileField("ARR", 'R', 10, 3)};
        img.header.dataSize = 12;
        if (c.change) c.change(img);
        auto bytes = BuildImage(img);
        if (c.damage) c.damage(bytes);
        // The boxes of earlier cases stay in the list, so the test counts from here.
        const std::size_t shown = dialogs_->boxes().size();
        dialogs_->answer(IDOK);
        auto p = Load(bytes);
        EXPECT_FALSE(p->loaded);
        // This has to hold before back() is used on the list.
        ASSERT_EQ(dialogs_->boxes().size(), shown + 1);
        EXPECT_NE(dialogs_->boxes().back().text.find(c.message), std::string::npos)
            << dialogs_->boxes().back().text;
        EXPECT_TRUE(p->RunCode().empty());
        EXPECT_TRUE(p->Fields().empty());
        EXPECT_EQ(p->DataBuffer(), kNil);
        EXPECT_EQ(p->ConstPool(), kNil);
        // Checked while the object still exists: the memory is given back when the load fails, not
        // when the object is destroyed.
        EXPECT_EQ(ProgramMemory().blockCount(), blocks);
        p.reset();  // nothing more is shown for a program that never loaded
        EXPECT_EQ(dialogs_->boxes().size(), shown + 1);
    }
}

TEST_F(ProgramLoadTest, TheFourPartMessage)
{
    auto bytes = BuildImage(SmallQwinb(1));
    // The magic starts at offset 53 of the header. A close but different value still has to be
    // refused, with the advice to recompile.
    std::copy_n("QEL33", 5, bytes.begin() + 53);
    dialogs_->answer(IDOK);
    auto p = Load(bytes);
    EXPECT_NE(
        OnlyBoxText().find("This is not a QEL Professional program.  \r\n\r\nYou may need to "
                           "recompile this program before it can be run.\r\n\r\nNOTE: A copy "
                           "of QELRUNTIME.EXE may remain in memory if this was run from QEL Pro"),
        std::string::npos);
}

TEST_F(ProgramLoadTest, HugeDataBufferIsFatalNine)
{
    ProgramImage img = SmallQwinb(1);
    // Almost 4 GB. The buffer cannot be had, so the load stops with a single box and no general
    // load failure after it.
    img.header.dataSize = 0xFFFFFFF0u;
    dialogs_->answer(IDOK);
    auto p = Load(BuildImage(img));
    EXPECT_FALSE(p->loaded);
    EXPECT_EQ(dialogs_->boxes().size(), 1u);
    EXPECT_EQ(p->DataBuffer(), kNil);
}

TEST_F(ProgramLoadTest, TooMuchTemporaryMemoryFallsBackTo65535)
{
    ProgramImage img = SmallQwinb(1);
    // Unlike a data buffer that is too large, this is no reason to refuse the program: one box is
    // shown and the load goes on with 65535 bytes.
    img.header.tempSize = 0x7FFFFFFF;
    dialogs_->answer(IDOK);
    auto p = Load(BuildImage(img));
    ASSERT_TRUE(p->loaded);
    EXPECT_EQ(OnlyBoxText(),
              "To much Temporary memory Allocated in the Compiled Program Please contact Dealer");
    EXPECT_EQ(p->header.tempSize, 65535u);
    EXPECT_EQ(p->TempFree(), 65535);
}

TEST_F(ProgramLoadTest, TemporaryMemoryStaysFullUntilReleased)
{
    auto p = Load(BuildImage(SmallQwinb(1)));
    EXPECT_EQ(p->TempFree(), 256);
    p->tempUsed = 100;
    // The pointer is the start of the area plus what is used, so moving tempUsed is all it takes
    // to claim memory: 100 used leaves 256 - 100 = 156.
    EXPECT_EQ(p->TempPointer(), p->TempArea() + 100);
    EXPECT_EQ(p->TempFree(), 156);
    // Remembers the 100 bytes in use, and ReleaseTemp goes back to exactly that mark.
    p->MarkTemp();
    // A full area must report 0 bytes free and stay full; starting over at the front would
    // overwrite values still in use.
    p->tempUsed = 256;  // exactly full
    EXPECT_EQ(p->TempFree(), 0);
    EXPECT_EQ(p->tempUsed, 256);
    p->ReleaseTemp();
    EXPECT_EQ(p->tempUsed, 100);
}

TEST_F(ProgramLoadTest, SectionAppends)
{
    auto p = Load(BuildImage(SmallQwinb(1)));
    // Addresses into the pool are handed out to callers, so it has to stay where it is however
    // much is added.
    const VAddr pool = p->ConstPool();
    const int32_t first = p->AddConst(EncodeConst(AlphaConst("HELLO")));
    EXPECT_EQ(first, 1);  // after the loaded constants and the one-byte gap
    // Growing well past the first room never moves the pool.
    std::vector<uint8_t> big(20000, 7);
    const int32_t second = p->AddConst(big);
    // The record for "HELLO" has a head of 4 bytes and 5 characters, so the next one starts 9
    // bytes on, at 10.
    EXPECT_EQ(second, first + 9);
    EXPECT_EQ(p->ConstPool(), pool);
    EXPECT_EQ(ProgramMemory().readU8(p->ConstAddress(static_cast<uint32_t>(second) + 19999)), 7);
    // The end of the used pool is already outside: the address of offset constSize is nil, while
    // the byte before it was still readable.
    EXPECT_EQ(p->ConstAddress(p->header.constSize), kNil);

    const std::vector<uint8_t> ops = {'F', 1, 2, 3, 4};
    ASSERT_TRUE(p->AppendSpec(ops));
    // The spec had 4 loaded bytes and the one-byte gap, so the new operands start at 5 and end at
    // 10.
    EXPECT_EQ(p->header.specSize, 10u);
    ASSERT_TRUE(p->LoadOperands(5, 5));
    EXPECT_EQ(p->run.operands[0], 'F');
    // Changes just the loaded copy; the spec gets the value when StoreOperands is called.
    p->run.operands[1] = 9;
    // The saved state carries the operand buffer with the change in it. Loading other operands
    // overwrites the buffer, and the restore brings back both the 9 and the place in the spec that
    // it belongs to.
    auto saved = p->SaveInstruction();
    p->LoadOperands(0, 4);
    p->RestoreInstruction(std::move(saved));
    EXPECT_EQ(p->run.operands[1], 9);
    p->StoreOperands();
    // Operand 1 of an instruction whose operands start at 5 lies at offset 6.
    EXPECT_EQ(p->SpecCode()[6], 9);
    // Writes that would pass the used spec are ignored.
    const std::vector<uint8_t> two = {1, 1};
    // Two bytes at 9 would end at 11, past the 10 in use. Nothing at all is written, not even the
    // byte that would fit.
    p->WriteSpec(9, two);
    EXPECT_EQ(p->SpecCode()[9], 4);
    // Refused for the same limit: 8 + 5 = 13 is more than 10.
    EXPECT_FALSE(p->LoadOperands(8, 5));
}

TEST_F(ProgramLoadTest, LineInformationGivesTheSourcePosition)
{
    ProgramImage img = SmallQwinb(0);
    img.header.lineInfo = 1;
    img.programNames = {"MAIN.SRC", "INC.SRC"};
    img.spec = {'B', 0, 0, 0, 0, 12, 0, 1, 0, 7, 0, 0xE7, 0x03, 3, 0, 5, 0};
    img.code = {{1, 0, 5, 0}, {1, 0, 0, 9}, {1, 0, 0, 13}};
    auto p = Load(BuildImage(img));
    ASSERT_TRUE(p->loaded);
    struct Case {
        uint32_t offset, length;
        uint16_t line;
        const char* name;
    };
    for (const Case& c :
         {Case{0, 5, 12, "INC.SRC"}, Case{9, 0, 7, "KRV50.OVL"}, Case{13, 0, 3, ""}}) {
        // The position is read from behind the operands just loaded, so they have to be loaded
        // first, even where their length is 0.
        ASSERT_TRUE(p->LoadOperands(c.offset, c.length));
        EXPECT_EQ(p->SourceLine(), c.line);
        EXPECT_EQ(p->SourceName(), c.name);
    }
}

// The loader looks for the overlay in the current folder, so these tests work from a folder of
// their own. The current folder belongs to the process and has to be put back.
class OverlayTest : public ProgramLoadTest {
protected:
    void SetUp() override
    {
        ProgramLoadTest::SetUp();
        old_ = std::filesystem::current_path();
        dir_ = std::filesystem::temp_directory_path() / ("qel_ovl_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        std::filesystem::current_path(dir_);
    }
    void TearDown() override
    {
        // Leaves the folder before removing it; otherwise the process would be left with a current
        // folder that no longer exists.
        std::filesystem::current_path(old_);
        std::filesystem::remove_all(dir_);
        ProgramLoadTest::TearDown();
    }
    // A program that asks for the overlay and has one item of its own in each section, so a test
    // can see where the merge moves it: opcode 2, a zero in the spec, the constant 5 and the field
    // LOGON.CHR.
    ProgramImage Qel32WithOverlay()
    {
        ProgramImage img;
        img.qel32 = true;
        img.header.overlay = 1;
        img.header.mainMenu = 1;
        img.header.firstOwnField = 1;  // the overlay's field comes first
        img.code = {{2, 0, 0, 1}};
        img.spec = {0};
        img.constants = {'B', 5};
        TFieldEntry logon = FileField("LOGON.CHR", 'A', 3);
        img.fields = {logon};
        img.header.dataSize = 3;
        return img;
    }
    std::filesystem::path old_, dir_;
};

TEST_F(OverlayTest, MissingOverlayIsRefused)
{
    dialogs_->answer(IDOK);
    // No overlay file was written to the folder, so the load must stop with this message alone.
    auto p = Load(BuildImage(Qel32WithOverlay()));
    EXPECT_FALSE(p->loaded);
    EXPECT_EQ(OnlyBoxText(), "This program requires KRV50.OVL to run and it was not found.");
}

TEST_F(OverlayTest, OverlayIsMergedInFrontOfEachSection)
{
    test::OverlayImage ov;
    // The overlay's opcodes go through the exchange as well: its 14 is expected as 33 in the
    // merged code.
    ov.code = {{14, 0, 0, 0}, {3, 0, 0, 0}};
    ov.spec = {0x11};
    ov.constants = {'B', 9};
    ov.fields = {FileField("OVLFLD", 'B', 3)};
    auto bytes = test::BuildOverlay(ov);
    // The name is written in lower case while the loader's message has it in capitals, so the file
    // is found whatever its case.
    std::ofstream(dir_ / "krv50.ovl", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    auto p = Load(BuildImage(Qel32WithOverlay()));
    ASSERT_TRUE(p->loaded);
    // Two instructions of the overlay, one of the program and the empty one after the code.
    EXPECT_EQ(p->InstructionCount(), 4);
    EXPECT_EQ(p->FetchInstruction(0)->opcode, 33);
    EXPECT_EQ(p->FetchInstruction(2)->opcode, 2);
    EXPECT_EQ(p->SpecCode()[0], 0x11);
    // Two constants of 2 bytes and the one-byte gap make 5. The program's own constant now starts
    // at 2, so its value is at 3.
    EXPECT_EQ(p->header.constSize, 5u);
    EXPECT_EQ(ProgramMemory().readU8(p->ConstAddress(3)), 5);
    EXPECT_EQ(p->Fields()[0].Name(), "OVLFLD");
    EXPECT_EQ(p->Fields()[1].Name(), "LOGON.CHR");
    // This LOGON.CHR has storage from the loader, unlike one bound to a table, so the marker is
    // written into it.
    EXPECT_EQ(ProgramMemory().readU8(p->Fields()[1].data), 'z');
    EXPECT_EQ(p->header.overlayMerged, 1);
    // The request is cleared and overlayMerged set in its place, so the header now tells that the
    // overlay is in.
    EXPECT_EQ(p->header.overlay, 0);
    EXPECT_EQ(p->header.screenFormatExtra, 1);
}

TEST_F(ProgramLoadTest, ProgramSourcesAndEncipheredNames)
{
    const auto image = BuildImage(SmallQwinb(1));
    const auto dir =
        std::filesystem::temp_directory_path() / ("qel_prg_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // Both files hold the same plain image, so any difference in how they load comes from the
    // extension.
    for (const char* n : {"PLAIN.RUN", "SECRET.RWN"})
        std::ofstream(dir / n, std::ios::binary)
            .write(reinterpret_cast<const char*>(image.data()),
                   static_cast<std::streamsize>(image.size()));
    const std::string plain = (dir / "plain.run").string();
    const std::string secret = (dir / "SECRET.RWN").string();

    // The name is given in lower case and with blanks behind it, yet it finds PLAIN.RUN.
    EXPECT_TRUE(TPrgData::Create({plain + "   ", false, nullptr})->loaded);
    // Until a decipherer is there, an enciphered program is refused with the loader's message.
    dialogs_->answer(IDOK);
    EXPECT_FALSE(TPrgData::Create({secret, false, nullptr})->loaded);
    EXPECT_NE(OnlyBoxText().find("unable to load the program: " + secret), std::string::npos);
    // Gives the bytes back unchanged, since the file was not enciphered. What this checks is that
    // a .RWN program passes through the decipherer and loads from its result.
    services_.decipher = [](std::span<const uint8_t> b) {
        return std::vector<uint8_t>(b.begin(), b.end());
    };
    EXPECT_TRUE(TPrgData::Create({secret, false, nullptr})->loaded);

    dialogs_->answer(IDOK);
    EXPECT_FALSE(TPrgData::Create({"NOSUCH.RUN", false, nullptr})->loaded);
    EXPECT_EQ(dialogs_->boxes().back().text, "Run program: NOSUCH.RUN was not found.");

    // With this setting on, programs come from the services' streams instead of the disk. PAY.RUN
    // exists there alone, and a name missing from the streams gets the same message as a missing
    // file.
    Settings().fileMgrInUse = true;
    services_.streams["PAY.RUN"] = {image, "RUN"};
    EXPECT_TRUE(TPrgData::Create({"PAY.RUN", false, nullptr})->loaded);
    dialogs_->answer(IDOK);
    EXPECT_FALSE(TPrgData::Create({"GONE.RUN", false, nullptr})->loaded);
    EXPECT_EQ(dialogs_->boxes().back().text, "Run program: GONE.RUN was not found.");
    std::filesystem::remove_all(dir);
}

TEST_F(ProgramLoadTest, EveryFieldTypeLetterLoads)
{
    ProgramImage img = SmallQwinb(1);
    for (const char type : kFieldTypeLetters) {
        img.fields.push_back(FileField(std::string("F_") + type, type, 10));
        // The buffer grows by the storage of the field just added, so it fits whichever letters
        // the list contains.
        img.header.dataSize += static_cast<uint32_t>(img.fields.back().storageSize);
    }
    EXPECT_TRUE(Load(BuildImage(img))->loaded);
    // A letter the loader knows but complains about would pass the check above; the empty list of
    // boxes rules that out.
    EXPECT_TRUE(dialogs_->boxes().empty());
}

TEST_F(ProgramLoadTest, AFileThatIsThereButNoProgramSaysWhatItIs)
{
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("qel_prg_bad_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "FOLDER.RUN");
    // Opening a pipe for reading waits until someone writes to it. The loader has to look at the
    // kind of file first, or this test would hang.
    ASSERT_EQ(::mkfifo((dir / "PIPE.RUN").c_str(), 0600), 0);
    // Past the image limit, yet only a few bytes on disk.
    std::ofstream(dir / "HUGE.RUN").close();
    fs::resize_file(dir / "HUGE.RUN", std::uintmax_t{1} << 30);
    // Long enough to hold a whole header, so it is refused for its content and not for its size.
    std::ofstream(dir / "TEXT.RUN") << std::string(4096, 'x');
    const struct {
        const char* file;
        std::string message;
    } cases[] = {
        {"FOLDER.RUN",
         "Run program: " + (dir / "FOLDER.RUN").string() + " cannot be read: it is a folder."},
        {"PIPE.RUN", "Run program: " + (dir / "PIPE.RUN").string() +
                         " cannot be read: it is not a regular file."},
        {"HUGE.RUN",
         "Run program: " + (dir / "HUGE.RUN").string() + " cannot be read: it is larger than"},
        {"TEXT.RUN", "This is not a QEL Professional program."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        dialogs_->answer(IDOK);
        EXPECT_FALSE(TPrgData::Create({(dir / c.file).string(), false, nullptr})->loaded);
        // A prefix test, because the message about the size goes on after "larger than".
        EXPECT_EQ(dialogs_->boxes().back().text.rfind(c.message, 0), 0u)
            << dialogs_->boxes().back().text;
    }
    fs::remove_all(dir);
}

TEST_F(ProgramLoadTest, DestroyFreesAndHandsOverToTheParent)
{
    auto parent = Load(BuildImage(SmallQwinb(1)));
    RunningPrograms().Add(parent.get(), 0, "PARENT");
    parent->inRunningList = true;
    // Makes the parent resume with "focus"; the tests that leave this flag off expect "nofocus".
    parent->entry.fieldEntry = true;
    ProgramImage img = SmallQwinb(1);
    auto child = Load(BuildImage(img), parent.get());
    ASSERT_TRUE(child->loaded);
    // Storage taken at run time is freed with the program.
    TFieldEntry e = FileField("NEW", 'A', 40);
    // Storage outside the data buffer. With runTimeAlloc set, the field owns it, and the end of
    // the program has to free it separately.
    e.data = ProgramMemory().allocate(40);
    e.runTimeAlloc = 1;
    e.defined = 1;
    const int32_t at = child->DefineField(e);
    ASSERT_GE(at, 0);
    const VAddr storage = e.data;
    SetCurrentProgram(child.get());
    child->files.transactionOpen = true;
    // Loading may have recorded calls of its own; the checks below are about the end of the
    // program.
    services_.calls.clear();
    // Called directly, not through the destructor, so the object can still be examined afterwards.
    child->Destroy();
    EXPECT_FALSE(ProgramMemory().blockOf(storage));
    EXPECT_EQ(CurrentProgram(), parent.get());
    // A transaction left open by the program is rolled back, not committed.
    EXPECT_TRUE(services_.Called("RollbackTransaction"));
    EXPECT_TRUE(services_.Called("CloseProgramFiles"));
    EXPECT_TRUE(services_.Called("ReleaseInstanceSlot"));
    EXPECT_TRUE(services_.Called("ResumeCharacterProgram focus"));
    EXPECT_EQ(child->DataBuffer(), kNil);

    // A form program that a program chained from resumes where CHAIN left it.
    auto formParent =
        TPrgData::CreateFromImage(BuildImage(SmallQwinb(1)), {"F.RWN", true, nullptr});
    formParent->run.chainPosition = 42;
    formParent->run.eventReturn = true;
    auto chained = Load(BuildImage(SmallQwinb(1)));
    // chainedFrom is not the parent: this program was loaded without one, so the way back depends
    // on the two kinds of program.
    chained->run.chainedFrom = formParent.get();
    SetCurrentProgram(chained.get());
    services_.calls.clear();
    chained->Destroy();
    // A character-screen program that ends leaves the form program to its own start.
    EXPECT_EQ(CurrentProgram(), nullptr);
    EXPECT_FALSE(services_.Called("ResumeFormProgram 42"));

    // This time the program that ends is a form program itself, so control goes back to the one it
    // was chained from, at the position 42 that CHAIN recorded.
    auto formChild = TPrgData::CreateFromImage(BuildImage(SmallQwinb(1)), {"G.RWN", true, nullptr});
    formChild->run.chainedFrom = formParent.get();
    SetCurrentProgram(formChild.get());
    formChild->Destroy();
    EXPECT_EQ(CurrentProgram(), formParent.get());
    // The resumed program must not start with an event return left over from before the chain.
    EXPECT_FALSE(formParent->run.eventReturn);
    EXPECT_TRUE(services_.Called("ResumeFormProgram 42"));

    // The list and the current program are plain pointers, which must not outlive the programs of
    // this test.
    RunningPrograms().Remove(parent.get());
    SetCurrentProgram(nullptr);
}

// What a person does while the box of a failed rollback is up must not meet a program half
// torn down: the box comes once the program's end is over, before its parent resumes.
TEST_F(ProgramLoadTest, AFailedRollbackIsShownOnceTheProgramsEndIsOver)
{
    // Copies the list of service calls at the moment a box comes up, which shows how far the end
    // of the program had got by then.
    class NotingDialogs final : public ScriptedDialogs {
    public:
        explicit NotingDialogs(const std::vector<std::string>& calls) : calls_(calls) { }
        int messageBox(const BoxRequest& request) override
        {
            callsAtBox = calls_;
            return ScriptedDialogs::messageBox(request);
        }
        std::vector<std::string> callsAtBox;

    private:
        // A reference to the live list, so the copy has the calls made after this object was
        // built. The list must outlive the dialogs.
        const std::vector<std::string>& calls_;
    };
    auto parent = Load(BuildImage(SmallQwinb(1)));
    auto child = CurrentChildOf(*parent);
    ASSERT_NE(child, nullptr);
    child->files.transactionOpen = true;
    services_.calls.clear();
    services_.rollbackFailure = "could not be rolled back";
    auto owned = std::make_unique<NotingDialogs>(services_.calls);
    // ReplaceDialogs takes over the pointer, so this reference is the way to reach the object
    // while it is installed.
    NotingDialogs& dialogs = *owned;
    dialogs.answer(IDOK);
    std::unique_ptr<DialogService> previous = ReplaceDialogs(std::move(owned));
    child->Destroy();
    // Copied out before the previous dialogs go back, because that may end the life of the object
    // behind the reference.
    const std::vector<BoxRequest> boxes = dialogs.boxes();
    const std::vector<std::string> atBox = dialogs.callsAtBox;
    ReplaceDialogs(std::move(previous));
    services_.rollbackFailure.clear();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "could not be rolled back");
    // The three closing steps are done and no resume is in the list yet, so the box stands exactly
    // between them.
    EXPECT_EQ(atBox, (std::vector<std::string>{"RollbackTransaction", "CloseProgramFiles",
                                               "ReleaseInstanceSlot"}));
    EXPECT_TRUE(services_.Called("ResumeCharacterProgram nofocus"));
    RunningPrograms().Remove(parent.get());
    SetCurrentProgram(nullptr);
}

// The "List to Screen" viewer of an ended program waits for a person: it comes once the
// program's end is over, before its parent resumes.
TEST_F(ProgramLoadTest, TheSpoolViewerComesOnceTheProgramsEndIsOver)
{
    auto parent = Load(BuildImage(SmallQwinb(1)));
    auto child = CurrentChildOf(*parent);
    ASSERT_NE(child, nullptr);
    // With this destination and an open spool file, the end of the program brings up the viewer.
    child->print.destination = 'W';
    child->print.spoolFileOpen = true;
    child->print.spoolFileName = "C:\\NOSPOOL.TMP";
    child->print.pageCount = 2;
    services_.calls.clear();
    child->Destroy();
    const std::vector<std::string>& calls = services_.calls;
    // Gives the position of a call in the list, or the size of the list when it was not made.
    const auto at = [&calls](std::string_view call) {
        return std::find(calls.begin(), calls.end(), call) - calls.begin();
    };
    // Makes sure that the viewer was shown at all before its position is compared; on failure the
    // whole list is printed.
    ASSERT_LT(at("ShowSpoolViewer 2"), std::ssize(calls)) << ::testing::PrintToString(calls);
    EXPECT_GT(at("ShowSpoolViewer 2"), at("CloseProgramFiles"));
    EXPECT_GT(at("ShowSpoolViewer 2"), at("ReleaseInstanceSlot"));
    EXPECT_LT(at("ShowSpoolViewer 2"), at("ResumeCharacterProgram nofocus"));
    RunningPrograms().Remove(parent.get());
    SetCurrentProgram(nullptr);
}

TEST_F(ProgramLoadTest, AProgramThatDidNotLoadLeavesTheCurrentOneAlone)
{
    auto running = Load(BuildImage(SmallQwinb(1)));
    SetCurrentProgram(running.get());
    dialogs_->answer(IDOK);
    auto bytes = BuildImage(SmallQwinb(1));
    bytes[53] = 'Z';
    // The running program is given as the parent, so an end handled like that of a loaded program
    // would try to resume it.
    auto failed = Load(bytes, running.get());
    services_.calls.clear();
    // Runs the destructor of a program that never became current; it must neither change the
    // current program nor resume the parent.
    failed.reset();
    EXPECT_EQ(CurrentProgram(), running.get());
    EXPECT_FALSE(services_.Called("ResumeCharacterProgram nofocus"));
    SetCurrentProgram(nullptr);
}

TEST_F(ProgramLoadTest, MainMenuProgramClosesTheRuntime)
{
    ProgramImage img = SmallQwinb(1);
    // This image has the eight-byte form, in which the byte keeps its meaning; the other form
    // moves it away.
    img.header.mainMenu = 1;
    auto p = TPrgData::CreateFromImage(BuildImage(img), {"MENU.RWN", true, nullptr});
    ASSERT_EQ(p->header.mainMenu, 1);
    RunningPrograms().Add(p.get(), 1, "MENU");
    p->inRunningList = true;
    // A second program does not become a main-menu program while one runs.
    Settings().mainMenu = true;
    auto q = Load(BuildImage(img));
    EXPECT_EQ(q->header.mainMenu, 0);
    SetCurrentProgram(p.get());
    p->Destroy();
    EXPECT_TRUE(services_.Called("CloseRuntime"));
    // Destroy takes the program out of the running list itself, so this test has no entry to
    // remove.
    EXPECT_FALSE(RunningPrograms().Contains(p.get()));
}

}  // namespace
}  // namespace qel
