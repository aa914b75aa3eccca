// The "QWINB" writer: load, save, load again gives the same tables; the empty program.
#include "core/program/program_writer.h"

#include <gtest/gtest.h>

#include "core/shared/runtime_settings.h"
#include "tests/support/fake_program_services.h"
#include "tests/support/program_images.h"
#include "tests/support/scripted_dialogs.h"

namespace qel {
namespace {

using test::BuildImage;
using test::FileField;
using test::ProgramImage;

// What must survive a save: the definition, not where the loader put it.
struct Definition {
    std::string name;
    char type;
    int32_t dispLen, elemCount, storageSize;
    uint8_t fileBound, defined;
    std::string fdName;
    friend bool operator==(const Definition&, const Definition&) = default;
    friend void PrintTo(const Definition& d, std::ostream* os)
    {
        *os << d.name << " " << (d.type ? d.type : '0') << " " << d.dispLen << " " << d.elemCount
            << " " << d.storageSize << " bound " << int(d.fileBound) << " defined "
            << int(d.defined) << " " << d.fdName;
    }
};

// The definitions of the fields that are not spares (fresh spares are added on every load).
std::vector<Definition> Definitions(const TPrgData& p)
{
    std::vector<Definition> out;
    for (const TFieldEntry& f : p.Fields())
        if (!f.IsSpare())
            out.push_back({f.Name(), f.type, f.dispLen, f.elemCount, f.storageSize, f.fileBound,
                           f.defined, f.FdName()});
    return out;
}

class ProgramWriterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ = Settings();
        Settings().autoAddFlds = 3;
    }
    void TearDown() override { Settings() = saved_; }
    ScopedDialogs dialogs_;
    test::FakeProgramServices services_;
    RuntimeSettings saved_;
};

TEST_F(ProgramWriterTest, LoadSaveLoadGivesEqualTables)
{
    ProgramImage img;
    img.header.tempSize = 128;
    img.header.labelNames = 1;
    img.header.lineInfo = 1;
    img.header.overlay = 1;
    img.header.procCounter = 3;
    img.programNames = {"MAIN.SRC"};
    std::copy_n("CUST    ", 8, img.fileTable[0].name.begin());
    img.spec = {'F', 0, 0, 0, 0, 1, 0, 0, 0};
    img.code = {{22, 0, 5, 0}, {87, kMarkerStatement, 0, 5}};
    img.labels = {{"START", 1, 0, 0, 0, 0}, {"END", 2, 0, 1, 0, 0}};
    TFieldEntry name = FileField("NAME", 'A', 6);
    name.hasInit = 1;
    name.data = img.AddConst(AlphaConst("SMITH"));
    TFieldEntry cust = FileField("CUSTNO", 'R', 10);
    cust.fileBound = 1;
    cust.data = 8;
    cust.SetFdName("CUST");
    img.fields = {name, FileField("ARR", 'I', 5, 4), cust};
    img.header.dataSize = 6 + 8;
    auto first = TPrgData::CreateFromImage(BuildImage(img), {"A.RUN", false, nullptr});
    ASSERT_TRUE(first->loaded);
    // Run-time changes that the saved program keeps.
    ProgramMemory().writeI16(first->Fields()[1].data, -7);
    first->files.fileTable[0].recordBuffer = 0x300000;  // as the data-file manager shares it
    EXPECT_EQ(first->BindFileRecord(1, 0x300000, 64, 4), "");
    first->DefineField(FileField("ADDED", 'N', 12));
    first->AddConst(EncodeConst(AlphaConst("LATER")));

    auto image = SaveProgramImage(*first);
    ASSERT_TRUE(image);
    auto second = TPrgData::CreateFromImage(*image, {"A.RUN", false, nullptr});
    ASSERT_TRUE(second->loaded);
    // The first run code held the loader's gap instruction, which comes back as code.
    ASSERT_EQ(second->InstructionCount(), first->InstructionCount() + 1);
    for (int32_t i = 0; i < first->InstructionCount(); ++i)
        EXPECT_EQ(second->FetchInstruction(i), first->FetchInstruction(i));
    const auto s1 = first->SpecCode();
    const auto s2 = second->SpecCode();
    ASSERT_GE(s2.size(), s1.size());
    EXPECT_TRUE(std::equal(s1.begin(), s1.end(), s2.begin()));
    std::vector<uint8_t> c1(first->header.constSize), c2(first->header.constSize);
    first->ReadConst(0, c1);
    second->ReadConst(0, c2);
    EXPECT_EQ(c1, c2);
    EXPECT_EQ(second->Labels(), first->Labels());
    EXPECT_EQ(second->ProgramNames(), first->ProgramNames());
    EXPECT_EQ(second->header.procCounter, 3u);
    EXPECT_EQ(second->header.overlay, 1);
    // Bound fields come back unbound, at their record offset.
    // A field defined without storage gets its storage in the data buffer on the way back.
    auto defs1 = Definitions(*first);
    defs1[2].defined = 0;
    defs1[3].defined = 1;
    EXPECT_EQ(Definitions(*second), defs1);
    EXPECT_EQ(second->Fields()[2].data, 8u);
    EXPECT_EQ(second->files.fileTable[0].recordBuffer, 0u);
    // Values travel with the fields.
    std::array<uint8_t, 6> v{};
    ProgramMemory().readBytes(second->Fields()[0].data, v);
    EXPECT_EQ(std::string(v.begin(), v.end()), std::string("SMITH\0", 6));
    EXPECT_EQ(ProgramMemory().readI16(second->Fields()[1].data), -7);

    // And a second round gives the same tables again.
    auto third = TPrgData::CreateFromImage(*SaveProgramImage(*second), {"A.RUN", false, nullptr});
    EXPECT_EQ(Definitions(*third), Definitions(*second));
    EXPECT_EQ(third->Labels(), second->Labels());
}

TEST_F(ProgramWriterTest, Qel32ProgramsAreNotSaved)
{
    ProgramImage img;
    img.qel32 = true;
    auto p = TPrgData::CreateFromImage(BuildImage(img), {"A.RUN", false, nullptr});
    ASSERT_TRUE(p->loaded);
    EXPECT_FALSE(SaveProgramImage(*p));
}

TEST_F(ProgramWriterTest, EmptyProgram)
{
    auto p = BuildEmptyProgram({true, nullptr, "RTC.RWN", "SOURCE.SRC", 128, 4096});
    ASSERT_TRUE(p->loaded);
    EXPECT_TRUE(p->formProgram);
    EXPECT_TRUE(p->qwinb);
    EXPECT_EQ(p->header.overlay, 1);
    EXPECT_EQ(p->header.labelNames, 1);
    EXPECT_TRUE(p->HasLineInfo());
    EXPECT_EQ(p->ProgramNames(), (std::vector<std::string>{"SOURCE.SRC"}));
    EXPECT_EQ(p->header.firstOwnField, 128u);
    EXPECT_EQ(p->header.firstOwnFieldRef, 128u * 77);
    EXPECT_EQ(p->tempSize, 4096);
    ASSERT_EQ(p->Fields().size(), 128u + 3u);
    EXPECT_TRUE(p->Fields()[127].IsTemporary());
    EXPECT_EQ(p->InstructionCount(), 1);  // the gap; compiled code follows it
    // A field defined into it lands above the temporaries.
    EXPECT_EQ(p->DefineField(FileField("X", 'A', 4)), 128);
    const int32_t label = p->AddLabel({"MAIN", 0, 0, 1, 0, 0});
    EXPECT_EQ(p->FindLabel("main"), 1);
    EXPECT_EQ(label, 0);
}

}  // namespace
}  // namespace qel
