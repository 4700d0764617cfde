// The signals that end a run: SIGTERM, SIGINT and SIGHUP, blocked and taken
// from a signalfd, so the event loop polls for them beside the line and a stop
// never lands in the middle of a write. SIGPIPE is ignored.
//
// Contract: Open() once, before any other thread or child exists (the block
// is inherited); the mask stays blocked for the life of the process.
#pragma once

#include <string>

namespace kova::sim {

class StopSignals {
 public:
  StopSignals() = default;
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;
  ~StopSignals();

  bool Open();
  int PollFd() const { return fd_; }
  // Takes the signal that arrived: "signal Terminated" (its name), or
  // "signal" when it cannot be read.
  std::string Take();

 private:
  int fd_ = -1;
};

}  // namespace kova::sim
