// Helpers of the frame-stream tests: frames closed with their checks, pieces
// without their times, fixed clock readings, and the time zone set for the
// process.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "protocol/frame_checks.h"
#include "protocol/test_support.h"
#include "stream/frame_record.h"
#include "stream/frame_splitter.h"
#include "support/time_zone.h"

namespace kova::stream::test {

using protocol::test::Ascii;
using protocol::test::Bytes;
using protocol::test::Hex;

// A text body closed with its checksum digits (uppercase) and CR LF.
inline Bytes TextFrame(const std::string& body) {
  Bytes b = Ascii(body);
  const std::uint8_t sum = protocol::Checksum8(b.data(), static_cast<std::uint8_t>(b.size()));
  char digits[3];
  std::snprintf(digits, sizeof digits, "%02X", sum);
  return Ascii(body + digits + "\r\n");
}

// A binary body closed with its CRC, high-order byte first.
inline Bytes BinaryFrame(Bytes b) {
  const std::uint16_t crc = protocol::Crc16(b.data(), static_cast<std::uint16_t>(b.size()));
  b.push_back(static_cast<std::uint8_t>(crc >> 8));
  b.push_back(static_cast<std::uint8_t>(crc & 0xFF));
  return b;
}

// A piece as the splitter tests compare it: its type and bytes, not its time.
struct PieceShape {
  PieceType type;
  Bytes bytes;
  bool operator==(const PieceShape&) const = default;
};

inline std::vector<PieceShape> Shape(const std::vector<Piece>& pieces) {
  std::vector<PieceShape> shape;
  for (const Piece& p : pieces) shape.push_back({p.type, p.bytes});
  return shape;
}

inline void PutFloat(Bytes& b, float v) {
  std::uint8_t raw[4];
  std::memcpy(raw, &v, 4);  // the test machines are little-endian
  b.insert(b.end(), raw, raw + 4);
}

// 2026-12-31T00:15:02.123Z plus `ms`.
inline WallTime Wall(std::int64_t ms = 0) {
  return WallTime{std::chrono::milliseconds{1798676102123LL + ms}};
}

inline FrameRecord RecordOf(const Bytes& frame, WallTime wall = Wall()) {
  return MakeFrameRecord(frame.data(), frame.size(), MonoTime{}, wall);
}

using ::kova::test::SetTimeZone;

}  // namespace kova::stream::test
