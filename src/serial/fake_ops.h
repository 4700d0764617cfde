// Scriptable fake of the serial platform operations, for tests (library
// kova_serial_fake). It records every call in order, can make any one call
// fail, and plays a port whose input queue the test fills.
//
//   kova::serial::ScopedFakeOps fake;        // installs the fake; the destructor
//                                            // closes what is left in the slot table
//                                            // and restores the native ops
//   fake->Fail("CreateFileA");               // the first CreateFileA fails
//   fake->Fail("GlobalAlloc", 2);            // the second GlobalAlloc fails
//   fake->Fail("CreateFileA", 3, kErrorAccessDenied);  // the third, held elsewhere
//   EXPECT_EQ(PortOpen(0, 3, nullptr), 4);
//   fake->Arrive("$00 ...\r\n");             // bytes now wait in the input queue
//   fake->Calls();                           // {"GlobalAlloc 80", "CreateEventA", ...}
//
// Call names are the Win32 names; each record is the name, then a space and
// the key arguments when the call has any:
//   GlobalAlloc <bytes>           GlobalFree <bytes>           CreateEventA
//   CreateFileA <path>            SetupComm <in>,<out>         PurgeComm <flags as 0x%X>
//   SetCommTimeouts               GetCommState                 SetCommState
//   EscapeCommFunction <SETDTR|CLRDTR|CLRRTS|SETRTS>           SetCommMask <mask>
//   ClearCommError                ReadFile <count>             WriteFile <count>
//   GetOverlappedResult <read|write>                          CloseHandle <port|event>
//   ReadWait <timeout ms, -1 for none>                         WakeReadWait
// GetLastError is not recorded (it only tells why the previous call failed).
//
// A failing call: GlobalAlloc yields null, CreateEventA 0, CreateFileA
// kInvalidPort, the others false; GetLastError() gives kErrorGenFailure
// unless Fail named another code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "serial/platform_ops.h"

namespace kova::serial {

class FakeOps : public PlatformOps {
 public:
  FakeOps();

  // --- script ---
  // The `occurrence`-th call (1 = first) of `name`, counted from the fake's
  // creation, fails, with GetLastError() == `error`. May be given for
  // several calls.
  void Fail(const std::string& name, int occurrence = 1, std::uint32_t error = kErrorGenFailure);
  // Every call of `name` from now on fails (e.g. ClearCommError once the
  // converter is unplugged).
  void FailAlways(const std::string& name);
  // Calls of `name` succeed again (the converter plugged back in).
  void Heal(const std::string& name);
  // Bytes the peer sent: they wait in the input queue until read.
  void Arrive(const std::string& bytes);
  // Queue counts that the next ClearCommError calls report, one each, in
  // place of the real queue length (reads still take the real bytes).
  void ScriptInQueue(std::vector<std::uint32_t> counts);
  // ReadFile/WriteFile report ERROR_IO_PENDING; GetOverlappedResult then
  // reports ERROR_IO_INCOMPLETE `incompleteWaits` times before it completes.
  void SetReadPending(int incompleteWaits = 0);
  void SetWritePending(int incompleteWaits = 0);
  // WriteFile reports this many bytes written (fewer than asked, say).
  void SetWriteReportCount(std::uint32_t count);
  // ReadWait: with nothing queued and no wake, `onWait` runs with the
  // timeout (the test may let bytes arrive, advance its clock, hang up);
  // then queued bytes are taken, else the wait ends as timed out.
  std::function<void(std::int32_t timeoutMs)> onWait;
  // From now on ReadWait reports the port lost (GetLastError kErrorBrokenPipe).
  void HangUp() { hungUp_ = true; }
  // What GetCommState reports (zero-filled unless set).
  LineSettings reported{};

  // --- observation ---
  const std::vector<std::string>& Calls() const { return calls_; }
  std::vector<std::string> CallNames() const;           // names only
  int Count(const std::string& name) const;              // calls of `name` so far
  void ClearCalls() { calls_.clear(); }
  std::string written;                      // every byte WriteFile took, in order
  std::deque<std::uint8_t> input;           // bytes waiting in the input queue
  LineSettings applied{};                   // last SetCommState argument
  CommTimeouts timeouts{};                  // last SetCommTimeouts argument
  std::uint32_t setupIn = 0, setupOut = 0;  // last SetupComm arguments
  bool dtr = false;                         // line states after the escapes
  bool rts = false;
  int LiveBlocks() const { return static_cast<int>(blocks_.size()); }  // GlobalAlloc not yet freed
  int LiveEvents() const { return static_cast<int>(events_.size()); }
  int LivePorts() const { return static_cast<int>(ports_.size()); }
  static constexpr PortHandle kPortHandle = 0x1000;  // handle of the first CreateFileA

