// Frame checks: CRC-16/MODBUS (table-driven, tables built at compile time
// from the reflected polynomial), the text framing's 8-bit checksum, its hex
// digit pair, and the little-endian binary32 of binary frames.
#include "protocol/frame_checks.h"

#include <array>
#include <bit>

#include "text/hex.h"

namespace kova::protocol {
namespace {

constexpr std::uint16_t kReflectedPoly = 0xA001;

struct CrcTables {
  std::array<std::uint8_t, 256> high{};  // combined with the first register
  std::array<std::uint8_t, 256> low{};   // becomes the second register
};

// Entry i: shift i right eight times, folding the polynomial in after each
// shift that drops a 1 bit; the high-order table takes the low byte of the
// result, the low-order table its high byte.
constexpr CrcTables MakeCrcTables() {
  CrcTables t;
  for (unsigned i = 0; i < 256; ++i) {
    std::uint16_t v = static_cast<std::uint16_t>(i);
    for (int bit = 0; bit < 8; ++bit) {
      const bool dropped = (v & 1u) != 0;
      v = static_cast<std::uint16_t>(v >> 1);
      if (dropped) v = static_cast<std::uint16_t>(v ^ kReflectedPoly);
    }
    t.high[i] = static_cast<std::uint8_t>(v & 0xFFu);
    t.low[i] = static_cast<std::uint8_t>(v >> 8);
  }
  return t;
}

constexpr CrcTables kCrc = MakeCrcTables();

// The tables' first entries as the Modbus serial line tables print them.
static_assert(kCrc.high[0] == 0x00 && kCrc.high[1] == 0xC1 && kCrc.high[2] == 0x81 &&
              kCrc.high[3] == 0x40 && kCrc.high[4] == 0x01 && kCrc.high[5] == 0xC0 &&
              kCrc.high[6] == 0x80 && kCrc.high[7] == 0x41);
static_assert(kCrc.low[0] == 0x00 && kCrc.low[1] == 0xC0 && kCrc.low[2] == 0xC1 &&
              kCrc.low[3] == 0x01 && kCrc.low[4] == 0xC3 && kCrc.low[5] == 0x03 &&
              kCrc.low[6] == 0x02 && kCrc.low[7] == 0xC2);

}  // namespace

std::uint16_t Crc16(const std::uint8_t* data, std::uint16_t count) {
  return Crc16Continue(0xFFFF, data, count);
}

std::uint16_t Crc16Continue(std::uint16_t crc, const std::uint8_t* data, std::size_t count) {
  // The first register is the result's high byte, the second its low byte.
  auto first = static_cast<std::uint8_t>(crc >> 8);
  auto second = static_cast<std::uint8_t>(crc & 0xFFu);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t index = static_cast<std::uint8_t>(first ^ data[i]);
    first = static_cast<std::uint8_t>(second ^ kCrc.high[index]);
    second = kCrc.low[index];
  }
  return static_cast<std::uint16_t>((first << 8) | second);
}

std::uint8_t Checksum8(const std::uint8_t* data, std::uint8_t count) {
  std::uint8_t sum = 0;
  for (std::uint8_t i = 0; i < count; ++i) sum = static_cast<std::uint8_t>(sum + data[i]);
  return static_cast<std::uint8_t>(0xFF - sum);
}

std::uint8_t HexPairToByte(const char* pair) {
  const int hi = text::HexValue(pair[0]);
  if (hi < 0) return 0;  // the second character is not looked at
  const int lo = text::HexValue(pair[1]);
  if (lo < 0) return 0;
  return static_cast<std::uint8_t>((hi << 4) | lo);
}

float ReadFloatLE(const std::uint8_t* bytes) {
  const std::uint32_t bits = static_cast<std::uint32_t>(bytes[0]) |
                             (static_cast<std::uint32_t>(bytes[1]) << 8) |
                             (static_cast<std::uint32_t>(bytes[2]) << 16) |
                             (static_cast<std::uint32_t>(bytes[3]) << 24);
  return std::bit_cast<float>(bits);
}

std::uint16_t Crc16ModbusBitwise(const std::uint8_t* data, std::size_t count) {
  std::uint16_t crc = 0xFFFF;
  for (std::size_t i = 0; i < count; ++i) {
    crc = static_cast<std::uint16_t>(crc ^ data[i]);
    for (int bit = 0; bit < 8; ++bit) {
      const bool dropped = (crc & 1u) != 0;
      crc = static_cast<std::uint16_t>(crc >> 1);
      if (dropped) crc = static_cast<std::uint16_t>(crc ^ kReflectedPoly);
    }
  }
  return crc;
}

}  // namespace kova::protocol
