// Scriptable fake port system, for tests (library kova_serial_fake). It
// records every operation of its ports and its own in order, can make any
// one of them fail, and plays one line whose input queue the test fills.
//
//   kova::serial::ScopedFakeOps fake;        // installs the fake; the destructor
//                                            // closes what is left in the slot table
//                                            // and restores the native system
//   fake->Fail("Open");                      // the first Open fails (kNotFound)
//   fake->Fail("Allocate", 2);               // the second allocation fails
//   fake->Fail("Open", 3, kErrorAccessDenied);         // the third, held elsewhere (kBusy)
//   fake->Fail("Open", 1, PortResult::kNoReadSignal);  // a result of one's own
//   EXPECT_EQ(PortOpen(0, 3, nullptr), 4);
//   fake->Arrive("$00 ...\r\n");             // bytes now wait in the input queue
//   fake->Calls();                           // {"Allocate 48", "NewPort", "Open \\.\COM3", ...}
//
// Each record is the operation's name, then a space and its key argument
// when it has one:
//   Allocate <bytes>     Free <bytes>       NewPort            Open <path>
//   Configure            Status             Read <limit>       Wait <timeout ms, -1 none>
//   Write <count>        Close              IdleWait <ms>      WakeWaits
// Close is recorded only for a port that is open.
//
// A failing operation: Allocate and NewPort yield null; Open kNotFound (kBusy
// for kErrorAccessDenied or kErrorSharingViolation), Configure kRefused,
// Status and Wait kLost, Read and Write kFailed, unless Fail named a result;
// the port's LastError() gives the error (kErrorGenFailure unless named).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "serial/port.h"
#include "serial/port_channel.h"

namespace kova::serial {

class FakePort;

class FakeOps : public PortSystem {
 public:
  FakeOps();
  ~FakeOps() override;

  // --- script ---
  // The `occurrence`-th call (1 = first) of `name`, counted from the fake's
  // creation, fails with `error` (and the result that goes with the call).
  void Fail(const std::string& name, int occurrence = 1, std::uint32_t error = kErrorGenFailure);
  void Fail(const std::string& name, int occurrence, PortResult result,
            std::uint32_t error = kErrorGenFailure);
  // Every call of `name` from now on fails (e.g. Status once the converter
  // is unplugged).
  void FailAlways(const std::string& name);
  // Calls of `name` succeed again (the converter plugged back in).
  void Heal(const std::string& name);
  // Bytes the peer sent: they wait in the input queue until read.
  void Arrive(const std::string& bytes);
  // Queue counts that the next Status calls report, one each, in place of
  // the real queue length (reads still take the real bytes).
  void ScriptInQueue(std::vector<std::uint32_t> counts);
  // Wait: with nothing queued and no wake, `onWait` runs with the timeout
  // (the test may let bytes arrive, advance its clock, hang up); then queued
  // bytes are taken, else the wait ends as timed out.
  std::function<void(std::int32_t timeoutMs)> onWait;
  // Runs at every recorded call, with its record (a test looks at what the
  // program had done by an open or a close).
  std::function<void(const std::string& call)> onCall;
  // The other end hangs up: from now on Status reports kLost (still counting
  // what waits), and Wait reports kLost once nothing waits; reads still take
  // the bytes held (kErrorBrokenPipe).
  void HangUp() { hungUp_ = true; }

  // --- observation ---
  const std::vector<std::string>& Calls() const { return calls_; }
  std::vector<std::string> CallNames() const;   // names only
  int Count(const std::string& name) const;      // calls of `name` so far
  void ClearCalls() { calls_.clear(); }
  std::string written;                       // every byte Write took, in order
  std::deque<std::uint8_t> input;            // bytes waiting in the input queue
  bool dtr = false;                          // the line's modem outputs
  bool rts = false;
  bool configured = false;                   // the module's line applied since the open
  int LiveBlocks() const { return static_cast<int>(blocks_.size()); }  // allocated, not freed
  int LivePorts() const { return openPorts_; }                          // open, not closed
  int LiveObjects() const { return objects_; }                          // port objects not deleted

  // --- PortSystem ---
  std::unique_ptr<Port> NewPort() override;
  void WakeWaits() override;
  PortResult IdleWait(std::int32_t timeoutMs) override;
  void* Allocate(std::size_t bytes) override;
  void Free(void* block) override;

 private:
  friend class FakePort;
  struct Failure {
    PortResult result;
    std::uint32_t error;
    bool resultGiven;
  };
  // Records the call; the failure when the script makes it fail.
  const Failure* Enter(const std::string& name, const std::string& args = "");

  std::vector<std::string> calls_;
  std::map<std::string, int> seen_;
  std::map<std::pair<std::string, int>, Failure> failOnce_;
  std::set<std::string> failAlways_;
  Failure always_{PortResult::kFailed, kErrorGenFailure, false};
  std::deque<std::uint32_t> scriptedInQueue_;
  bool hungUp_ = false;
  bool woken_ = false;
  std::map<void*, std::size_t> blocks_;
  int openPorts_ = 0;
  int objects_ = 0;
};

// Installs a FakeOps as the current port system for its lifetime; on
// destruction it closes whatever is left in the slot table (through the
// fake) and restores the native system.
class ScopedFakeOps {
 public:
  ScopedFakeOps() { SetCurrentPorts(&fake_); }
  ~ScopedFakeOps() {
    ResetPortTableForTests();
    SetCurrentPorts(nullptr);
  }
  ScopedFakeOps(const ScopedFakeOps&) = delete;
  ScopedFakeOps& operator=(const ScopedFakeOps&) = delete;
  FakeOps* operator->() { return &fake_; }
  FakeOps& operator*() { return fake_; }

 private:
  FakeOps fake_;
};

// Forwards to another system (the native one by default) and records the
// operations of its ports as FakeOps does (Free without its size): counts
// the real operations, e.g. status queries per tick.
class CountingOps : public PortSystem {
 public:
  explicit CountingOps(PortSystem& inner = NativePorts()) : inner_(inner) {}
  const std::vector<std::string>& Calls() const { return calls_; }
  int Count(const std::string& name) const;
  void ClearCalls() { calls_.clear(); }
  void Note(const std::string& name, const std::string& args = "");

  std::unique_ptr<Port> NewPort() override;
  void WakeWaits() override { inner_.WakeWaits(); }
  PortResult IdleWait(std::int32_t timeoutMs) override;
  void* Allocate(std::size_t bytes) override;
  void Free(void* block) override;

 private:
  PortSystem& inner_;
  std::vector<std::string> calls_;
};

}  // namespace kova::serial
