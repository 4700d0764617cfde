// Helpers of the protocol tests: byte vectors from hexadecimal text and from
// strings, and a FrameView that records everything the parsers do.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/response_parser.h"

namespace kova::protocol::test {

using Bytes = std::vector<std::uint8_t>;

// "23 20 00 C8" -> bytes; blanks between pairs are optional.
inline Bytes Hex(std::string_view text) {
  Bytes out;
  int hi = -1;
  for (char c : text) {
    int v = -1;
    if (c >= '0' && c <= '9') v = c - '0';
    else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    else continue;
    if (hi < 0) {
      hi = v;
    } else {
      out.push_back(static_cast<std::uint8_t>(hi * 16 + v));
      hi = -1;
    }
  }
  return out;
}

inline Bytes Ascii(std::string_view text) { return Bytes(text.begin(), text.end()); }

inline std::string AsString(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Records every call of the parsers, in order.
class RecordingView : public FrameView {
 public:
  void SetRawText(const char* text) override { raw.emplace_back(text); }
  void SetParsedText(const char* text) override { parsed.emplace_back(text); }
  void ShowMessage(const char* text) override { messages.emplace_back(text); }
  void ActivityIndicator() override { ++turns; }
  DeviceReadings& Readings() override { return readings; }

  std::vector<std::string> raw, parsed, messages;
  int turns = 0;
  DeviceReadings readings;
};

}  // namespace kova::protocol::test
