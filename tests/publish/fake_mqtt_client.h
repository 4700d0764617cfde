// A fake MqttClient for the publisher's tests: it records what is handed to
// it and lets the test decide when a connection comes up, is lost, and when a
// message is acknowledged, keeping the real client's guarantees (QoS 1
// messages unacknowledged at a loss are sent again right after the next
// OnConnected returns).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "publish/mqtt_client.h"

namespace kova::publish::test {

struct Sent {
  OutMessage message;
  int mid = 0;
  bool again = false;  // a resend after a reconnect
};

class FakeMqttClient : public MqttClient {
 public:
  void SetEvents(MqttEvents* events) override { events_ = events; }
  bool Connect(std::string& error) override {
    ++attempts;
    if (refuseStart) {
      error = "refused at once";
      return false;
    }
    attempting = true;
    return true;
  }
  bool Publish(const OutMessage& message, int& messageId) override {
    if (!connected || (refuse && refuse(message))) return false;
    messageId = ++lastMid_;
    sent.push_back({message, messageId, false});
    if (message.qos > 0) unacked_.push_back(sent.back());
    // libmosquitto reports a QoS 0 message written at once from inside its
    // publish call; the fake can do the same to try the publisher with it.
    if (message.qos == 0 && deliverQos0Inside) events_->OnDelivered(messageId);
    return true;
  }
  bool Subscribe(const std::string& topic, int) override {
    subscriptions.push_back(topic);
    return connected;
  }
  void Disconnect() override {
    connected = false;
    cleanlyDisconnected = true;
  }

  // The test's side.
  // What was left unacknowledged by the last connection is sent again after
  // OnConnected returns, so the broker gets (and acknowledges) it after what
  // OnConnected handed over.
  void ComeUp() {
    attempting = false;
    connected = true;
    std::vector<Sent> again;
    again.swap(unacked_);
    events_->OnConnected();
    for (Sent& s : again) {
      s.again = true;
      sent.push_back(s);
      unacked_.push_back(s);
    }
  }
  void FailAttempt(const std::string& reason = "refused", EndKind kind = EndKind::kLost) {
    attempting = false;
    events_->OnDisconnected(reason, kind);
  }
  void Lose(const std::string& reason = "lost") {
    connected = false;
    events_->OnDisconnected(reason, EndKind::kLost);
  }
  // Acknowledges the oldest unacknowledged messages (all by default, and
  // what the publisher hands over in answer too).
  void Ack(std::size_t count = static_cast<std::size_t>(-1)) {
    while (count-- > 0 && !unacked_.empty()) {
      const int mid = unacked_.front().mid;
      unacked_.erase(unacked_.begin());
      events_->OnDelivered(mid);
    }
  }
  void Deliver(const std::string& topic, const std::string& payload, bool retained = false) {
    events_->OnMessage(topic, payload, retained);
  }
  std::size_t Unacked() const { return unacked_.size(); }
  bool NextIsResend() const { return !unacked_.empty() && unacked_.front().again; }
  // The payload the broker keeps retained on `topic` if every message handed
  // over reached it, in the order sent.
  std::optional<std::string> Retained(const std::string& topic) const {
    std::optional<std::string> kept;
    for (const auto& s : sent) {
      if (s.message.topic == topic && s.message.retain) kept = s.message.payload;
    }
    return kept;
  }
  std::vector<Sent> On(const std::string& topic) const {
    std::vector<Sent> out;
    for (const auto& s : sent) {
      if (s.message.topic == topic) out.push_back(s);
    }
    return out;
  }

  bool refuseStart = false;
  std::function<bool(const OutMessage&)> refuse;  // Publish fails for these
  bool deliverQos0Inside = false;
  bool attempting = false;
  bool connected = false;
  bool cleanlyDisconnected = false;
  int attempts = 0;
  std::vector<Sent> sent;
  std::vector<std::string> subscriptions;

 private:
  MqttEvents* events_ = nullptr;
  int lastMid_ = 0;
  std::vector<Sent> unacked_;
};

}  // namespace kova::publish::test
