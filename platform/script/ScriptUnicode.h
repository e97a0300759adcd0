// Unicode normalization, accent stripping and a locale-aware comparison of script strings (UTF-8 in,
// UTF-8 out; a lone surrogate passes through untouched).
#pragma once

#include <string>

namespace vscript {

// The text in normal form "NFC", "NFD", "NFKC" or "NFKD" (any case); false for another form name.
bool normalizeUnicode(const std::string& s, const std::string& form, std::string& out);
// The text with its combining marks (accents) removed after canonical decomposition.
std::string stripAccents(const std::string& s);
// -1, 0 or 1 comparing letters first, then accents (French locales weigh the last accent first),
// then case (lower before upper) when caseSensitive.
int compareLocale(const std::string& a, const std::string& b, const std::string& locale, bool caseSensitive);

}  // namespace vscript
