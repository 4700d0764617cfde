// The module's frames the benchmarks run on, one of each kind the parsers
// meet: protocol_bench parses them, stream_bench splits streams of them.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "text/hex.h"

namespace kova::bench {

// "23 20 00" -> bytes: pairs of uppercase hexadecimal digits, one blank apart.
inline std::vector<std::uint8_t> Hex(const char* text) {
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i + 1 < std::strlen(text); i += 3) {
    out.push_back(static_cast<std::uint8_t>(text::HexValue(text[i]) * 16 + text::HexValue(text[i + 1])));
  }
  return out;
}

inline std::vector<std::uint8_t> Ascii(const char* text) {
  return std::vector<std::uint8_t>(text, text + std::strlen(text));
}

inline std::vector<std::uint8_t> AsciiShortData() { return Ascii("$ 25.3 45.606\r\n"); }
inline std::vector<std::uint8_t> AsciiLongData() { return Ascii("$ 25.3 45.6 10.52  12.34  14.2B3\r\n"); }
inline std::vector<std::uint8_t> AsciiReply() { return Ascii("$cmdb 25.0 50.0 11.5068\r\n"); }
inline std::vector<std::uint8_t> BinaryData() {
  return Hex("23 20 00 00 C8 41 00 00 48 42 00 00 38 41 00 00 44 41 00 00 60 41 24 8B");
}
inline std::vector<std::uint8_t> BinaryReply() {
  return Hex("23 63 6D 64 67 00 00 C8 41 00 00 48 42 00 00 38 41 AF 0F");
}

}  // namespace kova::bench
