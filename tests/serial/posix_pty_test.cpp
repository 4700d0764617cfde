// The POSIX layer under the real channel, against pseudo-terminals: the test
// holds the master end, the channel opens the slave through a COMn link in a
// private ports folder.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <memory>
#include <thread>

#include "protocol/receive_poller.h"
#include "recording_target.h"
#include "support/fake_ops.h"
#include "serial/port.h"
#include "serial/port_channel.h"

namespace kova::serial {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
// The polling loops stop here and return what they have, so a stalled transfer ends in a failed
// check rather than a hang. Calls given kWaitForever are not covered by it.
constexpr auto kBound = std::chrono::seconds(5);

// Gives each test a fresh terminal pair and its own ports folder. The fixture keeps a slave
// descriptor of its own beside the one the channel opens: settings and input queue belong to the
// terminal, not the descriptor, so slave_ shows what the channel set or would find waiting.
class PtyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/kova-serial-test.XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    ASSERT_EQ(::setenv("KOVA_PORTS_DIR", dir_.c_str(), 1), 0);
    char name[128];
    ASSERT_EQ(::openpty(&master_, &slave_, name, nullptr, nullptr), 0);
    slaveName_ = name;
    // Raw mode has to be in place before any test writes. In canonical mode a text without a
    // newline, such as "stale", would not count as readable, and echo would send input back to the
    // master.
    termios tio{};
    ASSERT_EQ(::tcgetattr(master_, &tio), 0);
    ::cfmakeraw(&tio);
    ASSERT_EQ(::tcsetattr(master_, TCSANOW, &tio), 0);
    ASSERT_EQ(::tcgetattr(slave_, &tio), 0);
    ::cfmakeraw(&tio);
    ASSERT_EQ(::tcsetattr(slave_, TCSANOW, &tio), 0);
    // The helpers rely on a master that does not block: a write into a full queue has to return so
    // that the loop can check its deadline, or so that the same thread can go on to drain the
    // slave.
    ASSERT_EQ(::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK), 0);
    fs::create_symlink(slaveName_, dir_ + "/COM10");
  }

  void TearDown() override {
    // The port table, the poller and the current ops outlive a test, so an open port or a counting
    // wrapper left in place would reach the next one.
    ResetPortTableForTests();
    protocol::ResetPollerForTests();
    SetCurrentPorts(nullptr);
    // A test that hangs up closes the master itself and sets it to -1; without that, a descriptor
    // number already given back would be closed again here.
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
    ::unsetenv("KOVA_PORTS_DIR");
    // remove_all deletes the COMn links themselves and does not follow them to the device.
    fs::remove_all(dir_);
  }

  // Writes everything despite short or refused writes: off advances by what was accepted, and a
  // refusal sleeps 1 ms through a poll without descriptors. A failed ASSERT here leaves only this
  // helper; the calling test goes on.
  void PeerWrite(const std::string& bytes) {
    std::size_t off = 0;
    const auto end = Clock::now() + kBound;
    while (off < bytes.size() && Clock::now() < end) {
      const ssize_t r = ::write(master_, bytes.data() + off, bytes.size() - off);
      if (r > 0) off += static_cast<std::size_t>(r);
      else ::poll(nullptr, 0, 1);
    }
    ASSERT_EQ(off, bytes.size());
  }

  // Reads from the master until `n` bytes came or the bound passed.
  std::string PeerRead(std::size_t n) {
    std::string got;
    const auto end = Clock::now() + kBound;
    while (got.size() < n && Clock::now() < end) {
      pollfd pfd{master_, POLLIN, 0};
      ::poll(&pfd, 1, 50);
      // The buffer may take in more than the n bytes asked for, so surplus output from the channel
      // also makes the caller's comparison fail.
      char buf[512];
      const ssize_t r = ::read(master_, buf, sizeof buf);
      if (r > 0) got.append(buf, static_cast<std::size_t>(r));
    }
    return got;
  }

  // Counts the waiting input without consuming it. On timeout it returns the last count, which can
  // be below atLeast, so callers have to check the result.
  int WaitSlaveQueue(int atLeast) {
    int n = 0;
    const auto end = Clock::now() + kBound;
    while (Clock::now() < end) {
      if (::ioctl(slave_, FIONREAD, &n) == 0 && n >= atLeast) break;
      ::poll(nullptr, 0, 1);
    }
    return n;
  }

  std::string dir_;
  std::string slaveName_;
  int master_ = -1;
  int slave_ = -1;
};

