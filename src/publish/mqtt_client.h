// The MQTT client under `kova publish`, as the publisher needs it. The
// libmosquitto implementation (mosquitto_client.h, Linux) and the tests' fake
// give the same guarantees:
// - Connect starts an attempt and returns; its outcome arrives later as
//   OnConnected or OnDisconnected. It returns false (with a reason) only when
//   no attempt could start; no event follows then.
// - After OnConnected, a lost connection is reported once, by OnDisconnected.
// - Publish hands a message over while connected and gives its id; the id
//   comes back in OnDelivered once the message is out (QoS 0: written; QoS 1:
//   acknowledged by the broker). A QoS 1 message handed over but not yet
//   acknowledged when the connection is lost is sent again, before anything
//   else of ours, right after the next OnConnected returns; its OnDelivered
//   follows then.
// - Events are delivered on the thread that drives the client (the command's
//   event loop), never from inside Publish, Subscribe or Connect.
#pragma once

#include <optional>
#include <string>

#include "publish/outbox.h"
#include "publish/settings.h"

namespace kova::publish {

struct ConnectSettings {
  BrokerAddress broker;
  std::string clientId;
  std::string username;                // empty: none
  std::optional<std::string> password;  // never logged
  std::string caFile;                  // TLS trust; TLS when broker.tls or this is set
  int keepAliveSeconds = 30;
  OutMessage will;                     // sent by the broker if we vanish
};

// Why an attempt failed or a connection ended.
enum class EndKind {
  kLost,          // the connection failed or was closed (network, broker, TLS)
  kLoginRefused,  // the broker refused the user name and password, or the client
};

class MqttEvents {
 public:
  virtual ~MqttEvents() = default;
  virtual void OnConnected() = 0;
  // A failed attempt or a lost connection, with the reason as a short text.
  virtual void OnDisconnected(const std::string& reason, EndKind kind) = 0;
  virtual void OnDelivered(int messageId) = 0;
  virtual void OnMessage(const std::string& topic, const std::string& payload, bool retained) = 0;
};

class MqttClient {
 public:
  virtual ~MqttClient() = default;
  virtual void SetEvents(MqttEvents* events) = 0;
  virtual bool Connect(std::string& error) = 0;
  virtual bool Publish(const OutMessage& message, int& messageId) = 0;
  virtual bool Subscribe(const std::string& topic, int qos) = 0;
  // A clean end: the broker drops the will.
  virtual void Disconnect() = 0;
};

}  // namespace kova::publish
