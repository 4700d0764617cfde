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
  const char* key;          // the state payload's key
  const char* unit;         // UTF-8
  const char* deviceClass;  // null: none
};
constexpr Sensor kSensors[] = {
    {"temperature", "Temperature", "T", "\xC2\xB0" "C", "temperature"},
    {"humidity", "Humidity", "RH", "%", "humidity"},
    {"absolute_humidity", "Absolute humidity", "AH", "g/m\xC2\xB3", nullptr},
    {"target_absolute_humidity", "Target absolute humidity", "TAH", "g/m\xC2\xB3", nullptr},
    {"dew_point", "Dew point", "DEWP", "\xC2\xB0" "C", "temperature"},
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
  return Topics{base + "state", base + "availability", base + "link",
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
  PutText(out, "state", report.open ? "open" : "lost");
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

std::vector<DiscoveryConfig> DiscoveryConfigs(const std::string& discoveryPrefix,
                                              const std::string& id, const Topics& topics) {
  const std::string deviceId = "kova_" + id;
  std::string device = "{" + JsonString("identifiers") + ":[" + JsonString(deviceId) + "]";
  PutText(device, "name", "KOVA " + id);
  PutText(device, "model", "KOVA temperature and humidity module");
  device += "}";

  std::vector<DiscoveryConfig> out;
  for (const Sensor& s : kSensors) {
    const std::string uniqueId = deviceId + "_" + s.field;
    std::string p = "{";
    PutText(p, "name", s.name, true);
    PutText(p, "unique_id", uniqueId);
    PutText(p, "state_topic", topics.state);
    PutText(p, "value_template", std::string("{{ value_json.") + s.key + " }}");
    PutText(p, "unit_of_measurement", s.unit);
    if (s.deviceClass != nullptr) PutText(p, "device_class", s.deviceClass);
    PutText(p, "state_class", "measurement");
    PutText(p, "availability_topic", topics.availability);
    p += "," + JsonString("device") + ":" + device + "}";
    out.push_back({discoveryPrefix + "/sensor/" + uniqueId + "/config", std::move(p)});
  }
  return out;
}

}  // namespace kova::publish
