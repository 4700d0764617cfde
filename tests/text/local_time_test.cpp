// Local time and its UTC offset from the calendar: the UTC reading and back,
// and the offset under zones whole, half and quarter hours off UTC, on both
// sides of daylight-saving changes (POSIX rules; the Windows C runtime knows
// fixed offsets and US rules only).
#include "text/local_time.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "support/time_zone.h"

namespace kova::text {
namespace {

using test::SetTimeZone;

constexpr std::int64_t kHour = 3600;
constexpr std::int64_t kMinute = 60;

// 2026-12-31T00:15:02Z.
constexpr std::int64_t kWinter = 1798676102;
// 2026-07-01T12:00:00Z.
constexpr std::int64_t kSummer = 1782907200;

bool SameCivil(const CivilTime& a, const CivilTime& b) {
  return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour && a.minute == b.minute &&
         a.second == b.second;
}

class LocalTimeTest : public ::testing::Test {
 protected:
  void TearDown() override { SetTimeZone("UTC0"); }
};

TEST_F(LocalTimeTest, UtcReadingAndBack) {
  const struct {
    std::int64_t seconds;
    CivilTime civil;
  } cases[] = {
      {0, {1970, 1, 1, 0, 0, 0}},
      {-1, {1969, 12, 31, 23, 59, 59}},
      {kWinter, {2026, 12, 31, 0, 15, 2}},
      {951782400, {2000, 2, 29, 0, 0, 0}},         // a leap day of a year divisible by 400
      {-58015504, {1968, 2, 29, 12, 34, 56}},      // a leap day before 1970
      {4107542399, {2100, 2, 28, 23, 59, 59}},     // 2100 has no leap day
      {4107542400, {2100, 3, 1, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seconds);
    EXPECT_TRUE(SameCivil(UtcCivil(c.seconds), c.civil));
    EXPECT_EQ(SecondsOfCivil(c.civil), c.seconds);
  }
}

struct OffsetCase {
  const char* tz;
  std::int64_t seconds;
  std::int64_t offset;
  CivilTime civil;
};

void ExpectOffsets(const OffsetCase* begin, const OffsetCase* end) {
  for (const OffsetCase* c = begin; c != end; ++c) {
    SCOPED_TRACE(::testing::Message() << c->tz << " at " << c->seconds);
    SetTimeZone(c->tz);
    const LocalReading r = LocalTimeAt(c->seconds);
    EXPECT_EQ(r.offset, c->offset);
    EXPECT_EQ(LocalUtcOffset(c->seconds), c->offset);
    EXPECT_TRUE(SameCivil(r.civil, c->civil)) << r.civil.year << "-" << r.civil.month << "-" << r.civil.day << " "
                                             << r.civil.hour << ":" << r.civil.minute << ":" << r.civil.second;
    EXPECT_EQ(SecondsOfCivil(r.civil) - r.offset, c->seconds);
  }
}

TEST_F(LocalTimeTest, FixedOffsetsWholeHalfAndQuarterHours) {
  const OffsetCase cases[] = {
      {"UTC0", kWinter, 0, {2026, 12, 31, 0, 15, 2}},
      {"JST-9", kWinter, 9 * kHour, {2026, 12, 31, 9, 15, 2}},
      {"IST-5:30", kWinter, 5 * kHour + 30 * kMinute, {2026, 12, 31, 5, 45, 2}},
      {"NPT-5:45", kWinter, 5 * kHour + 45 * kMinute, {2026, 12, 31, 6, 0, 2}},
      {"EST5", kWinter, -5 * kHour, {2026, 12, 30, 19, 15, 2}},
      {"NST3:30", kWinter, -(3 * kHour + 30 * kMinute), {2026, 12, 30, 20, 45, 2}},
      {"MRT9:30", kWinter, -(9 * kHour + 30 * kMinute), {2026, 12, 30, 14, 45, 2}},
      // An offset that carries the last second of a year into the next.
      {"JST-9", 1798761599, 9 * kHour, {2027, 1, 1, 8, 59, 59}},
      // And one that carries 1970's first second back into 1969.
      {"EST5", 0, -5 * kHour, {1969, 12, 31, 19, 0, 0}},
      {"EST5EDT", kWinter, -5 * kHour, {2026, 12, 30, 19, 15, 2}},
      {"EST5EDT", kSummer, -4 * kHour, {2026, 7, 1, 8, 0, 0}},
  };
  ExpectOffsets(std::begin(cases), std::end(cases));
}

#ifndef _WIN32
// Rules written out in TZ, which the Windows C runtime does not read.
TEST_F(LocalTimeTest, DaylightSavingEdges) {
  const OffsetCase cases[] = {
      // US: 2026-03-08 02:00 EST becomes 03:00 EDT (07:00Z); 2026-11-01
      // 02:00 EDT becomes 01:00 EST (06:00Z).
      {"EST5EDT,M3.2.0,M11.1.0", 1772953199, -5 * kHour, {2026, 3, 8, 1, 59, 59}},
      {"EST5EDT,M3.2.0,M11.1.0", 1772953200, -4 * kHour, {2026, 3, 8, 3, 0, 0}},
      {"EST5EDT,M3.2.0,M11.1.0", 1793512799, -4 * kHour, {2026, 11, 1, 1, 59, 59}},
      {"EST5EDT,M3.2.0,M11.1.0", 1793512800, -5 * kHour, {2026, 11, 1, 1, 0, 0}},
      // Central Europe: 2026-03-29 and 2026-10-25 at 01:00Z.
      {"CET-1CEST,M3.5.0,M10.5.0/3", 1774745999, kHour, {2026, 3, 29, 1, 59, 59}},
      {"CET-1CEST,M3.5.0,M10.5.0/3", 1774746000, 2 * kHour, {2026, 3, 29, 3, 0, 0}},
      {"CET-1CEST,M3.5.0,M10.5.0/3", 1792889999, 2 * kHour, {2026, 10, 25, 2, 59, 59}},
      {"CET-1CEST,M3.5.0,M10.5.0/3", 1792890000, kHour, {2026, 10, 25, 2, 0, 0}},
      // South Australia, half an hour off and summer in January: 2026-10-04
      // 02:00 ACST (2026-10-03T16:30Z) becomes 03:00 ACDT.
      {"ACST-9:30ACDT,M10.1.0,M4.1.0/3", kWinter, 10 * kHour + 30 * kMinute, {2026, 12, 31, 10, 45, 2}},
      {"ACST-9:30ACDT,M10.1.0,M4.1.0/3", 1791045000 - 1, 9 * kHour + 30 * kMinute, {2026, 10, 4, 1, 59, 59}},
      {"ACST-9:30ACDT,M10.1.0,M4.1.0/3", 1791045000, 10 * kHour + 30 * kMinute, {2026, 10, 4, 3, 0, 0}},
      // Lord Howe Island: its summer time is only half an hour ahead.
      {"<+1030>-10:30<+11>-11,M10.1.0,M4.1.0", kSummer, 10 * kHour + 30 * kMinute, {2026, 7, 1, 22, 30, 0}},
      {"<+1030>-10:30<+11>-11,M10.1.0,M4.1.0", kWinter, 11 * kHour, {2026, 12, 31, 11, 15, 2}},
      // Chatham Islands, three quarters of an hour off, in summer.
      {"<+1245>-12:45<+1345>,M9.5.0/2:45,M4.1.0/3:45", kWinter, 13 * kHour + 45 * kMinute, {2026, 12, 31, 14, 0, 2}},
  };
  ExpectOffsets(std::begin(cases), std::end(cases));
}
#endif

}  // namespace
}  // namespace kova::text
