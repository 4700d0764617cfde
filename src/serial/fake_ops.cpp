// Scriptable fake and counting wrapper of the serial platform operations.
#include "serial/fake_ops.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kova::serial {
namespace {

std::string Num(std::uint64_t v) { return std::to_string(v); }

// Uppercase without leading zeros: 15 gives "0xF". The longest result, "0xFFFFFFFF", is 10
// characters and fits the buffer.
std::string Hex(std::uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%X", v);
  return b;
}

// Matches the bare name or the name followed by a space, so "GlobalAlloc" counts "GlobalAlloc 80"
// but a longer name that merely starts the same is not counted.
int CountIn(const std::vector<std::string>& calls, const std::string& name) {
  return static_cast<int>(std::count_if(calls.begin(), calls.end(), [&](const std::string& c) {
    return c == name || c.rfind(name + " ", 0) == 0;
  }));
}

}  // namespace

FakeOps::FakeOps() = default;

// Entries stay in the map, yet fire at most once because the count in `seen_` only grows. An
// occurrence that has already passed never fires, and naming the same one again replaces its
// error.
void FakeOps::Fail(const std::string& name, int occurrence, std::uint32_t error) {
  failOnce_[{name, occurrence}] = error;
}
void FakeOps::FailAlways(const std::string& name) { failAlways_.insert(name); }
// Undoes FailAlways only; single failures set by Fail remain due.
void FakeOps::Heal(const std::string& name) { failAlways_.erase(name); }

void FakeOps::Arrive(const std::string& bytes) {
  for (char c : bytes) input.push_back(static_cast<std::uint8_t>(c));
}

// Replaces whatever is left of an earlier script.
void FakeOps::ScriptInQueue(std::vector<std::uint32_t> counts) {
  scriptedInQueue_.assign(counts.begin(), counts.end());
}

// The setting lasts: later ReadFile calls go pending too, not just the next one. With 0 the first
// GetOverlappedResult completes the read; a negative value makes reads complete at once again.
void FakeOps::SetReadPending(int incompleteWaits) { readIncomplete_ = incompleteWaits; }
void FakeOps::SetWritePending(int incompleteWaits) { writeIncomplete_ = incompleteWaits; }
void FakeOps::SetWriteReportCount(std::uint32_t count) {
  // A flag of its own, so that a reported count of 0 can be scripted.
  writeCountSet_ = true;
  writeReportCount_ = count;
}

std::vector<std::string> FakeOps::CallNames() const {
  std::vector<std::string> names;
  names.reserve(calls_.size());
  for (const std::string& c : calls_) names.push_back(c.substr(0, c.find(' ')));
  return names;
}

int FakeOps::Count(const std::string& name) const { return CountIn(calls_, name); }

// The call is recorded before the script is consulted, so failed calls show up in Calls and Count.
// The occurrence number comes from `seen_`, which ClearCalls does not reset. A single failure is
// looked up before a lasting one, so its own error code wins when both apply. On success the last
// error is left as it was.
bool FakeOps::Enter(const std::string& name, const std::string& args) {
  calls_.push_back(args.empty() ? name : name + " " + args);
  const int n = ++seen_[name];
  if (const auto once = failOnce_.find({name, n}); once != failOnce_.end()) {
    lastError_ = once->second;
    return false;
  }
  if (failAlways_.count(name) != 0) {
    lastError_ = kErrorGenFailure;
    return false;
  }
  return true;
}

// Callers test Enter first, so a call on a closed handle is still recorded, and a scripted error
// is not overwritten by the one set here.
bool FakeOps::CheckPort(PortHandle port) {
  if (ports_.count(port) != 0) return true;
  lastError_ = kErrorGenFailure;  // a call on a handle that is not open
  return false;
}

void* FakeOps::GlobalAlloc(std::size_t bytes) {
  if (!Enter("GlobalAlloc", Num(bytes))) return nullptr;
  // The block is zero-filled, and its size is kept so that GlobalFree can record it.
  void* block = std::calloc(1, bytes);
  if (block != nullptr) blocks_[block] = bytes;
  return block;
}

void FakeOps::GlobalFree(void* block) {
  auto it = blocks_.find(block);
  // A block this fake did not hand out, or one already freed, is recorded as "unknown" and left
  // alone, so a double free shows in the record instead of damaging the heap. Enter's result is
  // ignored: a scripted failure does not keep the block alive.
  Enter("GlobalFree", it != blocks_.end() ? Num(it->second) : std::string("unknown"));
  if (it != blocks_.end()) {
    blocks_.erase(it);
    std::free(block);
  }
}

