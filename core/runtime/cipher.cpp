// The cipher format on the block ciphers: the whole-file mode with its check block, and the
// text mode of settings texts and the program's text ciphers.
//
// Invariants: a TwofishChain and a text mode's register are wiped when they go, whatever path
// leaves the routine; no routine here reads a key from anywhere but its argument.
#include "core/runtime/cipher.h"

#include <nettle/base64.h>
#include <nettle/cfb.h>
#include <string.h>
#include <sys/random.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <random>

#include "core/runtime/block_cipher.h"

namespace qel {

namespace {

constexpr std::size_t kBlock = TWOFISH_BLOCK_SIZE;

// The Twofish cipher with its chain register, as the whole-file mode uses it.
class TwofishChain {
public:
    explicit TwofishChain(std::string_view keyText)
        : cipher_(BlockCipher::FromKeyText(TextCipher::Twofish, keyText))
    {
        chain_.fill(0);
        cipher_.Encrypt(chain_, chain_);
    }
    ~TwofishChain() { explicit_bzero(chain_.data(), chain_.size()); }
    TwofishChain(const TwofishChain&) = delete;
    TwofishChain& operator=(const TwofishChain&) = delete;

    // Whole-file mode over `data` in place. Each full block feeds its ciphertext back; a
    // trailing part uses the front of one more keystream block, which stays the chain.
    void Blocks(std::span<uint8_t> data, bool decipher)
    {
        std::size_t i = 0;
        for (; i + kBlock <= data.size(); i += kBlock) {
            cipher_.Encrypt(chain_, chain_);
            for (std::size_t k = 0; k < kBlock; ++k) {
                const uint8_t in = data[i + k];
                data[i + k] = in ^ chain_[k];
                chain_[k] = decipher ? in : data[i + k];
            }
        }
        if (i < data.size()) {
            cipher_.Encrypt(chain_, chain_);
            for (std::size_t k = 0; i + k < data.size(); ++k) data[i + k] ^= chain_[k];
        }
    }

private:
    BlockCipher cipher_;
    std::array<uint8_t, kBlock> chain_;
};

// Text mode in place: 8-bit cipher feedback from the encryption of a zero block.
void TextCfb8(TextCipher which, std::string_view keyText, std::span<uint8_t> data, bool decipher)
{
    const BlockCipher cipher = BlockCipher::FromKeyText(which, keyText);
    std::array<uint8_t, TWOFISH_BLOCK_SIZE> iv{};
    const auto block = std::span(iv).first(cipher.BlockSize());
    cipher.Encrypt(block, block);
    if (decipher)
        cfb8_decrypt(cipher.Context(), cipher.Function(), block.size(), iv.data(), data.size(),
                     data.data(), data.data());
    else
        cfb8_encrypt(cipher.Context(), cipher.Function(), block.size(), iv.data(), data.size(),
                     data.data(), data.data());
    explicit_bzero(iv.data(), iv.size());
}

void PutCheckValue(uint8_t* at, uint32_t value)
{
    for (int copy = 0; copy < 2; ++copy)
        for (int k = 0; k < 4; ++k) at[copy * 4 + k] = static_cast<uint8_t>(value >> (8 * k));
}

uint16_t RandomBelow65535()
{
    for (;;) {
        uint16_t v = 0;
        const ssize_t n = ::getrandom(&v, sizeof v, 0);
        if (n != static_cast<ssize_t>(sizeof v)) {
            if (n < 0 && errno == EINTR) continue;
            // The check value only tells keys apart; it need not be secret.
            v = static_cast<uint16_t>(std::random_device{}());
        }
        if (v != 0xFFFF) return v;
    }
}

}  // namespace

std::vector<uint8_t> EncipherImage(std::string_view keyText, std::span<const uint8_t> plain,
                                   uint32_t checkValue, const EncipherProgress& progress)
{
    std::vector<uint8_t> out(kCheckBlockSize + plain.size());
    PutCheckValue(out.data(), checkValue);
    std::copy(plain.begin(), plain.end(), out.begin() + kCheckBlockSize);
    TwofishChain cipher(keyText);
    // The check block is a call of its own: a trailing part, so it moves the chain on without
    // feeding it. The body's calls are whole blocks, so only the file's end can hold a
    // trailing part, and the calls give the bytes one call over the whole body would.
    cipher.Blocks(std::span(out).first(kCheckBlockSize), false);
    const std::span body = std::span(out).subspan(kCheckBlockSize);
    for (std::size_t done = 0;;) {
        const std::size_t count = std::min(kEncipherCall, body.size() - done);
        cipher.Blocks(body.subspan(done, count), false);
        done += count;
        if (progress) progress(done);
        if (count < kEncipherCall) break;
    }
    return out;
}

std::optional<std::vector<uint8_t>> DecipherImage(std::string_view keyText,
                                                  std::span<const uint8_t> image)
{
    if (image.size() < kCheckBlockSize) return std::nullopt;
    TwofishChain cipher(keyText);
    std::array<uint8_t, kCheckBlockSize> check{};
    std::copy_n(image.begin(), kCheckBlockSize, check.begin());
    cipher.Blocks(check, true);
    const bool match = std::equal(check.begin(), check.begin() + 4, check.begin() + 4);
    explicit_bzero(check.data(), check.size());
    if (!match) return std::nullopt;
    std::vector<uint8_t> plain(image.begin() + kCheckBlockSize, image.end());
    cipher.Blocks(plain, true);
    return plain;
}

std::string EncipherText(std::string_view keyText, std::string_view text, TextCipher cipher)
{
    std::vector<uint8_t> bytes(text.begin(), text.end());
    TextCfb8(cipher, keyText, bytes, false);
    std::string out(BASE64_ENCODE_RAW_LENGTH(bytes.size()), '\0');
    base64_encode_raw(out.data(), bytes.size(), bytes.data());
    return out;
}

std::optional<std::string> DecipherText(std::string_view keyText, std::string_view base64,
                                        TextCipher cipher)
{
    std::vector<uint8_t> bytes(BASE64_DECODE_LENGTH(base64.size()));
    base64_decode_ctx ctx;
    base64_decode_init(&ctx);
    std::size_t length = bytes.size();
    if (!base64_decode_update(&ctx, &length, bytes.data(), base64.size(), base64.data()) ||
        !base64_decode_final(&ctx))
        return std::nullopt;
    bytes.resize(length);
    TextCfb8(cipher, keyText, bytes, true);
    std::string text(bytes.begin(), bytes.end());
    if (!bytes.empty()) explicit_bzero(bytes.data(), bytes.size());
    return text;
}

uint32_t RandomCheckValue()
{
    const uint32_t low = RandomBelow65535();
    return low | static_cast<uint32_t>(RandomBelow65535()) << 16;
}

}  // namespace qel
