// Times of day as the monitor shows them ("10:32:05", "10:32:05.123",
// "10:32"), from milliseconds since the epoch and the UTC offset of local
// time. Pure arithmetic: the front end supplies the offset at each time (the
// one the records' times are written with), so no time-zone code lives here.
#pragma once

#include <cstdint>
#include <string>

namespace kova::monitor {

// Wall-clock milliseconds since 1970-01-01 UTC and the offset to add for
// local time (e.g. +9 h for Seoul): the one at that time when `offsetAt` is
// given (daylight saving begins or ends within a day's trend), else a fixed one.
struct LocalClock {
  std::int64_t utcOffsetMs = 0;
  std::int64_t (*offsetAt)(std::int64_t utcMs) = nullptr;
  std::int64_t Local(std::int64_t utcMs) const {
    return utcMs + (offsetAt != nullptr ? offsetAt(utcMs) : utcOffsetMs);
  }
};

enum class TimeFormat { HoursMinutes, Seconds, Millis };

// The time of day of `utcMs` in local time.
std::string TimeOfDay(std::int64_t utcMs, const LocalClock& clock, TimeFormat format);

}  // namespace kova::monitor
