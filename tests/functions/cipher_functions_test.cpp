// The cipher and digest functions where a table of calls cannot show them: the empty result
// and the warnings of ENCRYPTSTR and DECRYPTSTR, HASHFILE over files made here, and ENCRYPT
// under a key file of the test's own. The stored texts of each cipher are in
// programs/ciphers.qel.
#include <gtest/gtest.h>
#include <nettle/md5.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "core/runtime/cipher.h"
#include "core/runtime/cipher_keys.h"
#include "core/shared/runtime_settings.h"
#include "core/values/values.h"
#include "core/vm/expr_compiler.h"
#include "core/vm/operands.h"
#include "tests/compiler/compile_fixture.h"
#include "tests/support/scoped_environment.h"

namespace qel {
namespace {

namespace fs = std::filesystem;

const std::string kEmptyResult(1, '\0');

class CipherFunctionsTest : public test::CompileFixture {
protected:
    void SetUp() override
    {
        CompileFixture::SetUp();
        ASSERT_FALSE(folder_.path.empty());
    }

    // The expression's value as text; the boxes it showed are counted from here.
    std::string Eval(const std::string& expression)
    {
        shownBefore_ = Boxes().size();
        return ValueToText(Resolve(program(), CompileExpression(program(), expression)));
    }
    std::size_t BoxesSinceEval() const { return Boxes().size() - shownBefore_; }

    std::string File(const std::string& name, const std::string& bytes)
    {
        const fs::path path = folder_.path / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }

