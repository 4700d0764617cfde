/*
 * Converts between second counts and calendar fields with std::chrono; LocalTimeAt builds on both
 * directions, turning the platform's local reading back into seconds to get the offset.
 */
#include "text/local_time.h"

#include <chrono>

namespace kova::text {

CivilTime UtcCivil(std::int64_t seconds) {
  const std::chrono::sys_seconds t{std::chrono::seconds{seconds}};
  // Rounds down, not toward zero, so times before 1970 keep a non-negative time of day: -1 gives
  // 1969-12-31 and 23:59:59.
  const auto day = std::chrono::floor<std::chrono::days>(t);
  const std::chrono::year_month_day date{day};
  const std::chrono::hh_mm_ss time{t - day};
  return {static_cast<int>(date.year()),
          static_cast<int>(static_cast<unsigned>(date.month())),
          static_cast<int>(static_cast<unsigned>(date.day())),
          static_cast<int>(time.hours().count()),
          static_cast<int>(time.minutes().count()),
          static_cast<int>(time.seconds().count())};
}

std::int64_t SecondsOfCivil(const CivilTime& c) {
  const std::chrono::year_month_day date{std::chrono::year{c.year},
                                         std::chrono::month{static_cast<unsigned>(c.month)},
                                         std::chrono::day{static_cast<unsigned>(c.day)}};
  // The clock fields are plainly added, so a second of 60 carries into the next minute.
  const auto t = std::chrono::sys_days{date} + std::chrono::hours{c.hour} + std::chrono::minutes{c.minute} +
                 std::chrono::seconds{c.second};
  return std::chrono::floor<std::chrono::seconds>(t).time_since_epoch().count();
}

LocalReading LocalTimeAt(std::int64_t seconds) {
  LocalReading r{};
  if (LocalCivil(seconds, r.civil)) {
    // At second 0 in a zone nine hours east, the civil time is 09:00:00, giving 32400 - 0 = 32400.
    r.offset = SecondsOfCivil(r.civil) - seconds;
  } else {
    // The offset stays 0 from r{}, matching this UTC reading.
    r.civil = UtcCivil(seconds);
  }
  return r;
}

std::int64_t LocalUtcOffset(std::int64_t seconds) { return LocalTimeAt(seconds).offset; }

}  // namespace kova::text
