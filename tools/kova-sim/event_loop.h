// The simulator's event loop (POSIX): one thread around poll() on the pty's
// master and the stop signals; every timer is a CLOCK_MONOTONIC deadline.
//
// Sending: one frame at a time. A frame starts only once --gap milliseconds
// of silence have passed since the last byte of the previous one; replies go
// before data frames. Data frames are built when they are sent, so a line
// that cannot take them (nobody reading) delays them instead of queueing.
// With --split-pause a frame goes in two halves with that pause between.
// Receiving: whatever the tool writes is fed to the request reader; each
// request is answered by the module and its reply queued (at most 16 wait;
// more are dropped and logged). Bytes of a request that stay incomplete for
// 500 ms are logged and thrown away.
//
// The loop ends on a stop signal, after the hang-up of --hangup-after (0:
// before anything is sent), on a write error or when the line is lost; it
// logs the end and returns the exit code. It uses the pty, log and module it
// is given and owns none of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

#include "event_log.h"
#include "module_frames.h"
#include "pseudo_terminal.h"
#include "sim_module.h"
#include "sim_options.h"
#include "stop_signals.h"

namespace kova::sim {

class EventLoop {
 public:
  EventLoop(const Options& options, PseudoTerminal& pty, StopSignals& signals, EventLog& log, SimModule& module)
      : o_(options), pty_(pty), signals_(signals), log_(log), module_(module) {}

  // Runs from `startUs`, one --period before the first data frame is due.
  // Returns 0 after a stop signal or the hang-up, 1 after a failure.
  int Run(std::int64_t startUs);

 private:
  bool DataWanted() const { return o_.periodMs > 0 && (o_.frames == 0 || dataSent_ < o_.frames); }
  bool CanStart(std::int64_t now) const;
  void StartNext(std::int64_t now);
  bool TryWrite();
  void Finish();
  void Hangup();
  void Receive(std::int64_t now);
  void Queue(Outgoing reply);
  int TimeoutMs(std::int64_t now) const;

  const Options& o_;
  PseudoTerminal& pty_;
  StopSignals& signals_;
  EventLog& log_;
  SimModule& module_;
  module::RequestReader reader_;
  std::deque<Outgoing> replies_;
  std::optional<Outgoing> tx_;
  std::size_t txPos_ = 0, txSplit_ = 0;
  enum class Phase { First, Pause, Second } phase_ = Phase::First;
  std::int64_t pauseUntil_ = 0;
  std::int64_t lastEnd_ = -1;  // last byte of the previous frame, -1 before the first
  std::int64_t nextData_ = 0, lastRx_ = 0;
  long framesSent_ = 0;
  long dataSent_ = 0;  // data frames started
  bool hungUp_ = false;
  bool failed_ = false;
  static constexpr std::size_t kMaxReplies = 16;
  static constexpr std::int64_t kStaleRequestUs = 500000;
};

}  // namespace kova::sim
