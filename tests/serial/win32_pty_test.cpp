// The Win32 layer under wine through the real serial calls: COM<KOVA_TEST_COM>
// is a pseudo-terminal whose other end is tests/serial/pty_peer.py, which
// answers the lines written to it. Each case runs under its own peer (see
// CMakeLists.txt); the cases without a peer run on their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "protocol/receive_poller.h"
#include "recording_target.h"
#include "support/fake_ops.h"
#include "serial/port.h"
#include "serial/port_info.h"
#include "serial/port_names.h"
#include "serial/port_channel.h"

namespace kova::serial {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kBound = std::chrono::seconds(10);

int TestPort() {
  const char* v = std::getenv("KOVA_TEST_COM");
  return v != nullptr ? std::atoi(v) : 0;
}

class WinePty : public ::testing::Test {
 protected:
  void SetUp() override {
    port_ = TestPort();
    ASSERT_GT(port_, 0) << "run through pty_peer.py, which sets KOVA_TEST_COM";
  }
  void TearDown() override {
    ResetPortTableForTests();
    protocol::ResetPollerForTests();
    SetCurrentPorts(nullptr);
  }

  static void Send(PortSlot* s, const std::string& text) {
    text.copy(reinterpret_cast<char*>(s->txBuffer), text.size());
    s->txLength = static_cast<std::uint32_t>(text.size());
    ASSERT_EQ(PortWrite(s), 1);
  }

  // Counts and reads, as the poller does, until `n` bytes came or the bound
  // passed; every count stays within the limit.
  static std::string Receive(PortSlot* s, std::size_t n) {
    std::string got;
    const auto end = Clock::now() + kBound;
    while (got.size() < n && Clock::now() < end) {
      const std::uint32_t count = PortInQueue(s, 4096);
      EXPECT_LE(count, 4096u);
      if (count == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        continue;
      }
      const std::uint32_t r = PortRead(s, 4096);
      EXPECT_LE(r, count);
      got.append(reinterpret_cast<char*>(s->rxBuffer), r);
    }
    return got;
  }

  int port_ = 0;
};

TEST_F(WinePty, WriteReachesThePeerAndItsAnswerIsRead) {
  ASSERT_EQ(PortOpen(0, port_, nullptr), kOpenOk);
  PortSlot* s = OpenSlot0();
  ASSERT_NE(s, nullptr);
  Send(s, "line\n");  // as the device itself has them
  EXPECT_EQ(Receive(s, 25), "line 9600 8N1 raw noflow\n");
  Send(s, "echo $00a1 hello\n");
  EXPECT_EQ(Receive(s, 16), "got $00a1 hello\n");
  EXPECT_EQ(PortRead(s, 4096), 0u) << "nothing more waits";
  EXPECT_EQ(PortClose(0), 1);
  EXPECT_EQ(PortOpen(0, port_, nullptr), kOpenOk) << "opens again after a close";
}

TEST_F(WinePty, ManyBytesArriveOnceInOrder) {
  ASSERT_EQ(PortOpen(0, port_, nullptr), kOpenOk);
  PortSlot* s = OpenSlot0();
  ASSERT_NE(s, nullptr);
  Send(s, "send 10000\n");
  const std::string got = Receive(s, 10000);
  ASSERT_EQ(got.size(), 10000u);
  for (std::size_t i = 0; i < got.size(); ++i) {
    ASSERT_EQ(static_cast<unsigned char>(got[i]), i % 251) << "byte " << i;
  }
}

TEST_F(WinePty, PollerHandsOverAFrameWhole) {
  ASSERT_EQ(PortOpen(0, port_, nullptr), kOpenOk);
  Send(OpenSlot0(), "frame $ 23.5 45.0 9.8 10.0 11.2 3F\n");
  protocol::test::RecordingTarget target;
  protocol::Poller().mainDialog = &target;
  const auto end = Clock::now() + kBound;
  while (target.reads.empty() && Clock::now() < end) {
    protocol::PollTimerProc(nullptr, 0x113, 1, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));  // the timer period
  }
  ASSERT_EQ(target.reads.size(), 1u);
  EXPECT_EQ(target.reads[0], "$ 23.5 45.0 9.8 10.0 11.2 3F\r\n");
}

