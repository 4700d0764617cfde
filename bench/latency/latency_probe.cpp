// The tool's side of the latency benchmark: opens COMn through the real
// channel, ticks the receive poller every 10 ms on absolute CLOCK_MONOTONIC
// deadlines (as the window timer would), parses what arrives, and writes one
// JSON line per parsed-pane text with the time it was set, on the same clock
// as kova-sim's --log. In --idle mode it ticks a quiet port and reports the
// CPU time the ticking used (getrusage).
//
//   kova-latency-probe --com N --texts 250 --out FILE [--limit-s 120]
//   kova-latency-probe --com N --idle 60
#include <sys/resource.h>
#include <time.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "protocol/receive_poller.h"
#include "protocol/response_parser.h"
#include "serial/port_channel.h"
#include "stream/link_stats.h"
#include "text/com_name.h"
#include "text/json.h"

using namespace kova;

namespace {

constexpr long kTickNs = 10'000'000;

std::int64_t NowUs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

double CpuSeconds() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return s(ru.ru_utime) + s(ru.ru_stime);
}

// The main dialog's receive path without its window: the poll's counts and
// reads go into a settled frame stream, whose records the parsers show.
struct Probe : protocol::FrameView, protocol::PollTarget, stream::RecordObserver {
  Probe() { hub.Add(this); }
  void SetRawText(const char*) override {}
  void SetParsedText(const char* t) override {
    const std::int64_t now = NowUs();
    ++texts;
    if (out != nullptr) {
      std::fputs(text::JsonObject().Int("t_us", now).Text("parsed", t).Line().c_str(), out);
    }
  }
  void ShowMessage(const char*) override {}
  void ActivityIndicator() override {}
  protocol::DeviceReadings& Readings() override { return readings; }
  void Counted(std::uint32_t count) override { stream.Counted(count, std::chrono::steady_clock::now()); }
  void Received(std::uint8_t* block, std::uint32_t n) override {
    stream.Settled(block, n, std::chrono::steady_clock::now());
  }
  void OnRecord(const stream::FrameRecord& r) override {
    if (serial::PortSlot* slot = serial::OpenSlot0()) {
      stream::ParseRecord(*this, r, slot->rxBuffer, serial::kReceiveBufferSize);
    }
  }
  stream::RecordHub hub;
  stream::FrameStream stream{hub, stream::kSettledSilence};
  protocol::DeviceReadings readings;
  std::FILE* out = nullptr;
  long texts = 0;
};

void NextTick(timespec& t) {
  t.tv_nsec += kTickNs;
  if (t.tv_nsec >= 1'000'000'000) {
    t.tv_nsec -= 1'000'000'000;
    ++t.tv_sec;
  }
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) != 0) {
  }
}

}  // namespace

int main(int argc, char** argv) {
  int com = -1;
  long texts = 0, limitS = 120, idleS = 0;
  const char* outPath = nullptr;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--com") com = std::atoi(argv[i + 1]);
    else if (a == "--texts") texts = std::atol(argv[i + 1]);
    else if (a == "--limit-s") limitS = std::atol(argv[i + 1]);
    else if (a == "--idle") idleS = std::atol(argv[i + 1]);
    else if (a == "--out") outPath = argv[i + 1];
    else {
      std::fprintf(stderr, "kova-latency-probe: unknown option %s\n", a.c_str());
      return 2;
    }
  }
  if (com < 0 || (texts <= 0 && idleS <= 0)) {
    std::fprintf(stderr, "usage: kova-latency-probe --com N (--texts N --out FILE | --idle SECONDS)\n");
    return 2;
  }
  const int rc = serial::PortOpen(0, com, nullptr);
  if (rc != serial::kOpenOk) {
    std::fprintf(stderr, "kova-latency-probe: PortOpen(%s) gave %d\n", text::ComName(com).c_str(), rc);
    return 1;
  }
  Probe probe;
  if (outPath != nullptr) {
    probe.out = std::fopen(outPath, "w");
    if (probe.out == nullptr) return 1;
  }
  timespec tick{};
  clock_gettime(CLOCK_MONOTONIC, &tick);
  if (idleS > 0) {
    const long ticks = idleS * 100;
    const double cpu0 = CpuSeconds();
    const std::int64_t t0 = NowUs();
    for (long i = 0; i < ticks; ++i) {
      protocol::PollReceive(probe);
      NextTick(tick);
    }
    const double cpu = CpuSeconds() - cpu0;
    const double wall = static_cast<double>(NowUs() - t0) / 1e6;
    std::printf("idle: %ld ticks in %.1f s wall, CPU %.3f s (%.4f %% of one core), %ld texts\n", ticks, wall, cpu,
                100.0 * cpu / wall, probe.texts);
  } else {
    const std::int64_t end = NowUs() + static_cast<std::int64_t>(limitS) * 1000000;
    while (probe.texts < texts && NowUs() < end) {
      protocol::PollReceive(probe);
      NextTick(tick);
    }
    std::printf("texts: %ld\n", probe.texts);
  }
  if (probe.out != nullptr) std::fclose(probe.out);
  serial::PortClose(0);
  return 0;
}
