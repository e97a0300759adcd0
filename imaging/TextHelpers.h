// Small text helpers of the status texts and name rules: byte sizes for people, character and
// word tests. Plain functions, safe on any thread.
#pragma once
#include <QString>

#include <cstdint>

// Unit names of FormatByteSize: "bytes", "KB" ... "YB".
extern const char* const ByteSizeUnits[9];

// "1.5 KB": Bytes over the largest power of 1024 not above it, at most two decimals, '.'.
[[nodiscard]] QString FormatByteSize(int64_t Bytes);
// Any character of Chars occurs in Text (case-sensitive); False for empty Chars.
[[nodiscard]] bool ContainsAnyChar(const QString& Text, const QString& Chars);
// 1-based position of the N-th word (runs of characters not in Delims); 0 when there is none.
[[nodiscard]] int WordPosition(int N, const QString& Text, const QString& Delims);
// The N-th word, or empty.
void ExtractWord(int N, const QString& Text, const QString& Delims, QString& Word);
