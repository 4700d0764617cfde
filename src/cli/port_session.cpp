// Port session: opening, the event-driven wait and writing (port_session.h).
#include "cli/port_session.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "cli/stop_request.h"
#include "serial/port_channel.h"
#include "serial/port_info.h"
#include "serial/port_names.h"

namespace kova::cli {
namespace {

constexpr std::int32_t kLongestWait = 24 * 3600 * 1000;

MonoTime SteadyNow() { return std::chrono::steady_clock::now(); }

// Why an open of `devicePath` failed: the system is asked again.
std::string OpenFailureReason(const std::string& devicePath) {
  const serial::OpenProblem p = serial::ExplainOpenFailure(devicePath);
  return p.kind == serial::OpenProblemKind::kNone ? "it could not be opened" : p.text;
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
  // One listing for the whole decision.
  const std::vector<serial::PortInfo> ports = serial::EnumeratePorts();
  const serial::PortChoice named = serial::ChoosePort(port_, ports);
  if (identity_.empty()) {
    if (!named.port) {
      error_ = named.error;
      return false;
    }
    return OpenPort(port_, *named.port);
  }
  // A converter was open: the same one under whatever name it has now (the
  // name given first), else the name unless it leads to another converter.
  // A name that is not listed is not back yet: it is not tried.
  if (const std::optional<serial::PortInfo> again = serial::FindPortAgain(identity_, port_, ports)) {
    return OpenPort(again->comName, *again);
  }
  if (named.port && !named.port->identity.empty() && named.port->identity != identity_) {
    error_ = "cannot open " + port_ + ": it is now another converter (" + named.port->identity + ")";
  } else {
    error_ = "cannot open " + port_ + ": the converter " + identity_ + " is not present";
  }
  return false;
}

bool PortSession::OpenPort(const std::string& name, const serial::PortInfo& port) {
  // A COM name is opened the dialog's way ("\\.\COMn"), anything else by its
  // device path.
  const int comNumber = serial::PortNumberOf(name.c_str());
  const std::string path = comNumber != 0 ? serial::ComDevicePath(comNumber) : port.devicePath;
  serial::PortResult r = serial::PortResult::kNotFound;
  if (!path.empty()) line_ = serial::OpenModulePort(path.c_str(), &r);
  if (!line_) {
    const std::string where =
        port.devicePath.empty() || port.devicePath == port_ ? port_ : port_ + " (" + port.devicePath + ")";
    const int step = serial::OpenResultOf(r);
    error_ = "cannot open " + where + ": " +
             (step == serial::kOpenNoPort ? OpenFailureReason(port.devicePath)
                                          : "the port refused its settings (step " + std::to_string(step) + ")");
    return false;
  }
  error_.clear();
  device_ = port.devicePath;
  if (!port.identity.empty()) identity_ = port.identity;
  return true;
}

void PortSession::Close() {
  if (!line_) return;
  line_->Close();
  line_.reset();
}

bool PortSession::Send(const std::uint8_t* data, std::size_t count) {
  if (!line_) {
    error_ = port_ + " is not open";
    return false;
  }
  if (count > kTransmitLimit) {
    error_ = "cannot write to " + port_ + ": " + std::to_string(count) + " bytes, more than the " +
             std::to_string(kTransmitLimit) + " it takes at once";
    return false;
  }
  if (line_->Write(data, static_cast<std::uint32_t>(count)) != serial::PortResult::kOk) {
    error_ = "cannot write to " + port_;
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
  if (until && (!deadline || *until < *deadline)) deadline = until;
  const std::int32_t timeout = deadline ? MillisecondsUntil(now, *deadline) : serial::kWaitForever;

  std::uint32_t count = 0;
  const serial::PortResult r = line_->WaitForBytes(rx_.data(), static_cast<std::uint32_t>(rx_.size()),
                                                   timeout, &count);
  now = Now();
  switch (r) {
    case serial::PortResult::kOk:
      stream_.Feed(rx_.data(), count, now);
      return Wait::kProgress;
    case serial::PortResult::kWoken:
    case serial::PortResult::kTimeout:
      break;
    default:
      lostReason_ = serial::LostReason(line_->LastError(), "read");
      error_ = port_ + " lost: " + lostReason_;
      stream_.Flush(now);
      stream_.Event(stream::PortEvent::Type::Lost, port_, lostReason_, now);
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

bool PortSession::Reopen(std::chrono::milliseconds interval, std::optional<MonoTime> until,
                         const std::function<void()>& whileAway) {
  const std::string device = device_;
  do {
    if (!Pause(interval, until) || (until && *until <= Now())) return false;
    if (whileAway) whileAway();
  } while (!Open());
  // Found by its identity as another device: the event says where.
  stream_.Event(stream::PortEvent::Type::Back, port_, device_ != device ? "now " + device_ : "", Now());
  return true;
}

}  // namespace kova::cli
