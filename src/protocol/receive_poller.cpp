// Receive poller: one tick of the settle-then-read poll over slot 0.
#include "protocol/receive_poller.h"

#include <cstring>
#include <vector>

#include "serial/port_channel.h"
#include "stream/frame_splitter.h"

namespace kova::protocol {
namespace {
PollerState g_poller;

// The parser the first byte names; any other first byte: nobody's.
void Dispatch(PollTarget& target, std::uint8_t* frame, std::uint16_t length) {
  if (frame[0] == '$') {
    target.ParseAsciiFrame(frame, length);
  } else if (frame[0] == '#') {
    target.ParseBinaryFrame(frame, length);
  } else {
    target.Unreadable(frame, length);
  }
}

// A block of two frames or more, handed over piece by piece. The parsers
// write a zero after a frame, so each frame is first copied to the start of
// the receive buffer (the pieces are copies, and the block fits the buffer).
// False, handing over nothing, when the splitter finds fewer than two frames.
bool HandOverFrameByFrame(PollTarget& target, std::uint8_t* buffer, std::uint32_t n) {
  const std::vector<stream::Piece> pieces = stream::SplitBlock(buffer, n);
  std::size_t frames = 0;
  for (const stream::Piece& p : pieces) frames += p.type != stream::PieceType::Unreadable;
  if (frames < 2) return false;
  for (const stream::Piece& p : pieces) {
    const auto length = static_cast<std::uint16_t>(p.bytes.size());
    if (p.type == stream::PieceType::Unreadable) {
      target.Unreadable(p.bytes.data(), length);
      continue;
    }
    std::memcpy(buffer, p.bytes.data(), p.bytes.size());
    Dispatch(target, buffer, length);
  }
  return true;
}
}  // namespace

PollerState& Poller() { return g_poller; }

void ResetPollerForTests() { g_poller = PollerState{}; }

void PollReceive(PollTarget& target) {
  serial::PortSlot* slot = serial::OpenSlot0();
  if (slot == nullptr) return;  // no port: the counters stay as they are

  PollerState& p = g_poller;
  const std::uint32_t count = serial::PortInQueue(slot, kReadLimit);
  if (count == 0) {
    p.lastCount = 0;
    p.settleCountdown = 0;
    return;
  }
  if (count != p.lastCount) {
    p.lastCount = count;
    p.settleCountdown = 2;
    return;
  }
  if (p.settleCountdown > 0) --p.settleCountdown;
  if (p.settleCountdown != 0) return;

  // Settled (or unchanged since the last read): read what waits, at most the
  // limit, and hand it to the parser its first byte names; a block that holds
  // several frames, frame by frame.
  const std::uint32_t n = serial::PortRead(slot, kReadLimit);
  if (n == 0) return;
  std::uint8_t* block = slot->rxBuffer;
  if (!stream::ChecksAsOneFrame(block, n) && HandOverFrameByFrame(target, block, n)) return;
  Dispatch(target, block, static_cast<std::uint16_t>(n));
}

void PollTimerProc(void*, unsigned, std::uintptr_t, std::uint32_t) {
  if (g_poller.mainDialog != nullptr) PollReceive(*g_poller.mainDialog);
}

}  // namespace kova::protocol
