// End to end over a real pseudo-terminal: kova-sim <-> the POSIX channel <->
// the receive poller <-> the parsers <-> a recording view. Each test starts
// its own simulator with a private ports folder, ticks the poller itself and
// waits for conditions with a bound of ticks; operations are counted through
// the counting wrapper over the native ops. Nothing here looks at elapsed time.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "module_frames.h"
#include "module_model.h"
#include "protocol/receive_poller.h"
#include "protocol/request_frames.h"
#include "protocol/response_parser.h"
#include "support/fake_ops.h"
#include "serial/port.h"
#include "serial/port_channel.h"
#include "sim_process.h"
#include "stream/link_stats.h"

namespace kova {
namespace {

using simtest::CountLines;
using simtest::ReadLog;

constexpr int kCom = 7;
constexpr int kMaxTicks = 800;  // bound of every wait, in ticks

double D(float v) { return static_cast<double>(v); }

// The main dialog as the parsers see it: every text each pane was given.
struct RecordingView : protocol::FrameView {
  void SetRawText(const char* t) override { raw.emplace_back(t); }
  void SetParsedText(const char* t) override { parsed.emplace_back(t); }
  void ShowMessage(const char* t) override { messages.emplace_back(t); }
  void ActivityIndicator() override { ++turns; }
  protocol::DeviceReadings& Readings() override { return readings; }
  std::vector<std::string> raw, parsed, messages;
  int turns = 0;
  protocol::DeviceReadings readings;
};

// The main dialog's receive path: the poll's counts and reads go into the
// program's stream, and the dialog, the hub's first observer, shows each
// frame's record with the parsers, as the main dialog does.
struct Dialog : protocol::PollTarget, stream::RecordObserver {
  explicit Dialog(stream::FrameStream& programStream) : stream(programStream) {}
  void Counted(std::uint32_t count) override { stream.Counted(count, std::chrono::steady_clock::now()); }
  void Received(std::uint8_t* block, std::uint32_t n) override {
    stream.Settled(block, n, std::chrono::steady_clock::now());
  }
  void OnRecord(const stream::FrameRecord& r) override {
    if (!r.IsFrame()) return;
    ++(r.framing == stream::Framing::Text ? ascii : binary);
    if (serial::PortSlot* slot = serial::OpenSlot0()) {
      stream::ParseRecord(view, r, slot->rxBuffer, serial::kReceiveBufferSize);
    }
  }
  stream::FrameStream& stream;
  RecordingView view;
  int ascii = 0, binary = 0;
};

struct RecordLog : stream::RecordObserver {
  void OnRecord(const stream::FrameRecord& r) override { records.push_back(r); }
  std::vector<stream::FrameRecord> records;
};

std::string Hex(const std::uint8_t* p, std::size_t n) { return module::Hex(p, n); }

std::string FromHex(const std::string& h) {
  std::string s;
  for (std::size_t i = 0; i + 1 < h.size(); i += 2) {
    s.push_back(static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16)));
  }
  return s;
}

std::string TwoValues(const module::Readings& r) {
  char t[128];
  std::snprintf(t, sizeof t, "T=%.1f\xA1\xC9, RH=%.1f%%RH", D(r.T), D(r.RH));
  return t;
}

std::string FiveValues(const module::Readings& r) {
  char t[256];
  std::snprintf(t, sizeof t, "T=%.1f\xA1\xC9, RH=%.1f%%RH, AH=%.2fg/m^3, TAH=%.2fg/m^3, DEWP=%.1f\xA1\xC9",
                D(r.T), D(r.RH), D(r.AH), D(r.TAH), D(r.DEWP));
  return t;
}

std::string TargetText(char letter, const module::TargetSetting& s) {
  char t[128];
  std::snprintf(t, sizeof t, "%c : tt=%.1f, trh=%.1f, tah=%.2f", letter, D(s.tt), D(s.trh), D(s.tah));
  return t;
}

// What the simulator sends for --temp 25.3 --rh 45.6 with its start target.
module::Readings FixedReadings() {
  module::Model m(1, 25.3, 45.6);
  return m.Current(module::MakeTarget(25.0f, 50.0f, {}));
}

class EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    ports_ = dir_.path() + "/ports";
    log_ = dir_.path() + "/sim.jsonl";
    setenv("KOVA_PORTS_DIR", ports_.c_str(), 1);
    protocol::ResetPollerForTests();
    records_.Add(&dialog_);
    records_.Add(&published_);
    serial::SetCurrentPorts(&ops_);
  }
  void TearDown() override {
    serial::ResetPortTableForTests();
    serial::SetCurrentPorts(nullptr);
    protocol::ResetPollerForTests();
    if (sim_.pid() > 0) {
      EXPECT_TRUE(sim_.Stop());
      EXPECT_TRUE(sim_.ExitedCleanly());
    }
    EXPECT_NE(access((ports_ + "/COM" + std::to_string(kCom)).c_str(), F_OK), 0)
        << "the simulator removes its link at exit";
  }

  // Starts the simulator on COM7 of the private ports folder and opens it.
  void StartAndOpen(std::vector<std::string> args) {
    args.insert(args.end(), {"--com", std::to_string(kCom), "--log", log_, "--seed", "11"});
    ASSERT_TRUE(sim_.Start(KOVA_SIM_PATH, args));
    const auto device = sim_.WaitLine("kova-sim: device ", 10000);
    ASSERT_TRUE(device.has_value()) << "kova-sim printed no device path";
    ASSERT_TRUE(sim_.WaitLine("kova-sim: link ", 10000).has_value());
    ASSERT_EQ(serial::PortOpen(0, kCom, nullptr), serial::kOpenOk);
    ops_.ClearCalls();
  }

  void Tick() {
    protocol::PollReceive(dialog_);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));  // the tick period
  }

  template <class Pred>
  bool TickUntil(Pred done, int maxTicks = kMaxTicks) {
    for (int i = 0; i < maxTicks; ++i) {
      protocol::PollReceive(dialog_);
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  // Ticks until the queue has been empty at `n` consecutive ticks.
  bool TickUntilQuiet(int n = 8) {
    int quiet = 0;
    return TickUntil([&] {
      quiet = protocol::Poller().lastCount == 0 ? quiet + 1 : 0;
      return quiet >= n;
    });
  }

  void Send(const std::uint8_t* bytes, std::size_t n) {
    serial::PortSlot* slot = serial::OpenSlot0();
    ASSERT_NE(slot, nullptr);
    std::memcpy(slot->txBuffer, bytes, n);
    slot->txLength = static_cast<std::uint32_t>(n);
    ASSERT_EQ(serial::PortWrite(slot), 1);
  }

  simtest::TempDir dir_;
  std::string ports_, log_;
  serial::CountingOps ops_;
  simtest::SimProcess sim_;
  // The program's records and the settled reading that feeds them.
  stream::RecordHub records_;
  stream::FrameStream stream_{records_, stream::kSettledSilence};
  Dialog dialog_{stream_};
  RecordLog published_;
};

// --- the parsed pane in each mode ---

class DataFrames : public EndToEnd, public ::testing::WithParamInterface<int> {};

TEST_P(DataFrames, ShowInTheParsedPane) {
  const int mode = GetParam();
  StartAndOpen({"--period", "120", "--start-mode", std::to_string(mode), "--temp", "25.3", "--rh", "45.6"});
  ASSERT_TRUE(TickUntil([&] { return dialog_.view.parsed.size() >= 2; }));
  const module::Readings r = FixedReadings();
  const std::string want = mode == 0 ? TwoValues(r) : FiveValues(r);
  for (const std::string& p : dialog_.view.parsed) EXPECT_EQ(p, want);
  EXPECT_EQ(dialog_.view.turns, static_cast<int>(dialog_.view.parsed.size()));
  if (mode == 2) {
    EXPECT_EQ(dialog_.ascii, 0);
    EXPECT_EQ(dialog_.view.raw.back().substr(0, 2), "# ");
  } else {
    EXPECT_EQ(dialog_.binary, 0);
    // The raw pane shows the frame exactly as the simulator sent it.
    const auto log = ReadLog(log_);
    bool found = false;
    for (const auto& l : log) found = found || (l.dir == "tx" && FromHex(l.hex) == dialog_.view.raw.back());
    EXPECT_TRUE(found) << dialog_.view.raw.back();
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, DataFrames, ::testing::Values(0, 1, 2));

// --- each request in each framing ---

struct RequestCase {
  const char* name;
  int which;  // 0 mode change, 1 read target, 2 write target
  std::uint8_t targetMode;
  float temp, humidity;
  std::string reply;
};

std::vector<RequestCase> RequestCases() {
  const module::TargetSetting start = module::MakeTarget(25.0f, 50.0f, {});
  const module::TargetSetting written = module::MakeTarget(20.0f, 60.0f, start);
  return {
      {"ModeChangeNormal", 0, 0, 0, 0, "a : Mode change o.k"},
      {"ModeChangeExtended", 0, 1, 0, 0, "a : Mode change o.k"},
      {"ModeChangeBinary", 0, 2, 0, 0, "f : Mode change o.k"},
      {"ReadTargetText", 1, 0, 0, 0, TargetText('b', start)},
      {"ReadTargetBinary", 1, 2, 0, 0, TargetText('g', start)},
      {"WriteTargetText", 2, 1, 20.0f, 60.0f, TargetText('c', written)},
      {"WriteTargetBinary", 2, 2, 20.0f, 60.0f, TargetText('h', written)},
  };
}

void PrintTo(const RequestCase& c, std::ostream* os) { *os << c.name; }

class Requests : public EndToEnd, public ::testing::WithParamInterface<RequestCase> {};

TEST_P(Requests, ReachTheModuleAndTheirReplyTheMessagePane) {
  const RequestCase& c = GetParam();
  StartAndOpen({"--period", "0"});  // replies only
  std::uint8_t req[protocol::kTransmitRoom];
  std::size_t n = 0;
  if (c.which == 0) n = protocol::BuildModeChangeRequest(c.targetMode, req);
  if (c.which == 1) n = protocol::BuildReadTargetRequest(c.targetMode, req);
  if (c.which == 2) n = protocol::BuildWriteTargetRequest(c.targetMode, c.temp, c.humidity, req);
  Send(req, n);
  ASSERT_TRUE(TickUntil([&] { return !dialog_.view.messages.empty(); }));
  EXPECT_EQ(dialog_.view.messages, std::vector<std::string>{c.reply});
  EXPECT_EQ(dialog_.view.turns, 1);
  EXPECT_TRUE(dialog_.view.parsed.empty());
  const auto log = ReadLog(log_);
  std::vector<std::string> received;
  for (const auto& l : log) {
    if (l.dir == "rx") received.push_back(l.kind + " " + l.hex);
  }
  EXPECT_EQ(received, std::vector<std::string>{"request " + Hex(req, n)});
  EXPECT_EQ(CountLines(log, "tx", "reply"), 1);
}

INSTANTIATE_TEST_SUITE_P(EachFraming, Requests, ::testing::ValuesIn(RequestCases()),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(EndToEnd, ModeChangeSwitchesTheDataFrames) {
  StartAndOpen({"--period", "150", "--start-mode", "0", "--temp", "25.3", "--rh", "45.6"});
  const module::Readings r = FixedReadings();
  ASSERT_TRUE(TickUntil([&] { return !dialog_.view.parsed.empty(); }));
  EXPECT_EQ(dialog_.view.parsed.back(), TwoValues(r));
  std::uint8_t req[protocol::kTransmitRoom];
  Send(req, protocol::BuildModeChangeRequest(1, req));
  ASSERT_TRUE(TickUntil([&] { return dialog_.view.parsed.back() == FiveValues(r); }));
  EXPECT_EQ(dialog_.view.messages, std::vector<std::string>{"a : Mode change o.k"});
  EXPECT_EQ(dialog_.binary, 0);
  Send(req, protocol::BuildModeChangeRequest(2, req));
  ASSERT_TRUE(TickUntil([&] { return dialog_.binary >= 2; }));
  EXPECT_EQ(dialog_.view.messages.back(), "f : Mode change o.k");
  EXPECT_EQ(dialog_.view.parsed.back(), FiveValues(r));
}

// The bare text layout, checksum digits right after the last number: every
// value still shows exactly as the module meant it.
TEST_F(EndToEnd, TightTextFramesShowTheirValuesExactly) {
  StartAndOpen({"--tight-text", "--period", "70", "--gap", "40", "--start-mode", "1"});
  ASSERT_TRUE(TickUntil([&] { return dialog_.view.parsed.size() >= 8; }));
  const auto log = ReadLog(log_);
  // Each raw text is a frame of the log; its meaning gives the values.
  ASSERT_EQ(dialog_.view.raw.size(), dialog_.view.parsed.size());
  for (std::size_t i = 0; i < dialog_.view.raw.size(); ++i) {
    const simtest::LogLine* sent = nullptr;
    for (const auto& l : log) {
      if (l.dir == "tx" && FromHex(l.hex) == dialog_.view.raw[i]) sent = &l;
    }
    ASSERT_NE(sent, nullptr) << dialog_.view.raw[i];
    ASSERT_EQ(sent->hex.size(), 2u * 34u);
    module::Readings r{};
    ASSERT_EQ(std::sscanf(sent->what.c_str(), "data frame, mode 1: T=%f RH=%f AH=%f TAH=%f DEWP=%f", &r.T, &r.RH,
                          &r.AH, &r.TAH, &r.DEWP),
              5)
        << sent->what;
    EXPECT_EQ(dialog_.view.parsed[i], FiveValues(r)) << dialog_.view.raw[i];
  }
  std::uint8_t req[protocol::kTransmitRoom];
  Send(req, protocol::BuildReadTargetRequest(0, req));
  ASSERT_TRUE(TickUntil([&] { return !dialog_.view.messages.empty(); }));
  EXPECT_EQ(dialog_.view.messages.back(), TargetText('b', module::MakeTarget(25.0f, 50.0f, {})));
}

// --- frames that fail ---

struct BadCase {
  const char* name;
  std::vector<std::string> args;
  bool text;  // the frames start with "$"
};

void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

class BadFrames : public EndToEnd, public ::testing::WithParamInterface<BadCase> {};

TEST_P(BadFrames, NeverReachTheParsedPaneOrTheIndicator) {
  const BadCase& c = GetParam();
  std::vector<std::string> args = c.args;
  args.insert(args.end(), {"--period", "100", "--gap", "60"});
  StartAndOpen(args);
  ASSERT_TRUE(TickUntil([&] { return ops_.Count("Read") >= 3; }));
  EXPECT_TRUE(dialog_.view.parsed.empty());
  EXPECT_TRUE(dialog_.view.messages.empty());
  EXPECT_EQ(dialog_.view.turns, 0);
  const auto log = ReadLog(log_);
  if (c.text) {
    // A corrupt text frame still shows, raw, exactly as it came.
    ASSERT_GE(dialog_.ascii, 3);
    ASSERT_FALSE(dialog_.view.raw.empty());
    bool found = false;
    for (const auto& l : log) found = found || (l.kind == "corrupt" && FromHex(l.hex) == dialog_.view.raw.back());
    EXPECT_TRUE(found) << dialog_.view.raw.back();
  } else {
    EXPECT_TRUE(dialog_.view.raw.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, BadFrames,
    ::testing::Values(BadCase{"CorruptText", {"--corrupt", "1", "--start-mode", "0"}, true},
                      BadCase{"CorruptBinary", {"--corrupt", "1", "--start-mode", "2"}, false},
                      BadCase{"Garbage", {"--garbage", "1", "--start-mode", "1"}, false}),
    [](const auto& p) { return std::string(p.param.name); });

// --- a pause inside a frame ---

struct SplitCase {
  int pauseMs;
  int readsPerFrame;
};

void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.pauseMs << " ms pause"; }

class SplitFrames : public EndToEnd, public ::testing::WithParamInterface<SplitCase> {};

TEST_P(SplitFrames, GiveOneReadOrTwo) {
  const SplitCase& c = GetParam();
  constexpr int kFrames = 3;
  StartAndOpen({"--period", "250", "--frames", std::to_string(kFrames), "--split-pause",
                std::to_string(c.pauseMs), "--temp", "25.3", "--rh", "45.6"});
  ASSERT_TRUE(TickUntil([&] { return CountLines(ReadLog(log_), "tx", "data") == kFrames; }));
  ASSERT_TRUE(TickUntilQuiet());
  const auto log = ReadLog(log_);
  ASSERT_EQ(CountLines(log, "tx-part"), kFrames);
  EXPECT_EQ(ops_.Count("Read"), kFrames * c.readsPerFrame);
  // A pause past the silence ends each head as a failed frame; its tail, which
  // starts with a digit, is a run of no frame.
  EXPECT_EQ(dialog_.ascii, kFrames);
  if (c.readsPerFrame == 1) {
    EXPECT_EQ(dialog_.view.parsed, std::vector<std::string>(kFrames, TwoValues(FixedReadings())));
  } else {
    EXPECT_TRUE(dialog_.view.parsed.empty());
    EXPECT_EQ(dialog_.view.turns, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Pauses, SplitFrames, ::testing::Values(SplitCase{100, 2}, SplitCase{5, 1}),
                         [](const auto& p) { return "Pause" + std::to_string(p.param.pauseMs) + "ms"; });

// --- frames written together ---

// The simulator writes each data frame twice in one write (and, in mode 1,
// the start of a third, cut off): the frames settle as one read, and each
// whole frame is parsed and published on its own; the cut one fails.
class BurstFrames : public EndToEnd, public ::testing::WithParamInterface<int> {};

TEST_P(BurstFrames, BothFramesOfOneWriteAreParsed) {
  const int mode = GetParam();
  const module::Readings r = FixedReadings();
  const std::size_t one = module::BuildDataFrame(mode, r).size();
  const std::size_t cut = mode == 1 ? 5 : 0;
  const std::size_t perWrite = mode == 1 ? 3 : 2;  // records per write
  StartAndOpen({"--period", "150", "--start-mode", std::to_string(mode), "--temp", "25.3", "--rh",
                "45.6", "--burst", std::to_string(2 * one + cut)});
  ASSERT_TRUE(TickUntil([&] { return published_.records.size() >= 2 * perWrite; }));
  ASSERT_TRUE(TickUntilQuiet(3));
  const auto& recs = published_.records;
  ASSERT_EQ(recs.size() % perWrite, 0u);
  const std::size_t writes = recs.size() / perWrite;
  EXPECT_EQ(static_cast<std::size_t>(ops_.Count("Read")), writes) << "one read per write";
  EXPECT_EQ(CountLines(ReadLog(log_), "tx", "burst"), static_cast<int>(writes));

  const std::string want = mode == 0 ? TwoValues(r) : FiveValues(r);
  EXPECT_EQ(dialog_.view.parsed, std::vector<std::string>(2 * writes, want));
  EXPECT_EQ(dialog_.view.turns, static_cast<int>(2 * writes));
  EXPECT_EQ(dialog_.ascii + dialog_.binary, static_cast<int>(recs.size()));
  const module::Frame frame = module::BuildDataFrame(mode, r);
  for (std::size_t i = 0; i < recs.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(recs[i].kind, stream::Kind::Data);
    if (i % perWrite == 2) {  // the cut frame
      EXPECT_EQ(recs[i].check, stream::Check::Bad);
      EXPECT_EQ(recs[i].raw.size(), cut);
      continue;
    }
    EXPECT_TRUE(recs[i].Passed());
    EXPECT_EQ(recs[i].raw, frame);
    EXPECT_EQ(*recs[i].T, r.T);
    EXPECT_EQ(*recs[i].RH, r.RH);
  }
  const stream::LinkStats& stats = records_.Stats();
  EXPECT_EQ(stats.framesOk, 2 * writes);
  EXPECT_EQ(stats.framesBad, mode == 1 ? writes : 0u);
}

INSTANTIATE_TEST_SUITE_P(Modes, BurstFrames, ::testing::Values(0, 1, 2));

// --- the module hangs up ---

TEST_F(EndToEnd, HangUpLeavesTheToolTickingWithOneStatusQueryPerTick) {
  StartAndOpen({"--period", "100", "--hangup-after", "2"});
  ASSERT_TRUE(TickUntil([&] { return sim_.WaitExit(0); }));
  EXPECT_TRUE(sim_.ExitedCleanly());
  EXPECT_EQ(CountLines(ReadLog(log_), "event", "hangup"), 1);
  TickUntilQuiet(2);
  const int ascii = dialog_.ascii;
  ops_.ClearCalls();
  constexpr int kTicks = 25;
  for (int i = 0; i < kTicks; ++i) Tick();
  EXPECT_EQ(ops_.Count("Status"), kTicks);
  EXPECT_EQ(ops_.Calls().size(), static_cast<std::size_t>(kTicks)) << "nothing but the status query";
  EXPECT_EQ(dialog_.ascii, ascii);
  serial::PortSlot* slot = serial::OpenSlot0();
  ASSERT_NE(slot, nullptr) << "the port stays open";
  EXPECT_EQ(serial::PortInQueue(slot, protocol::kReadLimit), 0u);
  EXPECT_EQ(protocol::Poller().lastCount, 0u);
}

}  // namespace
}  // namespace kova
