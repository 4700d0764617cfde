// The length of a well-formed UTF-8 sequence, for the writers that pass
// valid UTF-8 through as it is and write any other byte in a form of their own.
#pragma once

#include <cstddef>

namespace kova::text {

// The length (2 to 4) of the well-formed multi-byte UTF-8 sequence that
// starts at p, of the `left` bytes from p on, or 0 when none does: a lone or
// truncated sequence, an overlong form, a surrogate (U+D800..U+DFFF) or a
// code point past U+10FFFF. An ASCII byte is no multi-byte sequence (0).
inline std::size_t Utf8SequenceLength(const unsigned char* p, std::size_t left) {
  if (left == 0) return 0;
  const unsigned c = p[0];
  std::size_t n = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
  if (n > left) return 0;
  for (std::size_t i = 1; i < n; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
  }
  if (n == 3 && ((c == 0xE0 && p[1] < 0xA0) || (c == 0xED && p[1] >= 0xA0))) return 0;
  if (n == 4 && ((c == 0xF0 && p[1] < 0x90) || (c == 0xF4 && p[1] >= 0x90))) return 0;
  return n;
}

}  // namespace kova::text
