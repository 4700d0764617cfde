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
#include "stream/stream_support.h"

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
  fake_->Fail("Open");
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
  EXPECT_EQ(target_.frames, (std::vector<std::string>{"A:$1"}));
}


// Blocks that hold several frames (two frames that came close together and
// settled as one read) are handed over frame by frame; every other block
// goes over whole, as above.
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

struct Block {
  const char* name;
  std::string bytes;
  std::vector<std::string> handed;
  std::vector<std::string> unreadable = {};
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
      {"ReplyThenDataFrame", kTextReply + kTextData, {"A:" + kTextReply, "A:" + kTextData}},
      {"TwoBinaryDataFrames", kBinaryData + kBinaryData,
       {"B:" + kBinaryData, "B:" + kBinaryData}},
      {"BinaryReplyThenTextData", kBinaryReply + kTextData,
       {"B:" + kBinaryReply, "A:" + kTextData}},
      {"DataGarbageData", kTextData + "zz\r\n" + kBinaryData,
       {"A:" + kTextData, "B:" + kBinaryData}, {"zz\r\n"}},
      {"GarbageBeforeTwoFrames", "xy" + kTextData + kTextData,
       {"A:" + kTextData, "A:" + kTextData}, {"xy"}},
      {"DamagedFrameThenGoodFrame", damaged + kTextData, {"A:" + damaged, "A:" + kTextData}},
      // Whole, as always:
      {"SingleFrame", kBinaryData, {"B:" + kBinaryData}},
      {"SingleDamagedFrame", damaged, {"A:" + damaged}},
      {"FrameWithTrailingGarbage", kTextData + "zz", {"A:" + kTextData + "zz"}},
      {"GarbageThenOneFrame", "xy" + kTextData, {}, {"xy" + kTextData}},
      {"BlockThatChecksAsOneFrame", tenByte, {"B:" + tenByte}},
  };
}

class PollerBlockTest : public PollerOnOpenPort, public ::testing::WithParamInterface<Block> {};

TEST_P(PollerBlockTest, HandedOverAsTheParsersCanUseIt) {
  const Block& b = GetParam();
  fake_->Arrive(b.bytes);
  for (int i = 0; i < 3; ++i) PollReceive(target_);
  EXPECT_EQ(target_.frames, b.handed);
  EXPECT_EQ(target_.unreadable, b.unreadable);
  EXPECT_EQ(Poller().lastCount, b.bytes.size());
  EXPECT_EQ(Poller().settleCountdown, 0);
}

INSTANTIATE_TEST_SUITE_P(Blocks, PollerBlockTest, ::testing::ValuesIn(Blocks()),
                         [](const ::testing::TestParamInfo<Block>& i) {
                           return std::string(i.param.name);
                         });

// The real parsers write a zero after each frame: frame by frame, every frame
// still reaches its parser intact, at the start of the receive buffer.
class ParsingTarget : public PollTarget {
 public:
  void ParseAsciiFrame(std::uint8_t* frame, std::uint16_t length) override {
    starts.push_back(frame);
    protocol::ParseAsciiFrame(view, frame, length, serial::kReceiveBufferSize);
  }
  void ParseBinaryFrame(std::uint8_t* frame, std::uint16_t length) override {
    starts.push_back(frame);
    protocol::ParseBinaryFrame(view, frame, length, serial::kReceiveBufferSize);
  }
  protocol::test::RecordingView view;
  std::vector<const std::uint8_t*> starts;
};

TEST_F(PollerOnOpenPort, EachFrameOfABlockIsParsedFromTheBufferStart) {
  ParsingTarget target;
  fake_->Arrive(kTextReply + kTextData + kBinaryData);
  for (int i = 0; i < 3; ++i) PollReceive(target);
  EXPECT_EQ(target.view.turns, 3);
  EXPECT_EQ(target.view.messages, std::vector<std::string>{"b : tt=25.0, trh=50.0, tah=11.50"});
  ASSERT_EQ(target.view.parsed.size(), 2u);
  EXPECT_EQ(target.view.parsed[0], "T=25.3\xA1\xC9, RH=45.6%RH");
  EXPECT_EQ(target.view.parsed[1],
            "T=25.0\xA1\xC9, RH=50.0%RH, AH=11.50g/m^3, TAH=12.25g/m^3, DEWP=14.0\xA1\xC9");
  const std::uint8_t* start = serial::OpenSlot0()->rxBuffer;
  EXPECT_EQ(target.starts, (std::vector<const std::uint8_t*>{start, start, start}));
}

}  // namespace blocks

}  // namespace
}  // namespace kova::protocol
