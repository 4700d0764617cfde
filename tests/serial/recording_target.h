// A PollTarget that records what the poll hands over: the queue count of
// every tick, every read's bytes, and the failures it reports.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "protocol/receive_poller.h"

namespace kova::protocol::test {

class RecordingTarget : public PollTarget {
 public:
  void Counted(std::uint32_t count) override { counts.push_back(count); }
  void Received(std::uint8_t* block, std::uint32_t length) override {
    reads.emplace_back(reinterpret_cast<const char*>(block), length);
    starts.push_back(block);
  }
  void PortFailed(std::uint32_t errorCode) override { failures.push_back(errorCode); }
  std::vector<std::uint32_t> counts;
  std::vector<std::string> reads;
  std::vector<const std::uint8_t*> starts;
  std::vector<std::uint32_t> failures;
};

}  // namespace kova::protocol::test
