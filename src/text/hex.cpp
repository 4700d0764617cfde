/*
 * Turns bytes and numbers into hexadecimal text and back, filling strings sized beforehand with
 * '0'.
 */
#include "text/hex.h"

namespace kova::text {

std::string HexBytes(std::span<const std::uint8_t> bytes, HexCase letters) {
  std::string out(bytes.size() * 2, '0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    out[2 * i] = HexDigit(static_cast<unsigned>(bytes[i]) >> 4, letters);
    out[2 * i + 1] = HexDigit(bytes[i], letters);
  }
  return out;
}

// For 0x403 with 4 digits, n counts 3 and is widened to 4; the loop then writes 3, 0, 4 from the
// right and stops at zero, leaving the leading '0'.
std::string HexNumber(std::uint32_t value, int digits, HexCase letters) {
  int n = 1;
  while (n < 8 && (value >> (4 * n)) != 0) ++n;
  if (digits > n) n = digits;
  std::string out(static_cast<std::size_t>(n), '0');
  for (int i = n - 1; i >= 0 && value != 0; --i, value >>= 4) out[static_cast<std::size_t>(i)] = HexDigit(value, letters);
  return out;
}

bool ReadHexNumber(std::string_view text, std::uint32_t& value) {
  if (text.empty() || text.size() > 8) return false;
  // Eight digits fill exactly 32 bits, so no shift loses any; `value` is written only once the
  // whole text has been read.
  std::uint32_t v = 0;
  for (const char c : text) {
    const int d = HexValue(c);
    if (d < 0) return false;
    v = v << 4 | static_cast<std::uint32_t>(d);
  }
  value = v;
  return true;
}

}  // namespace kova::text
