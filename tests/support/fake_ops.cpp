// Scriptable fake port system and the counting wrapper.
#include "support/fake_ops.h"

#include <algorithm>
#include <cstdlib>

namespace kova::serial {
namespace {

std::string Num(std::uint64_t v) { return std::to_string(v); }

int CountIn(const std::vector<std::string>& calls, const std::string& name) {
  return static_cast<int>(std::count_if(calls.begin(), calls.end(), [&](const std::string& c) {
    return c == name || c.rfind(name + " ", 0) == 0;
  }));
}

// The result a failing call gives when the script named none.
PortResult DefaultFailure(const std::string& name, std::uint32_t error) {
  if (name == "Open") {
    return error == kErrorAccessDenied || error == kErrorSharingViolation ? PortResult::kBusy
                                                                          : PortResult::kNotFound;
  }
  if (name == "Configure") return PortResult::kRefused;
  if (name == "Status" || name == "Wait") return PortResult::kLost;
  return PortResult::kFailed;
}

}  // namespace

// One port of the fake: the line of its system.
class FakePort final : public Port {
 public:
  explicit FakePort(FakeOps& f) : f_(f) { ++f_.objects_; }
  ~FakePort() override {
    Close();
    --f_.objects_;
  }

  PortResult Open(const char* path) override {
    if (const FakeOps::Failure* x = f_.Enter("Open", path)) return Failed("Open", *x);
    if (open_) return Fail(PortResult::kFailed, kErrorInvalidParameter);
    open_ = true;
    ++f_.openPorts_;
    f_.input.clear();  // what waited before the open is not ours
    f_.hungUp_ = false;
    f_.configured = false;
    return PortResult::kOk;
  }

  PortResult Configure() override {
    if (const FakeOps::Failure* x = f_.Enter("Configure")) return Failed("Configure", *x);
    if (!open_) return Fail(PortResult::kRefused, kErrorInvalidHandle);
    f_.configured = true;
    f_.dtr = true;
    f_.rts = false;
    return PortResult::kOk;
  }

  PortResult Status(std::uint32_t* waiting) override {
    *waiting = 0;
    if (const FakeOps::Failure* x = f_.Enter("Status")) return Failed("Status", *x);
    if (!open_) return Fail(PortResult::kFailed, kErrorInvalidHandle);
    std::uint32_t count = static_cast<std::uint32_t>(f_.input.size());
    if (!f_.scriptedInQueue_.empty()) {
      count = f_.scriptedInQueue_.front();
      f_.scriptedInQueue_.pop_front();
    }
    *waiting = count;
    if (f_.hungUp_) return Fail(PortResult::kLost, kErrorBrokenPipe);
    return PortResult::kOk;
  }

  PortResult Read(std::uint8_t* buffer, std::uint32_t limit, std::uint32_t* got) override {
    *got = 0;
    if (const FakeOps::Failure* x = f_.Enter("Read", Num(limit))) return Failed("Read", *x);
    if (!open_) return Fail(PortResult::kFailed, kErrorInvalidHandle);
    *got = Take(buffer, limit);
    return PortResult::kOk;
  }

  PortResult WaitForBytes(std::uint8_t* buffer, std::uint32_t limit, std::int32_t timeoutMs,
                          std::uint32_t* got) override {
    *got = 0;
    if (const FakeOps::Failure* x = f_.Enter("Wait", std::to_string(timeoutMs))) return Failed("Wait", *x);
    if (!open_) return Fail(PortResult::kFailed, kErrorInvalidHandle);
    if (f_.input.empty() && !f_.woken_ && !f_.hungUp_ && f_.onWait) f_.onWait(timeoutMs);
    if (!f_.input.empty()) {
      *got = Take(buffer, limit);
      return PortResult::kOk;
    }
    if (f_.woken_) {
      f_.woken_ = false;
      return PortResult::kWoken;
    }
    if (f_.hungUp_) return Fail(PortResult::kLost, kErrorBrokenPipe);
    return PortResult::kTimeout;
  }

  PortResult Write(const std::uint8_t* bytes, std::uint32_t count) override {
    if (const FakeOps::Failure* x = f_.Enter("Write", Num(count))) return Failed("Write", *x);
    if (!open_) return Fail(PortResult::kFailed, kErrorInvalidHandle);
    f_.written.append(reinterpret_cast<const char*>(bytes), count);
    return PortResult::kOk;
  }

  void Close() override {
    if (!open_) return;
    f_.Enter("Close");
    open_ = false;
    --f_.openPorts_;
    f_.dtr = false;
    f_.rts = false;
    f_.configured = false;
    f_.input.clear();
  }

  std::uint32_t LastError() const override { return lastError_; }

 private:
  PortResult Fail(PortResult r, std::uint32_t error) {
    lastError_ = error;
    return r;
  }
  PortResult Failed(const std::string& name, const FakeOps::Failure& x) {
    return Fail(x.resultGiven ? x.result : DefaultFailure(name, x.error), x.error);
  }
  std::uint32_t Take(std::uint8_t* buffer, std::uint32_t limit) {
    const std::uint32_t n = std::min(limit, static_cast<std::uint32_t>(f_.input.size()));
    for (std::uint32_t i = 0; i < n; ++i) {
      buffer[i] = f_.input.front();
      f_.input.pop_front();
    }
    return n;
  }

