// libFuzzer target: the program's receive path (the poll, the settled frame
// stream, the parsers showing each record) over the fake port gives, for any
// chunking of a byte stream into arrivals and any ticks between them, the
// records the splitter alone gives (tests/stream/settled_reference.h), and the
// panes end on what the parsers show for those records.
//
// Input: a sequence of arrivals, each a control byte and then its bytes: the
// low five bits of the control byte plus one are the arrival's length, its
// top three bits the ticks before the next arrival (0: the next one comes
// before the same tick). After the last, ticks until all is read and the
// silence has passed.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "protocol/receive_poller.h"
#include "protocol/response_parser.h"
#include "support/fake_ops.h"
#include "serial/port_channel.h"
#include "stream/link_stats.h"
#include "stream/settled_reference.h"

namespace {

using namespace kova;
using stream::MonoTime;

void Require(bool condition) {
  if (!condition) std::abort();
}

struct Panes : protocol::FrameView {
  void SetRawText(const char* t) override { raw = t; }
  void SetParsedText(const char* t) override { parsed = t; }
  void ShowMessage(const char* t) override { message = t; }
  void ActivityIndicator() override { ++turns; }
  protocol::DeviceReadings& Readings() override { return readings; }
  std::string raw, parsed, message;
  int turns = 0;
  protocol::DeviceReadings readings;
};

// The poll's target as the main dialog is one.
struct Dialog : protocol::PollTarget, stream::RecordObserver {
  Dialog() { hub.Add(this); }
  void Counted(std::uint32_t count) override { stream.Counted(count, now); }
  void Received(std::uint8_t* block, std::uint32_t n) override { stream.Settled(block, n, now); }
  void OnRecord(const stream::FrameRecord& r) override {
    records.push_back(stream::test::Describe(r));
    stream::ParseRecord(panes, r, serial::OpenSlot0()->rxBuffer, serial::kReceiveBufferSize);
  }
  stream::RecordHub hub;
  stream::FrameStream stream{hub, stream::kSettledSilence};
  MonoTime now{};
  Panes panes;
  std::vector<std::string> records;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr auto kTick = std::chrono::milliseconds(10);
  serial::ScopedFakeOps fake;
  protocol::ResetPollerForTests();
  Require(serial::PortOpen(0, 3, nullptr) == serial::kOpenOk);
  Dialog dialog;
  auto tick = [&] {
    dialog.now += kTick;
    protocol::PollReceive(dialog);
  };

  std::string all;
  std::vector<MonoTime> arrivedBy;
  for (std::size_t at = 0; at < size;) {
    const std::uint8_t control = data[at++];
    const std::size_t n = std::min<std::size_t>(1 + (control & 31u), size - at);
    const std::string bytes(reinterpret_cast<const char*>(data) + at, n);
    at += n;
    fake->Arrive(bytes);
    all += bytes;
    arrivedBy.resize(all.size(), dialog.now + kTick);
    for (int i = 0; i < (control >> 5); ++i) tick();
  }
  // Everything is read within the limit's reads, then the silence passes.
  for (std::size_t i = 0; i < 12 + all.size() / protocol::kReadLimit; ++i) tick();

  std::vector<std::size_t> reads;
  std::size_t total = 0;
  for (const std::string& c : fake->Calls()) {
    if (c.rfind("Read ", 0) == 0) {
      reads.push_back(std::stoul(c.substr(5)));
      total += reads.back();
    }
  }
  Require(total == all.size());
  Require(!dialog.stream.Deadline());

  Panes expected;
  std::vector<std::uint8_t> buffer(serial::kReceiveBufferSize);
  std::vector<std::string> records;
  for (const stream::FrameRecord& r : stream::test::SettledReference(all, arrivedBy, reads)) {
    records.push_back(stream::test::Describe(r));
    stream::ParseRecord(expected, r, buffer.data(), buffer.size());
  }
  Require(dialog.records == records);
  Require(dialog.panes.raw == expected.raw && dialog.panes.parsed == expected.parsed &&
          dialog.panes.message == expected.message && dialog.panes.turns == expected.turns);
  protocol::ResetPollerForTests();
  return 0;
}
