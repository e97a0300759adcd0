// Find-similar's pure parts: the name stem of a file name, the similarity percentage of two
// hashes and the order of the similar-images view. No state, no database.
#pragma once
#include <QString>

#include <cstdint>

class TImageItem;

// The default tolerance: hashes that differ in fewer bits than this count as similar.
inline constexpr int DefaultSimilarityTolerance = 10;

// The stem of a file name: the name without its extension, with leading separators and a trailing
// run of separators and digits cut from a long one, the whole name again when too little is left,
// and every blank, underscore and hyphen turned into "." (which stands for any one character).
// Separators are the characters of " _0123456789.,-!". A stem shorter than 4 characters is not
// searched for.
[[nodiscard]] QString NameStem(const QString& FileName);

// round((64 - n) * 100 / 64), halves to even, n being the number of differing bits: 100 for equal
// hashes, 0 when all 64 differ.
[[nodiscard]] int SimilarityPercent(int64_t HashA, int64_t HashB);

// The order of the view: higher SortKey (the percentage) first, equal ones by higher ImageID first.
[[nodiscard]] bool CompareBySimilarity(const TImageItem* A, const TImageItem* B);
