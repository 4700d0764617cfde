// The platform's local-time conversion, as TZ sets it; one file per platform
// (local_time_posix.cpp, local_time_win32.cpp), chosen by the build.
#pragma once

#include <cstdint>

namespace kova::stream::detail {

struct CivilTime {
  int year, month, day;      // month 1..12
  int hour, minute, second;  // as the local clock shows them
};

// `seconds` since 1970-01-01 UTC as local time; false when the platform
// cannot convert it (the caller then writes UTC).
bool ToLocalTime(std::int64_t seconds, CivilTime& out);

}  // namespace kova::stream::detail