EventHandle FakeOps::CreateEventA() {
  if (!Enter("CreateEventA")) return 0;
  const EventHandle e = nextEvent_++;
  events_.insert(e);
  return e;
}

PortHandle FakeOps::CreateFileA(const char* devicePath) {
  // The path is turned into a std::string for the record, so it must not be null.
  if (!Enter("CreateFileA", devicePath)) return kInvalidPort;
  // Handle numbers are not reused, so a handle closed earlier still fails CheckPort after the port
  // is opened again.
  const PortHandle p = nextPort_++;
  ports_.insert(p);
  return p;
}

bool FakeOps::SetupComm(PortHandle port, std::uint32_t inQueue, std::uint32_t outQueue) {
  if (!Enter("SetupComm", Num(inQueue) + "," + Num(outQueue)) || !CheckPort(port)) return false;
  setupIn = inQueue;
  setupOut = outQueue;
  return true;
}

bool FakeOps::PurgeComm(PortHandle port, std::uint32_t flags) {
  if (!Enter("PurgeComm", Hex(flags)) || !CheckPort(port)) return false;
  // Only the receive-clear flag has an effect; other flags are just recorded, and `written` keeps
  // its bytes.
  if ((flags & kPurgeRxClear) != 0) input.clear();
  return true;
}

bool FakeOps::SetCommTimeouts(PortHandle port, const CommTimeouts& t) {
  if (!Enter("SetCommTimeouts") || !CheckPort(port)) return false;
  timeouts = t;
  return true;
}

bool FakeOps::GetCommState(PortHandle port, LineSettings& settings) {
  if (!Enter("GetCommState") || !CheckPort(port)) return false;
  // Settings given to SetCommState are not read back here: the test sets `reported` itself.
  settings = reported;
  return true;
}

bool FakeOps::SetCommState(PortHandle port, const LineSettings& settings) {
  if (!Enter("SetCommState") || !CheckPort(port)) return false;
  applied = settings;
  // Applying settings also moves the lines: a control mode other than enable leaves the line
  // false, whatever an earlier escape set.
  dtr = settings.fDtrControl == kDtrControlEnable;
  rts = settings.fRtsControl == kRtsControlEnable;
  return true;
}

bool FakeOps::EscapeCommFunction(PortHandle port, EscapeFunction function) {
  if (!Enter("EscapeCommFunction", EscapeName(function)) || !CheckPort(port)) return false;
  switch (function) {
    case EscapeFunction::kSetDtr: dtr = true; break;
    case EscapeFunction::kClrDtr: dtr = false; break;
    case EscapeFunction::kSetRts: rts = true; break;
    case EscapeFunction::kClrRts: rts = false; break;
  }
  return true;
}

bool FakeOps::SetCommMask(PortHandle port, std::uint32_t mask) {
  return Enter("SetCommMask", Num(mask)) && CheckPort(port);
}

bool FakeOps::ClearCommError(PortHandle port, std::uint32_t* errors, ComStat* stat) {
  if (!Enter("ClearCommError") || !CheckPort(port)) return false;
  if (errors != nullptr) *errors = 0;
  std::uint32_t count = static_cast<std::uint32_t>(input.size());
  // A scripted count is used up only by a call that gets this far, not by a failing one. With {5,
  // 0} scripted and 3 bytes queued, successive calls report 5, 0 and then 3.
  if (!scriptedInQueue_.empty()) {
    count = scriptedInQueue_.front();
    scriptedInQueue_.pop_front();
  }
  if (stat != nullptr) *stat = ComStat{count};
  return true;
}

// Moves bytes from the front of the queue into `buffer`: asked for 10 with 3 queued it returns 3,
// and with none queued 0.
std::uint32_t FakeOps::Take(std::uint8_t* buffer, std::uint32_t count) {
  const std::uint32_t n = std::min(count, static_cast<std::uint32_t>(input.size()));
  for (std::uint32_t i = 0; i < n; ++i) {
    buffer[i] = input.front();
    input.pop_front();
  }
  return n;
}

bool FakeOps::ReadFile(PortHandle port, std::uint8_t* buffer, std::uint32_t count,
                       std::uint32_t* done, Overlapped& overlapped) {
  (void)overlapped;
  if (!Enter("ReadFile", Num(count)) || !CheckPort(port)) return false;
  const std::uint32_t n = Take(buffer, count);
  // In pending mode the bytes are already in `buffer` and gone from the queue; only their number
  // is held back, for GetOverlappedResult to deliver. Bytes arriving later are not added to this
  // read.
  if (readIncomplete_ >= 0) {
    readPending_ = Pending{true, readIncomplete_, n};
    lastError_ = kErrorIoPending;
    return false;
  }
  if (done != nullptr) *done = n;
  return true;
}

