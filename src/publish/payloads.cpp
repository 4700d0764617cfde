#include "publish/payloads.h"

#include "stream/record_writers.h"

namespace kova::publish {
namespace {

using stream::FormatTime;
using stream::JsonString;

void PutCount(std::string& out, const char* key, unsigned long long value) {
  out += ",";
  out += JsonString(key);
  out += ":";
  out += std::to_string(value);
}

// One sensor of the discovery set.
struct Sensor {
  const char* field;        // in unique_id and the config topic
  const char* name;         // shown by Home Assistant
  const char* key;          // the payload's key
  const char* unit;         // UTF-8; null: none
  const char* deviceClass;  // null: none
  int precision;            // suggested display precision; -1: none
};
// The readings, on the state topic. AH and TAH come with two decimals in
// the text frames, T, RH and DEWP with one.
constexpr Sensor kReadings[] = {
    {"temperature", "Temperature", "T", "\xC2\xB0" "C", "temperature", 1},
    {"humidity", "Humidity", "RH", "%", "humidity", 1},
    {"absolute_humidity", "Absolute humidity", "AH", "g/m\xC2\xB3", "absolute_humidity", 2},
    {"target_absolute_humidity", "Target absolute humidity", "TAH", "g/m\xC2\xB3", "absolute_humidity", 2},
    {"dew_point", "Dew point", "DEWP", "\xC2\xB0" "C", "temperature", 1},
};
// The link statistics, on the link topic: counters since kova started.
constexpr Sensor kLinkCounters[] = {
    {"frames_ok", "Frames passed", "frames_ok", nullptr, nullptr, -1},
    {"frames_bad", "Frames failed", "frames_bad", nullptr, nullptr, -1},
    {"unreadable_bytes", "Unreadable bytes", "unreadable_bytes", "B", "data_size", -1},
    {"queue_dropped", "Readings dropped from the queue", "queue_dropped", nullptr, nullptr, -1},
};

void PutText(std::string& out, const char* key, const std::string& value, bool first = false) {
  if (!first) out += ",";
  out += JsonString(key);
  out += ":";
  out += JsonString(value);
}

}  // namespace

Topics MakeTopics(const std::string& prefix, const std::string& id) {
  const std::string base = prefix + "/" + id + "/";
  return Topics{base + "state", base + "availability", base + "readings", base + "link",
                base + "reply", base + "set/mode",     base + "set/target"};
}

std::optional<std::string> StatePayload(const stream::FrameRecord& record) {
  if (record.kind != stream::Kind::Data || !record.Passed() || !record.T) return std::nullopt;
  return stream::JsonReadings(record);
}

std::string LinkPayload(const LinkReport& report) {
  std::string out = "{";
  PutText(out, "time", FormatTime(report.time), true);
  PutText(out, "port", report.port);
  PutText(out, "state", report.closed ? "closed" : report.open ? "open" : "lost");
  PutCount(out, "frames_ok", report.framesOk);
  PutCount(out, "frames_bad", report.framesBad);
  PutCount(out, "unreadable_bytes", report.unreadableBytes);
  out += "," + JsonString("last_good") + ":";
  out += report.lastGood ? JsonString(FormatTime(*report.lastGood)) : std::string("null");
  PutCount(out, "queue_dropped", report.queueDropped);
  out += "}";
  return out;
}

std::string ErrorPayload(const std::string& message) {
  return "{" + JsonString("error") + ":" + JsonString(message) + "}";
}

std::string ReplyPayload(const stream::FrameRecord& record) {
  std::string line = stream::JsonLine(record);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  return line;
}

std::string ValueTemplate(const std::string& key) {
  // "is defined" tests without rendering the missing key, so Home Assistant
  // logs no template warning; none renders as "None", which its sensor takes
  // for "unknown". A null value (a number a binary frame cannot give) renders
  // "None" as well.
  return "{{ value_json." + key + " if value_json." + key + " is defined else none }}";
}

std::vector<DiscoveryConfig> DiscoveryConfigs(const DiscoverySettings& settings, const Topics& topics) {
  const std::string deviceId = "kova_" + settings.id;
  std::string blocks = "," + JsonString("device") + ":{" + JsonString("identifiers") + ":[" +
                       JsonString(deviceId) + "]";
  PutText(blocks, "name", "KOVA " + settings.id);
  PutText(blocks, "manufacturer", "KOVA");
  PutText(blocks, "model", "KOVA temperature and humidity module");
  PutText(blocks, "sw_version", settings.softwareVersion);
  blocks += "}," + JsonString("origin") + ":{";
  PutText(blocks, "name", "kova publish", true);
  PutText(blocks, "sw_version", settings.softwareVersion);
  blocks += "}";

  std::vector<DiscoveryConfig> out;
  const auto add = [&](const Sensor& s, const std::string& stateTopic, bool reading) {
    const std::string uniqueId = deviceId + "_" + s.field;
    std::string p = "{";
    PutText(p, "name", s.name, true);
    PutText(p, "unique_id", uniqueId);
    PutText(p, "state_topic", stateTopic);
    PutText(p, "value_template", ValueTemplate(s.key));
    if (s.unit != nullptr) PutText(p, "unit_of_measurement", s.unit);
    if (s.deviceClass != nullptr) PutText(p, "device_class", s.deviceClass);
    PutText(p, "state_class", reading ? "measurement" : "total_increasing");
    if (s.precision >= 0) p += "," + JsonString("suggested_display_precision") + ":" + std::to_string(s.precision);
    if (reading) {
      p += "," + JsonString("availability") + ":[{" + JsonString("topic") + ":" + JsonString(topics.availability) +
           "},{" + JsonString("topic") + ":" + JsonString(topics.readings) + "}]";
      PutText(p, "availability_mode", "all");
      p += "," + JsonString("expire_after") + ":" + std::to_string(settings.staleAfterSeconds);
    } else {
      PutText(p, "availability_topic", topics.availability);
      PutText(p, "entity_category", "diagnostic");
    }
    p += blocks + "}";
    out.push_back({settings.discoveryPrefix + "/sensor/" + uniqueId + "/config", std::move(p)});
  };
  for (const Sensor& s : kReadings) add(s, topics.state, true);
  for (const Sensor& s : kLinkCounters) add(s, topics.link, false);
  return out;
}

}  // namespace kova::publish
