// Script strings are UTF-16 in the dialect but kept as UTF-8 bytes here: these helpers give the
// dialect's view (lengths, indexes and case in UTF-16 code units). A lone surrogate is kept as its
// own three-byte sequence, so every UTF-16 string survives the round trip.
#pragma once

#include <cstdint>
#include <string>

namespace vscript {

// UTF-8 of a code point (a lone surrogate as is, above U+10FFFF the replacement character).
std::string utf8FromCode(uint32_t cp);
std::u16string toUtf16(const std::string& s);
std::string fromUtf16(const std::u16string& s);
bool isAscii(const std::string& s);
// Length in UTF-16 code units.
int64_t utf16Length(const std::string& s);
// Copy with Delphi's forgiving bounds, 1-based, in UTF-16 code units.
std::string utf16Copy(const std::string& s, int64_t from, int64_t count);
// 1-based position of sub in s at or after offset, in UTF-16 code units; 0 when absent.
int64_t utf16Pos(const std::string& sub, const std::string& s, int64_t offset);
// The UTF-16 code unit at 1-based index i (0 when out of range).
uint16_t utf16At(const std::string& s, int64_t i);
// The first UTF-16 code unit (0 for an empty string).
uint32_t firstUnit(const std::string& s);
// Order of two strings by UTF-16 code units (as the dialect compares): <0, 0 or >0. Bytes are
// compared directly; only a difference inside a character is decoded.
int compareText(const std::string& a, const std::string& b);
std::string unicodeUpper(const std::string& s);
std::string unicodeLower(const std::string& s);
// The code points of s (a lone surrogate as itself, a byte that is not UTF-8 as Latin-1).
std::u32string codePoints(const std::string& s);
// The lower case of one code point, as unicodeLower maps it.
uint32_t lowerCode(uint32_t c);

}  // namespace vscript