  // --- PlatformOps ---
  void* GlobalAlloc(std::size_t bytes) override;
  void GlobalFree(void* block) override;
  EventHandle CreateEventA() override;
  PortHandle CreateFileA(const char* devicePath) override;
  bool SetupComm(PortHandle port, std::uint32_t inQueue, std::uint32_t outQueue) override;
  bool PurgeComm(PortHandle port, std::uint32_t flags) override;
  bool SetCommTimeouts(PortHandle port, const CommTimeouts& t) override;
  bool GetCommState(PortHandle port, LineSettings& settings) override;
  bool SetCommState(PortHandle port, const LineSettings& settings) override;
  bool EscapeCommFunction(PortHandle port, EscapeFunction function) override;
  bool SetCommMask(PortHandle port, std::uint32_t mask) override;
  bool ClearCommError(PortHandle port, std::uint32_t* errors, ComStat* stat) override;
  bool ReadFile(PortHandle port, std::uint8_t* buffer, std::uint32_t count, std::uint32_t* done,
                Overlapped& overlapped) override;
  bool WriteFile(PortHandle port, const std::uint8_t* buffer, std::uint32_t count,
                 std::uint32_t* done, Overlapped& overlapped) override;
  bool GetOverlappedResult(PortHandle port, Overlapped& overlapped, std::uint32_t* done,
                           bool wait) override;
  std::uint32_t GetLastError() override { return lastError_; }
  bool CloseHandle(std::intptr_t handle) override;
  ReadWaitResult ReadWait(PortHandle port, std::uint8_t* buffer, std::uint32_t count,
                          std::int32_t timeoutMs, std::uint32_t* done,
                          Overlapped& overlapped) override;
  void WakeReadWait() override;

 private:
  // Records the call; false when the script makes it fail.
  bool Enter(const std::string& name, const std::string& args = "");
  bool CheckPort(PortHandle port);
  std::uint32_t Take(std::uint8_t* buffer, std::uint32_t count);

  struct Pending {
    bool active = false;
    int incompleteLeft = 0;
    std::uint32_t count = 0;
  };

  std::vector<std::string> calls_;
  std::map<std::string, int> seen_;
  std::map<std::pair<std::string, int>, std::uint32_t> failOnce_;  // the call -> its error
  std::set<std::string> failAlways_;
  std::deque<std::uint32_t> scriptedInQueue_;
  int readIncomplete_ = -1;   // -1: reads complete at once
  int writeIncomplete_ = -1;
  bool writeCountSet_ = false;
  std::uint32_t writeReportCount_ = 0;
  Pending readPending_, writePending_;
  std::uint32_t lastError_ = 0;
  bool hungUp_ = false;
  bool woken_ = false;
  std::map<void*, std::size_t> blocks_;
  std::set<std::intptr_t> events_;
  std::set<std::intptr_t> ports_;
  std::intptr_t nextEvent_ = 0x2000;
  std::intptr_t nextPort_ = kPortHandle;
};

// Installs a FakeOps as the current ops for its lifetime; on destruction it
// closes whatever is left in the slot table (through the fake) and restores
// the native ops.
class ScopedFakeOps {
 public:
  ScopedFakeOps() { SetCurrentOps(&fake_); }
  ~ScopedFakeOps() {
    ResetPortTableForTests();
    SetCurrentOps(nullptr);
  }
  ScopedFakeOps(const ScopedFakeOps&) = delete;
  ScopedFakeOps& operator=(const ScopedFakeOps&) = delete;
  FakeOps* operator->() { return &fake_; }
  FakeOps& operator*() { return fake_; }

 private:
  FakeOps fake_;
};

// Forwards every call to other ops (the native ones by default) and records
// it as FakeOps does (GlobalFree without its size): counts the real
// operations, e.g. status queries per tick.
class CountingOps : public PlatformOps {
 public:
  explicit CountingOps(PlatformOps& inner = NativeOps()) : inner_(inner) {}
  const std::vector<std::string>& Calls() const { return calls_; }
  int Count(const std::string& name) const;
  void ClearCalls() { calls_.clear(); }

  void* GlobalAlloc(std::size_t bytes) override;
  void GlobalFree(void* block) override;
  EventHandle CreateEventA() override;
  PortHandle CreateFileA(const char* devicePath) override;
  bool SetupComm(PortHandle port, std::uint32_t inQueue, std::uint32_t outQueue) override;
  bool PurgeComm(PortHandle port, std::uint32_t flags) override;
  bool SetCommTimeouts(PortHandle port, const CommTimeouts& t) override;
  bool GetCommState(PortHandle port, LineSettings& settings) override;
  bool SetCommState(PortHandle port, const LineSettings& settings) override;
  bool EscapeCommFunction(PortHandle port, EscapeFunction function) override;
  bool SetCommMask(PortHandle port, std::uint32_t mask) override;
  bool ClearCommError(PortHandle port, std::uint32_t* errors, ComStat* stat) override;
  bool ReadFile(PortHandle port, std::uint8_t* buffer, std::uint32_t count, std::uint32_t* done,
                Overlapped& overlapped) override;
  bool WriteFile(PortHandle port, const std::uint8_t* buffer, std::uint32_t count,
                 std::uint32_t* done, Overlapped& overlapped) override;
  bool GetOverlappedResult(PortHandle port, Overlapped& overlapped, std::uint32_t* done,
                           bool wait) override;
  std::uint32_t GetLastError() override { return inner_.GetLastError(); }
  bool CloseHandle(std::intptr_t handle) override;
  ReadWaitResult ReadWait(PortHandle port, std::uint8_t* buffer, std::uint32_t count,
                          std::int32_t timeoutMs, std::uint32_t* done,
                          Overlapped& overlapped) override;
  void WakeReadWait() override { inner_.WakeReadWait(); }

 private:
  void Note(const std::string& name, const std::string& args = "");
  PlatformOps& inner_;
  std::vector<std::string> calls_;
};

}  // namespace kova::serial