ReadWaitResult FakeOps::ReadWait(PortHandle port, std::uint8_t* buffer, std::uint32_t count,
                                std::int32_t timeoutMs, std::uint32_t* done, Overlapped&) {
  // Set first, so that every outcome except kBytes reports 0.
  if (done != nullptr) *done = 0;
  // kInvalidPort is allowed here: such a call can end by a wake or a timeout, and ignores queued
  // bytes and a hang-up.
  const bool noPort = port == kInvalidPort;
  if (!Enter("ReadWait", std::to_string(timeoutMs)) || (!noPort && !CheckPort(port))) {
    return ReadWaitResult::kFailed;
  }
  // Nothing really sleeps; `onWait` stands in for the passing time. This line and the next exclude
  // each other, so it runs at most once per call. The state is examined after it, since it may add
  // bytes, wake the wait or hang up.
  if (!noPort && input.empty() && !woken_ && !hungUp_ && onWait) onWait(timeoutMs);
  if (noPort && !woken_ && onWait) onWait(timeoutMs);
  // Bytes come before a wake, and a wake before a hang-up. Data that arrived before the loss is
  // thus still delivered, and a wake that was outrun by bytes stays set for the next call.
  if (!noPort && !input.empty()) {
    const std::uint32_t n = Take(buffer, count);
    if (done != nullptr) *done = n;
    return ReadWaitResult::kBytes;
  }
  if (woken_) {
    woken_ = false;
    return ReadWaitResult::kWoken;
  }
  // The hang-up is not cleared, so later waits on the port fail too once the queue is empty and no
  // wake is due.
  if (!noPort && hungUp_) {
    lastError_ = kErrorBrokenPipe;
    return ReadWaitResult::kFailed;
  }
  return ReadWaitResult::kTimeout;
}

// A flag, not a count: several wakes before a ReadWait end only one wait.
void FakeOps::WakeReadWait() { woken_ = true; }

bool FakeOps::WriteFile(PortHandle port, const std::uint8_t* buffer, std::uint32_t count,
                        std::uint32_t* done, Overlapped& overlapped) {
  (void)overlapped;
  if (!Enter("WriteFile", Num(count)) || !CheckPort(port)) return false;
  // All bytes are kept even when a smaller count is reported: writing 10 with a report count of 4
  // adds 10 bytes here and yields 4 in `done`.
  written.append(reinterpret_cast<const char*>(buffer), count);
  const std::uint32_t n = writeCountSet_ ? writeReportCount_ : count;
  if (writeIncomplete_ >= 0) {
    writePending_ = Pending{true, writeIncomplete_, n};
    lastError_ = kErrorIoPending;
    return false;
  }
  if (done != nullptr) *done = n;
  return true;
}

bool FakeOps::GetOverlappedResult(PortHandle port, Overlapped& overlapped, std::uint32_t* done,
                                  bool wait) {
  (void)wait;
  // At most one operation is ever pending: it says which record is waited for.
  Pending& p = readPending_.active ? readPending_ : writePending_;
  // With nothing pending the write record is the one chosen, so the call is recorded as "write"
  // before it fails.
  const std::string which = readPending_.active ? "read" : "write";
  (void)overlapped;
  if (!Enter("GetOverlappedResult", which) || !CheckPort(port)) {
    // A failure here drops the pending operation; asking again finds nothing active and fails with
    // kErrorGenFailure.
    p.active = false;
    return false;
  }
  if (!p.active) {
    lastError_ = kErrorGenFailure;
    return false;
  }
  // After SetReadPending(2) two calls end here and the third delivers the count. `wait` is
  // ignored, so a call that asks to block gets the incomplete error as well.
  if (p.incompleteLeft > 0) {
    --p.incompleteLeft;
    lastError_ = kErrorIoIncomplete;
    return false;
  }
  p.active = false;
  if (done != nullptr) *done = p.count;
  return true;
}

