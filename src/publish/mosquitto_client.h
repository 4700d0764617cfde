// MqttClient over libmosquitto (Linux), driven by its owner's poll() loop
// (the publisher's thread, publish_thread.h) rather than by a libmosquitto
// thread: the publisher, its outbox and the reconnect backoff then run on the
// same thread as the client's callbacks, without locks, and reconnecting
// follows our backoff. Connecting is non-blocking (mosquitto_connect_async);
// only resolving a host name may block, as getaddrinfo does.
//
// Feature checklist: will, TLS (mqtts:// or a CA file; the system's CAs when
// no file is named), username and password, QoS 0/1, retained messages,
// subscriptions, keep-alive pings; a refused login and the cause of a TLS
// failure (tls_failure.h) are told apart.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "publish/mqtt_client.h"
#include "publish/tls_failure.h"

struct mosquitto;
struct mosquitto_message;

namespace kova::publish {

class MosquittoClient : public MqttClient {
 public:
  explicit MosquittoClient(ConnectSettings settings);
  ~MosquittoClient() override;
  MosquittoClient(const MosquittoClient&) = delete;
  MosquittoClient& operator=(const MosquittoClient&) = delete;

  // False with a message when the library or the client could not be set up
  // (a CA file that cannot be read, no memory).
  bool Ready(std::string& error) const;

  void SetEvents(MqttEvents* events) override { events_ = events; }
  bool Connect(std::string& error) override;
  bool Publish(const OutMessage& message, int& messageId) override;
  bool Subscribe(const std::string& topic, int qos) override;
  void Disconnect() override;

  // For the loop: the socket to poll (-1 when there is none), whether to
  // poll it for writing, what to do when poll reports it, and when
  // Housekeeping (keep-alive) must run next.
  int Socket() const;
  bool WantWrite() const;
  void OnReadable();
  void OnWritable();
  void Housekeeping();
  std::optional<std::chrono::steady_clock::time_point> Deadline() const;
  // Delivers what libmosquitto reported from inside Publish (it reports a
  // QoS 0 message written at once there): the events are never delivered
  // inside a call of ours, as the interface promises.
  void DeliverDeferred();

 private:
  static void OnConnectCb(mosquitto*, void* self, int rc);
  static void OnDisconnectCb(mosquitto*, void* self, int rc);
  static void OnPublishCb(mosquitto*, void* self, int mid);
  static void OnMessageCb(mosquitto*, void* self, const mosquitto_message* message);
  static void OnLogCb(mosquitto*, void* self, int level, const char* line);
  void Lost(const std::string& reason, EndKind kind = EndKind::kLost);
  void Check(int rc, const char* what);
  // Why the TLS connection failed (tls_failure.h).
  std::string TlsFailure() const;

  ConnectSettings settings_;
  mosquitto* mosq_ = nullptr;
  std::string setupError_;
  MqttEvents* events_ = nullptr;
  bool up_ = false;             // an attempt or a connection is under way
  bool inCall_ = false;         // inside Publish or Subscribe
  std::vector<int> deferred_;   // ids delivered while inCall_
  std::chrono::steady_clock::time_point lastHousekeeping_{};
  TlsWatch tls_;  // the current attempt's handshake
};

}  // namespace kova::publish
