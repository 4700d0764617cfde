// Receive poller: at each timer tick it watches the count of bytes waiting in
// slot 0's input queue; once that count has stayed the same over three ticks
// the line is taken to be quiet, and everything waiting (at most 4096 bytes)
// is read and handed to the parser its first byte selects ("$" text, "#"
// binary; anything else is dropped).
//
// Two frames that arrive close together settle as one block, which would
// fail its check as a whole. So a block that does not pass its check as one
// frame, and in which the frame splitter finds two frames or more, is handed
// to the parsers frame by frame, in order, and its unreadable runs to
// Unreadable. Any other block (one frame, damaged or not, with whatever
// surrounds it) goes to the parsers whole, as it always did.
#pragma once

#include <cstdint>

namespace kova::protocol {

inline constexpr std::uint32_t kReadLimit = 4096;

// The dialog the poll runs on: its two parsers, given the receive buffer of
// slot 0 and the count read.
class PollTarget {
 public:
  virtual ~PollTarget() = default;
  virtual void ParseAsciiFrame(std::uint8_t* frame, std::uint16_t length) = 0;
  virtual void ParseBinaryFrame(std::uint8_t* frame, std::uint16_t length) = 0;
  // Bytes that no parser gets: a block whose first byte starts no frame, or
  // a run between the frames of a block handed over frame by frame.
  virtual void Unreadable(const std::uint8_t*, std::uint16_t) {}
};

// The poller's process-wide state, in one place.
struct PollerState {
  std::uint32_t lastCount = 0;        // count seen at the previous tick; 0 after an empty queue
  std::int32_t settleCountdown = 0;   // 2 on a new count, 1 after one unchanged tick, 0 when due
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
