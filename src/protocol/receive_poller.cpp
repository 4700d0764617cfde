// Receive poller: one tick of the settle-then-read poll over slot 0.
#include "protocol/receive_poller.h"

#include "serial/port_channel.h"

namespace kova::protocol {
namespace {
PollerState g_poller;
}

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
  // limit, and hand it to the parser its first byte names.
  const std::uint32_t n = serial::PortRead(slot, kReadLimit);
  if (n == 0) return;
  std::uint8_t* frame = slot->rxBuffer;
  const auto length = static_cast<std::uint16_t>(n);
  if (frame[0] == '$') {
    target.ParseAsciiFrame(frame, length);
  } else if (frame[0] == '#') {
    target.ParseBinaryFrame(frame, length);
  }
  // Any other first byte: the bytes read are dropped.
}

void PollTimerProc(void*, unsigned, std::uintptr_t, std::uint32_t) {
  if (g_poller.mainDialog != nullptr) PollReceive(*g_poller.mainDialog);
}

}  // namespace kova::protocol
