// The main dialog's receive path, whole: the poll, the program's stream and
// the dialog's parsers, over the fake port, on a test clock of 10 ms a tick.
// However a byte stream (frames, damaged frames, garbage, stray bytes, cut
// frames, text and binary) is cut into arrivals, and however the ticks fall
// between them, the records and counts are those the splitter alone makes of
// the same bytes arriving at the same ticks, with the one rule of settled
// reads applied to the reads the poll made (a read that checks as one whole
// frame, with nothing held before it, is that frame); and the panes show
// what the parsers show for those records.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "app/main_dialog.h"
#include "app/monitor_state.h"
#include "app_fixture.h"
#include "protocol/test_support.h"
#include "resources.h"
#include "stream/link_stats.h"
#include "stream/settled_reference.h"
#include "stream/stream_support.h"

namespace kova::app::testing {
namespace {

using stream::MonoTime;
using stream::test::Ascii;
using stream::test::BinaryFrame;
using stream::test::TextFrame;

constexpr auto kTick = std::chrono::milliseconds(10);

using stream::test::Describe;

struct Arrival {
  std::string bytes;
  int ticksAfter;  // ticks before the next arrival (0: it comes before the same tick)
};

// Fragments the stream is made of.
std::vector<std::string> Fragments() {
  auto s = [](const Bytes& b) { return std::string(b.begin(), b.end()); };
  std::string damagedText = s(TextFrame("$ 25.3 45.6"));
  damagedText[3] = '9';
  std::string damagedBinary = s(BinaryFrame(Ascii("# 0123456789abcdefghij")));
  damagedBinary[5] ^= 0x10;
  return {
      s(TextFrame("$ 25.3 45.6")),
      s(TextFrame("$ 21.5 40.2 10.52  12.34  14.2")),
      s(TextFrame("$cmdb 25.0 50.0 11.50")),
      s(BinaryFrame(Ascii("# 0123456789abcdefghij"))),
      s(BinaryFrame(Ascii("#cmdf\x02"))),
      s(BinaryFrame(Ascii("#cmdg0123456789ab"))),
      damagedText,
      damagedBinary,
      "x",
      "#",
      "$",
      "zz\r\n",
      "\x01\x02$\x03#",
  };
}

// A stream of `count` fragments, some cut short, in arrivals at random ticks.
std::vector<Arrival> RandomArrivals(std::mt19937& rng, int count) {
  const std::vector<std::string> fragments = Fragments();
  std::string stream;
  for (int i = 0; i < count; ++i) {
    std::string f = fragments[rng() % fragments.size()];
    if (rng() % 6 == 0) f.resize(1 + rng() % f.size());  // a cut frame
    stream += f;
  }
  std::vector<Arrival> out;
  for (std::size_t at = 0; at < stream.size();) {
    const std::size_t n = std::min<std::size_t>(stream.size() - at, 1 + rng() % 30);
    const int gap[] = {0, 1, 2, 3, 4, 6, 9};
    out.push_back({stream.substr(at, n), gap[rng() % 7]});
    at += n;
  }
  return out;
}

class ReceivePath : public AppTest {
 protected:
  ReceivePath() {
    Prog().monitor.clock = [this] { return now_; };
    Prog().config.portNumber = 3;
  }

  void Tick() {
    now_ += kTick;
    Ui().TickTimers();
  }

