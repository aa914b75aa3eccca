// The binary form of a form file, read into the tree and written from it.
//
// A binary form file is "TPF0" and one object, optionally behind the resource header the
// designer's files carry (0xFF, the resource type 10 as 16 bits, the resource name ended by
// a zero byte, 16 bits of flags and the 32-bit size of what follows). An object is an
// optional flags byte (0xF0 | flags, then the child position as an integer value when
// ffChildPos is set), its class name and its name as short strings (a length byte and code
// page 1252 bytes), its properties (each a short-string name and a value) ended by a zero
// byte, and its child objects ended by a zero byte. A value is a type byte and its data:
//
//   0 end of a list      1 list (values, 0)     2 int8   3 int16   4 int32   19 int64
//   5 extended (80 bits) 21 double  15 single   16 currency (int64 / 10000)  17 date (double)
//   6 short string       12 long string (32-bit length, code page 1252)
//   18 wide string (32-bit count, UTF-16)       20 UTF-8 string (32-bit length)
//   7 identifier (short string)   8 False   9 True   13 nil
//   10 binary (32-bit length, the bytes)   11 set (short strings, an empty one ends it)
//   14 collection: items, each an optional integer value (its order), then 1 and its
//      properties ended by 0; a 0 ends the collection
//
// All numbers are little-endian. The writer writes integers in the smallest width that
// holds them, texts as short strings where they fit code page 1252 and 255 bytes, as long
// strings where they fit code page 1252, else as wide strings; identifiers True, False and
// nil as their own types.
//
// Invariants:
//  - Every length, count and position read is checked against the bytes that remain before
//    it is used; nesting stops at kMaxFormDepth and the tree at kMaxFormValues values, so
//    any input is read to its end or refused, in time and memory bounded by its size.
//  - What the writer writes, the reader reads back into an equal tree.
//  - The 80-bit reals are decoded and encoded here, bit by bit, not through long double.
#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "forms/stream/form_tree.h"

namespace qel::forms {

// Whether the bytes begin as a binary form does (with or without the resource header).
bool IsBinaryForm(std::span<const uint8_t> bytes);

// False with the error when the bytes are no binary form.
bool ReadBinaryForm(std::span<const uint8_t> bytes, FormNode& root, QString& error);

// nullopt with the error for a tree the binary form cannot hold (a name or identifier
// longer than 255 bytes, or one with a character outside code page 1252).
std::optional<std::vector<uint8_t>> WriteBinaryForm(const FormNode& root, QString& error);
// The same behind the resource header, named after the root's class in upper case.
std::optional<std::vector<uint8_t>> WriteFormResource(const FormNode& root, QString& error);

// The 80-bit real: 64 bits of mantissa with its integer bit, 15 of exponent, the sign.
double DoubleFromExtended(std::span<const uint8_t, 10> bytes);
std::array<uint8_t, 10> ExtendedFromDouble(double value);

}  // namespace qel::forms
