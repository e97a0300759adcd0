// Flag-byte bits, reading the start of a file into a byte string, and position-based readers
// of bytes, words, double words and counted strings over such a byte string, in either byte order.
// Positions are 1-based (0 is taken as 1); past the end the readers give 0 and still advance,
// so a truncated file reads as if padded with zeros. All routines are reentrant.
#pragma once
#include <cstdint>
#include <string>

class QString;

// The raw bytes of a file, no character conversion.
using TByteString = std::string;

// Value with bit Bit (0 to 7) set (On) or cleared; bits above 7 leave Value unchanged.
[[nodiscard]] uint8_t SetBitValue(uint8_t Value, uint8_t Bit, bool On);
// Bit Bit (0 to 7) of Value; False for bits above 7.
[[nodiscard]] bool GetBitValue(uint8_t Value, uint8_t Bit);

// At most MaxCount bytes from the start of the file (all of it when MaxCount is negative).
// An empty name, a missing file, a folder or a file that cannot be opened gives empty Data;
// a read error after a successful open throws std::runtime_error.
void ReadFileBytes(const QString& FileName, int64_t MaxCount, TByteString& Data);
void ReadFileHead(const QString& FileName, int64_t MaxCount, TByteString& Data);

// The byte at Pos, 0 past the end; Pos advances by 1.
uint8_t ReadByteAt(const TByteString& Data, int64_t& Pos);
// 16-bit values; 0 when the last byte is past the end; Pos advances by 2.
uint16_t ReadWordLE(const TByteString& Data, int64_t& Pos);
uint16_t ReadWordBE(const TByteString& Data, int64_t& Pos);
// 32-bit values; 0 when the last byte is past the end; Pos advances by 4.
uint32_t ReadDWordLE(const TByteString& Data, int64_t& Pos);
uint32_t ReadDWordBE(const TByteString& Data, int64_t& Pos);
// The little-endian reader when LittleEndian, else the big-endian one.
uint16_t ReadWord(const TByteString& Data, int64_t& Pos, bool LittleEndian);
uint32_t ReadDWord(const TByteString& Data, int64_t& Pos, bool LittleEndian);

// Reads a string of Len bytes (>= 0), or up to the end of Data (-1), or with a length prefix
// of a byte (-2), a little-endian word (-3) or dword (-4). Reading stops early at the byte
// Terminator (-1 for none), which is consumed but not kept. Other negative Len read nothing.
void ReadCountedString(const TByteString& Data, int64_t& Pos, int Len, int Terminator, TByteString& S);

// The same readers for callers that keep their position in an int.
uint8_t ReadByteAt(const TByteString& Data, int& Pos);
uint16_t ReadWordLE(const TByteString& Data, int& Pos);
uint16_t ReadWordBE(const TByteString& Data, int& Pos);
uint32_t ReadDWordLE(const TByteString& Data, int& Pos);
uint32_t ReadDWordBE(const TByteString& Data, int& Pos);
uint16_t ReadWord(const TByteString& Data, int& Pos, bool LittleEndian);
uint32_t ReadDWord(const TByteString& Data, int& Pos, bool LittleEndian);
void ReadCountedString(const TByteString& Data, int& Pos, int Len, int Terminator, TByteString& S);
