// Port session: opening, the event-driven wait and writing (port_session.h).
#include "cli/port_session.h"

#include <algorithm>

#include "cli/stop_request.h"
#include "serial/port_channel.h"

namespace kova::cli {
namespace {

// Runs one serial line: Open finds and opens it, WaitOnce moves received bytes into the frame
// stream, and Send writes. A non-null line_ is what marks the session as open; a loss met while
// reading closes it, and WaitForPort or Reopen then tries until the port is back or the wait is
// ended. Deadlines are points on the session's own clock, which MillisecondsUntil turns into the
// timeouts that the serial layer takes.
constexpr std::int32_t kLongestWait = 24 * 3600 * 1000;

MonoTime SteadyNow() { return std::chrono::steady_clock::now(); }

}  // namespace

std::int32_t MillisecondsUntil(MonoTime now, MonoTime deadline) {
  if (deadline <= now) return 0;
  // With 1.2 ms left this gives 2; rounding down would give 1, and the wait would end before its
  // deadline.
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
  // The cap of 86,400,000 ms fits in 32 bits. A deadline further off is just waited for in parts:
  // WaitOnce returns kProgress, and its caller waits again.
  return static_cast<std::int32_t>(std::min<long long>(ms, kLongestWait));
}

// Members are initialised in the order the class declares them, so port_ copies the name before
// finder_ moves it away. Declaring finder_ ahead of port_ would break this.
PortSession::PortSession(std::string port, Clock clock)
    : port_(port), clock_(clock ? std::move(clock) : Clock(SteadyNow)), finder_(std::move(port)) {}

PortSession::~PortSession() { Close(); }

bool PortSession::Open() {
  // The port is opened exclusively, so a handle still held from before could make the new open
  // fail.
  Close();
  // The finder picks the path and sees just the result code; the opened port itself is left in
  // line_.
  const auto open = [this](const std::string& path) {
    serial::PortResult r = serial::PortResult::kNotFound;
    line_ = serial::OpenModulePort(path.c_str(), &r);
    return line_ ? serial::kOpenOk : serial::OpenResultOf(r);
  };
  if (finder_.Open(open) != serial::Reconnector::Result::kOpened) {
    error_ = finder_.Error();
    return false;
  }
  error_.clear();
  return line_ != nullptr;
}

void PortSession::Close() {
  if (!line_) return;
  line_->Close();
  line_.reset();
}

bool PortSession::Send(const std::uint8_t* data, std::size_t count) {
  if (!line_) {
    sendFailure_ = "it is not open";
    error_ = port_ + " is not open";
    return false;
  }
  if (count > kTransmitLimit) {
    sendFailure_ = std::to_string(count) + " bytes, more than the " + std::to_string(kTransmitLimit) +
                   " it takes at once";
    error_ = "cannot write to " + port_ + ": " + sendFailure_;
    return false;
  }
  if (line_->Write(data, static_cast<std::uint32_t>(count)) != serial::PortResult::kOk) {
    sendFailure_ = serial::LostReason(line_->LastError(), "the write");
    error_ = "cannot write to " + port_ + ": " + sendFailure_;
    return false;
  }
  return true;
}

PortSession::Wait PortSession::WaitOnce(std::optional<MonoTime> until) {
  if (StopRequested()) return Wait::kStopped;
  MonoTime now = Now();
  if (until && *until <= now) return Wait::kUntil;
  if (!line_) return Wait::kLost;

  std::optional<MonoTime> deadline = stream_.Deadline();
  // The sooner time wins: with a silence that ends in 4 ms and `until` 500 ms away, the wait is 4
  // ms.
  if (until && (!deadline || *until < *deadline)) deadline = until;
  const std::int32_t timeout = deadline ? MillisecondsUntil(now, *deadline) : serial::kWaitForever;

  std::uint32_t count = 0;
  const serial::PortResult r = line_->WaitForBytes(rx_.data(), static_cast<std::uint32_t>(rx_.size()),
                                                   timeout, &count);
  // The wait may have blocked for long, so the time is read again before it stamps bytes or
  // decides whether a silence has run out.
  now = Now();
  switch (r) {
    case serial::PortResult::kOk:
      stream_.Feed(rx_.data(), count, now);
      // Stop and `until` are not looked at here; the next call tests both before it waits.
      return Wait::kProgress;
    case serial::PortResult::kWoken:
    case serial::PortResult::kTimeout:
      break;
    default:
      // The order matters: the error is read while the port object still exists, the held bytes
      // are flushed ahead of the lost event, and Close, which destroys the object, comes last.
      lostReason_ = serial::LostReason(line_->LastError(), "read");
      error_ = port_ + " lost: " + lostReason_;
      stream_.Flush(now);
      stream_.Event(stream::PortEvent::Type::Lost, port_, Device(), lostReason_, now);
      Close();
      return Wait::kLost;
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
  serial::CurrentPorts().IdleWait(MillisecondsUntil(Now(), end));
  return !StopRequested();
}

bool PortSession::WaitForPort(std::chrono::milliseconds interval, std::optional<MonoTime> until,
                              const std::function<void()>& whileAway) {
  for (;;) {
    // Pause also returns true when `until` cut it short, so the time is tested separately;
    // otherwise one more open would be tried after the deadline.
    if (!Pause(interval, until) || (until && *until <= Now())) return false;
    if (whileAway) whileAway();
    if (Open()) return true;
    // Another converter on the name: told once, until it goes or changes.
    if (finder_.NewRefusal()) {
      stream_.Event(stream::PortEvent::Type::Refused, port_, finder_.RefusedDevice(), finder_.Refusal(), Now());
    }
  }
}

bool PortSession::Reopen(std::chrono::milliseconds interval, std::optional<MonoTime> until,
                         const std::function<void()>& whileAway) {
  if (!WaitForPort(interval, until, whileAway)) return false;
  stream_.Event(stream::PortEvent::Type::Back, port_, Device(), "", Now());
  return true;
}

}  // namespace kova::cli
