// UTF-16 views of the engine's UTF-8 strings and simple Unicode case mapping.
#include "ScriptText.h"

#include <algorithm>

namespace vscript {

// The code point's size picks the form: one byte below U+0080, two below U+0800, three below
// U+10000, four above. For example, U+00E9 gives 0xC0|3 = 0xC3, then 0x80|0x29 = 0xA9. Surrogate
// values take the three-byte branch unchanged.
std::string utf8FromCode(uint32_t cp) {
  std::string s;
  // Clamping here keeps the four-byte branch within 21 bits.
  if (cp > 0x10FFFF) cp = 0xFFFD;
  if (cp < 0x80) {
    s += static_cast<char>(cp);
  } else if (cp < 0x800) {
    s += static_cast<char>(0xC0 | (cp >> 6));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    s += static_cast<char>(0xE0 | (cp >> 12));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (cp >> 18));
    s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return s;
}

namespace {

// Decodes one sequence at s[i]; bytes that are not UTF-8 stand for themselves (Latin-1).
uint32_t decodeAt(const std::string& s, size_t& i) {
  // Reading past the end gives 0, which is not a continuation byte. A sequence cut short by the
  // end of s therefore falls through to the single-byte case.
  auto b = [&](size_t k) { return k < s.size() ? static_cast<unsigned char>(s[k]) : 0u; };
  unsigned c = b(i);
  auto cont = [&](size_t k) { return (b(k) & 0xC0) == 0x80; };
  if (c < 0x80) {
    ++i;
    return c;
  }
  if (c >= 0xF0 && c < 0xF8 && cont(i + 1) && cont(i + 2) && cont(i + 3)) {
    uint32_t cp = ((c & 0x07) << 18) | ((b(i + 1) & 0x3F) << 12) | ((b(i + 2) & 0x3F) << 6) | (b(i + 3) & 0x3F);
    i += 4;
    return cp;
  }
  if (c >= 0xE0 && c < 0xF0 && cont(i + 1) && cont(i + 2)) {
    uint32_t cp = ((c & 0x0F) << 12) | ((b(i + 1) & 0x3F) << 6) | (b(i + 2) & 0x3F);
    i += 3;
    return cp;
  }
  if (c >= 0xC0 && c < 0xE0 && cont(i + 1)) {
    uint32_t cp = ((c & 0x1F) << 6) | (b(i + 1) & 0x3F);
    i += 2;
    return cp;
  }
  // A stray continuation byte, a lead byte from 0xF8 up, or a lead without enough continuations
  // consumes one byte and yields that byte's value.
  ++i;
  return c;
}

// Maps one code point to one code point; anything outside these ranges comes back as it is. In
// paired blocks the low bit chooses the case: upper of U+0101 is 0x101 & ~1 = U+0100. In
// 0x139..0x148 and 0x179..0x17E the capital is odd, so lower of U+0139 is U+013A.
uint32_t caseMap(uint32_t c, bool up) {
  if (c < 0x80) {
    if (up && c >= 'a' && c <= 'z') return c - 32;
    if (!up && c >= 'A' && c <= 'Z') return c + 32;
    return c;
  }
  if (up) {
    if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) return c - 32;
    if (c == 0xFF) return 0x178;
    if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) return c & ~1u;
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? c : c - 1;
    if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return c - 32;
    // 0x3C2 is kept out of the minus-32 rule above, which would give 0x3A2, a value the lowering
    // rule also skips.
    if (c == 0x3C2) return 0x3A3;
    if (c >= 0x430 && c <= 0x44F) return c - 32;
    if (c >= 0x450 && c <= 0x45F) return c - 80;
    if (c >= 0xFF41 && c <= 0xFF5A) return c - 32;
  } else {
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 32;
    if (c == 0x178) return 0xFF;
    if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) return c | 1u;
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? c + 1 : c;
    if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return c + 32;
    if (c >= 0x410 && c <= 0x42F) return c + 32;
    if (c >= 0x400 && c <= 0x40F) return c + 80;
    if (c >= 0xFF21 && c <= 0xFF3A) return c + 32;
  }
  return c;
}

// ASCII is mapped byte by byte without decoding. A longer sequence whose code point does not
// change keeps its exact bytes, including a stray byte that decodeAt read as Latin-1; a changed
// one is written again as UTF-8.
std::string mapCase(const std::string& s, bool up) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      out += static_cast<char>(caseMap(c, up));
      ++i;
      continue;
    }
    size_t start = i;
    uint32_t cp = decodeAt(s, i);
    uint32_t m = caseMap(cp, up);
    if (m == cp) out.append(s, start, i - start);
    else out += utf8FromCode(m);
  }
  return out;
}

}  // namespace

std::u16string toUtf16(const std::string& s) {
  std::u16string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    uint32_t cp = decodeAt(s, i);
    // U+1F600 minus 0x10000 is 0xF600. That gives a high unit of 0xD800 + 0x3D = 0xD83D and a low
    // unit of 0xDC00 + 0x200 = 0xDE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

std::string fromUtf16(const std::u16string& s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    uint32_t c = s[i];
    // Only a high unit followed by a low unit joins into one code point. A surrogate without its
    // partner is written alone, as utf8FromCode keeps it.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    }
    if (c < 0x80) out += static_cast<char>(c);
    else out += utf8FromCode(c);
  }
  return out;
}

