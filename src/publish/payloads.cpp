#include "publish/payloads.h"

#include "stream/record_writers.h"
#include "text/json.h"

namespace kova::publish {
namespace {

using stream::FormatTime;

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
  text::JsonObject out;
  out.Text("time", FormatTime(report.time));
  out.Text("port", report.port);
  out.Text("state", report.closed ? "closed" : report.open ? "open" : "lost");
  out.Count("frames_ok", report.framesOk);
  out.Count("frames_bad", report.framesBad);
  out.Count("unreadable_bytes", report.unreadableBytes);
  if (report.lastGood) {
    out.Text("last_good", FormatTime(*report.lastGood));
  } else {
    out.Null("last_good");
  }
  out.Count("queue_dropped", report.queueDropped);
  return out.Json();
}

std::string ErrorPayload(const std::string& message) { return text::JsonObject().Text("error", message).Json(); }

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
  text::JsonObject device;
  device.Array("identifiers", text::JsonArray().Text(deviceId));
  device.Text("name", "KOVA " + settings.id);
  device.Text("manufacturer", "KOVA");
  device.Text("model", "KOVA temperature and humidity module");
  device.Text("sw_version", settings.softwareVersion);
  text::JsonObject origin;
  origin.Text("name", "kova publish");
  origin.Text("sw_version", settings.softwareVersion);

  std::vector<DiscoveryConfig> out;
  const auto add = [&](const Sensor& s, const std::string& stateTopic, bool reading) {
    const std::string uniqueId = deviceId + "_" + s.field;
    text::JsonObject p;
    p.Text("name", s.name);
    p.Text("unique_id", uniqueId);
    p.Text("state_topic", stateTopic);
    p.Text("value_template", ValueTemplate(s.key));
    if (s.unit != nullptr) p.Text("unit_of_measurement", s.unit);
    if (s.deviceClass != nullptr) p.Text("device_class", s.deviceClass);
    p.Text("state_class", reading ? "measurement" : "total_increasing");
    if (s.precision >= 0) p.Int("suggested_display_precision", s.precision);
    if (reading) {
      p.Array("availability", text::JsonArray()
                                  .Object(text::JsonObject().Text("topic", topics.availability))
                                  .Object(text::JsonObject().Text("topic", topics.readings)));
      p.Text("availability_mode", "all");
      p.Int("expire_after", settings.staleAfterSeconds);
    } else {
      p.Text("availability_topic", topics.availability);
      p.Text("entity_category", "diagnostic");
    }
    p.Object("device", device);
    p.Object("origin", origin);
    out.push_back({settings.discoveryPrefix + "/sensor/" + uniqueId + "/config", p.Json()});
  };
  for (const Sensor& s : kReadings) add(s, topics.state, true);
  for (const Sensor& s : kLinkCounters) add(s, topics.link, false);
  return out;
}

}  // namespace kova::publish
