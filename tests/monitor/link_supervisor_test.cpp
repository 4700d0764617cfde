// The reconnect state machine over a fake port: off by default (lost stays
// lost, nothing is closed or opened), on (closed at once, opened again every
// 250 ms until it is back), write failures, switching while lost or
// reconnecting, a port that did not open at start.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "monitor/link_supervisor.h"

namespace kova::monitor {
namespace {

using namespace std::chrono_literals;
using Clock = LinkSupervisor::Clock;

struct FakePort : LinkPort {
  bool open = true;
  bool statusOk = true;
  bool canReopen = false;
  int queries = 0, closes = 0, reopens = 0;
  PolledStatus polled = PolledStatus::kNotPolled;  // what the port's own poll found
  bool IsOpen() override { return open; }
  PolledStatus Polled(std::string& reason) override {
    if (polled == PolledStatus::kLost) reason = "the device was removed";
    return polled;
  }
  bool QueryStatus(std::string& reason) override {
    ++queries;
    if (!statusOk) reason = "I/O error";
    return statusOk;
  }
  void Close() override {
    ++closes;
    open = false;
  }
  bool Reopen() override {
    ++reopens;
    if (canReopen) {
      open = true;
      statusOk = true;
    }
    return canReopen;
  }
  std::string Name() override { return "COM3"; }
};

struct SupervisorTest : ::testing::Test {
  FakePort port;
  LinkSupervisor sup;
  Clock::time_point now{};
  std::vector<std::string> events;
  SupervisorTest() {
    sup.SetEventSink([this](LinkEvent e, const std::string& name, const std::string& reason) {
      events.push_back(std::string(e == LinkEvent::Open ? "open" : e == LinkEvent::Lost ? "lost" : "back") +
                       " " + name + (reason.empty() ? "" : ": " + reason));
    });
  }
  // Ticks every 100 ms for `d`.
  void Run(std::chrono::milliseconds d) {
    for (auto end = now + d; now < end;) {
      now += 100ms;
      sup.Tick(now);
    }
  }
};

TEST_F(SupervisorTest, OffByDefaultALostPortStaysLostAndIsLeftAlone) {
  sup.Start(port, now);
  EXPECT_FALSE(sup.Reconnect());
  EXPECT_EQ(sup.State(), LinkState::Open);
  Run(1s);
  // One status query every 250 ms, at the 100 ms ticks.
  EXPECT_GE(port.queries, 3);
  EXPECT_LE(port.queries, 4);
  port.statusOk = false;
  Run(1s);
  EXPECT_EQ(sup.State(), LinkState::Lost);
  Run(2s);
  EXPECT_EQ(port.closes, 0);
  EXPECT_EQ(port.reopens, 0);
  EXPECT_EQ(events, (std::vector<std::string>{"open COM3", "lost COM3: I/O error"}));
}

// While the port's own poll queries its status the supervisor asks for none,
// and a failure the poll met loses the port at the next tick; once nothing
// polls, its own query every 250 ms comes back.
TEST_F(SupervisorTest, APolledPortIsLostAtTheFirstTickAfterThePollsFailure) {
  port.polled = PolledStatus::kWorking;
  sup.Start(port, now);
  Run(1s);
  EXPECT_EQ(port.queries, 0);
  port.polled = PolledStatus::kNotPolled;
  Run(1s);
  EXPECT_GE(port.queries, 3) << "nothing polls: the fallback query";
  port.polled = PolledStatus::kLost;
  const int queries = port.queries;
  now += 100ms;
  sup.Tick(now);
  EXPECT_EQ(sup.State(), LinkState::Lost);
  EXPECT_EQ(port.queries, queries);
  EXPECT_EQ(events, (std::vector<std::string>{"open COM3", "lost COM3: the device was removed"}));
}

TEST_F(SupervisorTest, OnALostPortIsClosedAndOpenedAgainAsSoonAsItIsThere) {
  sup.SetReconnect(true, now);
  sup.Start(port, now);
  port.statusOk = false;
  Run(300ms);
  EXPECT_EQ(sup.State(), LinkState::Reconnecting);
  EXPECT_EQ(port.closes, 1);
  const int triesBefore = port.reopens;
  Run(2s);
  // Tried again at least every 500 ms while it is not there.
  EXPECT_GE(port.reopens - triesBefore, 4);
  EXPECT_EQ(sup.State(), LinkState::Reconnecting);
  port.canReopen = true;
  Run(300ms);
  EXPECT_EQ(sup.State(), LinkState::Open);
  EXPECT_EQ(events, (std::vector<std::string>{"open COM3", "lost COM3: I/O error", "back COM3"}));
  // Watched again once back.
  const int queries = port.queries;
  Run(1s);
  EXPECT_GT(port.queries, queries);
}

TEST_F(SupervisorTest, AFailedWriteLosesThePortToo) {
  sup.Start(port, now);
  sup.WriteFailed(now);
  EXPECT_EQ(sup.State(), LinkState::Lost);
  sup.WriteFailed(now);  // once lost, no second event
  EXPECT_EQ(events, (std::vector<std::string>{"open COM3", "lost COM3: a write failed"}));
}

TEST_F(SupervisorTest, SwitchingOnWhileLostReconnectsAndOffStopsTheRetries) {
  sup.Start(port, now);
  port.statusOk = false;
  Run(300ms);
  ASSERT_EQ(sup.State(), LinkState::Lost);
  sup.SetReconnect(true, now);
  EXPECT_EQ(port.closes, 1);
  EXPECT_EQ(sup.State(), LinkState::Reconnecting);
  sup.SetReconnect(false, now);
  EXPECT_EQ(sup.State(), LinkState::Lost);
  const int tries = port.reopens;
  Run(2s);
  EXPECT_EQ(port.reopens, tries);
}

TEST_F(SupervisorTest, APortThatDidNotOpenAtStartIsTriedWhileReconnectIsOn) {
  port.open = false;
  sup.Start(port, now);
  EXPECT_EQ(sup.State(), LinkState::NotOpen);
  Run(1s);
  EXPECT_EQ(port.reopens, 0);
  sup.SetReconnect(true, now);  // tried at once: not there yet
  EXPECT_EQ(sup.State(), LinkState::Reconnecting);
  sup.SetReconnect(false, now);
  EXPECT_EQ(sup.State(), LinkState::NotOpen) << "a port that was never open is not lost";
  port.canReopen = true;
  sup.SetReconnect(true, now);
  EXPECT_EQ(sup.State(), LinkState::Open);
  EXPECT_EQ(port.closes, 0);
  EXPECT_EQ(events, (std::vector<std::string>{"back COM3"}));
}

}  // namespace
}  // namespace kova::monitor
