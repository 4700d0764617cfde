// The reconnect state machine over a LinkPort.
#include "monitor/link_supervisor.h"

namespace kova::monitor {

// Moves a port between open, lost and reconnecting on timer ticks and failure reports, and tells
// the sink of each opening, loss and return. Start must come first: without a port, Tick and the
// failure reports do nothing. Every loss goes through Lose, and with reconnect on SetReconnect
// then closes the port and tries it at once; later tries come from Tick. State and name are
// updated before an event goes out.
void LinkSupervisor::Emit(LinkEvent e, const std::string& reason) {
  if (sink_) sink_(e, name_, reason);
}

void LinkSupervisor::Start(LinkPort& port, Clock::time_point now) {
  port_ = &port;
  name_ = port.Name();
  nextStatus_.reset();
  nextRetry_.reset();
  wasOpen_ = port.IsOpen();
  if (wasOpen_) {
    state_ = LinkState::Open;
    nextStatus_ = now + kStatusPeriod;
    Emit(LinkEvent::Open, "");
  } else {
    state_ = LinkState::NotOpen;
    if (reconnect_) {
      state_ = LinkState::Reconnecting;
      // Due at once, so the next Tick tries to open it; no event is sent for a port that starts
      // closed.
      nextRetry_ = now;
    }
  }
}

void LinkSupervisor::Lose(const std::string& reason) {
  state_ = LinkState::Lost;
  nextStatus_.reset();
  Emit(LinkEvent::Lost, reason);
}

void LinkSupervisor::TryReopen(Clock::time_point now) {
  if (port_->Reopen()) {
    name_ = port_->Name();
    state_ = LinkState::Open;
    wasOpen_ = true;
    nextRetry_.reset();
    nextStatus_ = now + kStatusPeriod;
    Emit(LinkEvent::Back, "");
  } else {
    nextRetry_ = now + kRetryPeriod;
  }
}

void LinkSupervisor::Tick(Clock::time_point now) {
  if (port_ == nullptr) return;
  switch (state_) {
    case LinkState::Open: {
      std::string reason;
      switch (port_->Polled(reason)) {
        case PolledStatus::kLost:
          Lose(reason);
          if (reconnect_) SetReconnect(true, now);
          return;
        case PolledStatus::kWorking:
          nextStatus_ = now + kStatusPeriod;  // the poll watches it: no query of ours
          return;
        case PolledStatus::kNotPolled:
          break;
      }
      // Our own query waits for its time: after a working poll that is 250 ms later.
      if (nextStatus_ && now < *nextStatus_) return;
      nextStatus_ = now + kStatusPeriod;
      // A port found closed is not queried, which can leave the reason empty.
      if (port_->IsOpen() && port_->QueryStatus(reason)) return;
      if (reason.empty()) reason = "the port closed";
      Lose(reason);
      if (reconnect_) SetReconnect(true, now);
      return;
    }
    case LinkState::Reconnecting:
      if (nextRetry_ && now < *nextRetry_) return;
      TryReopen(now);
      return;
    case LinkState::Lost:
    case LinkState::NotOpen:
      return;
  }
}

void LinkSupervisor::WriteFailed(Clock::time_point now) {
  // Only an open port can be lost, so further reports after a loss send no second event.
  if (port_ == nullptr || state_ != LinkState::Open) return;
  Lose("a write failed");
  if (reconnect_) SetReconnect(true, now);
}

void LinkSupervisor::PortFailed(const std::string& reason, Clock::time_point now) {
  if (port_ == nullptr || state_ != LinkState::Open) return;
  Lose(reason);
  if (reconnect_) SetReconnect(true, now);
}

void LinkSupervisor::SetReconnect(bool on, Clock::time_point now) {
  reconnect_ = on;
  if (port_ == nullptr) return;
  // Turning it on again while open or reconnecting leaves the state and the retry time as they
  // are.
  if (on && (state_ == LinkState::Lost || state_ == LinkState::NotOpen)) {
    // A lost port's handle is dead: close it, then open afresh.
    if (state_ == LinkState::Lost) port_->Close();
    state_ = LinkState::Reconnecting;
    nextRetry_ = now;
    TryReopen(now);
  } else if (!on && state_ == LinkState::Reconnecting) {
    // A port that was open at some time since Start goes back to Lost, another to NotOpen.
    state_ = wasOpen_ ? LinkState::Lost : LinkState::NotOpen;
    nextRetry_.reset();
  }
}

}  // namespace kova::monitor