TEST_F(PtyTest, OpenIsExclusiveAlsoForRootAndReleasedByClose) {
  ASSERT_EQ(PortOpen(0, 10, nullptr), kOpenOk);
  ASSERT_NE(OpenSlot0(), nullptr);
  // A second opener of the same device is refused, whoever it is.
  EXPECT_EQ(PortOpen(1, 10, nullptr), kOpenNoPort);
  // A refused open still leaves an entry in the table, closed and without a port, and PortClose on
  // such an entry returns 1 as well.
  ASSERT_NE(Ports().entry[1], nullptr);
  EXPECT_EQ(Ports().entry[1]->state, 0);
  EXPECT_EQ(Ports().entry[1]->port, nullptr);
  EXPECT_EQ(PortClose(1), 1);
  EXPECT_EQ(PortClose(0), 1);
  EXPECT_EQ(PortOpen(0, 10, nullptr), kOpenOk) << "the close released the port";
}

TEST_F(PtyTest, OpenAppliesRawNineSixHundredEightNOne) {
  ASSERT_EQ(PortOpen(0, 10, nullptr), kOpenOk) << "DTR and RTS fail on a pty and must not fail the open";
  termios tio{};
  ASSERT_EQ(::tcgetattr(slave_, &tio), 0);
  EXPECT_EQ(::cfgetospeed(&tio), static_cast<speed_t>(B9600));
  EXPECT_EQ(::cfgetispeed(&tio), static_cast<speed_t>(B9600));
  EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
  EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | ICRNL | ISTRIP), 0u);
  EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_EQ(tio.c_oflag & OPOST, 0u);
}

TEST_F(PtyTest, MissingOrUnusableDeviceIsResultFour) {
  // A link whose target does not exist, a link to something that is no tty,
  // and a number with neither link nor fixed-map device.
  fs::create_symlink(dir_ + "/nothing-here", dir_ + "/COM11");
  { std::FILE* f = std::fopen((dir_ + "/plain").c_str(), "w"); ASSERT_NE(f, nullptr); std::fclose(f); }
  fs::create_symlink(dir_ + "/plain", dir_ + "/COM12");
  for (int n : {11, 12, 200}) {
    EXPECT_EQ(PortOpen(0, n, nullptr), kOpenNoPort) << n;
    ASSERT_NE(Ports().entry[0], nullptr);
    EXPECT_EQ(Ports().entry[0]->port, nullptr);
    EXPECT_EQ(PortClose(0), 1);
  }
}

TEST_F(PtyTest, OpenDiscardsWhatWaitedBefore) {
  PeerWrite("stale");
  // All five bytes must be queued before the open. Otherwise the zero below could mean they had
  // not arrived yet, or late ones could be counted after the discard.
  ASSERT_EQ(WaitSlaveQueue(5), 5);
  ASSERT_EQ(PortOpen(0, 10, nullptr), kOpenOk);
  EXPECT_EQ(PortInQueue(OpenSlot0(), 4096), 0u);
}

