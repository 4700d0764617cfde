// The receive poller as tables of ticks over the fake port: what arrives
// before each tick, the counters after it, and what was handed to a parser.
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include "protocol/receive_poller.h"
#include "recording_target.h"
#include "support/fake_ops.h"
#include "protocol/test_support.h"
#include "serial/port.h"
#include "serial/port_channel.h"
#include "stream/link_stats.h"
#include "stream/stream_support.h"

namespace kova::protocol {
namespace {

using test::RecordingTarget;

struct Tick {
  std::string arrive;         // bytes arriving before the tick
  std::uint32_t lastCount;    // counters after the tick
  std::int32_t countdown;
  std::string handed = "";    // block read and handed over at this tick, "" for none
};

struct Sequence {
  const char* name;
  std::vector<Tick> ticks;
  const char* failRead = nullptr;  // a Read occurrence that fails, e.g. "1"
};

void PrintTo(const Sequence& s, std::ostream* os) { *os << s.name; }

// Slot 0 open on the fake port, the poller reset around each test.
class PollerOnOpenPort : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetPollerForTests();
    ASSERT_EQ(serial::PortOpen(0, 3, nullptr), serial::kOpenOk);
  }
  void TearDown() override { ResetPollerForTests(); }
  serial::ScopedFakeOps fake_;
  RecordingTarget target_;
};

class PollerTableTest : public PollerOnOpenPort, public ::testing::WithParamInterface<Sequence> {};

