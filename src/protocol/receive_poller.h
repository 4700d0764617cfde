// Receive poller: at each timer tick it watches the count of bytes waiting in
// slot 0's input queue; once that count has stayed the same over three ticks
// the line is taken to be quiet, and everything waiting (at most 4096 bytes)
// is read and handed to the target, which turns it into frames (the program's
// receive path, stream/frame_stream.h). The poller itself knows counts and
// reads only: what a block holds is not its concern.
//
// When a status query of slot 0 has failed (the converter unplugged, the
// other end hung up; the slot keeps the failure), what the port still gives
// is read and handed over at once, and then the failure, once: a frame that
// came just before the loss is not lost with the port.
#pragma once

#include <cstdint>

namespace kova::protocol {

inline constexpr std::uint32_t kReadLimit = 4096;

// The dialog the poll runs on.
class PollTarget {
 public:
  virtual ~PollTarget() = default;
  // At every tick on an open port: the queue count just seen, 0 when nothing
  // waits (or the query failed). Tells the target when bytes arrived.
  virtual void Counted(std::uint32_t count) { (void)count; }
  // A read: `length` bytes at the start of slot 0's receive buffer, which has
  // room for more after them.
  virtual void Received(std::uint8_t* block, std::uint32_t length) = 0;
  // The port's status query failed with `errorCode` (the first failure the
  // slot keeps); what it still held has been handed over. Once for each slot
  // that fails.
  virtual void PortFailed(std::uint32_t errorCode) { (void)errorCode; }
};

// The poller's process-wide state, in one place.
struct PollerState {
  std::uint32_t lastCount = 0;        // count seen at the previous tick; 0 after an empty queue
  std::int32_t settleCountdown = 0;   // 2 on a new count, 1 after one unchanged tick, 0 when due
  bool failureReported = false;       // the failure slot 0 keeps has been handed over
  PollTarget* mainDialog = nullptr;   // set by the main dialog before its timer starts
};
PollerState& Poller();
void ResetPollerForTests();

// One poll of slot 0 on `target`.
void PollReceive(PollTarget& target);

// The window timer's callback (timer 1, 10 ms): ignores its arguments and runs
// PollReceive on the main-dialog pointer when it is set.
void PollTimerProc(void* window, unsigned message, std::uintptr_t timerId, std::uint32_t time);

}  // namespace kova::protocol