TEST_F(PtyTest, BytesFromThePeerAreCountedAndReadOnceInOrder) {
  ASSERT_EQ(PortOpen(0, 10, nullptr), kOpenOk);
  PortSlot* s = OpenSlot0();
  ASSERT_NE(s, nullptr);
  std::string sent;
  // The pattern repeats every 251 bytes, which divides neither 1500 nor 4096, so a lost or doubled
  // block shows up: dropping 4096 bytes shifts the rest by 4096 % 251 = 80 places.
  for (int i = 0; i < 10000; ++i) sent += static_cast<char>(i * 7 % 251);
  std::string got;
  std::size_t off = 0;
  const auto end = Clock::now() + kBound;
  while (got.size() < sent.size() && Clock::now() < end) {
    if (off < sent.size()) {
      // Writing and reading take turns in one thread, so the 10000 bytes never have to fit the
      // terminal's queue at once. A refused write leaves off as it was and the same bytes are
      // offered next round.
      const ssize_t r = ::write(master_, sent.data() + off, std::min<std::size_t>(1500, sent.size() - off));
      if (r > 0) off += static_cast<std::size_t>(r);
    }
    const std::uint32_t count = PortInQueue(s, 4096);
    ASSERT_LE(count, 4096u);
    if (count == 0) {
      ::poll(nullptr, 0, 1);
      continue;
    }
    const std::uint32_t n = PortRead(s, 4096);
    ASSERT_LE(n, 4096u);
    got.append(reinterpret_cast<char*>(s->rxBuffer), n);
  }
  EXPECT_EQ(got.size(), sent.size());
  EXPECT_TRUE(got == sent) << "every byte once, in order";
}

TEST_F(PtyTest, WriteReachesThePeer) {
  ASSERT_EQ(PortOpen(0, 10, nullptr), kOpenOk);
  PortSlot* s = OpenSlot0();
  ASSERT_NE(s, nullptr);
  // Nine bytes that line processing could alter: with newline translation on output, "\n" would
  // reach the peer as "\r\n" and make ten.
  const std::string frame = "$00b\x01\x02\xff\r\n";
  frame.copy(reinterpret_cast<char*>(s->txBuffer), frame.size());
  s->txLength = static_cast<std::uint32_t>(frame.size());
  EXPECT_EQ(PortWrite(s), 1);
  EXPECT_EQ(PeerRead(frame.size()), frame);
}

TEST_F(PtyTest, ReadWithNothingWaitingEndsWithNothing) {
  ASSERT_EQ(PortOpen(0, 10, nullptr), kOpenOk);
  PortSlot* s = OpenSlot0();
  ASSERT_NE(s, nullptr);
  // Starts at a value no correct read leaves, so the zero below proves that Read stored its count.
  std::uint32_t done = 99;
  EXPECT_EQ(s->port->Read(s->rxBuffer, 10, &done), PortResult::kOk) << "a read does not wait";
  EXPECT_EQ(done, 0u);
  EXPECT_EQ(PortRead(s, 4096), 0u);
}

TEST_F(PtyTest, PollerHandsOverAFrameFromThePeerWhole) {
  ASSERT_EQ(PortOpen(0, 10, nullptr), kOpenOk);
  protocol::test::RecordingTarget target;
  const std::string frame = "$ 23.5 45.0 9.8 10.0 11.2 3F\r\n";
  PeerWrite(frame);
  const auto end = Clock::now() + kBound;
  while (target.reads.empty() && Clock::now() < end) {
    protocol::PollReceive(target);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));  // the timer period
  }
  ASSERT_EQ(target.reads.size(), 1u);
  EXPECT_EQ(target.reads[0], frame);
}

// The hang-up is kept on the slot at the first tick that meets it, with its
// words; every tick costs one status query, and the first also reads what the
// port still held (nothing) before the failure is handed over, once.
TEST_F(PtyTest, PeerHangUpIsKeptAtItsFirstTickAndCostsOneStatusQueryPerTick) {
  CountingOps counting;
  SetCurrentPorts(&counting);
  ASSERT_EQ(PortOpen(0, 10, nullptr), kOpenOk);
  PortSlot* s = OpenSlot0();
  ASSERT_NE(s, nullptr);
  protocol::test::RecordingTarget target;
  // A tick on the healthy line first: it shows error 0, so the error found later comes from the
  // hang-up.
  protocol::PollReceive(target);
  EXPECT_EQ(PortLastError(s), 0u);
  ASSERT_EQ(::close(master_), 0);
  master_ = -1;
  // Drops the calls made by the open and the healthy tick. From here tick 1 expects 2 status
  // queries and tick 20 expects 21, the one extra coming from the single read.
  counting.ClearCalls();
  for (int tick = 1; tick <= 20; ++tick) {
    protocol::PollReceive(target);
    EXPECT_EQ(counting.Count("Status"), tick + 1) << "the read of what was left queries too";
    EXPECT_EQ(PortLastError(s), kErrorBrokenPipe) << "tick " << tick;
  }
  EXPECT_EQ(LostReason(PortLastError(s), "status query"), "the device hung up");
  // The failure is acted on once: one read of what the port still held
  // (nothing), then the failure.
  EXPECT_EQ(counting.Count("Read"), 1);
  EXPECT_TRUE(target.reads.empty());
  EXPECT_EQ(target.failures.size(), 1u);
  EXPECT_EQ(PortInQueue(s, 4096), 0u);
  EXPECT_EQ(PortRead(s, 4096), 0u) << "a hung-up tty holds nothing more";
  // Only the length is set; what txBuffer holds does not matter for a write that has to fail.
  s->txLength = 3;
  EXPECT_EQ(PortWrite(s), 0) << "a write to a hung-up line fails";
  EXPECT_EQ(PortClose(0), 1);
}

