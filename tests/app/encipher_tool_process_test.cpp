// The encipher tool through the built runtime (`qelrun --encipher-tool`), typed into by a key
// script as a developer uses it (tests/support/runtime_process.h): a form enciphered under a
// phrase and a source under the source key, each read back by the decipher routines; the
// refusals, and the focus going to the phrase after them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/runtime/cipher.h"
#include "core/runtime/cipher_keys.h"
#include "tests/support/runtime_process.h"
#include "tests/support/scoped_environment.h"

namespace qel {
namespace {

using namespace test;

class EncipherToolProcess : public RuntimeFolderTest {
protected:
    void SetUp() override
    {
        RuntimeFolderTest::SetUp();
        keyFile_.Set((folder_ / "keys").string());
        ASSERT_TRUE(EnsureCipherKeyFile(folder_ / "keys"));
    }
    // The tool run with `script`; its standard error.
    std::string RunTool(const std::string& script)
    {
        WriteText(data_ / "keys.txt", script);
        Runtime tool(data_, {"--encipher-tool"},
                     {keys_, "QELPRO_KEY_SCRIPT=" + (data_ / "keys.txt").string()});
        EXPECT_EQ(tool.Wait(20s), 0) << tool.Stderr();
        return tool.Stderr();
    }
    void KeepPicture(const std::string& name)
    {
        const fs::path folder = BuildFolder() / "tests" / "output";
        fs::create_directories(folder);
        fs::copy_file(data_ / (name + "-dialog.png"),
                      folder / ("EncipherToolProcess-" + name + ".png"),
                      fs::copy_options::overwrite_existing);
    }
    static std::vector<uint8_t> BytesOf(const std::string& text)
    {
        return {text.begin(), text.end()};
    }
    ScopedEnv keyFile_{"QELPRO_KEYS"};
};

TEST_F(EncipherToolProcess, FormAndSourceAreEncipheredForTheirReaders)
{
    const std::string form = "object frmOne: TQELForm\n  Caption = 'One'\nend\n";
    const std::string source = std::string(40000, 'x') + "\nQUIT\n";  // more than one call
    WriteText(data_ / "ONE.DFM", form);
    WriteText(data_ / "LIB.SRC", source);
    const std::string errors = RunTool("type ONE.DFM\nkey TAB\ntype Sesame\nkey TAB\n"
                                       "snap filled\nkey SPACE\n"
                                       "key BCKTAB\nkey BCKTAB\nkey ^A\ntype LIB.SRC\n"
                                       "key TAB\nkey TAB\nkey SPACE\nkey TAB\nkey SPACE\n");
    std::vector<uint8_t> plain;
    std::string why;
    ASSERT_TRUE(DecipherFormFile((data_ / "ONE.DCY").string(), "SESAME", plain, 1 << 20, why))
        << errors;
    EXPECT_EQ(plain, BytesOf(form));
    ASSERT_TRUE(DecipherSourceFile((data_ / "LIB.SCY").string(), plain)) << errors;
    EXPECT_EQ(plain, BytesOf(source));
    std::size_t said = 0;
    for (auto at = errors.find("File encrypted sucessfully"); at != std::string::npos;
         at = errors.find("File encrypted sucessfully", at + 1))
        ++said;
    EXPECT_EQ(said, 2u) << errors;

    const std::string shown = ReadAll(data_ / "filled-dialog.txt");
    for (const char* part : {"dialog \"Encrypt Form and Source Files\"",
                             "text \"File to Encrypt:\"", "text \"Encryption Phrase:\"",
                             "edit \"ONE.DFM\"", "button \"Encrypt\"", "button \"Exit\""})
        EXPECT_NE(shown.find(part), std::string::npos) << part << " in\n" << shown;
    // The phrase is a key: shown as marks, one a character.
    EXPECT_EQ(shown.find("Sesame"), std::string::npos) << shown;
    KeepPicture("filled");
}

TEST_F(EncipherToolProcess, RefusalsSayWhyAndTheFocusGoesToThePhrase)
{
    WriteText(data_ / "SALES.RTM", "report");
    WriteText(data_ / "ONE.DFM", "object frmOne: TQELForm\nend\n");
    WriteText(data_ / "ONE.DCY", "older");
    const std::string errors = RunTool(
        "type SALES.RTM\nkey TAB\ntype abc\nkey TAB\nkey SPACE\n"
        "key BCKTAB\nkey BCKTAB\nkey ^A\ntype GONE.DFM\nkey TAB\nkey TAB\nkey SPACE\n"
        "type X\nsnap refused\n"
        // A form without a phrase; then the question before the older file goes.
        "key BCKTAB\nkey ^A\ntype ONE.DFM\nkey TAB\nkey ^A\nkey DELETE\nkey TAB\nkey SPACE\n"
        "type p\nkey TAB\nkey SPACE\nkey ESC\n");
    const std::vector<std::string> boxes = {
        "You may only encrypt .DFM, .SRC & .LIB files.", "Input file doesn't exist",
        "Please enter an encryption phrase", "Output file already exists - Overwrite?",
        "File encrypted sucessfully"};
    std::size_t at = 0;
    for (const std::string& box : boxes) {
        at = errors.find(box, at);
        EXPECT_NE(at, std::string::npos) << box << " in order in\n" << errors;
        if (at == std::string::npos) break;
    }
    const std::string shown = ReadAll(data_ / "refused-dialog.txt");
    // The X after the refusal went to the phrase, not to the file's name.
    EXPECT_NE(shown.find("edit \"GONE.DFM\""), std::string::npos) << shown;
    EXPECT_FALSE(fs::exists(data_ / "SALES.RCY"));
    std::vector<uint8_t> plain;
    std::string why;
    EXPECT_TRUE(DecipherFormFile((data_ / "ONE.DCY").string(), "P", plain, 1 << 20, why))
        << errors;
}

}  // namespace
}  // namespace qel
