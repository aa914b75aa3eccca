// Little-endian codecs over plain byte memory.
//
// Every byte layout that a file or a program can see (program files, operands, table
// headers, packed values) is read and written through these, so the layout is spelled
// out by offsets and widths instead of by the padding rules of a C++ struct.
//
// Invariants:
//  - Values are copied with memcpy / std::bit_cast, never by casting a byte pointer to a
//    wider type, so alignment and strict aliasing never matter.
//  - The stored order is little-endian whatever the host is.
//  - The checked forms (get*/put*, ByteReader, ByteWriter) never touch a byte outside their
//    span, even when offset + width overflows size_t; a refused access changes nothing.
//  - The unchecked forms (peek*/poke*, loadLE/storeLE) are for loops whose range the caller
//    already checked; debug builds still assert the bounds.
#pragma once

#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <type_traits>

namespace qel {

// The scalar types a stored layout may contain.
template <class T>
concept LeScalar = (std::is_integral_v<T> && !std::is_same_v<T, bool>) ||
                   std::is_same_v<T, float> || std::is_same_v<T, double>;

namespace bytes_detail {

template <std::size_t N>
struct UIntOf;
template <>
struct UIntOf<1> {
    using type = uint8_t;
};
template <>
struct UIntOf<2> {
    using type = uint16_t;
};
template <>
struct UIntOf<4> {
    using type = uint32_t;
};
template <>
struct UIntOf<8> {
    using type = uint64_t;
};

template <class U>
constexpr U swapBytes(U v) noexcept
{
    U out = 0;
    for (std::size_t i = 0; i < sizeof(U); ++i) {
        out = static_cast<U>((out << 8) | (v & 0xFF));
        v = static_cast<U>(v >> 8);
    }
    return out;
}

}  // namespace bytes_detail

// True when `width` bytes at `offset` lie inside a buffer of `size` bytes; written so that
// offset + width cannot overflow.
constexpr bool fitsIn(std::size_t size, std::size_t offset, std::size_t width) noexcept
{
    return offset <= size && width <= size - offset;
}

// Raw pointer forms: the building blocks of everything else here and of the address space.
template <LeScalar T>
inline T loadLE(const uint8_t* p) noexcept
{
    using U = typename bytes_detail::UIntOf<sizeof(T)>::type;
    U u;
    std::memcpy(&u, p, sizeof u);
    if constexpr (std::endian::native == std::endian::big) u = bytes_detail::swapBytes(u);
    return std::bit_cast<T>(u);
}

template <LeScalar T>
inline void storeLE(uint8_t* p, T v) noexcept
{
    using U = typename bytes_detail::UIntOf<sizeof(T)>::type;
    U u = std::bit_cast<U>(v);
    if constexpr (std::endian::native == std::endian::big) u = bytes_detail::swapBytes(u);
    std::memcpy(p, &u, sizeof u);
}

// Checked span forms.
template <LeScalar T>
inline std::optional<T> getLE(std::span<const uint8_t> s, std::size_t offset) noexcept
{
    if (!fitsIn(s.size(), offset, sizeof(T))) return std::nullopt;
    return loadLE<T>(s.data() + offset);
}

template <LeScalar T>
inline bool putLE(std::span<uint8_t> s, std::size_t offset, T v) noexcept
{
    if (!fitsIn(s.size(), offset, sizeof(T))) return false;
    storeLE<T>(s.data() + offset, v);
    return true;
}

// Unchecked span forms, for hot paths whose range was checked once up front.
template <LeScalar T>
inline T peekLE(std::span<const uint8_t> s, std::size_t offset) noexcept
{
    assert(fitsIn(s.size(), offset, sizeof(T)));
    return loadLE<T>(s.data() + offset);
}

template <LeScalar T>
inline void pokeLE(std::span<uint8_t> s, std::size_t offset, T v) noexcept
{
    assert(fitsIn(s.size(), offset, sizeof(T)));
    storeLE<T>(s.data() + offset, v);
}

// Named forms, so a codec reads like its layout table: getU16(header, 4).
// clang-format off
inline std::optional<uint8_t>  getU8 (std::span<const uint8_t> s, std::size_t o) noexcept { return getLE<uint8_t>(s, o); }
inline std::optional<int8_t>   getI8 (std::span<const uint8_t> s, std::size_t o) noexcept { return getLE<int8_t>(s, o); }
inline std::optional<uint16_t> getU16(std::span<const uint8_t> s, std::size_t o) noexcept { return getLE<uint16_t>(s, o); }
inline std::optional<int16_t>  getI16(std::span<const uint8_t> s, std::size_t o) noexcept { return getLE<int16_t>(s, o); }
inline std::optional<uint32_t> getU32(std::span<const uint8_t> s, std::size_t o) noexcept { return getLE<uint32_t>(s, o); }
inline std::optional<int32_t>  getI32(std::span<const uint8_t> s, std::size_t o) noexcept { return getLE<int32_t>(s, o); }
inline std::optional<uint64_t> getU64(std::span<const uint8_t> s, std::size_t o) noexcept { return getLE<uint64_t>(s, o); }
inline std::optional<float>    getF32(std::span<const uint8_t> s, std::size_t o) noexcept { return getLE<float>(s, o); }
inline std::optional<double>   getF64(std::span<const uint8_t> s, std::size_t o) noexcept { return getLE<double>(s, o); }

inline bool putU8 (std::span<uint8_t> s, std::size_t o, uint8_t v)  noexcept { return putLE(s, o, v); }
inline bool putI8 (std::span<uint8_t> s, std::size_t o, int8_t v)   noexcept { return putLE(s, o, v); }
inline bool putU16(std::span<uint8_t> s, std::size_t o, uint16_t v) noexcept { return putLE(s, o, v); }
inline bool putI16(std::span<uint8_t> s, std::size_t o, int16_t v)  noexcept { return putLE(s, o, v); }
inline bool putU32(std::span<uint8_t> s, std::size_t o, uint32_t v) noexcept { return putLE(s, o, v); }
inline bool putI32(std::span<uint8_t> s, std::size_t o, int32_t v)  noexcept { return putLE(s, o, v); }
inline bool putU64(std::span<uint8_t> s, std::size_t o, uint64_t v) noexcept { return putLE(s, o, v); }
inline bool putF32(std::span<uint8_t> s, std::size_t o, float v)    noexcept { return putLE(s, o, v); }
inline bool putF64(std::span<uint8_t> s, std::size_t o, double v)   noexcept { return putLE(s, o, v); }

inline uint8_t  peekU8 (std::span<const uint8_t> s, std::size_t o) noexcept { return peekLE<uint8_t>(s, o); }
inline int8_t   peekI8 (std::span<const uint8_t> s, std::size_t o) noexcept { return peekLE<int8_t>(s, o); }
inline uint16_t peekU16(std::span<const uint8_t> s, std::size_t o) noexcept { return peekLE<uint16_t>(s, o); }
inline int16_t  peekI16(std::span<const uint8_t> s, std::size_t o) noexcept { return peekLE<int16_t>(s, o); }
inline uint32_t peekU32(std::span<const uint8_t> s, std::size_t o) noexcept { return peekLE<uint32_t>(s, o); }
inline int32_t  peekI32(std::span<const uint8_t> s, std::size_t o) noexcept { return peekLE<int32_t>(s, o); }
inline uint64_t peekU64(std::span<const uint8_t> s, std::size_t o) noexcept { return peekLE<uint64_t>(s, o); }
inline float    peekF32(std::span<const uint8_t> s, std::size_t o) noexcept { return peekLE<float>(s, o); }
inline double   peekF64(std::span<const uint8_t> s, std::size_t o) noexcept { return peekLE<double>(s, o); }

inline void pokeU8 (std::span<uint8_t> s, std::size_t o, uint8_t v)  noexcept { pokeLE(s, o, v); }
inline void pokeI8 (std::span<uint8_t> s, std::size_t o, int8_t v)   noexcept { pokeLE(s, o, v); }
inline void pokeU16(std::span<uint8_t> s, std::size_t o, uint16_t v) noexcept { pokeLE(s, o, v); }
inline void pokeI16(std::span<uint8_t> s, std::size_t o, int16_t v)  noexcept { pokeLE(s, o, v); }
inline void pokeU32(std::span<uint8_t> s, std::size_t o, uint32_t v) noexcept { pokeLE(s, o, v); }
inline void pokeI32(std::span<uint8_t> s, std::size_t o, int32_t v)  noexcept { pokeLE(s, o, v); }
inline void pokeU64(std::span<uint8_t> s, std::size_t o, uint64_t v) noexcept { pokeLE(s, o, v); }
inline void pokeF32(std::span<uint8_t> s, std::size_t o, float v)    noexcept { pokeLE(s, o, v); }
inline void pokeF64(std::span<uint8_t> s, std::size_t o, double v)   noexcept { pokeLE(s, o, v); }
// clang-format on

// Sequential reader for headers and records read front to back. A read past the end
// yields zero and makes the reader fail for good, so a codec can read a whole header and
// test ok() once instead of after every field.
class ByteReader {
public:
    explicit ByteReader(std::span<const uint8_t> data, std::size_t offset = 0) noexcept
        : data_(data), pos_(offset), ok_(offset <= data.size())
    {
    }

