// The topics and payloads of `kova publish`. Times are the frame-stream
// writers' FormatTime, JSON and numbers the one writer's (text/json.h), so a
// reading reads the same on MQTT as in kova's JSON lines and CSV.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "stream/frame_record.h"
#include "stream/link_stats.h"

namespace kova::publish {

struct Topics {
  std::string state;         // PREFIX/ID/state
  std::string availability;  // PREFIX/ID/availability: the port is open
  std::string readings;      // PREFIX/ID/readings: good frames are arriving
  std::string link;          // PREFIX/ID/link
  std::string reply;         // PREFIX/ID/reply
  std::string setMode;       // PREFIX/ID/set/mode
  std::string setTarget;     // PREFIX/ID/set/target
};
Topics MakeTopics(const std::string& prefix, const std::string& id);

inline constexpr const char* kOnline = "online";
inline constexpr const char* kOffline = "offline";

// {"time": ..., "T": ..., "RH": ...[, "AH", "TAH", "DEWP"]} for a data frame
// that passed its check; nothing for any other record.
std::optional<std::string> StatePayload(const stream::FrameRecord& record);

struct LinkReport {
  stream::WallTime time{};
  std::string port;
  bool open = false;
  bool closed = false;  // kova closed the port at its end
  unsigned long long framesOk = 0;
  unsigned long long framesBad = 0;
  unsigned long long unreadableBytes = 0;
  std::optional<stream::WallTime> lastGood;
  unsigned long long queueDropped = 0;
};
// {"time", "port", "state": "open"|"lost"|"closed", "frames_ok", "frames_bad",
//  "unreadable_bytes", "last_good": time or null, "queue_dropped"}
std::string LinkPayload(const LinkReport& report);

// {"error": message}
std::string ErrorPayload(const std::string& message);

// A reply record's JSON line without its line end.
std::string ReplyPayload(const stream::FrameRecord& record);

// Home Assistant MQTT discovery: one sensor config per value and per link
// statistic, retained, under DISCOVERY/sensor/kova_ID_<field>/config, with
// the full key names.
// - The readings are available while both availability topics say "online"
//   (the port is open, and good frames are arriving), and expire after
//   `staleAfterSeconds` without a state message.
// - Every value template gives "None" (Home Assistant's "unknown") for a key
//   the payload does not carry or carries as null: a short text frame has no
//   AH, TAH or DEWP.
// - The link statistics are diagnostic entities.
struct DiscoveryConfig {
  std::string topic;
  std::string payload;
};
struct DiscoverySettings {
  std::string discoveryPrefix = "homeassistant";
  std::string id;
  int staleAfterSeconds = 3;
  std::string softwareVersion;  // kova's version, in the device and origin blocks
};
std::vector<DiscoveryConfig> DiscoveryConfigs(const DiscoverySettings& settings, const Topics& topics);

// The value template of a payload key: the value, or None when it is absent.
std::string ValueTemplate(const std::string& key);

}  // namespace kova::publish
