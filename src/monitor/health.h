// The link-health texts of the monitor window, in words a person reads:
//   Port             "COM3 open", "COM3 lost", "COM3 reconnecting", "COM3 not open";
//                    while reconnecting after a refused converter, "COM3
//                    reconnecting: another converter (usb:...), not usb:..."
//   Frames passed    "5"
//   Frames failed    "2 (last 10:32:05.123: checksum 07, computed 06)"; a
//                    binary frame says "crc 1A2B, computed 1A2C"
//   Unreadable bytes "12"
//   Last good frame  "0.4 s ago"; after 5 s without one "no frames for 7 s",
//                    shown red
#pragma once

#include <optional>
#include <string>

#include "monitor/link_state.h"
#include "monitor/time_text.h"
#include "stream/link_stats.h"

namespace kova::monitor {

inline constexpr std::chrono::seconds kQuietAlarm{5};

struct HealthTexts {
  std::string port, passed, failed, unreadable, lastGood;
  bool lastGoodAlarm = false;  // shown red
  friend bool operator==(const HealthTexts&, const HealthTexts&) = default;
};

// `since`: when the wait for a first good frame began (the program's start).
HealthTexts Health(const stream::LinkStats& stats, const std::string& portName, LinkState state,
                   stream::MonoTime now, stream::MonoTime since, const LocalClock& clock);

// The state's word: "open", "lost", "reconnecting", "not open".
const char* StateWord(LinkState state);

}  // namespace kova::monitor