    template <LeScalar T>
    T read() noexcept
    {
        if (!ok_ || !fitsIn(data_.size(), pos_, sizeof(T))) return fail<T>();
        T v = loadLE<T>(data_.data() + pos_);
        pos_ += sizeof(T);
        return v;
    }
    uint8_t u8() noexcept { return read<uint8_t>(); }
    int8_t i8() noexcept { return read<int8_t>(); }
    uint16_t u16() noexcept { return read<uint16_t>(); }
    int16_t i16() noexcept { return read<int16_t>(); }
    uint32_t u32() noexcept { return read<uint32_t>(); }
    int32_t i32() noexcept { return read<int32_t>(); }
    uint64_t u64() noexcept { return read<uint64_t>(); }
    float f32() noexcept { return read<float>(); }
    double f64() noexcept { return read<double>(); }

    // The next n bytes, or an empty span (and failure) when fewer remain.
    std::span<const uint8_t> bytes(std::size_t n) noexcept
    {
        if (!ok_ || !fitsIn(data_.size(), pos_, n)) return fail<std::span<const uint8_t>>();
        auto out = data_.subspan(pos_, n);
        pos_ += n;
        return out;
    }
    bool skip(std::size_t n) noexcept
    {
        if (!ok_ || !fitsIn(data_.size(), pos_, n)) return fail<bool>();
        pos_ += n;
        return true;
    }
    bool seek(std::size_t offset) noexcept
    {
        if (offset > data_.size()) return fail<bool>();
        pos_ = offset;
        return ok_;
    }

