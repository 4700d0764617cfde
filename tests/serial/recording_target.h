// A PollTarget that records what the poll hands over, and to which parser:
// "A:" (ParseAsciiFrame) or "B:" (ParseBinaryFrame), then the frame's bytes;
// the bytes no parser gets in `unreadable`.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "protocol/receive_poller.h"

namespace kova::protocol::test {

class RecordingTarget : public PollTarget {
 public:
  void ParseAsciiFrame(std::uint8_t* frame, std::uint16_t length) override { Note("A:", frame, length); }
  void ParseBinaryFrame(std::uint8_t* frame, std::uint16_t length) override { Note("B:", frame, length); }
  void Unreadable(const std::uint8_t* bytes, std::uint16_t length) override {
    unreadable.emplace_back(reinterpret_cast<const char*>(bytes), length);
  }
  std::vector<std::string> frames;
  std::vector<std::string> unreadable;

 private:
  void Note(const char* parser, const std::uint8_t* frame, std::uint16_t length) {
    frames.push_back(parser + std::string(reinterpret_cast<const char*>(frame), length));
  }
};

}  // namespace kova::protocol::test
