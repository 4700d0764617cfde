// Hexadecimal digits written in either case and read in both, bytes and
// numbers of a width, and what reading refuses.
#include "text/hex.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kova::text {
namespace {

TEST(Hex, DigitsBothWays) {
  for (unsigned v = 0; v < 16; ++v) {
    const char upper = HexDigit(v);
    const char lower = HexDigit(v, HexCase::Lower);
    EXPECT_EQ(upper, "0123456789ABCDEF"[v]);
    EXPECT_EQ(lower, "0123456789abcdef"[v]);
    EXPECT_EQ(HexValue(upper), static_cast<int>(v));
    EXPECT_EQ(HexValue(lower), static_cast<int>(v));
  }
  // 0x1F is 0001 1111 in binary; its low four bits are 15, hence 'F'.
  EXPECT_EQ(HexDigit(0x1F), 'F');  // only the low four bits count
  // Most of these sit right beside the accepted ranges: '/' and ':' around 0-9, '@' and 'G' around
  // A-F, '`' and 'g' around a-f. An off-by-one bound would let one through.
  for (const char c : {'g', 'G', '/', ':', '@', '`', ' ', '\0', 'x'}) EXPECT_EQ(HexValue(c), -1) << c;
  // Where char is signed this byte is negative, so a reader that used it directly as a table index
  // would reach outside the table.
  EXPECT_EQ(HexValue(static_cast<char>(0xB0)), -1);
}

TEST(Hex, Bytes) {
  const struct {
    // Each byte gives two digits, high half first, so 0x0F keeps its zero as "0F" and no bytes
    // give an empty text.
    std::vector<std::uint8_t> bytes;
    HexCase letters;
    const char* text;
  } cases[] = {
      {{}, HexCase::Upper, ""},
      {{0x24, 0x20}, HexCase::Upper, "2420"},
      {{0x00, 0x0F, 0xA0, 0xFF}, HexCase::Upper, "000FA0FF"},
      {{0x00, 0x0F, 0xA0, 0xFF}, HexCase::Lower, "000fa0ff"},
  };
  for (const auto& c : cases) EXPECT_EQ(HexBytes(c.bytes, c.letters), c.text) << c.text;
}

TEST(Hex, NumbersOfAWidth) {
  const struct {
    std::uint32_t value;
    // A minimum width, not a limit: 0x7 at 2 is padded to "07", while 0x123 at 2 keeps all three
    // digits. Zero at width 0 still writes one digit.
    int digits;
    HexCase letters;
    const char* text;
  } cases[] = {
      {0, 4, HexCase::Upper, "0000"},         {0x403, 4, HexCase::Lower, "0403"},
      {0x6001, 4, HexCase::Lower, "6001"},    {0xABCD, 4, HexCase::Lower, "abcd"},
      {0x1F, 4, HexCase::Upper, "001F"},      {0x7, 2, HexCase::Upper, "07"},
      {0xC0, 2, HexCase::Upper, "C0"},        {0x123, 2, HexCase::Upper, "123"},  // as %02X widens
      {0xFFFFFFFFu, 2, HexCase::Upper, "FFFFFFFF"}, {0, 0, HexCase::Upper, "0"},
  };
  for (const auto& c : cases) EXPECT_EQ(HexNumber(c.value, c.digits, c.letters), c.text) << c.text;
}

TEST(Hex, ReadingWholeText) {
  const struct {
    const char* text;
    bool ok;
    std::uint32_t value;
  } cases[] = {
      {"0", true, 0},           {"0403", true, 0x403},     {"aBcD", true, 0xABCD},
      {"FFFFFFFF", true, 0xFFFFFFFFu},                     {"", false, 0},
      {"123456789", false, 0},  {"12 4", false, 0},        {"0x12", false, 0},
      {"-1", false, 0},         {"g", false, 0},
  };
  for (const auto& c : cases) {
    // No row expects 77, so a reader that stored a partial result before refusing, such as 0x12
    // from "12 4", would show here.
    std::uint32_t v = 77;
    EXPECT_EQ(ReadHexNumber(c.text, v), c.ok) << c.text;
    EXPECT_EQ(v, c.ok ? c.value : 77u) << c.text;  // untouched when refused
  }
}

}  // namespace
}  // namespace kova::text