bool isAscii(const std::string& s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

int compareText(const std::string& a, const std::string& b) {
  size_t n = std::min(a.size(), b.size());
  size_t i = 0;
  if (n) {
    // the common prefix at memcmp speed, then the first differing character
    const char* pa = a.data();
    const char* pb = b.data();
    while (i < n && pa[i] == pb[i]) ++i;
  }
  if (i == n) return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
  // byte order is code point order except where a character outside the BMP (a surrogate pair in
  // UTF-16) meets one from U+E000 up
  auto ua = static_cast<unsigned char>(a[i]), ub = static_cast<unsigned char>(b[i]);
  // One ASCII byte is one code unit, so two differing ASCII bytes decide the order at once.
  if (ua < 0x80 && ub < 0x80) return ua < ub ? -1 : 1;
  size_t k = i;
  // The prefixes are equal, so stepping back over up to three continuation bytes finds the lead of
  // the differing character at the same position in both strings.
  for (int back = 0; back < 3 && k > 0 && (static_cast<unsigned char>(a[k]) & 0xC0) == 0x80; ++back) --k;
  size_t ia = k, ib = k;
  uint32_t ca = decodeAt(a, ia), cb = decodeAt(b, ib);
  // A code point from U+10000 compares as its high surrogate. So U+10000 (0xD800) sorts below
  // U+E000, unlike in byte order.
  auto unit = [](uint32_t cp) { return cp >= 0x10000 ? 0xD800 + ((cp - 0x10000) >> 10) : cp; };
  uint32_t xa = unit(ca), xb = unit(cb);
  if (xa != xb) return xa < xb ? -1 : 1;
  // When the first units are equal, the full code points and then the raw bytes decide.
  if (ca != cb) return ca < cb ? -1 : 1;
  return ua < ub ? -1 : 1;
}

int64_t utf16Length(const std::string& s) {
  if (isAscii(s)) return static_cast<int64_t>(s.size());
  int64_t n = 0;
  // A code point from U+10000 counts as two units; everything else counts as one.
  for (size_t i = 0; i < s.size();) n += decodeAt(s, i) >= 0x10000 ? 2 : 1;
  return n;
}

std::string utf16Copy(const std::string& s, int64_t from, int64_t count) {
  bool ascii = isAscii(s);
  int64_t len = ascii ? static_cast<int64_t>(s.size()) : utf16Length(s);
  // A start before 1 eats into the count: from -1 with count 5 becomes from 1 with count 3. The
  // count is then cut to what remains after from.
  if (from < 1) {
    count += from - 1;
    from = 1;
  }
  if (count <= 0 || from > len) return "";
  count = std::min<int64_t>(count, len - from + 1);
  if (ascii) return s.substr(static_cast<size_t>(from - 1), static_cast<size_t>(count));
  // Non-ASCII text is cut in UTF-16, so a cut inside a surrogate pair leaves a lone surrogate.
  return fromUtf16(toUtf16(s).substr(static_cast<size_t>(from - 1), static_cast<size_t>(count)));
}

int64_t utf16Pos(const std::string& sub, const std::string& s, int64_t offset) {
  if (sub.empty() || offset < 1) return 0;
  if (isAscii(s) && isAscii(sub)) {
    if (offset > static_cast<int64_t>(s.size())) return 0;
    size_t p = s.find(sub, static_cast<size_t>(offset - 1));
    return p == std::string::npos ? 0 : static_cast<int64_t>(p) + 1;
  }
  // Non-ASCII text is converted in full, so offset and result both count UTF-16 units.
  std::u16string h = toUtf16(s), n = toUtf16(sub);
  if (offset > static_cast<int64_t>(h.size())) return 0;
  size_t p = h.find(n, static_cast<size_t>(offset - 1));
  return p == std::u16string::npos ? 0 : static_cast<int64_t>(p) + 1;
}

uint16_t utf16At(const std::string& s, int64_t i) {
  if (i < 1) return 0;
  if (i <= static_cast<int64_t>(s.size())) {
    bool asciiPrefix = true;
    // Only the first i bytes are checked. If all of them are ASCII, byte i-1 is unit i; otherwise
    // the whole string is converted.
    for (int64_t k = 0; k < i && asciiPrefix; ++k)
      if (static_cast<unsigned char>(s[static_cast<size_t>(k)]) >= 0x80) asciiPrefix = false;
    if (asciiPrefix) return static_cast<uint16_t>(s[static_cast<size_t>(i - 1)]);
  }
  std::u16string u = toUtf16(s);
  return i <= static_cast<int64_t>(u.size()) ? u[static_cast<size_t>(i - 1)] : 0;
}

uint32_t firstUnit(const std::string& s) { return s.empty() ? 0 : utf16At(s, 1); }

std::string unicodeUpper(const std::string& s) { return mapCase(s, true); }
std::string unicodeLower(const std::string& s) { return mapCase(s, false); }

std::u32string codePoints(const std::string& s) {
  std::u32string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) out.push_back(decodeAt(s, i));
  return out;
}

uint32_t lowerCode(uint32_t c) { return caseMap(c, false); }

}  // namespace vscript
