// Local time and its offset from UTC, as TZ sets them (the system's zone when
// TZ is not set). The offset comes from the calendar alone: the local and the
// UTC reading of the same second, both as days and seconds, subtracted. So it
// always agrees with the clock time it is written beside, across DST changes
// and for zones a half or a quarter hour off the hour. Only LocalCivil differs
// per platform (posix/local_time_posix.cpp, win32/local_time_win32.cpp).
#pragma once

#include <cstdint>

namespace kova::text {

struct CivilTime {
  int year, month, day;      // month 1..12
  int hour, minute, second;  // as the clock shows them
};

// `seconds` since 1970-01-01 UTC as the UTC clock reads it, and back: the
// seconds since 1970-01-01 of a civil time taken as UTC.
CivilTime UtcCivil(std::int64_t seconds);
std::int64_t SecondsOfCivil(const CivilTime& civil);

// `seconds` since 1970-01-01 UTC as local time; false when the platform
// cannot convert it.
bool LocalCivil(std::int64_t seconds, CivilTime& out);

struct LocalReading {
  CivilTime civil;
  std::int64_t offset;  // seconds east of UTC
};
// The local reading of `seconds` with its offset; the UTC reading with offset
// 0 when the platform cannot convert it.
LocalReading LocalTimeAt(std::int64_t seconds);
// LocalTimeAt(seconds).offset.
std::int64_t LocalUtcOffset(std::int64_t seconds);

}  // namespace kova::text
