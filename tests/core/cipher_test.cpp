// The cipher format against the Twofish block function and nettle's own modes, the four
// block ciphers against published known-answer vectors, the routines under a key file, the
// key file itself, the encipher tool's work, and an enciphered program through the loader.
#include <gtest/gtest.h>
#include <nettle/base64.h>
#include <nettle/cfb.h>
#include <nettle/sha1.h>
#include <nettle/twofish.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "core/program/program.h"
#include "core/runtime/block_cipher.h"
#include "core/runtime/cipher.h"
#include "core/runtime/cipher_keys.h"
#include "core/shared/runtime_settings.h"
#include "tests/support/program_images.h"
#include "tests/support/scripted_dialogs.h"

namespace qel {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using Block = std::array<uint8_t, 16>;

Bytes FromHex(std::string_view hex)
{
    Bytes out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    return out;
}

Bytes Pattern(std::size_t n)
{
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 7 + i / 251);
    return b;
}

// Twofish keyed as the format keys it: the SHA-1 digest of the key text.
twofish_ctx KeyedTwofish(std::string_view keyText)
{
    sha1_ctx h;
    uint8_t digest[SHA1_DIGEST_SIZE];
    sha1_init(&h);
    sha1_update(&h, keyText.size(), reinterpret_cast<const uint8_t*>(keyText.data()));
    sha1_digest(&h, sizeof digest, digest);
    twofish_ctx ctx;
    twofish_set_key(&ctx, sizeof digest, digest);
    return ctx;
}

Block E(const twofish_ctx& ctx, Block in)
{
    Block out;
    twofish_encrypt(&ctx, 16, out.data(), in.data());
    return out;
}

// ---- The block function and the modes ---------------------------------------------------

