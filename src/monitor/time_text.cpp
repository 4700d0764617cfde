// Times of day from epoch milliseconds and a fixed UTC offset.
#include "monitor/time_text.h"

#include <cstdio>

namespace kova::monitor {
namespace {
constexpr std::int64_t kDayMs = 24LL * 3600 * 1000;
}

std::string TimeOfDay(std::int64_t utcMs, const LocalClock& clock, TimeFormat format) {
  std::int64_t ms = clock.Local(utcMs) % kDayMs;
  if (ms < 0) ms += kDayMs;  // before 1970, or a negative offset at the epoch
  const int h = static_cast<int>(ms / 3600000);
  const int m = static_cast<int>(ms / 60000 % 60);
  const int s = static_cast<int>(ms / 1000 % 60);
  const int milli = static_cast<int>(ms % 1000);
  char text[16];
  switch (format) {
    case TimeFormat::HoursMinutes: std::snprintf(text, sizeof text, "%02d:%02d", h, m); break;
    case TimeFormat::Seconds: std::snprintf(text, sizeof text, "%02d:%02d:%02d", h, m, s); break;
    case TimeFormat::Millis:
      std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", h, m, s, milli);
      break;
  }
  return text;
}

}  // namespace kova::monitor