  FakeOps& f_;
  bool open_ = false;
  std::uint32_t lastError_ = 0;
};

FakeOps::FakeOps() = default;
FakeOps::~FakeOps() {
  for (auto& [block, size] : blocks_) std::free(block);
}

void FakeOps::Fail(const std::string& name, int occurrence, std::uint32_t error) {
  failOnce_[{name, occurrence}] = Failure{PortResult::kFailed, error, false};
}
void FakeOps::Fail(const std::string& name, int occurrence, PortResult result, std::uint32_t error) {
  failOnce_[{name, occurrence}] = Failure{result, error, true};
}
void FakeOps::FailAlways(const std::string& name) { failAlways_.insert(name); }
void FakeOps::Heal(const std::string& name) { failAlways_.erase(name); }

void FakeOps::Arrive(const std::string& bytes) {
  for (char c : bytes) input.push_back(static_cast<std::uint8_t>(c));
}

void FakeOps::ScriptInQueue(std::vector<std::uint32_t> counts) {
  scriptedInQueue_.assign(counts.begin(), counts.end());
}

std::vector<std::string> FakeOps::CallNames() const {
  std::vector<std::string> names;
  names.reserve(calls_.size());
  for (const std::string& c : calls_) names.push_back(c.substr(0, c.find(' ')));
  return names;
}

int FakeOps::Count(const std::string& name) const { return CountIn(calls_, name); }

const FakeOps::Failure* FakeOps::Enter(const std::string& name, const std::string& args) {
  const std::string record = args.empty() ? name : name + " " + args;
  calls_.push_back(record);
  if (onCall) onCall(record);
  const int n = ++seen_[name];
  if (const auto once = failOnce_.find({name, n}); once != failOnce_.end()) return &once->second;
  if (failAlways_.count(name) != 0) return &always_;
  return nullptr;
}

std::unique_ptr<Port> FakeOps::NewPort() {
  if (Enter("NewPort") != nullptr) return nullptr;
  return std::make_unique<FakePort>(*this);
}

void FakeOps::WakeWaits() {
  calls_.push_back("WakeWaits");
  woken_ = true;
}

PortResult FakeOps::IdleWait(std::int32_t timeoutMs) {
  Enter("IdleWait", std::to_string(timeoutMs));
  if (!woken_ && onWait) onWait(timeoutMs);
  if (woken_) {
    woken_ = false;
    return PortResult::kWoken;
  }
  return PortResult::kTimeout;
}

void* FakeOps::Allocate(std::size_t bytes) {
  if (Enter("Allocate", Num(bytes)) != nullptr) return nullptr;
  void* block = std::calloc(1, bytes);
  if (block != nullptr) blocks_[block] = bytes;
  return block;
}

void FakeOps::Free(void* block) {
  auto it = blocks_.find(block);
  Enter("Free", it != blocks_.end() ? Num(it->second) : std::string("unknown"));
  if (it != blocks_.end()) {
    blocks_.erase(it);
    std::free(block);
  }
}

// --- CountingOps ---

namespace {

class CountingPort final : public Port {
 public:
  CountingPort(CountingOps& counter, std::unique_ptr<Port> inner)
      : c_(counter), inner_(std::move(inner)) {}
  PortResult Open(const char* path) override {
    c_.Note("Open", path);
    return inner_->Open(path);
  }
  PortResult Configure() override {
    c_.Note("Configure");
    return inner_->Configure();
  }
  PortResult Status(std::uint32_t* waiting) override {
    c_.Note("Status");
    return inner_->Status(waiting);
  }
  PortResult Read(std::uint8_t* buffer, std::uint32_t limit, std::uint32_t* got) override {
    c_.Note("Read", Num(limit));
    return inner_->Read(buffer, limit, got);
  }
  PortResult WaitForBytes(std::uint8_t* buffer, std::uint32_t limit, std::int32_t timeoutMs,
                          std::uint32_t* got) override {
    c_.Note("Wait", std::to_string(timeoutMs));
    return inner_->WaitForBytes(buffer, limit, timeoutMs, got);
  }
  PortResult Write(const std::uint8_t* bytes, std::uint32_t count) override {
    c_.Note("Write", Num(count));
    return inner_->Write(bytes, count);
  }
  void Close() override {
    c_.Note("Close");
    inner_->Close();
  }
  std::uint32_t LastError() const override { return inner_->LastError(); }

 private:
  CountingOps& c_;
  std::unique_ptr<Port> inner_;
};

}  // namespace

void CountingOps::Note(const std::string& name, const std::string& args) {
  calls_.push_back(args.empty() ? name : name + " " + args);
}
int CountingOps::Count(const std::string& name) const { return CountIn(calls_, name); }

std::unique_ptr<Port> CountingOps::NewPort() {
  Note("NewPort");
  std::unique_ptr<Port> inner = inner_.NewPort();
  if (!inner) return nullptr;
  return std::make_unique<CountingPort>(*this, std::move(inner));
}

PortResult CountingOps::IdleWait(std::int32_t timeoutMs) {
  Note("IdleWait", std::to_string(timeoutMs));
  return inner_.IdleWait(timeoutMs);
}

void* CountingOps::Allocate(std::size_t bytes) {
  Note("Allocate", Num(bytes));
  return inner_.Allocate(bytes);
}
void CountingOps::Free(void* block) {
  Note("Free");
  inner_.Free(block);
}

}  // namespace kova::serial
