// Frame checks: CRC-16 (against known values and the bit-by-bit routine),
// the 8-bit checksum, the hex digit pair, the little-endian float.
#include "protocol/frame_checks.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <memory>

#include "test_support.h"

namespace kova::protocol {
namespace {

using test::Ascii;
using test::Bytes;
using test::Hex;

struct CrcCase {
  const char* name;
  Bytes data;
  std::uint16_t expected;
};

TEST(Crc16, KnownValues) {
  const CrcCase cases[] = {
      {"check string", Ascii("123456789"), 0x374B},
      {"empty run", {}, 0xFFFF},
      {"check string closed by its own CRC", Hex("313233343536373839 37 4B"), 0x0000},
      {"binary read-target request head", Hex("23 63 6D 64 67"), 0x0574},
      {"binary mode-change head, mode 2", Hex("23 63 6D 64 66 02"), 0x3452},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Crc16(c.data.data(), static_cast<std::uint16_t>(c.data.size())), c.expected)
        << c.name;
  }
}

// The table-driven routine is the standard CRC-16/MODBUS with its bytes
// exchanged, for every length up to the largest 16-bit count.
TEST(Crc16, IsTheBitwiseModbusCrcWithBytesExchanged) {
  Bytes data(65535);
  std::uint32_t x = 12345;
  for (auto& b : data) {
    x = x * 1103515245u + 12345u;
    b = static_cast<std::uint8_t>(x >> 16);
  }
  auto swapped = [](std::uint16_t v) {
    return static_cast<std::uint16_t>((v >> 8) | (v << 8));
  };
  for (std::size_t n : {std::size_t{1}, std::size_t{2}, std::size_t{7}, std::size_t{255},
                        std::size_t{256}, std::size_t{4096}, std::size_t{65535}}) {
    EXPECT_EQ(Crc16(data.data(), static_cast<std::uint16_t>(n)),
              swapped(Crc16ModbusBitwise(data.data(), n)))
        << n << " bytes";
  }
  // Closing any run with the result, high-order byte first, checks to 0.
  Bytes frame(data.begin(), data.begin() + 100);
  const std::uint16_t crc = Crc16(frame.data(), 100);
  frame.push_back(static_cast<std::uint8_t>(crc >> 8));
  frame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
  EXPECT_EQ(Crc16(frame.data(), 102), 0);
  EXPECT_EQ(Crc16ModbusBitwise(Ascii("123456789").data(), 9), 0x4B37);
}

TEST(Crc16, ContinuedOverPiecesEqualsTheWholeRun) {
  const Bytes text = Ascii("123456789");
  for (std::size_t cut = 0; cut <= text.size(); ++cut) {
    const std::uint16_t head = Crc16(text.data(), static_cast<std::uint16_t>(cut));
    EXPECT_EQ(Crc16Continue(head, text.data() + cut, text.size() - cut), 0x374B) << cut;
  }
  EXPECT_EQ(Crc16Continue(0xFFFF, text.data(), 0), 0xFFFF);
}

TEST(Checksum8, ComplementOfEightBitSum) {
  const Bytes abc = Ascii("abc");
  EXPECT_EQ(Checksum8(abc.data(), 3), 0xD9);
  EXPECT_EQ(Checksum8(abc.data(), 0), 0xFF);
  const Bytes ones(255, 0xFF);  // the sum wraps: 255 * 255 mod 256 = 1
  EXPECT_EQ(Checksum8(ones.data(), 255), 0xFE);
  // A caller's length of 256 + n arrives as its low byte: only n bytes count.
  const Bytes run = Ascii(std::string(300, 'x').replace(0, 3, "abc"));
  const unsigned callerLength = 256 + 3;
  EXPECT_EQ(Checksum8(run.data(), static_cast<std::uint8_t>(callerLength)), 0xD9);
  EXPECT_EQ(Checksum8(run.data(), static_cast<std::uint8_t>(256u)), 0xFF);
}

TEST(HexPairToByte, DigitsOfEitherCaseAndInvalidPairs) {
  const struct {
    const char* pair;
    std::uint8_t expected;
  } cases[] = {
      {"D9", 0xD9}, {"d9", 0xD9}, {"dE", 0xDE}, {"00", 0x00}, {"Ff", 0xFF}, {"7c", 0x7C},
      {"G9", 0x00}, {"9G", 0x00}, {"9 ", 0x00}, {" 9", 0x00}, {"g0", 0x00}, {"@A", 0x00},
      {"A`", 0x00}, {"/0", 0x00}, {"0:", 0x00},
  };
  for (const auto& c : cases) EXPECT_EQ(HexPairToByte(c.pair), c.expected) << c.pair;
}

// When the first character is not a digit the second is never read: a
// one-character allocation shows any read past it under AddressSanitizer.
TEST(HexPairToByte, SecondCharacterNotReadAfterAnInvalidFirst) {
  auto one = std::make_unique<char[]>(1);
  one[0] = 'G';
  EXPECT_EQ(HexPairToByte(one.get()), 0);
}

TEST(ReadFloatLE, LittleEndianBinary32Unchanged) {
  EXPECT_EQ(ReadFloatLE(Hex("00 00 C8 41").data()), 25.0f);
  EXPECT_EQ(ReadFloatLE(Hex("00 00 80 7F").data()), std::numeric_limits<float>::infinity());
  EXPECT_EQ(ReadFloatLE(Hex("00 00 80 FF").data()), -std::numeric_limits<float>::infinity());
  EXPECT_EQ(ReadFloatLE(Hex("9A 99 BB 41").data()), 23.45f);
  // A NaN with a payload passes bit for bit; the pointer need not be aligned.
  const Bytes odd = Hex("55 01 00 C0 FF");
  const float nan = ReadFloatLE(odd.data() + 1);
  EXPECT_TRUE(std::isnan(nan));
  EXPECT_EQ(std::bit_cast<std::uint32_t>(nan), 0xFFC00001u);
}

}  // namespace
}  // namespace kova::protocol