    test::TempFolder folder_{"qel-cipher-functions"};
    std::size_t shownBefore_ = 0;
};

TEST_F(CipherFunctionsTest, EmptyInputsAndOtherCipherNumbersGiveTheEmptyResult)
{
    for (const char* call :
         {"ENCRYPTSTR(4, 'Hello World', 'secret')", "DECRYPTSTR(-1, 'oTGW1iUSQZ3P2S0=', 'secret')",
          "ENCRYPTSTR(0, '   ', 'secret')", "DECRYPTSTR(0, '', 'secret')",
          "DECRYPTSTR(0, 'not*base64', 'secret')"}) {
        EXPECT_EQ(Eval(call), kEmptyResult) << call;
        EXPECT_EQ(BoxesSinceEval(), 0u) << call;
    }
}

// The settings key never stands in for a blank key, with a key file in reach or not: the
// settings' secrets stay out of the programs' reach.
TEST_F(CipherFunctionsTest, ABlankKeyGivesTheEmptyResultWithAWarning)
{
    const fs::path keys = folder_.path / "keys";
    ASSERT_TRUE(EnsureCipherKeyFile(keys));
    test::ScopedEnv env("QELPRO_KEYS");
    env.Set(keys.string());
    const std::string secret = EncipherSetting("Pa55word");
    ASSERT_FALSE(secret.empty());

    EXPECT_EQ(Eval("ENCRYPTSTR(0, 'Pa55word', '  ')"), kEmptyResult);
    EXPECT_EQ(BoxesSinceEval(), 1u);
    EXPECT_EQ(Eval("DECRYPTSTR(0, '" + secret + "', '')"), kEmptyResult);
    EXPECT_EQ(BoxesSinceEval(), 1u);
    EXPECT_TRUE(Shown("DECRYPTSTR needs a key"));
}

TEST_F(CipherFunctionsTest, HashFileGivesAndChecksDigests)
{
    const std::string empty = File("empty.txt", "");
    const std::string abc = File("abc.txt", "abc");
    const std::string missing = (folder_.path / "missing.txt").string();
    struct Case {
        std::string call;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"HASHFILE(0, '" + empty + "')", "D41D8CD98F00B204E9800998ECF8427E"},
        {"HASHFILE(1, '" + empty + "')", "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709"},
        {"HASHFILE(0, '" + abc + "')", "900150983CD24FB0D6963F7D28E17F72"},
        {"HASHFILE(1, '" + abc + "')", "A9993E364706816ABA3E25717850C26C9CD0D89D"},
        {"HASHFILE(3, '" + abc + "', 'A9993E364706816ABA3E25717850C26C9CD0D89D')", ".T."},
        {"HASHFILE(2, '" + abc + "', '900150983CD24FB0D6963F7D28E17F72')", ".T."},
        // Exact digits only: lower case, blanks after them or another file's digest fail.
        {"HASHFILE(3, '" + abc + "', 'a9993e364706816aba3e25717850c26c9cd0d89d')", ".F."},
        {"HASHFILE(2, '" + abc + "', '900150983CD24FB0D6963F7D28E17F72 ')", ".F."},
        {"HASHFILE(2, '" + empty + "', '900150983CD24FB0D6963F7D28E17F72')", ".F."},
        {"HASHFILE(2, '" + abc + "', '  ')", ".F."},
        {"HASHFILE(0, '" + missing + "')", "file not found"},
        {"HASHFILE(1, '')", "file not found"},
        {"HASHFILE(2, '" + missing + "', '900150983CD24FB0D6963F7D28E17F72')", ".F."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Eval(c.call), c.expected) << c.call;
        EXPECT_EQ(BoxesSinceEval(), 0u) << c.call;
    }
}

TEST_F(CipherFunctionsTest, HashFileReadsAFileLargerThanOneChunk)
{
    std::string bytes(3 * 1024 * 1024 + 17, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 31 + i / 977);
    const std::string path = File("large.bin", bytes);
    md5_ctx md5;
    uint8_t digest[MD5_DIGEST_SIZE];
    md5_init(&md5);
    md5_update(&md5, bytes.size(), reinterpret_cast<const uint8_t*>(bytes.data()));
    md5_digest(&md5, sizeof digest, digest);
    char hex[2 * MD5_DIGEST_SIZE + 1];
    for (std::size_t i = 0; i < MD5_DIGEST_SIZE; ++i)
        std::snprintf(hex + 2 * i, 3, "%02X", digest[i]);
    EXPECT_EQ(Eval("HASHFILE(0, '" + path + "')"), hex);
}

TEST_F(CipherFunctionsTest, HashFileWarnsOfWhatItCannotRead)
{
    EXPECT_EQ(Eval("HASHFILE(0, '" + folder_.path.string() + "')"), "file not found");
    EXPECT_EQ(BoxesSinceEval(), 1u);
    EXPECT_TRUE(Shown("cannot be read: it is a folder"));
    EXPECT_EQ(Eval("HASHFILE(7, '" + folder_.path.string() + "')"), kEmptyResult);
    EXPECT_EQ(BoxesSinceEval(), 1u);
}

TEST_F(CipherFunctionsTest, EncryptEnciphersASourceWhenGivenAPhrase)
{
    const fs::path keys = folder_.path / "keys";
    ASSERT_TRUE(EnsureCipherKeyFile(keys));
    test::ScopedEnv env("QELPRO_KEYS");
    env.Set(keys.string());
    const std::string source = File("ORDERS.SRC", "X = 1\n");
    const fs::path enciphered = folder_.path / "ORDERS.SCY";

    // No phrase: false, and the encipher routine is not called (it would show a box).
    EXPECT_EQ(Eval("ENCRYPT('" + source + "', '')"), ".F.");
    EXPECT_EQ(BoxesSinceEval(), 0u);
    EXPECT_FALSE(fs::exists(enciphered));

    EXPECT_EQ(Eval("ENCRYPT('" + source + "', 'any phrase')"), ".T.");
    std::vector<uint8_t> plain;
    ASSERT_TRUE(DecipherSourceFile(enciphered.string(), plain));
    EXPECT_EQ(std::string(plain.begin(), plain.end()), "X = 1\n");

    // The routine's own refusals come with its boxes and give false.
    EXPECT_EQ(Eval("ENCRYPT('" + File("NOTES.TXT", "x") + "', 'p')"), ".F.");
    EXPECT_TRUE(Shown("You may only encrypt .DFM, .SRC & .LIB files."));
}

}  // namespace
}  // namespace qel
