/*
 * Converts UTF-8 text to Unicode normal forms, strips accents and compares strings by letter, then
 * accent, then case, all through a decomposed code-point string. decomposed splits each character
 * through the data table (Hangul syllables by arithmetic) and reorder then sorts the marks by
 * combining class. compose folds starter-and-mark pairs back into single characters. collate
 * groups each base letter with the marks that follow it for compareLocale. The composition map is
 * built once, on first use, from the table entries flagged 2.
 */
#include "ScriptUnicode.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "ScriptText.h"
#include "ScriptUnicodeData.h"

namespace vscript {

namespace {

namespace ud = unicode_data;

// Hangul syllables decompose and compose by arithmetic, not by table.
constexpr uint32_t kSBase = 0xAC00, kLBase = 0x1100, kVBase = 0x1161, kTBase = 0x11A7;
// kNCount is 588 and kSCount is 11172, so the syllables run from 0xAC00 to 0xD7A3.
constexpr uint32_t kLCount = 19, kVCount = 21, kTCount = 28, kNCount = kVCount * kTCount, kSCount = kLCount * kNCount;

int combiningClass(uint32_t c) {
  // Code points below 0x300 are taken as class 0 without a search.
  if (c < 0x300) return 0;
  const ud::CombiningRange* end = ud::kCombining + ud::kCombiningCount;
  // upper_bound finds the first range starting after c, so the range just before it is the only
  // one that can hold c.
  const ud::CombiningRange* it =
      std::upper_bound(ud::kCombining, end, c, [](uint32_t v, const ud::CombiningRange& r) { return v < r.first; });
  if (it == ud::kCombining) return 0;
  --it;
  // Inside that range c gets its class; in a gap between ranges it gets 0.
  return c <= it->last ? it->ccc : 0;
}

const ud::Decomposition* findDecomposition(uint32_t c) {
  const ud::Decomposition* end = ud::kDecompositions + ud::kDecompositionCount;
  const ud::Decomposition* it =
      std::lower_bound(ud::kDecompositions, end, c, [](const ud::Decomposition& d, uint32_t v) { return d.code < v; });
  // The binary search needs the table sorted by code; a code point with no entry gives nullptr.
  return it != end && it->code == c ? it : nullptr;
}

void decompose(uint32_t c, bool compat, std::u32string& out) {
  // Example: U+AC01 gives s = 1, L = 0x1100, V = 0x1161 + (1 % 588) / 28 = 0x1161 and T = 0x11A7 +
  // 1 = 0x11A8; a trailing index of 0 adds no T.
  if (c >= kSBase && c < kSBase + kSCount) {
    uint32_t s = c - kSBase;
    out.push_back(kLBase + s / kNCount);
    out.push_back(kVBase + (s % kNCount) / kTCount);
    if (s % kTCount) out.push_back(kTBase + s % kTCount);
    return;
  }
  // Below 0xA0 there is no lookup. A compatibility entry (flag 1) stays whole unless compat is
  // set.
  const ud::Decomposition* d = c < 0xA0 ? nullptr : findDecomposition(c);
  if (!d || ((d->flags & 1) && !compat)) {
    out.push_back(c);
    return;
  }
  // Entries go one level deep, so each part is decomposed again until none has an entry.
  for (uint8_t k = 0; k < d->length; ++k) decompose(ud::kSequences[d->offset + k], compat, out);
}

// Marks after a starter in the order of their combining classes (stable for equal classes).
void reorder(std::u32string& s) {
  // Insertion sort: each mark moves left past marks of a higher class and stops at a starter or at
  // a class no higher, which keeps equal classes in their order.
  for (size_t i = 1; i < s.size(); ++i) {
    int ci = combiningClass(s[i]);
    if (ci == 0) continue;
    for (size_t k = i; k > 0;) {
      int ck = combiningClass(s[k - 1]);
      if (ck <= ci) break;
      std::swap(s[k - 1], s[k]);
      --k;
    }
  }
}

// Code points fit in 21 bits, so shifting the first by 21 gives a distinct key for each pair.
uint64_t pairKey(uint32_t a, uint32_t b) { return (static_cast<uint64_t>(a) << 21) | b; }

const std::unordered_map<uint64_t, uint32_t>& compositions() {
  // Only entries flagged 2 go in: their first two sequence code points map to the composite. The
  // static is built on the first call.
  static const std::unordered_map<uint64_t, uint32_t> map = [] {
    std::unordered_map<uint64_t, uint32_t> m;
    for (size_t k = 0; k < ud::kDecompositionCount; ++k) {
      const ud::Decomposition& d = ud::kDecompositions[k];
      if (d.flags & 2) m.emplace(pairKey(ud::kSequences[d.offset], ud::kSequences[d.offset + 1]), d.code);
    }
    return m;
  }();
  return map;
}

uint32_t composePair(uint32_t a, uint32_t b) {
  // An L followed by a V gives an LV syllable; for example, U+1100 and U+1161 give 0xAC00 + (0 *
  // 21 + 0) * 28 = U+AC00.
  if (a >= kLBase && a < kLBase + kLCount && b >= kVBase && b < kVBase + kVCount)
    return kSBase + ((a - kLBase) * kVCount + (b - kVBase)) * kTCount;
  // Only an LV syllable with no trailing part yet takes a T, and b equal to kTBase is not a
  // trailing letter.
  if (a >= kSBase && a < kSBase + kSCount && (a - kSBase) % kTCount == 0 && b > kTBase && b < kTBase + kTCount)
    return a + (b - kTBase);
  auto it = compositions().find(pairKey(a, b));
  // A result of 0 means the pair does not compose.
  return it == compositions().end() ? 0 : it->second;
}

void compose(std::u32string& s) {
  if (s.empty()) return;
  // Compacts in place: out is the write position and starter is the index of the last starter
  // written.
  size_t starter = 0, out = 1;
  bool haveStarter = combiningClass(s[0]) == 0;
  int lastClass = haveStarter ? 0 : 256;
  for (size_t i = 1; i < s.size(); ++i) {
    uint32_t c = s[i];
    int cc = combiningClass(c);
    // a mark composes with the starter unless a mark of the same or a higher class stands between
    bool blocked = !haveStarter || (out - 1 != starter && (lastClass == 0 || lastClass >= cc));
    if (!blocked) {
      if (uint32_t comp = composePair(s[starter], c)) {
        s[starter] = comp;
        continue;
      }
    }
    // A character that did not compose becomes the new starter when its class is 0; lastClass
    // keeps its class for the next blocking test.
    if (cc == 0) {
      starter = out;
      haveStarter = true;
    }
    lastClass = cc;
    s[out++] = c;
  }
  // Drops the slots that compositions freed.
  s.resize(out);
}

std::string toUtf8(const std::u32string& s) {
  std::string out;
  out.reserve(s.size());
  for (uint32_t c : s) out += utf8FromCode(c);
  return out;
}

std::u32string decomposed(const std::string& s, bool compat) {
  std::u32string out;
  for (uint32_t c : codePoints(s)) decompose(c, compat, out);
  reorder(out);
  return out;
}

// One letter of a string under comparison: the letter without accents or case, its marks, its case.
struct Collated {
  uint32_t base = 0;
  std::u32string marks;
  bool upper = false;
};

std::vector<Collated> collate(const std::string& s) {
  std::vector<Collated> out;
  // Compatibility decomposition splits accented letters into a base letter and marks before the
  // comparison.
  for (uint32_t c : decomposed(s, true)) {
    // A mark with no letter before it becomes an entry of its own.
    if (combiningClass(c) != 0 && !out.empty()) {
      out.back().marks.push_back(c);
      continue;
    }
    Collated k;
    k.base = lowerCode(c);
    // upper is set when lowering changed the code point.
    k.upper = k.base != c;
    out.push_back(k);
  }
  return out;
}

// compare may return any magnitude; this reduces it to -1, 0 or 1.
int sign(int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

}  // namespace

bool normalizeUnicode(const std::string& s, const std::string& form, std::string& out) {
  std::string f = form;
  for (char& ch : f) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  // The form name is matched in any case; NFD is the only accepted name that sets neither flag.
  bool compat = f == "NFKC" || f == "NFKD";
  bool composed = f == "NFC" || f == "NFKC";
  if (!compat && !composed && f != "NFD") return false;
  // ASCII text comes back unchanged, with no decomposition.
  if (isAscii(s)) {
    out = s;
    return true;
  }
  std::u32string cps = decomposed(s, compat);
  if (composed) compose(cps);
  out = toUtf8(cps);
  return true;
}

std::string stripAccents(const std::string& s) {
  if (isAscii(s)) return s;
  std::u32string cps = decomposed(s, false);
  // Removes every code point with a non-zero class; compatibility characters stay as they are.
  cps.erase(std::remove_if(cps.begin(), cps.end(), [](uint32_t c) { return combiningClass(c) != 0; }), cps.end());
  return toUtf8(cps);
}

int compareLocale(const std::string& a, const std::string& b, const std::string& locale, bool caseSensitive) {
  // Base letters decide first, then length, so accents and case only break ties.
  std::vector<Collated> x = collate(a), y = collate(b);
  size_t n = std::min(x.size(), y.size());
  for (size_t k = 0; k < n; ++k)
    if (x[k].base != y[k].base) return x[k].base < y[k].base ? -1 : 1;
  if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
  // French orders by the last accent that differs
  bool backwards = locale.size() >= 2 && (locale[0] == 'f' || locale[0] == 'F') &&
                   (locale[1] == 'r' || locale[1] == 'R') &&
                   (locale.size() == 2 || locale[2] == '-' || locale[2] == '_');
  for (size_t i = 0; i < n; ++i) {
    size_t k = backwards ? n - 1 - i : i;
    // The lengths are equal here, so n covers every letter; marks are compared code point by code
    // point.
    if (x[k].marks != y[k].marks) return sign(x[k].marks.compare(y[k].marks));
  }
  if (caseSensitive)
    for (size_t k = 0; k < n; ++k)
      if (x[k].upper != y[k].upper) return x[k].upper ? 1 : -1;
  return 0;
}

}  // namespace vscript
