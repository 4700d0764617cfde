// Receive poller: one tick of the settle-then-read poll over slot 0.
#include "protocol/receive_poller.h"

#include "serial/port_channel.h"

namespace kova::protocol {
namespace {
PollerState g_poller;

// The slot keeps the first failure its status queries met: whatever the
// port still gives goes over before the failure does (without waiting for a
// count to settle: none will), and the failure goes over once.
void HandOverTheRest(PollTarget& target, serial::PortSlot* slot, std::uint32_t errorCode) {
  PollerState& p = g_poller;
  p.lastCount = 0;
  p.settleCountdown = 0;
  if (p.failureReported) return;
  p.failureReported = true;
  for (std::uint32_t n; (n = serial::PortRead(slot, kReadLimit)) != 0;) {
    target.Received(slot->rxBuffer, n);
    if (n < kReadLimit) break;
  }
  target.PortFailed(errorCode);
}
}  // namespace

PollerState& Poller() { return g_poller; }

void ResetPollerForTests() { g_poller = PollerState{}; }

void PollReceive(PollTarget& target) {
  serial::PortSlot* slot = serial::OpenSlot0();
  if (slot == nullptr) {  // no port: the counters stay as they are
    g_poller.failureReported = false;
    return;
  }

  PollerState& p = g_poller;
  const std::uint32_t count = serial::PortInQueue(slot, kReadLimit);
  target.Counted(count);
  if (const std::uint32_t error = serial::PortLastError(slot); error != 0) {
    HandOverTheRest(target, slot, error);
    return;
  }
  p.failureReported = false;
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
  // limit.
  const std::uint32_t n = serial::PortRead(slot, kReadLimit);
  if (n != 0) {
    target.Received(slot->rxBuffer, n);
  } else if (const std::uint32_t error = serial::PortLastError(slot); error != 0) {
    HandOverTheRest(target, slot, error);
  }
}

void PollTimerProc(void*, unsigned, std::uintptr_t, std::uint32_t) {
  if (g_poller.mainDialog != nullptr) PollReceive(*g_poller.mainDialog);
}

}  // namespace kova::protocol
