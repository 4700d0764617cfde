// The frame stream: bytes in any chunking become records on its hub, each
// with the time of its last byte; a silence or the end of input ends a
// partial frame; port events reach the same observers.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "stream/link_stats.h"
#include "stream_support.h"

namespace kova::stream {
namespace {

using namespace std::chrono_literals;
using test::Ascii;
using test::Bytes;
using test::Hex;

const Bytes kText = Ascii("$ 25.3 45.606\r\n");
const Bytes kBinary =
    Hex("23 20 00 00 C8 41 00 00 48 42 00 00 38 41 00 00 44 41 00 00 60 41 24 8B");

struct Log : RecordObserver {
  void OnRecord(const FrameRecord& r) override {
    records.push_back(r);
    if (onRecord) onRecord(r);
  }
  void OnPortEvent(const PortEvent& e) override { events.push_back(e); }
  std::vector<FrameRecord> records;
  std::vector<PortEvent> events;
  std::function<void(const FrameRecord&)> onRecord;
};

class FrameStreamTest : public ::testing::Test {
 protected:
  FrameStreamTest() { stream_.Hub().Add(&log_); }
  void Feed(const Bytes& b, std::size_t from, std::size_t to, MonoTime at) {
    stream_.Feed(b.data() + from, to - from, at);
  }
  const MonoTime t0_ = std::chrono::steady_clock::now() - 10s;
  FrameStream stream_{3s};  // longer than the gaps between the feeds below
  Log log_;
};

TEST_F(FrameStreamTest, FramesInPiecesBecomeRecordsAtTheirLastByte) {
  Feed(kText, 0, 5, t0_);
  Feed(kText, 5, kText.size(), t0_ + 3ms);
  Bytes rest = kBinary;
  rest.insert(rest.end(), {'x', 'y'});
  Feed(rest, 0, 10, t0_ + 5ms);
  EXPECT_EQ(log_.records.size(), 1u);
  Feed(rest, 10, rest.size(), t0_ + 2s);
  stream_.Flush(t0_ + 2s);

  ASSERT_EQ(log_.records.size(), 3u);
  const FrameRecord& text = log_.records[0];
  EXPECT_EQ(text.raw, kText);
  EXPECT_TRUE(text.Passed());
  EXPECT_EQ(text.mono, t0_ + 3ms);
  EXPECT_EQ(log_.records[1].raw, kBinary);
  EXPECT_EQ(log_.records[1].framing, Framing::Binary);
  EXPECT_EQ(*log_.records[1].DEWP, 14.0f);
  EXPECT_EQ(log_.records[1].mono, t0_ + 2s);
  EXPECT_EQ(log_.records[2].kind, Kind::Unreadable);
  EXPECT_EQ(log_.records[2].raw, Ascii("xy"));
  // Wall times keep the spacing of the monotonic ones (each batch reads the
  // two clocks once), and lie in the past by about the age of the monotonic
  // time.
  const auto spacing = log_.records[1].wall - text.wall;
  EXPECT_GT(spacing, 1997ms - 100ms);
  EXPECT_LT(spacing, 1997ms + 100ms);
  // The run after the frame ends at the flush, a call of its own at the same
  // monotonic time: its wall time is that of the frame within a reading's jitter
  // (a preempted reading on a loaded machine included).
  const auto flushGap = log_.records[2].wall - log_.records[1].wall;
  EXPECT_GE(flushGap, -100ms);
  EXPECT_LE(flushGap, 100ms);
  const auto age = std::chrono::system_clock::now() - text.wall;
  EXPECT_GT(age, 9s);
  EXPECT_LT(age, 11s);

  const LinkStats& s = stream_.Hub().Stats();
  EXPECT_EQ(s.framesOk, 2u);
  EXPECT_EQ(s.unreadableBytes, 2u);
}

TEST_F(FrameStreamTest, SilenceEndsAPartialFrame) {
  Feed(kText, 0, 8, t0_);
  EXPECT_EQ(stream_.Deadline(), t0_ + 3s);
  stream_.Poll(t0_ + 2999ms);
  EXPECT_TRUE(log_.records.empty());
  stream_.Poll(t0_ + 3s);
  ASSERT_EQ(log_.records.size(), 1u);
  EXPECT_EQ(log_.records[0].raw, Bytes(kText.begin(), kText.begin() + 8));
  EXPECT_EQ(log_.records[0].check, Check::Bad);
  EXPECT_EQ(log_.records[0].mono, t0_);
  EXPECT_FALSE(stream_.Deadline());
  EXPECT_EQ(stream_.Hub().Stats().framesBad, 1u);
}

TEST_F(FrameStreamTest, PortEventsWithTheirTimes) {
  stream_.Event(PortEvent::Type::Open, "COM3", "", t0_);
  stream_.Event(PortEvent::Type::Lost, "COM3", "the device is gone", t0_ + 1s);
  ASSERT_EQ(log_.events.size(), 2u);
  EXPECT_EQ(log_.events[1].type, PortEvent::Type::Lost);
  EXPECT_EQ(log_.events[1].port, "COM3");
  EXPECT_EQ(log_.events[1].reason, "the device is gone");
  EXPECT_EQ(log_.events[1].mono, t0_ + 1s);
  const auto gap = log_.events[1].wall - log_.events[0].wall;
  EXPECT_GT(gap, 990ms);
  EXPECT_LT(gap, 1010ms);
  EXPECT_EQ(stream_.Hub().Stats().lastPortEvent->type, PortEvent::Type::Lost);
}

// An observer that feeds the stream again from its delivery (a front end
// that answers a frame at once, say) loses nothing and sees all in order.
TEST_F(FrameStreamTest, FeedingAgainFromAnObserver) {
  bool fed = false;
  log_.onRecord = [&](const FrameRecord&) {
    if (fed) return;
    fed = true;
    Feed(kBinary, 0, kBinary.size(), t0_ + 2ms);
  };
  Bytes two = kText;
  two.insert(two.end(), kText.begin(), kText.end());
  Feed(two, 0, two.size(), t0_);
  stream_.Flush(t0_ + 3ms);
  ASSERT_EQ(log_.records.size(), 3u);
  EXPECT_EQ(log_.records[0].raw, kText);
  EXPECT_EQ(log_.records[1].raw, kBinary);
  EXPECT_EQ(log_.records[2].raw, kText);
}

}  // namespace
}  // namespace kova::stream