TEST_P(PollerTableTest, Ticks) {
  const Sequence& seq = GetParam();
  if (seq.failRead != nullptr) fake_->Fail("Read", std::stoi(seq.failRead));
  int i = 0;
  for (const Tick& t : seq.ticks) {
    ++i;
    fake_->Arrive(t.arrive);
    const std::size_t before = target_.reads.size();
    PollReceive(target_);
    EXPECT_EQ(Poller().lastCount, t.lastCount) << "tick " << i;
    EXPECT_EQ(Poller().settleCountdown, t.countdown) << "tick " << i;
    if (t.handed.empty()) {
      EXPECT_EQ(target_.reads.size(), before) << "tick " << i;
    } else {
      ASSERT_EQ(target_.reads.size(), before + 1) << "tick " << i;
      EXPECT_EQ(target_.reads.back(), t.handed) << "tick " << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, PollerTableTest,
    ::testing::Values(
        Sequence{"BurstReadAtThirdEqualCountThenIdle",
                 {{"$0123", 5, 2}, {"", 5, 1}, {"", 5, 0, "$0123"}, {"", 0, 0}}},
        Sequence{"ChangeRestartsTheWait",
                 {{"$ab", 3, 2}, {"", 3, 1}, {"cd", 5, 2}, {"", 5, 1}, {"", 5, 0, "$abcd"}}},
        Sequence{"TwoFramesBeforeSettlingAreOneBlock",
                 {{"#12", 3, 2}, {"$34", 6, 2}, {"", 6, 1}, {"", 6, 0, "#12$34"}}},
        Sequence{"AnyFirstByteIsReadLikeAnyOther",
                 {{"x$12", 4, 2}, {"", 4, 1}, {"", 4, 0, "x$12"}, {"", 0, 0}}},
        Sequence{"PauseOfTwoTicksDoesNotSplit",
                 {{"$a", 2, 2}, {"", 2, 1}, {"b", 3, 2}, {"", 3, 1}, {"", 3, 0, "$ab"}}},
        Sequence{"PauseOfThreeTicksSplitsAndSecondPieceGoesByItsOwnFirstByte",
                 {{"$a", 2, 2}, {"", 2, 1}, {"", 2, 0, "$a"}, {"#bc", 3, 2}, {"", 3, 1}, {"", 3, 0, "#bc"}}},
        Sequence{"SameCountAfterAReadIsReadAtOnce",
                 {{"$1", 2, 2}, {"", 2, 1}, {"", 2, 0, "$1"}, {"$2", 2, 0, "$2"}, {"", 0, 0}}},
        Sequence{"ReadOfNothingLeavesTheCounters",
                 {{"$12", 3, 2}, {"", 3, 1}, {"", 3, 0}, {"", 3, 0, "$12"}},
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
  EXPECT_TRUE(target_.reads.empty());
  PollReceive(target_);  // third tick showing 4096: read
  ASSERT_EQ(target_.reads.size(), 1u);
  EXPECT_EQ(target_.reads[0], data.substr(0, 4096));
  PollReceive(target_);  // still 4096 waiting: read at once
  ASSERT_EQ(target_.reads.size(), 2u);
  EXPECT_EQ(target_.reads[1], data.substr(4096, 4096));
  // The remaining 808 bytes settle afresh.
  PollReceive(target_);
  EXPECT_EQ(Poller().lastCount, 808u);
  EXPECT_EQ(Poller().settleCountdown, 2);
  EXPECT_EQ(target_.reads.size(), 2u);
}

TEST_F(PollerTest, AbsentOrClosedSlotChangesNothing) {
  Poller().lastCount = 7;
  Poller().settleCountdown = 1;
  PollReceive(target_);  // entry 0 empty
  fake_->Fail("Open");
  ASSERT_EQ(serial::PortOpen(0, 3, nullptr), serial::kOpenNoPort);  // present, state 0
  fake_->ClearCalls();
  PollReceive(target_);
  EXPECT_TRUE(fake_->Calls().empty());
  EXPECT_EQ(Poller().lastCount, 7u);
  EXPECT_EQ(Poller().settleCountdown, 1);
  EXPECT_TRUE(target_.reads.empty());
  EXPECT_TRUE(target_.counts.empty());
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
  EXPECT_EQ(fake_->CallNames(), (std::vector<std::string>{"Status", "Status"}));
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
  EXPECT_EQ(target_.reads, (std::vector<std::string>{"$1"}));
  EXPECT_EQ(target_.counts, (std::vector<std::uint32_t>{2, 2, 2}));
}


// A failing status query (kept on the slot until it closes): what the port
// still holds is read and handed over at once, then the failure, once for
// the slot; a slot opened afresh is watched afresh.
TEST_F(PollerOnOpenPort, FailedStatusQueryHandsOverTheRestThenTheFailureOnce) {
  fake_->Arrive("$ 25.3 45.606\r\n");
  PollReceive(target_);  // counted, not settled
  fake_->FailAlways("Status");
  fake_->ClearCalls();
  PollReceive(target_);
  EXPECT_EQ(target_.reads, std::vector<std::string>{"$ 25.3 45.606\r\n"});
  EXPECT_EQ(target_.failures, std::vector<std::uint32_t>{serial::kErrorGenFailure});
  EXPECT_EQ(fake_->Count("Read"), 1) << "nothing but the rest is read";
  EXPECT_EQ(fake_->Count("Status"), 2) << "the tick's query and the read's";
  for (int i = 0; i < 5; ++i) PollReceive(target_);
  EXPECT_EQ(target_.failures.size(), 1u);
  EXPECT_EQ(target_.reads.size(), 1u);
  EXPECT_EQ(fake_->Count("Read"), 1);
  EXPECT_EQ(fake_->Count("Status"), 7) << "then one status query a tick";
  EXPECT_EQ(Poller().lastCount, 0u);

  fake_->Heal("Status");
  PollReceive(target_);
  EXPECT_EQ(target_.failures.size(), 1u) << "the slot keeps its failure";
  ASSERT_EQ(serial::PortClose(0), 1);
  ASSERT_EQ(serial::PortOpen(0, 3, nullptr), serial::kOpenOk);
  PollReceive(target_);
  fake_->FailAlways("Status");
  PollReceive(target_);
  EXPECT_EQ(target_.failures.size(), 2u) << "the new slot's failure";
}

TEST_F(PollerOnOpenPort, FailedStatusQueryWithNothingLeftReportsTheFailureAlone) {
  fake_->FailAlways("Status");
  PollReceive(target_);
  EXPECT_TRUE(target_.reads.empty());
  EXPECT_EQ(target_.failures.size(), 1u);
}

// The poll and the settled stream together, as the program reads: blocks
// that share frames, damaged frames and bytes of no frame come out as
// records one by one; a block that checks as one whole frame stays one.
namespace blocks {

using stream::test::Ascii;
using stream::test::BinaryFrame;
using stream::test::Bytes;
using stream::test::Hex;
using stream::test::TextFrame;

std::string S(const Bytes& b) { return std::string(b.begin(), b.end()); }

const std::string kTextData = S(TextFrame("$ 25.3 45.6"));
const std::string kTextReply = S(TextFrame("$cmdb 25.0 50.0 11.50"));
const std::string kBinaryData =
    S(Hex("23 20 00 00 C8 41 00 00 48 42 00 00 38 41 00 00 44 41 00 00 60 41 24 8B"));
const std::string kBinaryReply = S(Hex("23 63 6D 64 67 00 00 C8 41 00 00 48 42 00 00 38 41 AF 0F"));

// The poll's target as the main dialog is one: counts and reads into a
// settled stream, on a clock of ten milliseconds a tick.
class StreamTarget : public PollTarget, public stream::RecordObserver {
 public:
  StreamTarget() { hub.Add(this); }
  void Counted(std::uint32_t count) override { stream.Counted(count, now); }
  void Received(std::uint8_t* block, std::uint32_t n) override { stream.Settled(block, n, now); }
  void OnRecord(const stream::FrameRecord& r) override {
    const char* what = !r.IsFrame() ? "run:" : r.Passed() ? "ok:" : "bad:";
    records.push_back(what + std::string(r.raw.begin(), r.raw.end()));
  }
  stream::RecordHub hub;
  stream::FrameStream stream{hub, stream::kSettledSilence};
  stream::MonoTime now{};
  std::vector<std::string> records;
};

class SettledPath : public PollerOnOpenPort {
 protected:
  void Tick(int n = 1) {
    for (int i = 0; i < n; ++i) {
      target.now += std::chrono::milliseconds(10);
      PollReceive(target);
    }
  }
  StreamTarget target;
};

struct Block {
  const char* name;
  std::string bytes;
  std::vector<std::string> records;
};

void PrintTo(const Block& b, std::ostream* os) { *os << b.name; }

// A 7-byte mode-change reply followed by a start byte and two bytes that make
// the whole ten bytes pass their CRC: one frame as the parser checks it,
// though the splitter would find two.
std::string TenByteReplyThatChecksWhole() {
  Bytes b = BinaryFrame(Ascii("#cmdf"));
  b.push_back('#');
  return S(BinaryFrame(b));
}

std::vector<Block> Blocks() {
  std::string damaged = kTextData;
  damaged[3] = '9';
  const std::string tenByte = TenByteReplyThatChecksWhole();
  return {
      {"ReplyThenDataFrame", kTextReply + kTextData, {"ok:" + kTextReply, "ok:" + kTextData}},
      {"TwoBinaryDataFrames", kBinaryData + kBinaryData, {"ok:" + kBinaryData, "ok:" + kBinaryData}},
      {"BinaryReplyThenTextData", kBinaryReply + kTextData, {"ok:" + kBinaryReply, "ok:" + kTextData}},
      {"DataGarbageData", kTextData + "zz\r\n" + kBinaryData,
       {"ok:" + kTextData, "run:zz\r\n", "ok:" + kBinaryData}},
      {"GarbageBeforeTwoFrames", "xy" + kTextData + kTextData,
       {"run:xy", "ok:" + kTextData, "ok:" + kTextData}},
      {"DamagedFrameThenGoodFrame", damaged + kTextData, {"bad:" + damaged, "ok:" + kTextData}},
      {"SingleFrame", kBinaryData, {"ok:" + kBinaryData}},
      {"SingleDamagedFrame", damaged, {"bad:" + damaged}},
      {"FrameWithTrailingGarbage", kTextData + "zz", {"ok:" + kTextData, "run:zz"}},
      {"StrayByteThenOneFrame", "x" + kTextData, {"run:x", "ok:" + kTextData}},
      {"FrameThenStrayStartByte", kBinaryData + "#", {"ok:" + kBinaryData, "bad:#"}},
      {"BlockThatChecksAsOneFrame", tenByte, {"ok:" + tenByte}},
  };
}

class SettledBlockTest : public SettledPath, public ::testing::WithParamInterface<Block> {};

TEST_P(SettledBlockTest, ComesOutFrameByFrame) {
  const Block& b = GetParam();
  fake_->Arrive(b.bytes);
  Tick(3);
  Tick(6);  // quiet past the silence: what was held at the end is out too
  EXPECT_EQ(target.records, b.records);
  EXPECT_EQ(Poller().settleCountdown, 0);
}

INSTANTIATE_TEST_SUITE_P(Blocks, SettledBlockTest, ::testing::ValuesIn(Blocks()),
                         [](const ::testing::TestParamInfo<Block>& i) {
                           return std::string(i.param.name);
                         });

// A frame cut by a read is joined with its tail when that comes soon after;
// a tail that comes after the silence is a piece of its own.
TEST_F(SettledPath, FrameCutByAReadIsJoinedWithItsTail) {
  fake_->Arrive(kBinaryData.substr(0, 10));
  Tick(3);  // read: the head is held
  EXPECT_TRUE(target.records.empty());
  fake_->Arrive(kBinaryData.substr(10));
  Tick(3);
  EXPECT_EQ(target.records, std::vector<std::string>{"ok:" + kBinaryData});

  fake_->Arrive(kTextData.substr(0, 6));
  Tick(3);
  Tick(6);  // the silence passes
  fake_->Arrive(kTextData.substr(6));
  Tick(3);
  Tick(6);
  EXPECT_EQ(target.records, (std::vector<std::string>{"ok:" + kBinaryData, "bad:" + kTextData.substr(0, 6),
                                                      "run:" + kTextData.substr(6)}));
}

// Each good frame of a block reaches the parsers intact at the start of the
// receive buffer, and the panes end on the last one.
TEST_F(SettledPath, EachFrameIsParsedFromTheBufferStart) {
  protocol::test::RecordingView view;
  struct Show : stream::RecordObserver {
    explicit Show(protocol::test::RecordingView& v) : view(v) {}
    void OnRecord(const stream::FrameRecord& r) override {
      stream::ParseRecord(view, r, serial::OpenSlot0()->rxBuffer, serial::kReceiveBufferSize);
    }
    protocol::test::RecordingView& view;
  } show{view};
  target.hub.Add(&show);
  fake_->Arrive(kTextReply + "\x01" + kTextData + kBinaryData);
  Tick(3);
  EXPECT_EQ(view.turns, 3);
  EXPECT_EQ(view.messages, std::vector<std::string>{"b : tt=25.0, trh=50.0, tah=11.50"});
  ASSERT_EQ(view.parsed.size(), 2u);
  EXPECT_EQ(view.parsed[0], "T=25.3\xA1\xC9, RH=45.6%RH");
  EXPECT_EQ(view.parsed[1],
            "T=25.0\xA1\xC9, RH=50.0%RH, AH=11.50g/m^3, TAH=12.25g/m^3, DEWP=14.0\xA1\xC9");
}

}  // namespace blocks

}  // namespace
}  // namespace kova::protocol
