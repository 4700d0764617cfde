// Hexadecimal digits: written in the case asked for (upper case unless told),
// read in either case. Nothing here allocates beyond the string it returns.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kova::text {

enum class HexCase { Upper, Lower };

// The digit of `value`'s low four bits: '0'-'9', then 'A'-'F' or 'a'-'f'.
// Inline, as the frame checks and the splitter read and write digits per
// frame.
constexpr char HexDigit(unsigned value, HexCase letters = HexCase::Upper) {
  return (letters == HexCase::Upper ? "0123456789ABCDEF" : "0123456789abcdef")[value & 0x0Fu];
}
// The value (0 to 15) of a hexadecimal digit of either case; -1 for any
// other character.
constexpr int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Bytes as two digits each, nothing between: {0x24, 0x2A} -> "242A".
std::string HexBytes(std::span<const std::uint8_t> bytes, HexCase letters = HexCase::Upper);
// The low `digits` hexadecimal digits of `value`, leading zeros kept
// (HexNumber(0x403, 4, HexCase::Lower) is "0403"); as many more as a larger
// value needs, as printf's "%04x" gives.
std::string HexNumber(std::uint32_t value, int digits, HexCase letters = HexCase::Upper);
// `text` read whole as a hexadecimal number: false when it is empty, longer
// than 8 digits or holds anything but digits of either case.
bool ReadHexNumber(std::string_view text, std::uint32_t& value);

}  // namespace kova::text
