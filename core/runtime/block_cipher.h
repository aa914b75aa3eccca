// The four block ciphers behind the runtime's enciphered files and texts, keyed the one way
// every stored format keys them: with the SHA-1 digest (20 bytes) of a key text.
//
// How each cipher takes the digest is part of the stored texts and cannot change:
//  - Twofish: all 20 bytes, which the algorithm pads with zeros to a 192-bit key;
//  - Blowfish: all 20 bytes;
//  - DES: the first 8 bytes, parity bits ignored, a weak key taken as any other;
//  - RC2: all 20 bytes, expanded with an effective key length of 1024 bits.
//
// Invariants: the key schedule is wiped when a BlockCipher goes, and so is every buffer that
// held the digest; a BlockCipher is never copied, so no schedule is left behind unwiped.
#pragma once

#include <nettle/arctwo.h>
#include <nettle/blowfish.h>
#include <nettle/des.h>
#include <nettle/nettle-types.h>
#include <nettle/twofish.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace qel {

// By the numbers programs give them.
enum class TextCipher : int { Twofish = 0, Blowfish = 1, Des = 2, Rc2 = 3 };
inline constexpr int kTextCipherCount = 4;

class BlockCipher {
public:
    // Keyed with the raw bytes, taken as the list above takes the digest (DES its first 8).
    BlockCipher(TextCipher cipher, std::span<const uint8_t> key);
    // Keyed with the SHA-1 digest of the key text's bytes.
    static BlockCipher FromKeyText(TextCipher cipher, std::string_view keyText);

    ~BlockCipher();
    BlockCipher(const BlockCipher&) = delete;
    BlockCipher& operator=(const BlockCipher&) = delete;

    std::size_t BlockSize() const { return cipher_ == TextCipher::Twofish ? 16 : 8; }
    // `in` and `out` are whole blocks of equal size; they may be the same bytes.
    void Encrypt(std::span<const uint8_t> in, std::span<uint8_t> out) const;

    // For nettle's modes: the context and the block function that takes it.
    const void* Context() const { return &ctx_; }
    nettle_cipher_func* Function() const;

private:
    TextCipher cipher_;
    union {
        twofish_ctx twofish;
        blowfish_ctx blowfish;
        des_ctx des;
        arctwo_ctx arctwo;
    } ctx_;
};

}  // namespace qel
