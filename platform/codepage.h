// Code pages of program text.
//
// Program text is bytes in Windows code page 1252; the character screen draws its box
// characters from code page 437. These are our own tables: Qt has no 1252 codec without
// ICU, and Latin-1 is wrong for 0x80..0x9F. Every conversion is total: a character with no
// place in the target code page becomes a best-fit stand-in or '?', never an error.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class QString;

namespace qel {

// 1252 <-> Unicode. The five bytes 1252 leaves undefined (0x81 0x8D 0x8F 0x90 0x9D) map to
// the C1 controls of the same value, so every byte survives a round trip.
char16_t UnicodeFrom1252(uint8_t byte);
// '?' when the character has no place in 1252.
uint8_t UnicodeTo1252(char32_t ch);

QString QStringFrom1252(std::string_view text);
std::string To1252(const QString& text);
std::string Utf8From1252(std::string_view text);
// Invalid UTF-8 bytes become '?'.
std::string Utf8To1252(std::string_view text);
// The text of a text file's bytes in 1252. A file that starts with the UTF-8 byte order mark,
// as editors save "UTF-8 with BOM", is UTF-8: the mark is dropped and the rest converted by
// Utf8To1252. Any other file is taken as it stands.
std::string TextFileIn1252(std::string_view bytes);

// 437 <-> 1252 (the OEM and Windows code pages), with best fit where there is no exact
// character: box lines become '-', '=', '¦' and '+'.
uint8_t Oem437To1252(uint8_t byte);
uint8_t Ansi1252To437(uint8_t byte);
std::string Oem437To1252(std::string_view text);
std::string Ansi1252To437(std::string_view text);
char16_t UnicodeFrom437(uint8_t byte);

// Case mapping. The 1252 table stands where the original used the locale's rules (letters
// with accents included); the ASCII forms where it used a..z only.
uint8_t UpperCase1252(uint8_t byte);
uint8_t LowerCase1252(uint8_t byte);
std::string UpperCase1252(std::string_view text);
std::string LowerCase1252(std::string_view text);
inline uint8_t UpperAscii(uint8_t c)
{
    return c >= 'a' && c <= 'z' ? uint8_t(c - 32) : c;
}
inline uint8_t LowerAscii(uint8_t c)
{
    return c >= 'A' && c <= 'Z' ? uint8_t(c + 32) : c;
}
std::string UpperAscii(std::string_view text);

// Comparison without regard to case, by the 1252 table: <0, 0, >0 as memcmp.
int CompareNoCase1252(std::string_view a, std::string_view b);
inline bool EqualNoCase1252(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && CompareNoCase1252(a, b) == 0;
}

}  // namespace qel
