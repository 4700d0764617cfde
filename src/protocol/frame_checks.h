// Frame checks of the module's two framings: the CRC-16 that closes binary
// ("#") frames, the 8-bit checksum that closes text ("$") frames, the decoding
// of the checksum's two hexadecimal digits, and the little-endian float that
// binary frames carry. Free functions without state; byte runs need no
// terminator and nothing beyond the count is read.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kova::protocol {

// CRC-16/MODBUS with its two bytes exchanged: the high-order byte of the result
// is the first CRC byte on the line. Over a frame that ends with its own CRC the
// result is 0. An empty run gives 0xFFFF.
std::uint16_t Crc16(const std::uint8_t* data, std::uint16_t count);

// Carries a CRC register (a Crc16 result) on over `count` more bytes, so a run
// checked in pieces gives what Crc16 gives over it whole:
// Crc16Continue(Crc16(a), b) == Crc16(a followed by b); the start is 0xFFFF.
std::uint16_t Crc16Continue(std::uint16_t crc, const std::uint8_t* data, std::size_t count);

// Complement of the 8-bit sum of the first `count` bytes (count is 8-bit: a
// caller with a longer length hands over its low byte).
std::uint8_t Checksum8(const std::uint8_t* data, std::uint8_t count);

// Two hexadecimal digits (either case) to a byte; 0 when either is not a digit
// (the second is not looked at when the first is not one).
std::uint8_t HexPairToByte(const char* pair);

// IEEE-754 binary32, least significant byte first, returned unchanged.
float ReadFloatLE(const std::uint8_t* bytes);

// The bit-by-bit CRC-16/MODBUS (standard byte order), kept for tests and the
// benchmark that compares it with the table-driven routine.
std::uint16_t Crc16ModbusBitwise(const std::uint8_t* data, std::size_t count);

}  // namespace kova::protocol
