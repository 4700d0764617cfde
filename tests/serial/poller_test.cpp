// The receive poller as tables of ticks over the fake port: what arrives
// before each tick, the counters after it, and what was handed to a parser.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "protocol/receive_poller.h"
#include "recording_target.h"
#include "serial/fake_ops.h"
#include "serial/port_channel.h"

namespace kova::protocol {
namespace {

using test::RecordingTarget;

struct Tick {
  std::string arrive;         // bytes arriving before the tick
  std::uint32_t lastCount;    // counters after the tick
  std::int32_t countdown;
  std::string handed = "";    // frame handed over at this tick, "" for none
};

struct Sequence {
  const char* name;
  std::vector<Tick> ticks;
  const char* failRead = nullptr;  // a ReadFile occurrence that fails, e.g. "1"
};

void PrintTo(const Sequence& s, std::ostream* os) { *os << s.name; }

class PollerTableTest : public ::testing::TestWithParam<Sequence> {
 protected:
  void SetUp() override {
    ResetPollerForTests();
    ASSERT_EQ(serial::PortOpen(0, 3, nullptr), serial::kOpenOk);
  }
  void TearDown() override { ResetPollerForTests(); }
  serial::ScopedFakeOps fake_;
  RecordingTarget target_;
};

TEST_P(PollerTableTest, Ticks) {
  const Sequence& seq = GetParam();
  if (seq.failRead != nullptr) fake_->Fail("ReadFile", std::stoi(seq.failRead));
  int i = 0;
  for (const Tick& t : seq.ticks) {
    ++i;
    fake_->Arrive(t.arrive);
    const std::size_t before = target_.frames.size();
    PollReceive(target_);
    EXPECT_EQ(Poller().lastCount, t.lastCount) << "tick " << i;
    EXPECT_EQ(Poller().settleCountdown, t.countdown) << "tick " << i;
    if (t.handed.empty()) {
      EXPECT_EQ(target_.frames.size(), before) << "tick " << i;
    } else {
      ASSERT_EQ(target_.frames.size(), before + 1) << "tick " << i;
      EXPECT_EQ(target_.frames.back(), t.handed) << "tick " << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, PollerTableTest,
    ::testing::Values(
        Sequence{"BurstReadAtThirdEqualCountThenIdle",
                 {{"$0123", 5, 2}, {"", 5, 1}, {"", 5, 0, "A:$0123"}, {"", 0, 0}}},
        Sequence{"ChangeRestartsTheWait",
                 {{"$ab", 3, 2}, {"", 3, 1}, {"cd", 5, 2}, {"", 5, 1}, {"", 5, 0, "A:$abcd"}}},
        Sequence{"TwoFramesBeforeSettlingAreOneBlock",
                 {{"#12", 3, 2}, {"$34", 6, 2}, {"", 6, 1}, {"", 6, 0, "B:#12$34"}}},
        Sequence{"OtherFirstByteIsDropped",
                 {{"x$12", 4, 2}, {"", 4, 1}, {"", 4, 0}, {"", 0, 0}}},
        Sequence{"PauseOfTwoTicksDoesNotSplit",
                 {{"$a", 2, 2}, {"", 2, 1}, {"b", 3, 2}, {"", 3, 1}, {"", 3, 0, "A:$ab"}}},
        Sequence{"PauseOfThreeTicksSplitsAndSecondPieceGoesByItsOwnFirstByte",
                 {{"$a", 2, 2}, {"", 2, 1}, {"", 2, 0, "A:$a"}, {"#bc", 3, 2}, {"", 3, 1}, {"", 3, 0, "B:#bc"}}},
        Sequence{"SameCountAfterAReadIsReadAtOnce",
                 {{"$1", 2, 2}, {"", 2, 1}, {"", 2, 0, "A:$1"}, {"$2", 2, 0, "A:$2"}, {"", 0, 0}}},
        Sequence{"ReadOfNothingLeavesTheCounters",
                 {{"$12", 3, 2}, {"", 3, 1}, {"", 3, 0}, {"", 3, 0, "A:$12"}},
                 "1"}),
    [](const ::testing::TestParamInfo<Sequence>& i) { return std::string(i.param.name); });

class PollerTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetPollerForTests(); }
  void TearDown() override { ResetPollerForTests(); }
  serial::ScopedFakeOps fake_;
  RecordingTarget target_;
};

TEST_F(PollerTest, MoreThanTheLimitIsReadInPiecesOfTheLimit) {
  ASSERT_EQ(serial::PortOpen(0, 3, nullptr), serial::kOpenOk);
  std::string data = "#";
  while (data.size() < 9000) data += static_cast<char>('a' + data.size() % 26);
  data[4096] = '$';  // the second piece is a text frame
  fake_->Arrive(data);
  for (int i = 0; i < 2; ++i) PollReceive(target_);
  EXPECT_EQ(Poller().lastCount, 4096u);
  EXPECT_TRUE(target_.frames.empty());
  PollReceive(target_);  // third tick showing 4096: read
  ASSERT_EQ(target_.frames.size(), 1u);
  EXPECT_EQ(target_.frames[0], "B:" + data.substr(0, 4096));
  PollReceive(target_);  // still 4096 waiting: read at once
  ASSERT_EQ(target_.frames.size(), 2u);
  EXPECT_EQ(target_.frames[1], "A:" + data.substr(4096, 4096)) << "dispatched by its own first byte";
  // The remaining 808 bytes settle afresh.
  PollReceive(target_);
  EXPECT_EQ(Poller().lastCount, 808u);
  EXPECT_EQ(Poller().settleCountdown, 2);
  EXPECT_EQ(target_.frames.size(), 2u);
}

TEST_F(PollerTest, AbsentOrClosedSlotChangesNothing) {
  Poller().lastCount = 7;
  Poller().settleCountdown = 1;
  PollReceive(target_);  // entry 0 empty
  fake_->Fail("CreateFileA");
  ASSERT_EQ(serial::PortOpen(0, 3, nullptr), serial::kOpenNoPort);  // present, state 0
  fake_->ClearCalls();
  PollReceive(target_);
  EXPECT_TRUE(fake_->Calls().empty());
  EXPECT_EQ(Poller().lastCount, 7u);
  EXPECT_EQ(Poller().settleCountdown, 1);
  EXPECT_TRUE(target_.frames.empty());
}

TEST_F(PollerTest, EmptyQueueReturnsToIdleFromEveryState) {
  ASSERT_EQ(serial::PortOpen(0, 3, nullptr), serial::kOpenOk);
  for (std::int32_t countdown : {2, 1, 0}) {
    Poller().lastCount = 9;
    Poller().settleCountdown = countdown;
    PollReceive(target_);
    EXPECT_EQ(Poller().lastCount, 0u);
    EXPECT_EQ(Poller().settleCountdown, 0);
  }
}

TEST_F(PollerTest, UnsettledTickCostsOneStatusQueryAndNoRead) {
  ASSERT_EQ(serial::PortOpen(0, 3, nullptr), serial::kOpenOk);
  fake_->Arrive("$1");
  fake_->ClearCalls();
  PollReceive(target_);
  PollReceive(target_);
  EXPECT_EQ(fake_->CallNames(), (std::vector<std::string>{"ClearCommError", "ClearCommError"}));
}

TEST_F(PollerTest, TimerCallbackPollsTheMainDialogOnlyWhenSet) {
  ASSERT_EQ(serial::PortOpen(0, 3, nullptr), serial::kOpenOk);
  fake_->Arrive("$1");
  fake_->ClearCalls();
  PollTimerProc(nullptr, 0, 1, 0);
  EXPECT_TRUE(fake_->Calls().empty());
  EXPECT_EQ(Poller().lastCount, 0u);
  Poller().mainDialog = &target_;
  for (int i = 0; i < 3; ++i) PollTimerProc(nullptr, 0x113, 1, 1234);
  EXPECT_EQ(target_.frames, (std::vector<std::string>{"A:$1"}));
}

}  // namespace
}  // namespace kova::protocol
