// Every discovery config's template rendered on every kind of payload kova
// publishes, as Home Assistant renders it (ha_templates.py, Jinja2's sandbox
// with every undefined name an error).
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <limits>

#include "module_frames.h"
#include "publish/payloads.h"
#include "sim/sim_process.h"
#include "stream/record_writers.h"
#include "text/json.h"

namespace kova::publish {
namespace {


// Renders the discovery templates on real payloads by handing both to an external Python script.
// Simulated module frames become records, and StateOf turns these into state payloads; link
// payloads come from a LinkReport. Configs and messages go into one JSON Lines file, and the test
// then judges the script's exit status and its summary line. A frame that yields no state payload
// becomes an empty string, which the test rejects before the script runs.
std::string StateOf(const module::Frame& frame) {
  const auto record = stream::MakeFrameRecord(frame.data(), frame.size(), {},
                                              stream::WallTime(std::chrono::milliseconds(1798711265123)));
  return StatePayload(record).value_or("");
}

TEST(HomeAssistantTemplates, EveryTemplateGivesTheValueOrUnknownOnEveryPayloadKind) {
  const Topics topics = MakeTopics("kova", "box7");
  DiscoverySettings settings;
  settings.id = "box7";
  settings.softwareVersion = "1.0";

  const module::Readings usual{25.3f, 45.6f, 10.52f, 12.34f, 14.2f};
  const module::Readings cold{-9.9f, 0.0f, 0.05f, 0.0f, -40.5f};
  // Only the binary frame is built from these values, as it carries a float's raw bytes.
  module::Readings odd = usual;  // four bytes that are no number
  odd.AH = std::numeric_limits<float>::quiet_NaN();
  odd.DEWP = std::numeric_limits<float>::infinity();
  struct Message {
    const char* kind;
    std::string topic;
    std::string payload;
  };
  // Each LinkPayload call captures the report as it stands, so this first link message has no time
  // of a last good frame, and the changes made further down reach only the second.
  LinkReport link;
  link.port = "COM3";
  link.open = true;
  link.framesOk = 12;
  link.unreadableBytes = 3;
  std::vector<Message> messages = {
      {"short text", topics.state, StateOf(module::BuildShortTextData(usual))},
      {"short text", topics.state, StateOf(module::BuildShortTextData(cold, module::TextLayout::Tight))},
      {"long text", topics.state, StateOf(module::BuildLongTextData(usual))},
      {"long text", topics.state, StateOf(module::BuildLongTextData(cold, module::TextLayout::Tight))},
      {"binary", topics.state, StateOf(module::BuildBinaryData(usual))},
      {"binary", topics.state, StateOf(module::BuildBinaryData(odd))},
      {"link", topics.link, LinkPayload(link)},
  };
  link.lastGood = stream::WallTime(std::chrono::seconds(1798711265));
  link.closed = true;
  messages.push_back({"link", topics.link, LinkPayload(link)});
  for (const auto& m : messages) ASSERT_FALSE(m.payload.empty()) << m.kind;
  // Index 5 is the binary frame built from the odd readings, so this depends on the order of the
  // table above. It proves that NaN really reaches the templates as null.
  ASSERT_NE(messages[5].payload.find("\"AH\":null"), std::string::npos) << messages[5].payload;

  simtest::TempDir tmp;
  const std::string input = tmp.path() + "/discovery.jsonl";
  {
    // The enclosing block closes the stream, so the file is completely written before the script
    // opens it.
    std::ofstream out(input, std::ios::binary);
    // The config is inserted as a bare JSON object, whereas a message's payload is written as a
    // quoted string.
    for (const auto& c : DiscoveryConfigs(settings, topics)) out << "{\"config\":" << c.payload << "}\n";
    for (const auto& m : messages)
      out << text::JsonObject().Text("topic", m.topic).Text("kind", m.kind).Text("payload", m.payload).Line();
  }
  const std::string report = tmp.path() + "/report.txt";
  // Error output joins the report, so a Python failure shows up in the assertion messages.
  const int status =
      std::system(("python3 '" HA_TEMPLATES_SCRIPT "' '" + input + "' >'" + report + "' 2>&1").c_str());
  std::ifstream in(report);
  const std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(status, 0) << said;
  // The exact counts also catch a config or message that was silently skipped, so they must be
  // updated whenever either set changes.
  EXPECT_NE(said.find("9 configs, 8 messages, 38 renders, 0 problems"), std::string::npos) << said;
}

}  // namespace
}  // namespace kova::publish
