// The four block ciphers against published known-answer vectors, keyed as the stored formats
// key them, and the text mode over each of them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/runtime/block_cipher.h"
#include "core/runtime/cipher.h"

namespace qel {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes FromHex(std::string_view hex)
{
    Bytes out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    return out;
}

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

}  // namespace
}  // namespace qel
