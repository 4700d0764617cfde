// The publisher of `kova publish`: turns the frame stream's records and port
// events into MQTT messages, keeps them through broker outages, and hands
// command payloads to the port side. Single-threaded and never blocking: the
// command's event loop calls it with the client's events, the stream's
// records and at its Deadline; time comes from the clock it is given.
//
// - At each connect: the discovery configs, the availability ("online" while
//   the port is open, else "offline"), the readings' availability ("online"
//   while good data frames arrive, "offline" once none came for staleAfter),
//   the link report (all retained), and the command subscriptions when
//   commands are allowed.
// - Readings (state) and command replies go through the outbox, in order: at
//   most kWindow QoS 1 messages are with the client unacknowledged; after a
//   reconnect those are sent again by the client first, and the outbox waits
//   for them, so the order holds across an outage.
// - Availability and link follow the port's events, and link every
//   linkPeriod while connected; they are not queued (the connect sends the
//   current ones). Those of QoS 1 left unacknowledged by a lost connection
//   are sent again by the client after the connect's current ones, and the
//   broker would keep them retained: once they are acknowledged, the current
//   ones (at the end, the last words) go once more.
// - A connection the broker ends within kTakeoverWindow of accepting it is
//   taken for another client with the same client id taking it over: the
//   backoff keeps growing instead of starting again at 1 s, and after
//   kTakeoversToGiveUp such ends in a row the publisher gives up
//   (Fatal::kTakenOver). A refused login ends it at once (Fatal::kLoginRefused)
//   unless retryRefused.
// - Shutdown: everything queued, the link report ("closed"), the readings'
//   "offline" and "offline" are handed over; Finished() once "offline" is delivered after any such old ones, or
//   once there is no connection to deliver it on (an attempt under way is
//   waited for).
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "publish/mqtt_client.h"
#include "publish/outbox.h"
#include "publish/payloads.h"
#include "stream/link_stats.h"

namespace kova::publish {

struct PublisherSettings {
  std::string id;
  Topics topics;
  std::string discoveryPrefix = "homeassistant";
  int qos = 1;
  bool allowCommands = false;
  std::size_t queueCapacity = 10000;
  std::chrono::milliseconds linkPeriod{10000};
  std::string portName;  // for the link report until the first port event
  // Without a good data frame for this long, the readings are unavailable.
  std::chrono::seconds staleAfter{3};
  bool retryRefused = false;
  std::string softwareVersion;  // in the discovery configs
};

// Why the publisher gave up; kNone while it goes on.
enum class Fatal { kNone, kLoginRefused, kTakenOver };

// What kova says when its connections keep being taken over.
inline std::string TakeoverText(const std::string& clientId) {
  return "another client with the id " + clientId + " is connected to the broker; give each kova its own --id";
}

// The port side of commands: a checked command to send to the module. Its
// answer comes back through Publisher::Reply.
class CommandSink {
 public:
  virtual ~CommandSink() = default;
  virtual void OnModeCommand(int mode) = 0;
  virtual void OnTargetCommand(float tt, float trh) = 0;
};

struct Clock {
  std::function<stream::MonoTime()> mono = [] { return std::chrono::steady_clock::now(); };
  std::function<stream::WallTime()> wall = [] { return std::chrono::system_clock::now(); };
};

class Publisher : public stream::RecordObserver, public MqttEvents {
 public:
  static constexpr std::size_t kWindow = 64;
  static constexpr std::chrono::seconds kTakeoverWindow{10};
  static constexpr int kTakeoversToGiveUp = 3;

  // `stats` are the stream's link statistics, read for each link report.
  Publisher(MqttClient& client, PublisherSettings settings, const stream::LinkStats& stats,
            Clock clock = {});
  void SetCommandSink(CommandSink* sink) { sink_ = sink; }

  // Starts the first connection attempt.
  void Start();
  // Runs what is due: a connection attempt, the periodic link report.
  void Tick();
  // When Tick should run next.
  std::optional<stream::MonoTime> Deadline() const;

  // RecordObserver
  void OnRecord(const stream::FrameRecord& record) override;
  void OnPortEvent(const stream::PortEvent& event) override;

  // MqttEvents
  void OnConnected() override;
  void OnDisconnected(const std::string& reason, EndKind kind) override;
  void OnDelivered(int messageId) override;
  void OnMessage(const std::string& topic, const std::string& payload, bool retained) override;

  // A command's answer for PREFIX/ID/reply (a reply record, or {"error": ...}).
  void Reply(const std::string& payload);

  void BeginShutdown();
  bool Finished() const { return finishing_ && !offlineMid_ && stale_.empty() && !attempting_; }
  // The last words' "offline" was handed over and acknowledged, with nothing
  // older sent again after it.
  bool OfflineDelivered() const { return offlineDelivered_; }

  bool Connected() const { return connected_; }
  // Whether good data frames are arriving (the readings' availability).
  bool Fresh() const { return fresh_; }
  Fatal GaveUp() const { return fatal_; }
  // Connections ended by the broker right after it accepted them, in a row.
  int Takeovers() const { return takeovers_; }
  const Outbox& Queue() const { return outbox_; }
  // Why the last attempt failed or the connection was lost (for the log).
  const std::string& LastProblem() const { return lastProblem_; }

 private:
  void Attempt();
  void ScheduleRetry();
  bool PublishNow(const OutMessage& message, int* mid = nullptr);
  // Availability and link: kept track of until acknowledged.
  bool PublishStatusMessage(const OutMessage& message, int* mid = nullptr);
  void PublishStatus();
  void PublishReadings();
  void PublishLink();
  // force: at shutdown, everything at once.
  void Drain(bool force = false);
  // Everything queued, the link report and "offline", at the end.
  void SendLastWords();

  MqttClient& client_;
  PublisherSettings settings_;
  const stream::LinkStats& stats_;
  Clock clock_;
  CommandSink* sink_ = nullptr;

  Outbox outbox_;
  Backoff backoff_;
  bool connected_ = false;
  bool attempting_ = false;
  std::optional<stream::MonoTime> retryAt_;
  std::optional<stream::MonoTime> linkAt_;
  std::set<int> inFlight_;  // queued messages with the client, not yet acknowledged
  bool resending_ = false;
  bool draining_ = false;  // after a reconnect, until those are acknowledged
  std::set<int> statusInFlight_;  // availability and link with the client, not yet acknowledged
  std::set<int> stale_;  // of those, the ones from before the last connect, sent again after it
  bool portOpen_ = false;
  bool fresh_ = false;  // a good data frame came within staleAfter
  std::optional<stream::MonoTime> freshUntil_;
  stream::MonoTime connectedAt_{};
  int takeovers_ = 0;
  Fatal fatal_ = Fatal::kNone;
  std::string portName_;
  bool finishing_ = false;
  std::optional<int> offlineMid_;
  bool offlineDelivered_ = false;
  std::string lastProblem_;
};

}  // namespace kova::publish
