// Key set-up and the block function of the four ciphers on nettle.
//
// Invariants: the digest a key text gives is wiped before FromKeyText returns; the context
// is wiped in the destructor, whichever cipher it holds.
#include "core/runtime/block_cipher.h"

#include <nettle/sha1.h>
#include <string.h>

#include <array>
#include <cassert>

namespace qel {

namespace {

constexpr unsigned kRc2EffectiveBits = 1024;

// Each with nettle's block-function type exactly, so no call goes through a cast pointer.
void TwofishBlocks(const void* ctx, std::size_t length, uint8_t* dst, const uint8_t* src)
{
    twofish_encrypt(static_cast<const twofish_ctx*>(ctx), length, dst, src);
}
void BlowfishBlocks(const void* ctx, std::size_t length, uint8_t* dst, const uint8_t* src)
{
    blowfish_encrypt(static_cast<const blowfish_ctx*>(ctx), length, dst, src);
}
void DesBlocks(const void* ctx, std::size_t length, uint8_t* dst, const uint8_t* src)
{
    des_encrypt(static_cast<const des_ctx*>(ctx), length, dst, src);
}
void Rc2Blocks(const void* ctx, std::size_t length, uint8_t* dst, const uint8_t* src)
{
    // nettle's RC2 takes its context without const; encrypting does not change it.
    arctwo_encrypt(const_cast<arctwo_ctx*>(static_cast<const arctwo_ctx*>(ctx)), length, dst, src);
}

}  // namespace

BlockCipher::BlockCipher(TextCipher cipher, std::span<const uint8_t> key) : cipher_(cipher)
{
    switch (cipher) {
    case TextCipher::Twofish:
        twofish_set_key(&ctx_.twofish, key.size(), key.data());
        break;
    case TextCipher::Blowfish:
        // A weak Blowfish key is as rare as a digest collision; it is used all the same.
        blowfish_set_key(&ctx_.blowfish, key.size(), key.data());
        break;
    case TextCipher::Des:
        assert(key.size() >= DES_KEY_SIZE);
        // The weak-key answer is ignored: the stored texts were made with such keys too.
        des_set_key(&ctx_.des, key.data());
        break;
    case TextCipher::Rc2:
        arctwo_set_key_ekb(&ctx_.arctwo, key.size(), key.data(), kRc2EffectiveBits);
        break;
    }
}

BlockCipher BlockCipher::FromKeyText(TextCipher cipher, std::string_view keyText)
{
    struct Digest {
        sha1_ctx hash;
        std::array<uint8_t, SHA1_DIGEST_SIZE> bytes{};
        ~Digest() { explicit_bzero(this, sizeof *this); }
    } digest;
    sha1_init(&digest.hash);
    sha1_update(&digest.hash, keyText.size(), reinterpret_cast<const uint8_t*>(keyText.data()));
    sha1_digest(&digest.hash, digest.bytes.size(), digest.bytes.data());
    return BlockCipher(cipher, digest.bytes);
}

BlockCipher::~BlockCipher()
{
    explicit_bzero(&ctx_, sizeof ctx_);
}

nettle_cipher_func* BlockCipher::Function() const
{
    switch (cipher_) {
    case TextCipher::Twofish:
        return TwofishBlocks;
    case TextCipher::Blowfish:
        return BlowfishBlocks;
    case TextCipher::Des:
        return DesBlocks;
    case TextCipher::Rc2:
        return Rc2Blocks;
    }
    return TwofishBlocks;
}

void BlockCipher::Encrypt(std::span<const uint8_t> in, std::span<uint8_t> out) const
{
    assert(in.size() == out.size() && in.size() % BlockSize() == 0);
    Function()(&ctx_, in.size(), out.data(), in.data());
}

}  // namespace qel
