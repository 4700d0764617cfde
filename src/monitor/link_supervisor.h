// Reconnection of the monitored port, as a state machine over a small port
// interface (the serial channel's slot 0 in the program, a fake in tests),
// driven by a timer tick with the monotonic time.
//
// - While open, the port is lost (a "port-lost" event with the reason) at the
//   first tick after a failed status query of the port's own poll (the
//   dialog's 10 ms poll queries it anyway: the failure it met is kept and
//   read here, no query of ours), at once when the main dialog reports that
//   failure (PortFailed, from the poll's tick), or after a failed write the
//   main dialog reports. Only while nothing polls the port is its status
//   queried here, every kStatusPeriod.
// - Reconnect off (the default): the state stays lost and nothing else is
//   done; the main dialog goes on exactly as without the monitor.
// - Reconnect on: the lost port is closed at once and opened again every
//   kRetryPeriod until that succeeds ("reconnecting"), then it is open again
//   (a "port-back" event) and frames flow as before. A port that did not open
//   at start is tried the same way while reconnect is on.
// - Turning reconnect on while lost starts the retries; turning it off while
//   reconnecting stops them (the port stays closed: lost, or not open when it
//   never was).
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "monitor/link_state.h"

namespace kova::monitor {

inline constexpr std::chrono::milliseconds kStatusPeriod{250};
inline constexpr std::chrono::milliseconds kRetryPeriod{250};

// What a port's own poll has found since the supervisor last looked.
enum class PolledStatus {
  kNotPolled,  // no status query since: the supervisor queries for itself
  kWorking,    // queried, and it works
  kLost,       // a query failed (its reason given)
};

class LinkPort {
 public:
  virtual ~LinkPort() = default;
  virtual bool IsOpen() = 0;
  // What the poll's own status queries found, without a query of its own.
  virtual PolledStatus Polled(std::string& reason) {
    (void)reason;
    return PolledStatus::kNotPolled;
  }
  // A status query of the open port; false (with `reason`) when it failed.
  virtual bool QueryStatus(std::string& reason) = 0;
  virtual void Close() = 0;
  // Opens the port again (or the same device under another name); true when
  // it is open.
  virtual bool Reopen() = 0;
  virtual std::string Name() = 0;  // "COM3", or the name it was found under
};

enum class LinkEvent { Open, Lost, Back };

class LinkSupervisor {
 public:
  using Clock = std::chrono::steady_clock;
  using EventSink = std::function<void(LinkEvent event, const std::string& port,
                                       const std::string& reason)>;

  void SetEventSink(EventSink sink) { sink_ = std::move(sink); }
  // The first look at the port (after the main dialog's open).
  void Start(LinkPort& port, Clock::time_point now);
  void Stop() { port_ = nullptr; }
  void Tick(Clock::time_point now);
  void WriteFailed(Clock::time_point now);
  // A status query made elsewhere (the receive poll's) failed: lost at once,
  // without waiting for the next query of our own.
  void PortFailed(const std::string& reason, Clock::time_point now);
  void SetReconnect(bool on, Clock::time_point now);
  bool Reconnect() const { return reconnect_; }
  LinkState State() const { return state_; }
  std::string PortName() const { return name_; }

 private:
  void Lose(const std::string& reason);
  void TryReopen(Clock::time_point now);
  void Emit(LinkEvent e, const std::string& reason);

  LinkPort* port_ = nullptr;
  LinkState state_ = LinkState::NotOpen;
  bool wasOpen_ = false;  // since Start: a port that never opened is never lost
  bool reconnect_ = false;
  std::string name_;
  std::optional<Clock::time_point> nextStatus_, nextRetry_;
  EventSink sink_;
};

}  // namespace kova::monitor
