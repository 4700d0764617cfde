// Port session: opening, the event-driven wait and writing (port_session.h).
#include "cli/port_session.h"

#include <algorithm>
#include <cstring>

#include "cli/stop_request.h"
#include "serial/platform_ops.h"

namespace kova::cli {
namespace {

constexpr int kSlot = 0;
constexpr std::int32_t kLongestWait = 24 * 3600 * 1000;

MonoTime SteadyNow() { return std::chrono::steady_clock::now(); }

std::string LostReasonOf(std::uint32_t code) {
  switch (code) {
    case serial::kErrorBrokenPipe: return "the device hung up";
    case serial::kErrorFileNotFound: return "the device was removed";
    default: return "read failed (error " + std::to_string(code) + ")";
  }
}

}  // namespace

std::int32_t MillisecondsUntil(MonoTime now, MonoTime deadline) {
  if (deadline <= now) return 0;
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
  return static_cast<std::int32_t>(std::min<long long>(ms, kLongestWait));
}

PortSession::PortSession(std::string port, Clock clock)
    : port_(std::move(port)), clock_(clock ? std::move(clock) : Clock(SteadyNow)) {}

PortSession::~PortSession() { Close(); }

bool PortSession::Open() {
  Close();
  const PortTarget named = LookUpPort(port_);
  // The name is taken unless it now leads to another converter than the one
  // that was open.
  const bool another = !identity_.empty() && !named.identity.empty() && named.identity != identity_;
  if (!another && OpenTarget(named)) return true;
  if (another) error_ = "cannot open " + port_ + ": it is now another converter (" + named.identity + ")";
  // The converter may be back under another name: its identity finds it.
  if (identity_.empty()) return false;
  const std::string first = error_;
  const PortTarget again = LookUpIdentity(port_, identity_);
  if (again.error.empty() && again.device != device_ && OpenTarget(again)) return true;
  error_ = first;
  return false;
}

bool PortSession::OpenTarget(const PortTarget& target) {
  if (!target.error.empty()) {
    error_ = target.error;
    return false;
  }
  const int r = target.comNumber != 0
                    ? serial::PortOpen(kSlot, target.comNumber, nullptr)
                    : serial::PortOpenPath(kSlot, target.device.c_str(), nullptr);
  if (r != serial::kOpenOk) {
    // A failed open may leave its slot allocated (as the dialog's does).
    serial::PortClose(kSlot);
    const std::string where =
        target.device.empty() || target.device == port_ ? port_ : port_ + " (" + target.device + ")";
    error_ = "cannot open " + where + ": " +
             (r == serial::kOpenNoPort ? OpenFailureReason(target)
                                       : "the port refused its settings (step " + std::to_string(r) + ")");
    return false;
  }
  slot_ = serial::OpenSlot0();
  error_.clear();
  device_ = target.device;
  if (!target.identity.empty()) identity_ = target.identity;
  return slot_ != nullptr;
}

void PortSession::Close() {
  if (slot_ == nullptr) return;
  serial::PortClose(kSlot);
  slot_ = nullptr;
}

bool PortSession::Send(const std::uint8_t* data, std::size_t count) {
  if (slot_ == nullptr) {
    error_ = port_ + " is not open";
    return false;
  }
  if (count > serial::kTransmitBufferSize) count = serial::kTransmitBufferSize;
  std::memcpy(slot_->txBuffer, data, count);
  slot_->txLength = static_cast<std::uint32_t>(count);
  if (serial::PortWrite(slot_) != 1) {
    error_ = "cannot write to " + port_;
    return false;
  }
  return true;
}

PortSession::Wait PortSession::WaitOnce(std::optional<MonoTime> until) {
  if (StopRequested()) return Wait::kStopped;
  MonoTime now = Now();
  if (until && *until <= now) return Wait::kUntil;
  if (slot_ == nullptr) return Wait::kLost;

  std::optional<MonoTime> deadline = stream_.Deadline();
  if (until && (!deadline || *until < *deadline)) deadline = until;
  const std::int32_t timeout = deadline ? MillisecondsUntil(now, *deadline) : serial::kWaitForever;

  std::uint32_t count = 0;
  const serial::ReadWaitResult r = serial::PortReadWait(slot_, timeout, &count);
  now = Now();
  switch (r) {
    case serial::ReadWaitResult::kBytes:
      stream_.Feed(slot_->rxBuffer, count, now);
      return Wait::kProgress;
    case serial::ReadWaitResult::kFailed:
      lostReason_ = LostReasonOf(serial::CurrentOps().GetLastError());
      error_ = port_ + " lost: " + lostReason_;
      stream_.Flush(now);
      Close();
      return Wait::kLost;
    case serial::ReadWaitResult::kWoken:
    case serial::ReadWaitResult::kTimeout:
      break;
  }
  if (StopRequested()) return Wait::kStopped;
  // A silence that has run out ends the frame held (Poll does nothing earlier).
  stream_.Poll(now);
  if (until && *until <= now) return Wait::kUntil;
  return Wait::kProgress;
}

bool PortSession::Pause(std::chrono::milliseconds interval, std::optional<MonoTime> until) {
  if (StopRequested()) return false;
  MonoTime end = Now() + interval;
  if (until && *until < end) end = *until;
  serial::PortIdleWait(MillisecondsUntil(Now(), end));
  return !StopRequested();
}

}  // namespace kova::cli