    bool ok() const noexcept { return ok_; }
    std::size_t position() const noexcept { return pos_; }
    std::size_t remaining() const noexcept { return ok_ ? data_.size() - pos_ : 0; }

private:
    template <class T>
    T fail() noexcept
    {
        ok_ = false;
        return T{};
    }
    std::span<const uint8_t> data_;
    std::size_t pos_;
    bool ok_;
};

// Sequential writer into a fixed buffer, failing the same sticky way as ByteReader; a
// write that does not fit writes nothing.
class ByteWriter {
public:
    explicit ByteWriter(std::span<uint8_t> data, std::size_t offset = 0) noexcept
        : data_(data), pos_(offset), ok_(offset <= data.size())
    {
    }

    template <LeScalar T>
    bool write(T v) noexcept
    {
        if (!ok_ || !fitsIn(data_.size(), pos_, sizeof(T))) return fail();
        storeLE<T>(data_.data() + pos_, v);
        pos_ += sizeof(T);
        return true;
    }
    bool u8(uint8_t v) noexcept { return write(v); }
    bool i8(int8_t v) noexcept { return write(v); }
    bool u16(uint16_t v) noexcept { return write(v); }
    bool i16(int16_t v) noexcept { return write(v); }
    bool u32(uint32_t v) noexcept { return write(v); }
    bool i32(int32_t v) noexcept { return write(v); }
    bool u64(uint64_t v) noexcept { return write(v); }
    bool f32(float v) noexcept { return write(v); }
    bool f64(double v) noexcept { return write(v); }

    bool bytes(std::span<const uint8_t> src) noexcept
    {
        if (!ok_ || !fitsIn(data_.size(), pos_, src.size())) return fail();
        if (!src.empty()) std::memcpy(data_.data() + pos_, src.data(), src.size());
        pos_ += src.size();
        return true;
    }
    bool fill(std::size_t n, uint8_t value) noexcept
    {
        if (!ok_ || !fitsIn(data_.size(), pos_, n)) return fail();
        if (n != 0) std::memset(data_.data() + pos_, value, n);
        pos_ += n;
        return true;
    }

    bool ok() const noexcept { return ok_; }
    std::size_t position() const noexcept { return pos_; }

private:
    bool fail() noexcept
    {
        ok_ = false;
        return false;
    }
    std::span<uint8_t> data_;
    std::size_t pos_;
    bool ok_;
};

}  // namespace qel
