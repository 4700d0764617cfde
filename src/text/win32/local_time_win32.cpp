// Local time under the Windows C runtime: localtime_s, which follows TZ when
// it is set (and the system's zone otherwise). Its strftime("%z") gives the
// zone's name rather than its offset, which is why the offset is taken from
// the calendar (local_time.h) on every platform.
#include <ctime>

#include "text/local_time.h"

namespace kova::text {

bool LocalCivil(std::int64_t seconds, CivilTime& out) {
  const auto t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  if (localtime_s(&tm, &t) != 0) return false;
  out = {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
  return true;
}

}  // namespace kova::text