TEST_F(WinePty, PeerHangUpIsReportedOnceAndCostsOneStatusQueryPerTick) {
  CountingOps counting;
  SetCurrentPorts(&counting);
  ASSERT_EQ(PortOpen(0, port_, nullptr), kOpenOk);
  PortSlot* s = OpenSlot0();
  ASSERT_NE(s, nullptr);
  Send(s, "hangup\n");
  // The peer closes its end as soon as it has read the line: from then on a
  // write fails.
  const auto end = Clock::now() + kBound;
  s->txLength = 1;
  int written = 1;
  while ((written = PortWrite(s)) == 1 && Clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(written, 0) << "the peer's hang-up never reached the port";
  protocol::test::RecordingTarget target;
  counting.ClearCalls();
  for (int tick = 1; tick <= 20; ++tick) {
    protocol::PollReceive(target);
    EXPECT_EQ(counting.Count("Status"), tick + 1) << "the read of what was left queries too";
  }
  // The failure is acted on once: one read of what the port still held
  // (nothing), then the failure.
  EXPECT_EQ(counting.Count("Read"), 1);
  EXPECT_TRUE(target.reads.empty());
  EXPECT_EQ(target.failures.size(), 1u);
  EXPECT_EQ(PortInQueue(s, 4096), 0u);
  EXPECT_EQ(PortRead(s, 4096), 0u);
  EXPECT_EQ(PortClose(0), 1);
}

TEST_F(WinePty, MappedPortWithNothingBehindItDoesNotOpen) {
  // Windows refuses the open (4). Wine 8 hands out a handle for a mapped COM
  // port whose link leads nowhere and refuses its settings instead (5); both
  // leave a closed slot holding no port.
  const int result = PortOpen(0, port_, nullptr);
  EXPECT_TRUE(result == kOpenNoPort || result == kOpenSettingsRefused) << result;
  ASSERT_NE(Ports().entry[0], nullptr);
  EXPECT_EQ(Ports().entry[0]->state, 0);
  EXPECT_EQ(Ports().entry[0]->port, nullptr);
  EXPECT_EQ(PortClose(0), 1);
}

// No peer: ports the prefix does not map.
TEST(WineNoPort, UnmappedNumbersAreResultFour) {
  for (int n : {99, 200}) {
    EXPECT_EQ(PortOpen(0, n, nullptr), kOpenNoPort) << n;
    ASSERT_NE(Ports().entry[0], nullptr);
    EXPECT_EQ(Ports().entry[0]->port, nullptr);
    EXPECT_EQ(PortClose(0), 1);
  }
}

TEST(WineNoPort, NamesAreTheSystemsOwn) {
  // COM10 is mapped in the test prefix (scripts/wine-session.sh), COM99 is not.
  EXPECT_TRUE(PortNameExists("COM10"));
  EXPECT_FALSE(PortNameExists("COM99"));
  EXPECT_FALSE(PortNameExists("COM0"));
  EXPECT_FALSE(PortNameExists(nullptr));
  EXPECT_EQ(ResolvePortPath(12), "\\\\.\\COM12");
  const std::optional<PortInfo> com10 = DescribeComPort("COM10");
  ASSERT_TRUE(com10.has_value());
  EXPECT_EQ(PortListLine(*com10), "") << "a bare port: its path says no more than its name";
}

// Wine has no SetupAPI devices for its mapped ports: they are listed bare,
// from QueryDosDeviceA, in number order.
TEST(WineNoPort, ListedPortsAreTheSystemsNames) {
  const std::vector<PortInfo> ports = EnumeratePorts();
  auto find = [&](const char* name) {
    return std::find_if(ports.begin(), ports.end(), [&](const PortInfo& p) { return p.comName == name; });
  };
  ASSERT_NE(find("COM10"), ports.end());
  EXPECT_EQ(find("COM10")->devicePath, "\\\\.\\COM10");
  EXPECT_EQ(find("COM10")->identity, "");
  EXPECT_EQ(find("COM99"), ports.end());
  EXPECT_LT(find("COM3") - ports.begin(), find("COM10") - ports.begin());
  EXPECT_EQ(DescribeComPort("com10")->comName, "COM10");
  EXPECT_EQ(ExplainOpenFailure("\\\\.\\COM99").kind, OpenProblemKind::kMissing);
}

}  // namespace
}  // namespace kova::serial
