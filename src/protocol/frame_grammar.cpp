// The frame grammar's checks: each frame's check is computed in one pass over
// its bytes (the binary verdict carries the CRC of the payload on over the two
// CRC bytes, rather than running the CRC over the frame a second time).
#include "protocol/frame_grammar.h"

#include "protocol/frame_checks.h"

namespace kova::protocol {

std::size_t UsualBinaryLength(std::uint8_t type, std::uint8_t letter) {
  if (type == kDataMark) return kBinaryDataLength;
  if (type != kReplyMark) return 0;
  if (letter == 'f') return kBinaryModeReplyLength;
  if (letter == 'g' || letter == 'h') return kBinaryTargetReplyLength;
  return 0;
}

FrameCheck CheckTextFrame(const std::uint8_t* frame, std::size_t length) {
  FrameCheck c;
  if (length < kTextCheckFromEnd) return c;  // too short to hold a check: fails
  const auto covered = static_cast<std::uint8_t>(length - kTextCheckFromEnd);  // 8-bit count
  c.present = true;
  c.received = HexPairToByte(reinterpret_cast<const char*>(frame) + length - kTextCheckFromEnd);
  c.computed = Checksum8(frame, covered);
  c.passed = c.received == c.computed;
  return c;
}

FrameCheck CheckBinaryFrame(const std::uint8_t* frame, std::size_t length) {
  FrameCheck c;
  if (length < kBinaryCheckBytes) {
    c.passed = Crc16Continue(0xFFFF, frame, length) == 0;
    return c;
  }
  const std::size_t payload = length - kBinaryCheckBytes;
  c.present = true;
  c.computed = Crc16Continue(0xFFFF, frame, payload);
  c.received = static_cast<std::uint16_t>((frame[payload] << 8) | frame[payload + 1]);
  c.passed = Crc16Continue(c.computed, frame + payload, kBinaryCheckBytes) == 0;
  return c;
}

bool ChecksAsOneFrame(const std::uint8_t* data, std::size_t count) {
  if (count == 0) return false;
  if (data[0] == kTextStart) return CheckTextFrame(data, count).passed;
  return CheckBinaryFrame(data, count).passed;
}

}  // namespace kova::protocol
