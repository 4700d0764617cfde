// The frame grammar: usual binary lengths by type and letter, and each
// framing's check in one pass giving the parsers' own verdict (text: the
// 8-bit checksum against the digits; binary: the CRC over the whole frame
// being 0), with the check as carried and as computed.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "protocol/frame_checks.h"
#include "protocol/frame_grammar.h"

namespace kova::protocol {
namespace {

TEST(FrameGrammar, UsualBinaryLengths) {
  struct Case {
    std::uint8_t type, letter;
    std::size_t length;
  };
  for (const Case& c : {Case{' ', 0, 24}, Case{' ', 'f', 24}, Case{'c', 'f', 7}, Case{'c', 'g', 19},
                        Case{'c', 'h', 19}, Case{'c', 'a', 0}, Case{'c', 'F', 0}, Case{'x', 'f', 0},
                        Case{0, 0, 0}}) {
    EXPECT_EQ(UsualBinaryLength(c.type, c.letter), c.length) << c.type << c.letter;
  }
}

TEST(FrameGrammar, BinaryCheckInOnePassIsTheParsersVerdict) {
  std::mt19937 rng(5);
  for (std::size_t length = 0; length < 40; ++length) {
    for (int trial = 0; trial < 50; ++trial) {
      std::vector<std::uint8_t> f(length);
      for (auto& b : f) b = static_cast<std::uint8_t>(rng());
      if (length >= 2 && trial % 2 == 0) {  // a frame closed with its own CRC
        const std::uint16_t crc = Crc16(f.data(), static_cast<std::uint16_t>(length - 2));
        f[length - 2] = static_cast<std::uint8_t>(crc >> 8);
        f[length - 1] = static_cast<std::uint8_t>(crc & 0xFF);
      }
      const FrameCheck c = CheckBinaryFrame(f.data(), f.size());
      EXPECT_EQ(c.passed, Crc16(f.data(), static_cast<std::uint16_t>(length)) == 0) << length;
      EXPECT_EQ(c.present, length >= 2);
      if (length >= 2) {
        EXPECT_EQ(c.computed, Crc16(f.data(), static_cast<std::uint16_t>(length - 2)));
        EXPECT_EQ(c.received, (f[length - 2] << 8) | f[length - 1]);
        EXPECT_EQ(c.passed, c.computed == c.received);
      }
      EXPECT_EQ(ChecksAsOneFrame(f.data(), f.size()), length > 0 && f[0] != '$' && c.passed);
    }
  }
}

TEST(FrameGrammar, TextCheck) {
  struct Case {
    const char* frame;
    bool passed, present;
    std::uint16_t received, computed;
  };
  const Case cases[] = {
      {"$ 25.3 45.606\r\n", true, true, 0x06, 0x06},
      {"$ 25.3 45.607\r\n", false, true, 0x07, 0x06},
      {"$ 25.3 45.6zz\r\n", false, true, 0x00, 0x06},  // not digits: 0
      {"$ab", false, false, 0, 0},                      // too short to hold a check
  };
  for (const Case& c : cases) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(c.frame);
    const FrameCheck k = CheckTextFrame(bytes, std::char_traits<char>::length(c.frame));
    EXPECT_EQ(k.passed, c.passed) << c.frame;
    EXPECT_EQ(k.present, c.present) << c.frame;
    EXPECT_EQ(k.received, c.received) << c.frame;
    EXPECT_EQ(k.computed, c.computed) << c.frame;
    EXPECT_EQ(ChecksAsOneFrame(bytes, std::char_traits<char>::length(c.frame)), c.passed);
  }
}

}  // namespace
}  // namespace kova::protocol