  // Runs `arrivals` through the dialog and checks it against the reference.
  void Check(const std::vector<Arrival>& arrivals) {
    struct Log : stream::RecordObserver {
      void OnRecord(const stream::FrameRecord& r) override { records.push_back(r); }
      std::vector<stream::FrameRecord> records;
    } log;
    std::string all;
    std::vector<MonoTime> arrivedBy;  // each byte: the tick that first counts it
    Ui().OnModal(res::IDD_KOVA_INTERFACE_DIALOG, [&](ui::headless::HeadlessWindow& w) {
      Prog().records.Add(&log);
      Serial().ClearCalls();
      for (const Arrival& a : arrivals) {
        Serial().Arrive(a.bytes);
        all += a.bytes;
        arrivedBy.resize(all.size(), now_ + kTick);
        for (int i = 0; i < a.ticksAfter; ++i) Tick();
      }
      for (int i = 0; i < 12; ++i) Tick();  // read, and the silence passes
      raw_ = w.Text(res::IDC_RAW);
      parsed_ = w.Text(res::IDC_PARSED);
      msg_ = w.Text(res::IDC_MSG);
      EXPECT_TRUE(w.PressEscape());
    });
    CKOVAInterfaceDlg dlg{Prog()};
    dlg.DoModal();

    // The reads the poll made, in order.
    std::vector<std::size_t> reads;
    for (const std::string& c : Serial().Calls()) {
      if (c.starts_with("Read ")) reads.push_back(std::stoul(c.substr(5)));
    }
    std::size_t total = 0;
    for (const std::size_t n : reads) total += n;
    ASSERT_EQ(total, all.size()) << "every byte was read";
    const std::vector<stream::FrameRecord> expectedRecords =
        stream::test::SettledReference(all, arrivedBy, reads);
    std::vector<std::string> expected;

    stream::LinkStats counts;
    protocol::test::RecordingView view;
    std::vector<std::uint8_t> buffer(serial::kReceiveBufferSize);
    for (const stream::FrameRecord& r : expectedRecords) {
      expected.push_back(Describe(r));
      counts.OnRecord(r);
      stream::ParseRecord(view, r, buffer.data(), buffer.size());
    }
    std::vector<std::string> got;
    for (const stream::FrameRecord& r : log.records) got.push_back(Describe(r));
    EXPECT_EQ(got, expected);
    const stream::LinkStats& stats = Prog().records.Stats();
    EXPECT_EQ(stats.framesOk, counts.framesOk);
    EXPECT_EQ(stats.framesBad, counts.framesBad);
    EXPECT_EQ(stats.unreadableBytes, counts.unreadableBytes);
    EXPECT_EQ(raw_, view.raw.empty() ? "" : view.raw.back());
    EXPECT_EQ(parsed_, view.parsed.empty() ? "" : view.parsed.back());
    EXPECT_EQ(msg_, view.messages.empty() ? "" : view.messages.back());
    EXPECT_EQ(Prog().indicatorPhase, view.turns % 4);
  }

  MonoTime now_ = std::chrono::steady_clock::now();
  std::string raw_, parsed_, msg_;
};

TEST_F(ReceivePath, AGoodFrameBesideGarbageInOneReadIsShownAndCounted) {
  const std::string frame = "$ 25.3 45.606\r\n";
  Check({{"\x01" + frame + "zz", 5}, {"x" + frame, 5}, {frame + "#", 5}});
  EXPECT_EQ(parsed_, "T=25.3\xA1\xC9, RH=45.6%RH");
  EXPECT_EQ(Prog().records.Stats().framesOk, 3u);
  EXPECT_EQ(Prog().records.Stats().framesBad, 1u);
}

TEST_F(ReceivePath, AFrameCutByAReadIsJoined) {
  const std::string frame = "$ 25.3 45.606\r\n";
  Check({{frame.substr(0, 5), 3}, {frame.substr(5), 5}});
  EXPECT_EQ(Prog().records.Stats().framesOk, 1u);
  EXPECT_EQ(Prog().records.Stats().framesBad, 0u);
}

// The silence after a held "$" runs out just as the next read's bytes came:
// it is ended first, and the read's bytes (the panes show frames from the
// buffer they lie in) are all taken before it is shown.
TEST_F(ReceivePath, WhatASilenceEndsAtAReadIsShownOnlyOnceTheReadIsTaken) {
  Check({{"$", 5}, {"\xE0\xFF", 2}, {"#", 1}});
  EXPECT_EQ(Prog().records.Stats().framesBad, 2u);
  EXPECT_EQ(Prog().records.Stats().unreadableBytes, 2u);
}

class ReceivePathProperty : public ReceivePath, public ::testing::WithParamInterface<unsigned> {};

TEST_P(ReceivePathProperty, AnyChunkingAndTimingGivesTheSplittersRecords) {
  std::mt19937 rng(GetParam());
  Check(RandomArrivals(rng, 4 + static_cast<int>(rng() % 12)));
}

INSTANTIATE_TEST_SUITE_P(Seeds, ReceivePathProperty, ::testing::Range(1u, 61u));

}  // namespace
}  // namespace kova::app::testing