// The event-driven read: it ends the moment bytes are in, on its timeout, on
// a wake (also one that came before it), or with the port lost on a hang-up.
TEST_F(PtyTest, WaitForBytesEndsOnBytesTimeoutWakeAndHangUp) {
  PortResult r = PortResult::kFailed;
  std::uint32_t error = 0;
  // Opens by device path, without a slot or a COMn link. The test owns this port, and it must stay
  // alive through the second open, which is refused because of it.
  std::unique_ptr<Port> port = OpenModulePort(slaveName_.c_str(), &r, &error);
  ASSERT_TRUE(port) << "a device path opens as it is: " << PortResultName(r);
  EXPECT_FALSE(OpenModulePort(slaveName_.c_str(), &r, &error));
  EXPECT_EQ(r, PortResult::kBusy) << "held by the first opener";
  EXPECT_EQ(error, kErrorSharingViolation);

  std::uint8_t buffer[64];
  std::uint32_t n = 99;
  EXPECT_EQ(port->WaitForBytes(buffer, sizeof buffer, 20, &n), PortResult::kTimeout);
  EXPECT_EQ(n, 0u);

  // The 50 ms delay lets the wait below begin first, so the bytes normally arrive while it is
  // blocked.
  std::thread peer([this] {
    ::poll(nullptr, 0, 50);
    PeerWrite("$ 25.0 50.0 00\r\n");
  });
  std::string got;
  const auto end = Clock::now() + kBound;
  // One wait may end with only part of the 16-byte line, so the pieces are joined until all are
  // there.
  while (got.size() < 16 && Clock::now() < end) {
    ASSERT_EQ(port->WaitForBytes(buffer, sizeof buffer, kWaitForever, &n), PortResult::kOk);
    got.append(reinterpret_cast<const char*>(buffer), n);
  }
  peer.join();
  EXPECT_EQ(got, "$ 25.0 50.0 00\r\n");

  // No one is waiting yet: the wake is kept and ends the next wait, which uses it up.
  CurrentPorts().WakeWaits();
  EXPECT_EQ(port->WaitForBytes(buffer, sizeof buffer, kWaitForever, &n), PortResult::kWoken)
      << "a wake before the wait ends it";
  std::thread waker([] {
    ::poll(nullptr, 0, 50);
    CurrentPorts().WakeWaits();
  });
  EXPECT_EQ(port->WaitForBytes(buffer, sizeof buffer, kWaitForever, &n), PortResult::kWoken);
  waker.join();
  // Running into the timeout shows that both earlier wakes were used up; one left over would give
  // kWoken here.
  EXPECT_EQ(CurrentPorts().IdleWait(10), PortResult::kTimeout);
  CurrentPorts().WakeWaits();
  EXPECT_EQ(CurrentPorts().IdleWait(kWaitForever), PortResult::kWoken);

  // The peer thread, which also uses master_, has been joined by now. The hang-up comes before the
  // wait starts, and even a wait without a timeout has to end on it.
  ASSERT_EQ(::close(master_), 0);
  master_ = -1;
  EXPECT_EQ(port->WaitForBytes(buffer, sizeof buffer, kWaitForever, &n), PortResult::kLost);
  EXPECT_EQ(port->LastError(), kErrorBrokenPipe);
  port->Close();
}

}  // namespace
}  // namespace kova::serial
