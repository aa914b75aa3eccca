// The dictionary behind the runtime's own interfaces: the error routines take their texts
// from ERRMSG, the compiler its dictionary fields and keys, the loader stored programs from
// the file-manager table.
#include <gtest/gtest.h>

#include "app/dictionary_services.h"
#include "core/program/run_errors.h"
#include "core/shared/runtime_settings.h"
#include "data/dictionary/errmsg_catalogue.h"
#include "tests/support/dictionary_fixture.h"
#include "tests/support/scripted_dialogs.h"

namespace qel {
namespace {

// Runs DictionaryServices against a dBASE dictionary folder made for each test and checks what its
// callers get back. The services and the error routines both work from the global Settings(), so
// SetUp points those at the folder before a test calls Open. Open returns nothing on success and
// otherwise the path of the table it failed on. The tests then follow one route each: warnings
// shown through scripted dialogs, field and key lookups, stored programs, and a failed open.
class DictionaryServicesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RuntimeSettings& s = Settings();
        s.dataDictPath = folder_.DictPath();
        s.btrieveDictionary = false;
        s.useFileMgr = true;
        // Cleared so that a true value after Open can only have been set by Open.
        s.fileMgrInUse = false;
    }
    void TearDown() override
    {
        services_.Close();
        Settings() = saved_;
    }

    // Copied while the fixture is constructed, before SetUp changes anything, so TearDown can put
    // back the settings the test found.
    RuntimeSettings saved_ = Settings();
    test::DictionaryFolder folder_{dict::DictForm::DBase};
    // Declared after folder_, so it is destroyed before the folder it reads from.
    DictionaryServices services_;
};

TEST_F(DictionaryServicesTest, ErrorRoutinesShowErrmsgTexts)
{
    ASSERT_EQ(services_.Open(), std::nullopt);
    EXPECT_TRUE(Settings().fileMgrInUse);  // the file-manager table opened with it
    ScopedDialogs dialogs;
    // One answer for each of the three warnings raised below.
    dialogs->answer(IDOK);
    dialogs->answer(IDOK);
    dialogs->answer(IDOK);
    RunWarningNo(276);
    // The name comes padded to its length of 10; the box must show it without the trailing blanks.
    RunWarningNamed(0, 26, "CUSTNO    ", 10, 0);
    RunWarningNo(500);
    const std::vector<BoxRequest> boxes = dialogs->boxes();
    ASSERT_EQ(boxes.size(), 3u);
    std::string catalogued;
    for (const dict::CatalogueMessage& m : dict::DefaultMessages())
        if (m.number == 276) catalogued = m.text;
    EXPECT_EQ(boxes[0].text, catalogued);
    EXPECT_EQ(boxes[0].caption, "Warning Error");
    EXPECT_EQ(boxes[1].text, "Not alpha: CUSTNO");
    EXPECT_EQ(boxes[2].text, "First line\r\nSecond line");

    // Closed, the texts are gone again and the routines say so.
    services_.Close();
    dialogs->answer(IDOK);
    RunWarningNo(276);
    EXPECT_EQ(dialogs->boxes().back().text, MissingErrorMessageText(276));
}

TEST_F(DictionaryServicesTest, CompilerFindsDictionaryFieldsAndKeys)
{
    ASSERT_EQ(services_.Open(), std::nullopt);
    const auto amount = services_.DictField("AMOUNT");
    ASSERT_TRUE(amount);
    EXPECT_EQ(amount->fdName, "CUST");
    EXPECT_EQ(amount->type, 'N');
    EXPECT_EQ(amount->offset, 55);
    EXPECT_EQ(amount->dispLen, 10);
    EXPECT_EQ(amount->decimals, 2);
    // Storage differs from display width: this N field shows 10 characters but is stored in 8
    // bytes, while the A field below has 10 for both.
    EXPECT_EQ(amount->storageSize, 8);
    EXPECT_EQ(amount->elemCount, 12);
    EXPECT_TRUE(amount->tableField);
    EXPECT_EQ(amount->tableFieldNumber, 9);
    // The two lookups are separate: ZIPCODE is unknown here, yet DfldField finds it.
    EXPECT_FALSE(services_.DictField("ZIPCODE"));

    const auto zip = services_.DfldField("ZIPCODE");
    ASSERT_TRUE(zip);
    EXPECT_EQ(zip->type, 'A');
    EXPECT_EQ(zip->dispLen, 10);
    EXPECT_EQ(zip->storageSize, 10);

    const auto key = services_.DictKey("NAMEKEY");
    ASSERT_TRUE(key);
    EXPECT_EQ(key->fdName, "CUST");
    EXPECT_EQ(key->keyNumber, 2);
    EXPECT_FALSE(services_.DictKey("NOSUCH"));
}

TEST_F(DictionaryServicesTest, LoaderGetsStoredPrograms)
{
    ASSERT_EQ(services_.Open(), std::nullopt);
    const std::optional<ProgramStream> run = services_.FindProgramStream("C:\\APPS\\ORDERS.RUN");
    ASSERT_TRUE(run);
    EXPECT_EQ(run->bytes, test::StoredProgramBytes());
    EXPECT_EQ(run->type, "RUN");
    // A lower-case name without a folder also matches, and the type still comes back in capitals.
    const std::optional<ProgramStream> rwn = services_.FindProgramStream("menu.rwn");
    ASSERT_TRUE(rwn);
    EXPECT_EQ(rwn->type, "RWN");  // enciphered: the loader deciphers it
    EXPECT_FALSE(services_.FindProgramStream("NOSUCH.RUN"));
}

TEST_F(DictionaryServicesTest, MissingDictionaryNamesTheTable)
{
    Settings().dataDictPath = (folder_.path() / "nowhere").string() + "\\";
    EXPECT_EQ(services_.Open(), Settings().dataDictPath + "FILELOC.DBF");
    Settings().dataDictPath = folder_.DictPath();
    Settings().useFileMgr = false;
    // The same object opens after its failed attempt, and without the file manager the in-use flag
    // stays false.
    EXPECT_EQ(services_.Open(), std::nullopt);
    EXPECT_FALSE(Settings().fileMgrInUse);
}

}  // namespace
}  // namespace qel
