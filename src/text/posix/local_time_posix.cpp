// Local time on POSIX: localtime_r, which follows TZ (after tzset).
#include <ctime>

#include "text/local_time.h"

namespace kova::text {

bool LocalCivil(std::int64_t seconds, CivilTime& out) {
  const auto t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  if (localtime_r(&t, &tm) == nullptr) return false;
  out = {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
  return true;
}

}  // namespace kova::text