bool FakeOps::CloseHandle(std::intptr_t handle) {
  if (ports_.count(handle) != 0) {
    // The handle is forgotten even when the script fails the call, so LivePorts and LiveEvents go
    // down either way and a second close counts as "unknown".
    const bool ok = Enter("CloseHandle", "port");
    ports_.erase(handle);
    return ok;
  }
  if (events_.count(handle) != 0) {
    const bool ok = Enter("CloseHandle", "event");
    events_.erase(handle);
    return ok;
  }
  Enter("CloseHandle", "unknown");
  // Set after Enter, so it replaces an error scripted for this call.
  lastError_ = kErrorGenFailure;
  return false;
}

// --- CountingOps ---

void CountingOps::Note(const std::string& name, const std::string& args) {
  // Callers note the call before forwarding it, so one that fails in the inner ops is counted as
  // well.
  calls_.push_back(args.empty() ? name : name + " " + args);
}
int CountingOps::Count(const std::string& name) const { return CountIn(calls_, name); }

void* CountingOps::GlobalAlloc(std::size_t bytes) {
  Note("GlobalAlloc", Num(bytes));
  return inner_.GlobalAlloc(bytes);
}
void CountingOps::GlobalFree(void* block) {
  // The wrapper keeps no table of block sizes, so it has none to record.
  Note("GlobalFree");
  inner_.GlobalFree(block);
}
EventHandle CountingOps::CreateEventA() {
  Note("CreateEventA");
  return inner_.CreateEventA();
}
PortHandle CountingOps::CreateFileA(const char* devicePath) {
  Note("CreateFileA", devicePath);
  return inner_.CreateFileA(devicePath);
}
bool CountingOps::SetupComm(PortHandle port, std::uint32_t inQueue, std::uint32_t outQueue) {
  Note("SetupComm", Num(inQueue) + "," + Num(outQueue));
  return inner_.SetupComm(port, inQueue, outQueue);
}
bool CountingOps::PurgeComm(PortHandle port, std::uint32_t flags) {
  Note("PurgeComm", Hex(flags));
  return inner_.PurgeComm(port, flags);
}
bool CountingOps::SetCommTimeouts(PortHandle port, const CommTimeouts& t) {
  Note("SetCommTimeouts");
  return inner_.SetCommTimeouts(port, t);
}
bool CountingOps::GetCommState(PortHandle port, LineSettings& settings) {
  Note("GetCommState");
  return inner_.GetCommState(port, settings);
}
bool CountingOps::SetCommState(PortHandle port, const LineSettings& settings) {
  Note("SetCommState");
  return inner_.SetCommState(port, settings);
}
bool CountingOps::EscapeCommFunction(PortHandle port, EscapeFunction function) {
  Note("EscapeCommFunction", EscapeName(function));
  return inner_.EscapeCommFunction(port, function);
}
bool CountingOps::SetCommMask(PortHandle port, std::uint32_t mask) {
  Note("SetCommMask", Num(mask));
  return inner_.SetCommMask(port, mask);
}
bool CountingOps::ClearCommError(PortHandle port, std::uint32_t* errors, ComStat* stat) {
  Note("ClearCommError");
  return inner_.ClearCommError(port, errors, stat);
}
ReadWaitResult CountingOps::ReadWait(PortHandle port, std::uint8_t* buffer, std::uint32_t count,
                                    std::int32_t timeoutMs, std::uint32_t* done,
                                    Overlapped& overlapped) {
  Note("ReadWait", std::to_string(timeoutMs));
  return inner_.ReadWait(port, buffer, count, timeoutMs, done, overlapped);
}

bool CountingOps::ReadFile(PortHandle port, std::uint8_t* buffer, std::uint32_t count,
                           std::uint32_t* done, Overlapped& overlapped) {
  Note("ReadFile", Num(count));
  return inner_.ReadFile(port, buffer, count, done, overlapped);
}
bool CountingOps::WriteFile(PortHandle port, const std::uint8_t* buffer, std::uint32_t count,
                            std::uint32_t* done, Overlapped& overlapped) {
  Note("WriteFile", Num(count));
  return inner_.WriteFile(port, buffer, count, done, overlapped);
}
bool CountingOps::GetOverlappedResult(PortHandle port, Overlapped& overlapped, std::uint32_t* done,
                                      bool wait) {
  // Whether a read or a write is awaited is not known here, so the bare name is recorded; Count
  // still finds it, as CountIn accepts a name without arguments.
  Note("GetOverlappedResult");
  return inner_.GetOverlappedResult(port, overlapped, done, wait);
}
bool CountingOps::CloseHandle(std::intptr_t handle) {
  // Port and event closes look the same in this record, unlike in the fake's.
  Note("CloseHandle");
  return inner_.CloseHandle(handle);
}

}  // namespace kova::serial
