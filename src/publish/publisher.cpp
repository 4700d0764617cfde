#include "publish/publisher.h"

#include "publish/commands.h"

namespace kova::publish {

Publisher::Publisher(MqttClient& client, PublisherSettings settings, const stream::LinkStats& stats,
                     Clock clock)
    : client_(client),
      settings_(std::move(settings)),
      stats_(stats),
      clock_(std::move(clock)),
      outbox_(settings_.queueCapacity),
      portName_(settings_.portName) {
  client_.SetEvents(this);
}

void Publisher::Start() { Attempt(); }

void Publisher::Attempt() {
  retryAt_.reset();
  if (fatal_ != Fatal::kNone) return;
  std::string error;
  if (client_.Connect(error)) {
    attempting_ = true;
  } else {
    lastProblem_ = error;
    ScheduleRetry();
  }
}

void Publisher::ScheduleRetry() {
  attempting_ = false;
  if (!finishing_ && fatal_ == Fatal::kNone) retryAt_ = clock_.mono() + backoff_.Next();
}

void Publisher::Tick() {
  const auto now = clock_.mono();
  if (retryAt_ && now >= *retryAt_) Attempt();
  if (connected_ && linkAt_ && now >= *linkAt_) PublishLink();
  if (fresh_ && freshUntil_ && now >= *freshUntil_) {
    fresh_ = false;
    freshUntil_.reset();
    PublishReadings();
  }
}

std::optional<stream::MonoTime> Publisher::Deadline() const {
  std::optional<stream::MonoTime> next = retryAt_;
  if (connected_ && linkAt_ && (!next || *linkAt_ < *next)) next = linkAt_;
  if (fresh_ && freshUntil_ && (!next || *freshUntil_ < *next)) next = freshUntil_;
  return next;
}

bool Publisher::PublishNow(const OutMessage& message, int* mid) {
  if (!connected_) return false;
  int id = 0;
  if (!client_.Publish(message, id)) return false;
  if (mid != nullptr) *mid = id;
  return true;
}

bool Publisher::PublishStatusMessage(const OutMessage& message, int* mid) {
  int id = 0;
  if (!PublishNow(message, &id)) return false;
  // A QoS 0 message is not sent again after a loss: nothing to follow it with.
  if (message.qos > 0) statusInFlight_.insert(id);
  if (mid != nullptr) *mid = id;
  return true;
}

void Publisher::PublishLink() {
  LinkReport report;
  report.time = clock_.wall();
  report.port = portName_;
  report.open = portOpen_;
  report.closed = portOpen_ && finishing_;
  report.framesOk = stats_.framesOk;
  report.framesBad = stats_.framesBad;
  report.unreadableBytes = stats_.unreadableBytes;
  report.lastGood = stats_.lastGoodWall;
  report.queueDropped = outbox_.Dropped();
  PublishStatusMessage({settings_.topics.link, LinkPayload(report), settings_.qos, true});
  linkAt_ = clock_.mono() + settings_.linkPeriod;
}

void Publisher::PublishReadings() {
  PublishStatusMessage({settings_.topics.readings, fresh_ && portOpen_ && !finishing_ ? kOnline : kOffline,
                        settings_.qos, true});
}

void Publisher::PublishStatus() {
  PublishStatusMessage({settings_.topics.availability, portOpen_ && !finishing_ ? kOnline : kOffline,
                        settings_.qos, true});
  PublishReadings();
  PublishLink();
}

void Publisher::OnConnected() {
  connected_ = true;
  attempting_ = false;
  connectedAt_ = clock_.mono();
  lastProblem_.clear();
  // The client sends these again once this returns, after the current ones.
  stale_ = statusInFlight_;
  DiscoverySettings discovery;
  discovery.discoveryPrefix = settings_.discoveryPrefix;
  discovery.id = settings_.id;
  discovery.staleAfterSeconds = static_cast<int>(settings_.staleAfter.count());
  discovery.softwareVersion = settings_.softwareVersion;
  for (const auto& config : DiscoveryConfigs(discovery, settings_.topics))
    PublishNow({config.topic, config.payload, settings_.qos, true});
  PublishStatus();
  if (settings_.allowCommands) {
    client_.Subscribe(settings_.topics.setMode, 1);
    client_.Subscribe(settings_.topics.setTarget, 1);
  }
  // Messages left unacknowledged by the last connection go first (the client
  // sends them again); the outbox follows once they are through.
  resending_ = !inFlight_.empty();
  if (finishing_) return SendLastWords();
  Drain();
}

void Publisher::OnDisconnected(const std::string& reason, EndKind kind) {
  lastProblem_ = reason;
  const bool wasConnected = connected_;
  connected_ = false;
  stale_.clear();  // the next connect finds them again
  if (finishing_) {
    attempting_ = false;
    offlineMid_.reset();  // nothing more can be delivered
    return;
  }
  const auto giveUp = [this](Fatal why) {
    fatal_ = why;
    attempting_ = false;
    retryAt_.reset();
  };
  if (kind == EndKind::kLoginRefused && !settings_.retryRefused) return giveUp(Fatal::kLoginRefused);
  if (wasConnected) {
    // The broker closes the older of two connections with the same client
    // id at once: each of two such clients sees its connection end soon
    // after it was accepted, again and again.
    if (clock_.mono() - connectedAt_ < kTakeoverWindow) {
      if (++takeovers_ >= kTakeoversToGiveUp) return giveUp(Fatal::kTakenOver);
    } else {
      takeovers_ = 0;
      backoff_.Reset();
    }
  }
  ScheduleRetry();
}

void Publisher::OnDelivered(int messageId) {
  if (offlineMid_ && *offlineMid_ == messageId) {
    offlineMid_.reset();
    offlineDelivered_ = stale_.empty();  // else an old status follows it: it goes again
  }
  statusInFlight_.erase(messageId);
  if (stale_.erase(messageId) > 0 && stale_.empty() && connected_) {
    // The old status is through, after the current one: the current again.
    if (finishing_) {
      SendLastWords();
    } else {
      PublishStatus();
    }
  }
  if (inFlight_.erase(messageId) > 0 && inFlight_.empty()) resending_ = false;
  Drain(finishing_);
}

void Publisher::Drain(bool force) {
  // Not again from inside itself (a client event during Publish).
  if (draining_) return;
  draining_ = true;
  while (connected_ && (force || !resending_) && !outbox_.Empty()) {
    const OutMessage& next = outbox_.Front();
    if (next.qos > 0 && !force && inFlight_.size() >= kWindow) break;
    int mid = 0;
    if (!client_.Publish(next, mid)) break;
    if (next.qos > 0) inFlight_.insert(mid);
    outbox_.Pop();
  }
  draining_ = false;
}

void Publisher::OnRecord(const stream::FrameRecord& record) {
  if (finishing_) return;
  if (auto payload = StatePayload(record)) {
    outbox_.Push({settings_.topics.state, std::move(*payload), settings_.qos, false});
    Drain();
    freshUntil_ = clock_.mono() + settings_.staleAfter;
    if (!fresh_) {
      // Handed over after the reading: the entities come back with it.
      fresh_ = true;
      PublishReadings();
    }
  }
}

void Publisher::OnPortEvent(const stream::PortEvent& event) {
  // A refused converter leaves the port as it was: away.
  if (event.type != stream::PortEvent::Type::Refused) portOpen_ = event.type != stream::PortEvent::Type::Lost;
  if (!portOpen_) {
    fresh_ = false;
    freshUntil_.reset();
  }
  if (!event.port.empty()) portName_ = event.port;
  if (connected_ && !finishing_) PublishStatus();
}

void Publisher::Reply(const std::string& payload) {
  outbox_.Push({settings_.topics.reply, payload, settings_.qos, false});
  Drain(finishing_);
}

void Publisher::OnMessage(const std::string& topic, const std::string& payload, bool retained) {
  if (!settings_.allowCommands || finishing_) return;
  const bool mode = topic == settings_.topics.setMode;
  if (!mode && topic != settings_.topics.setTarget) return;
  if (retained) {
    Reply(ErrorPayload("a retained command is not carried out"));
    return;
  }
  if (mode) {
    const ModeCommand command = ParseModeCommand(payload);
    if (!command.mode) return Reply(ErrorPayload(command.error));
    if (sink_ != nullptr) sink_->OnModeCommand(*command.mode);
  } else {
    const TargetCommand command = ParseTargetCommand(payload);
    if (!command.ok()) return Reply(ErrorPayload(command.error));
    if (sink_ != nullptr) sink_->OnTargetCommand(*command.tt, *command.trh);
  }
}

void Publisher::BeginShutdown() {
  if (finishing_) return;
  finishing_ = true;
  retryAt_.reset();
  // An attempt under way is waited for: its connect sends the last words.
  if (connected_) SendLastWords();
}

void Publisher::SendLastWords() {
  Drain(true);
  PublishLink();
  PublishReadings();
  offlineMid_.reset();
  offlineDelivered_ = false;
  int mid = 0;
  if (PublishStatusMessage({settings_.topics.availability, kOffline, 1, true}, &mid)) offlineMid_ = mid;
}

}  // namespace kova::publish
