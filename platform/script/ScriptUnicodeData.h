// Unicode character data for normalization (see ScriptUnicodeData.cpp, generated).
#pragma once

#include <cstddef>
#include <cstdint>

namespace vscript::unicode_data {

// Code points first..last have canonical combining class ccc (only non-zero classes are listed).
struct CombiningRange {
  uint32_t first, last;
  uint8_t ccc;
};

// A character's decomposition: `length` code points at `offset` in kSequences, one level deep.
struct Decomposition {
  uint32_t code;
  uint16_t offset;
  uint8_t length;
  uint8_t flags;  // 1: a compatibility decomposition; 2: the pair composes back into `code`
};

extern const CombiningRange kCombining[];
extern const size_t kCombiningCount;
extern const uint32_t kSequences[];
extern const Decomposition kDecompositions[];
extern const size_t kDecompositionCount;

}  // namespace vscript::unicode_data
