// Link-health texts from the program hub's statistics.
#include "monitor/health.h"

#include <chrono>

namespace kova::monitor {
namespace {

// Builds the monitor's link-health texts from the link's statistics, the port's state and the
// present time. Health fills the texts in one pass and keeps nothing between calls, so the quiet
// time moves on only when it is called again. Wall time dates the last failure, while monotonic
// time measures the quiet since the last good frame.
std::int64_t EpochMs(stream::WallTime wall) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(wall.time_since_epoch()).count();
}

}  // namespace

const char* StateWord(LinkState state) {
  switch (state) {
    case LinkState::NotOpen: return "not open";
    case LinkState::Open: return "open";
    case LinkState::Lost: return "lost";
    case LinkState::Reconnecting: return "reconnecting";
  }
  return "not open";
}

HealthTexts Health(const stream::LinkStats& stats, const std::string& portName, LinkState state,
                   stream::MonoTime now, stream::MonoTime since, const LocalClock& clock) {
  HealthTexts h;
  h.port = portName + " " + StateWord(state);
  // A converter the reconnect refused is said, until the next event.
  if (state == LinkState::Reconnecting && stats.lastPortEvent &&
      stats.lastPortEvent->type == stream::PortEvent::Type::Refused) {
    h.port += ": " + stats.lastPortEvent->reason;
  }
  h.passed = std::to_string(stats.framesOk);
  h.failed = std::to_string(stats.framesBad);
  if (stats.framesBad > 0 && stats.lastFailure) {
    const stream::FrameRecord& f = *stats.lastFailure;
    h.failed += " (last " + TimeOfDay(EpochMs(f.wall), clock, TimeFormat::Millis) + ": ";
    if (f.checkReceived.empty()) {
      h.failed += "too short for a check)";
    } else {
      h.failed += std::string(f.framing == stream::Framing::Binary ? "crc " : "checksum ") +
                  f.checkReceived + ", computed " + f.checkComputed + ")";
    }
  }
  h.unreadable = std::to_string(stats.unreadableBytes);

  // Before a first good frame the quiet is counted from `since`, so a link that never delivered
  // also raises the alarm after 5 s.
  const stream::MonoTime from = stats.lastGoodMono.value_or(since);
  const auto quietMs = std::chrono::duration_cast<std::chrono::milliseconds>(now - from).count();
  // Tested first, so the alarm text replaces the age: 7400 ms gives "no frames for 7 s".
  if (quietMs >= std::chrono::duration_cast<std::chrono::milliseconds>(kQuietAlarm).count()) {
    h.lastGood = "no frames for " + std::to_string(quietMs / 1000) + " s";
    h.lastGoodAlarm = true;
  } else if (stats.lastGoodMono) {
    // Cut to tenths, not rounded: 480 ms gives 4 tenths, "0.4 s ago". A `now` earlier than the
    // last good frame counts as 0.
    const auto tenths = (quietMs < 0 ? 0 : quietMs) / 100;
    h.lastGood = std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " s ago";
  } else {
    h.lastGood = "none yet";
  }
  return h;
}

}  // namespace kova::monitor
