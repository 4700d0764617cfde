// The link-health texts: the port's state, the counts, the last failure's
// time and check values for either framing, and the age of the last good
// frame turning into "no frames for N s" after 5 s.
#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "monitor/health.h"

namespace kova::monitor {
namespace {

using namespace std::chrono_literals;

TEST(Health, CountsAndTheLastFailureWithBothCheckValues) {
  stream::LinkStats stats;
  const stream::MonoTime start{};
  // The offset is 9 h in milliseconds, 32,400,000, and Health adds it to the UTC time of a failure
  // before printing the time of day.
  LocalClock clock{9 * 3600000LL};
  HealthTexts h = Health(stats, "COM3", LinkState::Open, start + 1s, start, clock);
  EXPECT_EQ(h.port, "COM3 open");
  EXPECT_EQ(h.passed, "0");
  EXPECT_EQ(h.failed, "0");
  EXPECT_EQ(h.unreadable, "0");
  EXPECT_EQ(h.lastGood, "none yet");
  EXPECT_FALSE(h.lastGoodAlarm);

  stats.framesOk = 5;
  stats.framesBad = 2;
  stats.unreadableBytes = 17;
  // The next call passes start + 2400 ms as now, so the age is 400 ms and prints as "0.4 s ago".
  stats.lastGoodMono = start + 2s;
  // A text data frame whose digits say 07 where its bytes sum to 06, received
  // at 01:32:05.123 UTC, which is 10:32:05.123 at +09:00.
  const std::string_view bad = "$ 25.3 45.607\r\n";
  const std::vector<std::uint8_t> badBytes(bad.begin(), bad.end());
  // The wall time is given in milliseconds after the clock's epoch: 3600 + 1920 + 5 = 5525 s,
  // times 1000 plus 123 makes 5,525,123.
  stats.lastFailure = stream::MakeFrameRecord(
      badBytes.data(), badBytes.size(), {},
      stream::WallTime{} + std::chrono::milliseconds((1 * 3600 + 32 * 60 + 5) * 1000LL + 123));
  h = Health(stats, "COM3", LinkState::Open, start + 2400ms, start, clock);
  EXPECT_EQ(h.passed, "5");
  EXPECT_EQ(h.failed, "2 (last 10:32:05.123: checksum 07, computed 06)");
  EXPECT_EQ(h.unreadable, "17");
  EXPECT_EQ(h.lastGood, "0.4 s ago");

  // The same record is edited in place, so the time in the text stays. These check values do not
  // belong to the record's bytes, which shows that Health prints the fields as they are and
  // computes nothing again.
  stats.lastFailure->framing = stream::Framing::Binary;
  stats.lastFailure->checkReceived = "1A2B";
  stats.lastFailure->checkComputed = "1A2C";
  EXPECT_EQ(Health(stats, "COM3", LinkState::Open, start + 3s, start, clock).failed,
            "2 (last 10:32:05.123: crc 1A2B, computed 1A2C)");
  // An empty received value stands for a frame too short to hold a check. The computed value is
  // still "1A2C" here, yet it must not appear in the text.
  stats.lastFailure->checkReceived.clear();
  EXPECT_EQ(Health(stats, "COM3", LinkState::Open, start + 3s, start, clock).failed,
            "2 (last 10:32:05.123: too short for a check)");
}

TEST(Health, AfterFiveSecondsWithoutAGoodFrameTheAgeTurnsRed) {
  stream::LinkStats stats;
  const stream::MonoTime start{};
  // Both times count from the start. The limit is inclusive: 5999 - 1000 = 4999 ms still gives an
  // age, cut to 4.9 and not rounded to 5.0, while 6000 - 1000 = 5000 ms raises the alarm. Whole
  // seconds are cut too, 7500 ms to 7.
  const struct {
    std::optional<std::chrono::milliseconds> lastGood;
    std::chrono::milliseconds now;
    const char* text;
    bool alarm;
  } cases[] = {
      {1000ms, 5999ms, "4.9 s ago", false},  // tenths as they have passed
      {1000ms, 6000ms, "no frames for 5 s", true},
      {1000ms, 8500ms, "no frames for 7 s", true},
      {std::nullopt, 4900ms, "none yet", false},
      {std::nullopt, 12000ms, "no frames for 12 s", true},  // since the start
  };
  for (const auto& c : cases) {
    // The stats are shared by all cases, so without the reset a nullopt case would inherit the
    // 1000 ms of the case before it.
    stats.lastGoodMono.reset();
    if (c.lastGood) stats.lastGoodMono = start + *c.lastGood;
    const HealthTexts h = Health(stats, "COM3", LinkState::Open, start + c.now, start, LocalClock{});
    EXPECT_EQ(h.lastGood, c.text) << c.now.count();
    EXPECT_EQ(h.lastGoodAlarm, c.alarm) << c.now.count();
  }
}

TEST(Health, EveryStateInWords) {
  const stream::LinkStats stats;
  // One time serves as both now and start, so no age builds up and only the state varies.
  const stream::MonoTime t{};
  const std::pair<LinkState, const char*> states[] = {{LinkState::Open, "COM3 open"},
                                                      {LinkState::Lost, "COM3 lost"},
                                                      {LinkState::Reconnecting, "COM3 reconnecting"},
                                                      {LinkState::NotOpen, "COM3 not open"}};
  for (const auto& [state, text] : states) {
    EXPECT_EQ(Health(stats, "COM3", state, t, t, LocalClock{}).port, text);
  }
}

}  // namespace
}  // namespace kova::monitor
