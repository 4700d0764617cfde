// Shared part of the parser fuzz targets: a receive buffer of the program's
// size (4608 bytes, on the heap so that AddressSanitizer guards its end) with
// stale contents behind the frame, as the receive poll leaves them, and a view
// that checks every text the parser hands it.
//
// Input: byte 0 chooses what lies behind the frame (its low six bits: a fill
// byte up to the buffer's end, or whatever the earlier inputs left there) and
// how the frame gets a valid check, so that the fuzzer reaches the value
// paths without finding checks by chance (its top two bits: 01 appends the
// checksum digits and CR LF of a text frame or the CRC of a binary one; 10
// writes them in place over the frame's own check position, keeping its last
// two bytes as they are in a text frame; 00 and 11 leave the frame as it
// is). The rest is the frame, at most 4096 bytes with its check (the poll's
// read limit).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "protocol/frame_checks.h"
#include "protocol/response_parser.h"
#include "text/hex.h"

namespace kova::fuzz {

inline constexpr std::size_t kReceiveBuffer = 4608;
inline constexpr std::size_t kReadLimit = 4096;

// Aborts (a finding) when a text is not terminated within `limit` bytes.
inline void CheckTerminated(const char* text, std::size_t limit) {
  if (std::memchr(text, 0, limit) == nullptr) std::abort();
}

class CheckingView : public protocol::FrameView {
 public:
  explicit CheckingView(const std::uint8_t* frame, std::size_t length)
      : frame_(frame), length_(length) {}
  void SetRawText(const char* text) override {
    // The raw text is the frame itself, ended by the zero written after it.
    if (reinterpret_cast<const std::uint8_t*>(text) != frame_) std::abort();
    CheckTerminated(text, length_ + 1);
    ++raw;
  }
  void SetParsedText(const char* text) override {
    CheckTerminated(text, protocol::kFormatBufferSize);
    if (std::strlen(text) > 254) std::abort();  // the longest text the formats give
  }
  void ShowMessage(const char* text) override {
    CheckTerminated(text, protocol::kFormatBufferSize);
  }
  void ActivityIndicator() override { ++turns; }
  protocol::DeviceReadings& Readings() override { return readings; }

  int raw = 0;
  int turns = 0;
  protocol::DeviceReadings readings;

 private:
  const std::uint8_t* frame_;
  std::size_t length_;
};

using Parser = void (*)(protocol::FrameView&, std::uint8_t*, std::uint16_t, std::size_t);

inline int RunParser(const std::uint8_t* data, std::size_t size, Parser parse, bool text) {
  static std::uint8_t* const buffer = new std::uint8_t[kReceiveBuffer];
  static std::uint8_t* const before = new std::uint8_t[kReceiveBuffer];
  static const std::uint8_t kFills[] = {'9', ' ', '.', 'e', '0', '-', 0xFF, 0x00};
  if (size == 0) return 0;

  const unsigned how = data[0] >> 6;
  const bool append = how == 1;
  const bool inPlace = how == 2;
  const std::size_t checkSize = text ? 4 : 2;
  const std::size_t room = append ? kReadLimit - checkSize : kReadLimit;
  const std::size_t body = size - 1 < room ? size - 1 : room;
  const unsigned mode = (data[0] & 0x3Fu) % (sizeof kFills + 1);
  if (mode < sizeof kFills) std::memset(buffer, kFills[mode], kReceiveBuffer);
  // else: keep what earlier inputs left behind.
  std::memcpy(buffer, data + 1, body);
  std::size_t length = body;
  if (append) length += checkSize;
  const bool close = append || (inPlace && length >= checkSize);
  if (close && text) {
    const std::size_t at = length - 4;
    const std::uint8_t sum = protocol::Checksum8(buffer, static_cast<std::uint8_t>(at));
    buffer[at] = static_cast<std::uint8_t>(text::HexDigit(static_cast<unsigned>(sum) >> 4));
    buffer[at + 1] = static_cast<std::uint8_t>(text::HexDigit(sum));
    if (append) {
      buffer[at + 2] = '\r';
      buffer[at + 3] = '\n';
    }
  } else if (close) {
    const std::size_t at = length - 2;
    const std::uint16_t crc = protocol::Crc16(buffer, static_cast<std::uint16_t>(at));
    buffer[at] = static_cast<std::uint8_t>(crc >> 8);
    buffer[at + 1] = static_cast<std::uint8_t>(crc & 0xFF);
  }
  std::memcpy(before, buffer, kReceiveBuffer);

  CheckingView view(buffer, length);
  parse(view, buffer, static_cast<std::uint16_t>(length), kReceiveBuffer);

  // Nothing changes in the buffer but the zero right after the frame, which
  // a text frame always gets and a binary frame once its CRC has passed.
  if (std::memcmp(buffer, before, length) != 0) std::abort();
  if (std::memcmp(buffer + length + 1, before + length + 1, kReceiveBuffer - length - 1) != 0) {
    std::abort();
  }
  if (buffer[length] != (view.raw != 0 ? 0 : before[length])) std::abort();
  if (text && view.raw != 1) std::abort();       // every text frame is shown raw
  if (view.turns > 1 || view.turns > view.raw) std::abort();
  // A frame the harness closed passes its check: it is shown, and it turns
  // the indicator exactly when its byte 1 is a blank or "c".
  if (close && length >= 2 && view.raw != 1) std::abort();
  if (close && length >= 4 && view.turns != ((buffer[1] == ' ' || buffer[1] == 'c') ? 1 : 0)) {
    std::abort();
  }
  return 0;
}

}  // namespace kova::fuzz
