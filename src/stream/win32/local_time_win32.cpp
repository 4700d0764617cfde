// Local time under the Windows C runtime: localtime_s, which follows TZ when
// it is set (and the system's zone otherwise). Its strftime("%z") gives the
// zone's name rather than its offset, so the caller derives the offset from
// the local and the UTC readings of the same instant.
#include <ctime>

#include "stream/local_time.h"

namespace kova::stream::detail {

bool ToLocalTime(std::int64_t seconds, CivilTime& out) {
  const auto t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  if (localtime_s(&tm, &t) != 0) return false;
  out = {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
  return true;
}

}  // namespace kova::stream::detail
