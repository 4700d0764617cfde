// The module's frame grammar, in one place: the start bytes of the two
// framings, the type byte, the usual lengths of binary frames, where each
// framing keeps its check, and the check itself as the response parsers make
// it. The splitter finds frames by these rules, records and parsers check
// them by these rules.
//
// - A text frame starts with "$" and ends with two hexadecimal checksum digits
//   and CR LF; the checksum covers everything before the digits (an 8-bit
//   count: a longer frame's covered length is taken modulo 256).
// - A binary frame starts with "#" and ends with its CRC-16, high-order byte of
//   the Crc16 result first; the CRC over the whole frame is then 0.
// - Byte 1 is the type: a blank a data frame, "c" a command reply, whose
//   command letter is byte 4.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kova::protocol {

inline constexpr std::uint8_t kTextStart = '$';
inline constexpr std::uint8_t kBinaryStart = '#';
inline constexpr std::uint8_t kDataMark = 0x20;   // byte 1 of a data frame
inline constexpr std::uint8_t kReplyMark = 0x63;  // byte 1 of a command reply, "c"
inline constexpr std::size_t kTypeOffset = 1;
inline constexpr std::size_t kLetterOffset = 4;

// Text: the checksum digits start this many bytes before the frame's end.
inline constexpr std::size_t kTextCheckFromEnd = 4;
// Binary: the CRC is the last two bytes.
inline constexpr std::size_t kBinaryCheckBytes = 2;

// Usual lengths of binary frames (the line carries no length): a data frame;
// a mode-change reply ("f"); a read- or write-target reply ("g", "h").
inline constexpr std::size_t kBinaryDataLength = 24;
inline constexpr std::size_t kBinaryModeReplyLength = 7;
inline constexpr std::size_t kBinaryTargetReplyLength = 19;
// Binary frames of a type without a usual length: the start byte, the type
// byte and the CRC at least; a reply with an unknown letter also the letter.
inline constexpr std::size_t kShortestOtherBinary = 4;
inline constexpr std::size_t kShortestBinaryReply = 7;

// The usual length of a binary frame from its type and letter, 0 for a type
// without one.
std::size_t UsualBinaryLength(std::uint8_t type, std::uint8_t letter);

inline bool IsFrameStart(std::uint8_t b) { return b == kTextStart || b == kBinaryStart; }

// A frame's check, as carried and as computed. Text: the byte the two digits
// stand for and Checksum8 of the bytes before them; binary: the two CRC bytes
// in line order (first byte high) and the CRC of the bytes before them in the
// same order. `present` is false for a frame too short to hold its check,
// which fails.
struct FrameCheck {
  bool passed = false;
  bool present = false;
  std::uint16_t received = 0;
  std::uint16_t computed = 0;
};
FrameCheck CheckTextFrame(const std::uint8_t* frame, std::size_t length);
FrameCheck CheckBinaryFrame(const std::uint8_t* frame, std::size_t length);

// True when the bytes pass their check as one frame exactly as the response
// parsers check them ("$": the text checksum; anything else: the CRC over all
// of them).
bool ChecksAsOneFrame(const std::uint8_t* data, std::size_t count);

}  // namespace kova::protocol