TEST(CipherTest, TwofishKnownAnswerAndTheTwentyByteKey)
{
    const Bytes key = FromHex("0123456789ABCDEFFEDCBA98765432100011223344556677");
    twofish_ctx ctx;
    twofish_set_key(&ctx, key.size(), key.data());
    const Block out = E(ctx, Block{});
    EXPECT_EQ(Bytes(out.begin(), out.end()), FromHex("CFD1D2E5A9BE9CDF501F13B892BD2248"));

    // The format's 20-byte keys are 192-bit keys with four zero bytes at the end.
    Bytes padded(key.begin(), key.begin() + 20);
    padded.resize(24, 0);
    twofish_ctx short20, long24;
    twofish_set_key(&short20, 20, key.data());
    twofish_set_key(&long24, 24, padded.data());
    const Block plain{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    EXPECT_EQ(E(short20, plain), E(long24, plain));
}

// The whole-file mode written out step by step: the check block as one 8-byte call, then
// the body in calls of 32768 bytes, each in pieces of 8192.
Bytes ReferenceFile(std::string_view keyText, const Bytes& plain, uint32_t check)
{
    const twofish_ctx ctx = KeyedTwofish(keyText);
    Block chain = E(ctx, Block{});
    auto call = [&](const uint8_t* in, std::size_t n, Bytes& out) {
        std::size_t i = 0;
        for (; i + 16 <= n; i += 16) {
            chain = E(ctx, chain);
            for (int k = 0; k < 16; ++k) chain[k] = out.emplace_back(in[i + k] ^ chain[k]);
        }
        if (i < n) {
            chain = E(ctx, chain);
            for (std::size_t k = 0; i + k < n; ++k) out.push_back(in[i + k] ^ chain[k]);
        }
    };
    Bytes out;
    const uint8_t checkBlock[8] = {
        static_cast<uint8_t>(check),       static_cast<uint8_t>(check >> 8),
        static_cast<uint8_t>(check >> 16), static_cast<uint8_t>(check >> 24),
        static_cast<uint8_t>(check),       static_cast<uint8_t>(check >> 8),
        static_cast<uint8_t>(check >> 16), static_cast<uint8_t>(check >> 24)};
    call(checkBlock, 8, out);
    for (std::size_t done = 0; done < plain.size(); done += 8192)
        call(plain.data() + done, std::min<std::size_t>(8192, plain.size() - done), out);
    return out;
}

TEST(CipherTest, FileModeFollowsTheBlockFunctionStepByStep)
{
    const std::string key = "a key text of any length";
    // Empty, check block only; within one block; one block and one byte; whole pieces; more
    // than two calls with a trailing part.
    for (std::size_t size : {0u, 5u, 17u, 16384u, 70000u}) {
        SCOPED_TRACE(size);
        const Bytes plain = Pattern(size);
        // The body goes in calls of 32768 bytes until one handles fewer; each is reported.
        std::vector<std::size_t> calls;
        const Bytes image =
            EncipherImage(key, plain, 0x1234ABCD, [&](std::size_t done) { calls.push_back(done); });
        ASSERT_EQ(image.size(), size + kCheckBlockSize);
        EXPECT_EQ(image, ReferenceFile(key, plain, 0x1234ABCD));
        EXPECT_EQ(DecipherImage(key, image), plain);
        const std::vector<std::size_t> expected =
            size == 70000 ? std::vector<std::size_t>{32768, 65536, 70000}
                          : std::vector<std::size_t>{size};
        EXPECT_EQ(calls, expected);
    }
    // Seen another way: the check block is CFB from E(0), the body CFB from E(E(0)).
    const twofish_ctx ctx = KeyedTwofish(key);
    const Bytes plain = Pattern(1000);
    const Bytes image = EncipherImage(key, plain, 7);
    Block iv = E(ctx, E(ctx, Block{}));
    Bytes body(plain.size());
    cfb_encrypt(&ctx, reinterpret_cast<nettle_cipher_func*>(twofish_encrypt), 16, iv.data(),
                plain.size(), body.data(), plain.data());
    EXPECT_EQ(Bytes(image.begin() + 8, image.end()), body);
}

TEST(CipherTest, ARefusedImageGivesNothing)
{
    const Bytes plain = Pattern(40);
    Bytes image = EncipherImage("right", plain, 99);
    EXPECT_FALSE(DecipherImage("wrong", image));
    EXPECT_FALSE(DecipherImage("right", std::span(image).first(7)));
    Bytes tampered = image;
    tampered[2] ^= 0x01;
    EXPECT_FALSE(DecipherImage("right", tampered));
    // The body carries no check: a changed body byte deciphers to a changed byte.
    image[20] ^= 0x01;
    ASSERT_TRUE(DecipherImage("right", image));
    EXPECT_NE(*DecipherImage("right", image), plain);
}

TEST(CipherTest, SettingsTextIsCfb8InBase64)
{
    const std::string key = "settings key";
    const std::string text = "Pa55word with trailing  ";
    const std::string enc = EncipherText(key, text);

    const twofish_ctx ctx = KeyedTwofish(key);
    Block iv = E(ctx, Block{});
    Bytes expected(text.size());
    cfb8_encrypt(&ctx, reinterpret_cast<nettle_cipher_func*>(twofish_encrypt), 16, iv.data(),
                 text.size(), expected.data(), reinterpret_cast<const uint8_t*>(text.data()));
    std::string base64(BASE64_ENCODE_RAW_LENGTH(expected.size()), '\0');
    base64_encode_raw(base64.data(), expected.size(), expected.data());
    EXPECT_EQ(enc, base64);
    EXPECT_EQ(DecipherText(key, enc), text);
    // Standard alphabet with "=" padding.
    EXPECT_EQ(EncipherText(key, "four").size(), 8u);
    EXPECT_EQ(EncipherText(key, "four").substr(6), "==");
    EXPECT_FALSE(DecipherText(key, "not*base64"));
    // Nothing, and blanks alone, are the empty text.
    EXPECT_EQ(DecipherText(key, ""), "");
    EXPECT_EQ(DecipherText(key, " \r\n"), "");
}

// ---- The four ciphers of the text mode -------------------------------------------------

struct KnownAnswer {
    TextCipher cipher;
    const char* key;
    const char* plain;
    const char* expected;
};

// Twofish with a 192-bit key (its authors' table), Blowfish and DES (the classic tables), RC2
// with 1024 effective bits (Gutmann's vectors): the key lengths the stored formats take. A
// 16-byte RC2 key gives another block here than with 128 effective bits, so the effective
// length is checked too.
constexpr KnownAnswer kKnownAnswers[] = {
    {TextCipher::Twofish, "0123456789ABCDEFFEDCBA98765432100011223344556677",
     "00000000000000000000000000000000", "CFD1D2E5A9BE9CDF501F13B892BD2248"},
    {TextCipher::Blowfish, "0000000000000000", "0000000000000000", "4EF997456198DD78"},
    {TextCipher::Blowfish, "FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
    {TextCipher::Des, "133457799BBCDFF1", "0123456789ABCDEF", "85E813540F0AB405"},
    {TextCipher::Des, "0123456789ABCDEF", "4E6F772069732074", "3FA40E8A984D4815"},
    {TextCipher::Rc2, "00000000000000000000000000000000", "0000000000000000", "1C198A838DF028B7"},
    {TextCipher::Rc2, "000102030405060708090A0B0C0D0E0F", "0000000000000000", "50DC0162BD757F31"},
};

TEST(BlockCipherTest, GivesThePublishedKnownAnswers)
{
    for (const KnownAnswer& v : kKnownAnswers) {
        const BlockCipher cipher(v.cipher, FromHex(v.key));
        const Bytes plain = FromHex(v.plain);
        Bytes out(plain.size());
        ASSERT_EQ(plain.size(), cipher.BlockSize());
        cipher.Encrypt(plain, out);
        EXPECT_EQ(out, FromHex(v.expected))
            << "cipher " << static_cast<int>(v.cipher) << " key " << v.key;
    }
}

TEST(BlockCipherTest, DesIgnoresParityBitsAndTakesWeakKeys)
{
    const Bytes plain = FromHex("0123456789ABCDEF");
    Bytes a(8), b(8);
    BlockCipher(TextCipher::Des, FromHex("133457799BBCDFF1")).Encrypt(plain, a);
    BlockCipher(TextCipher::Des, FromHex("123456789ABCDEF0")).Encrypt(plain, b);
    EXPECT_EQ(a, b);
    // A weak key enciphers twice to the plain block, so it was taken, not refused.
    const BlockCipher weak(TextCipher::Des, FromHex("0101010101010101"));
    weak.Encrypt(plain, a);
    weak.Encrypt(a, b);
    EXPECT_EQ(b, plain);
}

// Regression values of the text mode (SHA-1 key, zero-block vector, 8-bit feedback, Base64),
// one row per cipher; the DES row agrees with another library's DES in the same mode.
struct TextCase {
    TextCipher cipher;
    const char* helloWorld;   // "Hello World" under "secret"
    const char* blanksAfter;  // "ABC   " under "QEL"
};
constexpr TextCase kTextCases[] = {
    {TextCipher::Twofish, "oTGW1iUSQZ3P2S0=", "+XoW1v7b"},
    {TextCipher::Blowfish, "s/qvpxZOKOszfKU=", "PcOh1ujl"},
    {TextCipher::Des, "Aohkp5WoVV7WfSw=", "C88qtnP+"},
    {TextCipher::Rc2, "5TqlcT2Eo1e5NsI=", "4PP4qcsw"},
};

TEST(BlockCipherTest, TextModeGivesTheStoredTextsOfEachCipher)
{
    for (const TextCase& c : kTextCases) {
        SCOPED_TRACE(static_cast<int>(c.cipher));
        EXPECT_EQ(EncipherText("secret", "Hello World", c.cipher), c.helloWorld);
        EXPECT_EQ(EncipherText("QEL", "ABC   ", c.cipher), c.blanksAfter);
        EXPECT_EQ(DecipherText("secret", c.helloWorld, c.cipher), "Hello World");
        EXPECT_EQ(DecipherText("QEL", c.blanksAfter, c.cipher), "ABC   ");
        // As many cipher bytes as text bytes: 10 give 16 Base64 characters.
        EXPECT_EQ(EncipherText("k", "0123456789", c.cipher).size(), 16u);
        // A stored text read back from a wider field carries blanks after it.
        EXPECT_EQ(DecipherText("secret", std::string(c.helloWorld) + "    ", c.cipher),
                  "Hello World");
    }
    // The key text counts to its last byte.
    EXPECT_NE(EncipherText("QEL ", "ABC   ", TextCipher::Des), "C88qtnP+");
}

// ---- Under a key file -------------------------------------------------------------------

class CipherKeyFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ = Settings();
        if (const char* env = std::getenv("QELPRO_KEYS")) savedEnv_ = env;
        ::unsetenv("QELPRO_KEYS");
        dir_ = fs::temp_directory_path() / ("qel_cipher_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        keyFile_ = dir_ / "keys" / "cipher-keys";
        ASSERT_TRUE(EnsureCipherKeyFile(keyFile_));
        Settings().cipherKeyFile = keyFile_.string();
        Settings().autoAddFlds = 4;
    }
    void TearDown() override
    {
        Settings() = saved_;
        if (savedEnv_) ::setenv("QELPRO_KEYS", savedEnv_->c_str(), 1);
        fs::remove_all(dir_);
    }
    std::string Write(std::string_view name, const Bytes& bytes)
    {
        std::ofstream(dir_ / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return (dir_ / name).string();
    }
    Bytes Read(std::string_view name)
    {
        std::ifstream in(dir_ / name, std::ios::binary);
        return Bytes{std::istreambuf_iterator<char>(in), {}};
    }
    void NoKeyFile() { Settings().cipherKeyFile = (dir_ / "none").string(); }

    RuntimeSettings saved_;
    std::optional<std::string> savedEnv_;
    fs::path dir_;
    fs::path keyFile_;
};

TEST_F(CipherKeyFileTest, FormFilesTakeThePhraseInAnyCase)
{
    const Bytes plain = Pattern(17);
    const auto image = EncipherFormImage(plain, "Blue Moon 7");
    ASSERT_TRUE(image);
    const std::string file = Write("MAIN.DCY", *image);

    Bytes out;
    std::string why;
    ASSERT_TRUE(DecipherFormFile(file, "bLUE mOON 7", out, plain.size(), why));
    EXPECT_EQ(out, plain);

    // A refusal leaves the caller's bytes and says why; a body over the limit is refused by
    // the file's size.
    const struct {
        std::string file, phrase;
        std::size_t limit;
        std::string why;
    } refusals[] = {
        {file, "Blue Moon 8", 100, "it cannot be deciphered"},
        {(dir_ / "NOSUCH.DCY").string(), "Blue Moon 7", 100, "it does not exist"},
        {file, "Blue Moon 7", plain.size() - 1, "it is larger than 24 bytes"},
    };
    for (const auto& r : refusals) {
        Bytes untouched = {1, 2, 3};
        EXPECT_FALSE(DecipherFormFile(r.file, r.phrase, untouched, r.limit, why));
        EXPECT_EQ(untouched, (Bytes{1, 2, 3}));
        EXPECT_EQ(why, r.why);
    }

    // A refused stream keeps its bytes, so the caller can still report or retry.
    Bytes stream = *image;
    EXPECT_FALSE(DecipherFormStream(stream, "other"));
    EXPECT_EQ(stream, *image);
    ASSERT_TRUE(DecipherFormStream(stream, "BLUE MOON 7"));
    EXPECT_EQ(stream, plain);
}

TEST_F(CipherKeyFileTest, EachKindHasItsOwnKey)
{
    const Bytes plain = Pattern(300);
    auto source = *EncipherSourceImage(plain);
    auto program = *EncipherProgramImage(plain);
    auto empty = *EncipherProgramImage({});
    EXPECT_EQ(empty.size(), kCheckBlockSize);

    Bytes out;
    ASSERT_TRUE(DecipherSourceFile(Write("LIB.LCY", source), out));
    EXPECT_EQ(out, plain);
    ASSERT_TRUE(DecipherProgramFile(Write("P.RWN", program), "ANYTHING", out));
    EXPECT_EQ(out, plain);
    ASSERT_TRUE(DecipherProgramStream(empty, "QELPRORT"));
    EXPECT_TRUE(empty.empty());

    EXPECT_FALSE(DecipherProgramStream(source, "QELPRORT"));
    EXPECT_FALSE(DecipherSourceStream(program));
    EXPECT_FALSE(DecipherFormStream(program, ""));
    // A tampered check block is refused like a wrong key.
    program[5] ^= 0x80;
    EXPECT_FALSE(DecipherProgramStream(program, "QELPRORT"));
}

TEST_F(CipherKeyFileTest, SettingsTexts)
{
    EXPECT_EQ(EncipherSetting(""), "");
    EXPECT_EQ(EncipherSetting("    "), "");
    EXPECT_EQ(DecipherSetting("   "), "");
    const std::string enc = EncipherSetting("secret ");
    EXPECT_EQ(enc.find(' '), std::string::npos);
    EXPECT_EQ(DecipherSetting(enc), "secret ");
    EXPECT_EQ(DecipherSetting("%%%"), "");
}

TEST_F(CipherKeyFileTest, WithoutAKeyFileNothingIsDeciphered)
{
    const Bytes plain = Pattern(20);
    auto program = *EncipherProgramImage(plain);
    const std::string setting = EncipherSetting("pw");
    NoKeyFile();

    Bytes stream = program;
    EXPECT_FALSE(DecipherProgramStream(stream, "QELPRORT"));
    EXPECT_EQ(stream, program);
    EXPECT_FALSE(EncipherProgramImage(plain));
    EXPECT_EQ(EncipherSetting("pw"), "");
    EXPECT_EQ(DecipherSetting(setting), "");
    const std::string problem = CipherKeysProblem();
    EXPECT_NE(problem.find((dir_ / "none").string()), std::string::npos);
    EXPECT_NE(problem.find("does not exist"), std::string::npos);
}

TEST_F(CipherKeyFileTest, TheKeyFile)
{
    struct stat st { };
    ASSERT_EQ(::stat(keyFile_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(keyFile_.parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    CipherKeys keys;
    ASSERT_TRUE(LoadCipherKeys(keys));
    EXPECT_EQ(keys.formSuffix.size(), 8u);
    EXPECT_EQ(keys.sourceKey.size(), 136u);
    EXPECT_EQ(keys.programKey.size(), 96u);
    EXPECT_EQ(keys.settingsKey.size(), 30u);
    EXPECT_EQ(keys.FormKey("ab"), "AB" + keys.formSuffix);

    // An existing file is kept as it is.
    const std::string before = keys.programKey;
    ASSERT_TRUE(EnsureCipherKeyFile(keyFile_));
    CipherKeys again;
    ASSERT_TRUE(LoadCipherKeys(again));
    EXPECT_EQ(again.programKey, before);

    // The environment wins over the setting.
    ::setenv("QELPRO_KEYS", (dir_ / "elsewhere").c_str(), 1);
    EXPECT_EQ(CipherKeyFilePath(), dir_ / "elsewhere");
    EXPECT_FALSE(LoadCipherKeys(again));
    ::unsetenv("QELPRO_KEYS");
}

TEST_F(CipherKeyFileTest, KeysThatOthersMayReadWarnOnceAndKeysTheyMayChangeAreRefused)
{
    ScopedDialogs dialogs;
    ASSERT_EQ(::chmod(keyFile_.c_str(), 0640), 0);
    dialogs->answer(IDOK);
    CipherKeys keys;
    EXPECT_TRUE(LoadCipherKeys(keys));
    CipherKeys again;
    EXPECT_TRUE(LoadCipherKeys(again));
    ASSERT_EQ(dialogs->boxes().size(), 1u);
    EXPECT_NE(dialogs->boxes()[0].text.find("can be read by other users"), std::string::npos);
    EXPECT_NE(dialogs->boxes()[0].text.find(keyFile_.string()), std::string::npos);

    for (const mode_t mode : {0620, 0602, 0660}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(::chmod(keyFile_.c_str(), mode), 0);
        CipherKeys refused;
        std::string problem;
        EXPECT_FALSE(LoadCipherKeys(refused, &problem));
        EXPECT_NE(problem.find("other users may change it"), std::string::npos) << problem;
    }
    EXPECT_EQ(dialogs->boxes().size(), 1u);
}

TEST(CipherKeysTest, ParseKeyFiles)
{
    const std::string good = "# keys\r\n\r\nform-suffix=abc\r\nsource-key=s k=1\n"
                             "program-key= p\nsettings-key=t\n";
    CipherKeys keys;
    ASSERT_TRUE(ParseCipherKeys(good, keys));
    EXPECT_EQ(keys.formSuffix, "abc");
    EXPECT_EQ(keys.sourceKey, "s k=1");
    EXPECT_EQ(keys.programKey, " p");
    EXPECT_EQ(keys.settingsKey, "t");

    const std::string rest = "program-key=p\nsettings-key=t\n";
    const struct {
        std::string text;
        std::string problem;
    } bad[] = {
        {"form-suffix=a\nsource-key=s\n" + rest + "Form-Suffix=hidden\n", "line 5"},
        {"form-suffix=a\nsource-key=s\nsource-key=s\n" + rest, "source-key is given twice"},
        {"form-suffix=\nsource-key=s\n" + rest, "form-suffix is missing"},
        {"form-suffix=a\n" + rest, "source-key is missing"},
        {"form-suffix=a\nsource-key\n" + rest, "line 2"},
    };
    for (const auto& c : bad) {
        CipherKeys k;
        std::string problem;
        EXPECT_FALSE(ParseCipherKeys(c.text, k, &problem)) << c.text;
        EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
        EXPECT_EQ(problem.find("hidden"), std::string::npos);
    }
}

// ---- The encipher tool's work -----------------------------------------------------------

TEST_F(CipherKeyFileTest, EncryptFileRefusals)
{
    Write("REPORT.RTM", Pattern(4));
    Write("FORM.DFM", Pattern(4));
    const struct {
        std::string name;
        std::string phrase;
        std::string box;
    } cases[] = {
        {"MISSING.SRC", "x", "Input file doesn't exist"},
        {"FORM.DFM", "", "Please enter an encryption phrase"},
        {"REPORT.RTM", "x", "You may only encrypt .DFM, .SRC & .LIB files."},
    };
    for (const auto& c : cases) {
        ScopedDialogs dialogs;
        dialogs->answer(IDOK);
        EXPECT_FALSE(EncryptFile((dir_ / c.name).string(), c.phrase));
        ASSERT_EQ(dialogs->boxes().size(), 1u);
        EXPECT_EQ(dialogs->boxes()[0].text, c.box);
    }
    EXPECT_FALSE(fs::exists(dir_ / "REPORT.RCY"));

    ScopedDialogs dialogs;
    NoKeyFile();
    dialogs->answer(IDOK);
    EXPECT_FALSE(EncryptFile((dir_ / "form.dfm").string(), "x"));
    EXPECT_NE(dialogs->boxes().at(0).text.find("cipher key file"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir_ / "form.DCY"));
}

TEST_F(CipherKeyFileTest, EncryptFileWritesWhatTheReadersRead)
{
    const Bytes form = Pattern(50000);
    Write("MAIN.DFM", form);
    Write("INC.SRC", Pattern(17));
    ScopedDialogs dialogs;
    ASSERT_TRUE(EncryptFile((dir_ / "MAIN.DFM").string(), "Phrase"));
    ASSERT_TRUE(EncryptFile((dir_ / "INC.SRC").string(), "unused"));
    EXPECT_TRUE(dialogs->boxes().empty());
    Bytes out;
    std::string why;
    ASSERT_TRUE(DecipherFormFile((dir_ / "main.dcy").string(), "PHRASE", out, form.size(), why));
    EXPECT_EQ(out, form);
    ASSERT_TRUE(DecipherSourceFile((dir_ / "INC.SCY").string(), out));
    EXPECT_EQ(out, Pattern(17));

    // An existing output is replaced only on Yes.
    const Bytes first = Read("INC.SCY");
    dialogs->answer(IDNO);
    EXPECT_FALSE(EncryptFile((dir_ / "INC.SRC").string(), "unused"));
    EXPECT_EQ(Read("INC.SCY"), first);
    EXPECT_EQ(dialogs->boxes().back().text, "Output file already exists - Overwrite?");
    dialogs->answer(IDYES);
    EXPECT_TRUE(EncryptFile((dir_ / "INC.SRC").string(), "unused"));
    // A fresh check value: the same input gives another file.
    EXPECT_NE(Read("INC.SCY"), first);
}

// ---- An enciphered program through the loader -------------------------------------------

TEST_F(CipherKeyFileTest, AnEncipheredProgramLoads)
{
    test::ProgramImage img;
    img.header.tempSize = 256;
    img.spec.assign(4, 0);
    img.code.push_back({14, 0, 4, 0});
    const std::string file = Write("SECRET.RWN", *EncipherProgramImage(test::BuildImage(img)));

    ScopedDialogs dialogs;
    auto p = TPrgData::Create({file, false, nullptr});
    EXPECT_TRUE(p->loaded);
    EXPECT_TRUE(dialogs->boxes().empty());

    // Without the keys the user learns why, then which program did not load.
    NoKeyFile();
    dialogs->answer(IDOK);
    dialogs->answer(IDOK);
    EXPECT_FALSE(TPrgData::Create({file, false, nullptr})->loaded);
    const auto boxes = dialogs->boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_NE(boxes[0].text.find("cipher key file"), std::string::npos);
    EXPECT_NE(boxes[1].text.find("unable to load the program: " + file), std::string::npos);
}

}  // namespace
}  // namespace qel
